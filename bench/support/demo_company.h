#pragma once
// What the benchmarks on the demo company share: the console's recommendation statement and the
// warehouse that stocks the most products (the largest list of the console).

#include "console/ajustes_recomendacao.h"
#include <fstream>
#include <libpq-fe.h>
#include <sstream>
#include <stdexcept>
#include <string>

namespace benchsupport {

// The connection string with the demo's buyer as the user (the benchmarks measure what a buyer runs),
// with the application role enabled, as the ERP's login does.
inline std::string asBuyer(std::string conninfo) {
    if (const auto p = conninfo.find("user="); p != std::string::npos) {
        const auto end = conninfo.find(' ', p);
        conninfo.erase(p, end == std::string::npos ? std::string::npos : end - p);
    }
    return conninfo + " user=COMPRADOR1 options='-c role=telok_user'";
}

inline std::string recommendationSql() {
    std::ifstream in(std::string(TELOK_SOURCE_DIR) + "/console/sql/Q_Principal.sql");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The console's search of a warehouse over some months (three by default), every product, ready to open.
template <typename Query> void prepareRecommendation(Query& q, double warehouse, double months = 3) {
    q.setSqlText(recommendationSql());
    q.localSettings = ajustesDaRecomendacao(); // as the console runs it
    q.paramByName("MESES").setAsFloat(months);
    q.paramByName("CODIGO_ALMOXARIFADO").setAsFloat(warehouse);
    q.paramByName("ESTOQUE_MINIMO").setAsFloat(0);
}

// How a warehouse's company keeps its stock: by entry lot or in the balance table.
enum class StockForm { AnyForm, Lots, Balances };

// The warehouse that stocks the most products, among those whose company keeps stock that way.
inline double largestWarehouse(const std::string& conninfo, StockForm form = StockForm::AnyForm) {
    const char* const forms = form == StockForm::Lots       ? "('F', 'C')"
                              : form == StockForm::Balances ? "('S')"
                                                            : "('F', 'C', 'S')";
    const std::string sql = std::string("SELECT e.codigo_almoxarifado FROM telok_mat.estoque e"
                                        " JOIN telok_mat.almoxarifado a USING (codigo_almoxarifado)"
                                        " JOIN telok_ven.parametros p USING (codigo_empresa)"
                                        " WHERE p.forma_estoque_comercial IN ") +
                            forms + " GROUP BY 1 ORDER BY count(*) DESC LIMIT 1";
    PGconn* c = PQconnectdb(conninfo.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
    const std::string value = ok ? PQgetvalue(r, 0, 0) : std::string(PQerrorMessage(c));
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error("no stocked warehouse: " + value);
    return std::stod(value);
}

} // namespace benchsupport
