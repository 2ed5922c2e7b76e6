/*
 * Answers small questions about the database session and single rows, with a fresh query object
 * per call, so no call disturbs another's cursor. Apart from the company name's shortcut for codes
 * of 0 or less, each function sets its SQL, binds what it needs, opens the query and reads the
 * first row.
 */
#include "dbhelpers/db_helpers.h"

#include <stdexcept>

#include <QString>

#include "dataaccess/query.h"

using dataaccess::Query;
using dataaccess::Value;

namespace telok {

namespace {

std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(' ');
    // A string of blanks only has no first non-blank, so it ends here, before the length is
    // computed from it.
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

} // namespace

std::string NomeDaEmpresa(double codigoEmpresa) {
    if (codigoEmpresa <= 0) return "<Todas>";
    Query q("Data_Base");
    q.setSqlText("select RAZAO_SOCIAL NOME from TELOK_FIS.EMPRESA WHERE Codigo_Empresa=:empresa");
    q.paramByName("empresa").setAsFloat(codigoEmpresa);
    q.open();
    std::string nome = q.fieldByName("NOME").asString();
    // Works byte by byte, so the bytes of accented UTF-8 letters fall outside a to z and stay as
    // they are.
    for (char& c : nome)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return nome;
}

std::string UsuarioBanco() {
    Query q("Data_Base");
    q.setSqlText("select user \"USER\" from dual");
    q.open();
    return q.fieldByName("USER").asString();
}

Value BuscaValor(const std::string& tabela, const std::string& campo, const std::string& campoChave,
                 const Value& valor, const std::string& condicaoExtra) {
    Query q("data_base");
    std::vector<std::string> lines{"SELECT " + campo + " FROM " + tabela + " WHERE " + campoChave + " = :1"};
    // The parentheses keep an OR inside the extra condition from bypassing the key comparison.
    if (!condicaoExtra.empty()) lines.push_back("AND (" + condicaoExtra + ")");
    q.setSql(lines);
    // The key is bound as text whatever type the value holds.
    q.paramByName("1").setAsString(valor.asString());
    q.open();
    if (q.isEmpty()) return {};
    return q.field(0).value();
}

Value EmpresaAtual() {
    Query q("Data_Base");
    q.setSqlText("select TELOK.PKG_TELOK.Get_Empresa EMPRESA from dual");
    q.open();
    const auto& f = q.fieldByName("EMPRESA");
    return Value(static_cast<int>(f.isNull() ? 0 : f.asInteger()));
}

double ProximoSequencial(const std::string& nomeSequencia) {
    // Trimmed first, so the statement and the error text carry the same name.
    const std::string nome = trim(nomeSequencia);
    try {
        Query q("Data_Base");
        q.setSqlText("SELECT " + nome + ".NEXTVAL SEQUENCIAL FROM DUAL");
        q.open();
        return q.fieldByName("SEQUENCIAL").asFloat();
    } catch (...) {
        throw std::runtime_error("Sequence " + nome + " não existe!");
    }
}

dataaccess::DateTime DataServidor() {
    Query q("Data_Base");
    q.setSqlText("SELECT SYSDATE \"Data\" FROM DUAL");
    q.open();
    return q.fieldByName("Data").asDateTime();
}

} // namespace telok
