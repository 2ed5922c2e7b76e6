#pragma once
// Small database questions the screens ask: company, user, server clock, next sequence number, one
// value of one row. Each call runs one statement on a query object of its own on "Data_Base".

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "dataaccess/value.h"
#include "grid/sheet.h"

namespace grid {
class GridControl;
}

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

// Asks where to export a grid: the chosen file name, or empty text (cancelled, or an existing
// file the user does not want replaced). A name typed without extension takes the chosen type's.
std::string EscolheArquivoExcel();
// Exports every row of the grid, groups expanded, to the XLSX or XLS file the user chooses; the
// extra sheets (what the figures are for) follow the grid's.
// `extras` gives the sheets written after the grid's; it runs once the buyer has chosen the file,
// so that a cancelled dialog asks the database nothing.
void ExportaGridExcel(grid::GridControl& grade,
                      const std::function<std::vector<grid::xl::Sheet>()>& extras = {});
// The same export to a named file, without asking: ".xlsx" or ".xls" (any case), anything else
// is refused with "Extensão de arquivo não suportada!".
void ExportaGridPara(grid::GridControl& grade, const QString& nome,
                     const std::vector<grid::xl::Sheet>& extras = {});

} // namespace telok
