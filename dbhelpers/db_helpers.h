#pragma once
// Small database questions the screens ask: company, user, server clock, next sequence number, one
// value of one row. Each call runs one statement on a query object of its own on "Data_Base".

#include <string>

#include "dataaccess/value.h"

namespace telok {

// The company's name in upper case (letters a to z only); "<Todas>" for a code of 0 or less.
std::string NomeDaEmpresa(double codigoEmpresa);
// The database user of the session, as the server reports it.
std::string UsuarioBanco();
// The field of the first row whose key field equals the key value, or null. Table, field, key
// field and extra condition are written into the statement: callers pass names fixed in the
// program only; the key value is always bound.
dataaccess::Value BuscaValor(const std::string& tabela, const std::string& campo,
                             const std::string& campoChave, const dataaccess::Value& valor,
                             const std::string& condicaoExtra);
// The current company of the database session (an integer; 0 when none).
dataaccess::Value EmpresaAtual();
// Next value of a sequence; every failure becomes "Sequence <name> não existe!".
double ProximoSequencial(const std::string& nomeSequencia);
// The server's date and time.
dataaccess::DateTime DataServidor();

} // namespace telok
