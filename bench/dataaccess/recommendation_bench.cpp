// The recommendation query for one warehouse of a large company, opened through the data-access
// layer, against the same translated statement sent bare through libpq (values read as text).
//
//   recommendation_bench CONNINFO   (a database made by db/create-database --demo 20000)

#include <benchmark/benchmark.h>
#include <iostream>
#include <libpq-fe.h>

#include "dataaccess/pg_types.h"
#include "dataaccess/query.h"
#include "support/demo_company.h"
#include "support/ratio_reporter.h"

using namespace dataaccess;

namespace {

std::string g_conninfo;
std::string g_sql;
double g_almox = 0;

void BM_DataAccess(benchmark::State& state) {
    Connection& conn = Session::defaultSession().openConnection(g_conninfo);
    Database db("Data_Base");
    db.setHandle(conn.handle());
    Query q;
    benchsupport::prepareRecommendation(q, g_almox);
    int rows = 0;
    for (auto _ : state) {
        q.close();
        q.open();
        rows = q.recordCount();
    }
    state.counters["rows"] = rows;
    db.setHandle(0);
    Session::defaultSession().closeConnection(conn);
}

void BM_BareLibpq(benchmark::State& state) {
    PGconn* c = PQconnectdb(g_conninfo.c_str());
    PQclear(PQexec(c, "SET search_path = compat, oracle, pg_catalog, \"$user\", public; SET jit = off"));
    PackageCatalog catalog;
    PGresult* ns = PQexec(c, "SELECT nspname FROM pg_namespace WHERE nspname LIKE '%\\_\\_%'");
    for (int i = 0; i < PQntuples(ns); ++i) catalog.packageSchemas.insert(PQgetvalue(ns, i, 0));
    PQclear(ns);
    const PgStatement st = translateOracle(g_sql, catalog).statements.at(0);
    std::vector<std::string> values;
    for (const std::string& p : st.params) {
        std::string n = p;
        for (char& ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        values.push_back(n == "MESES" ? "3" : n == "ESTOQUE_MINIMO" ? "0" : std::to_string(g_almox));
    }
    std::vector<const char*> ptrs;
    std::vector<Oid> oids(values.size(), dataaccess::pgtype::Numeric);
    for (const auto& v : values) ptrs.push_back(v.c_str());
    int rows = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        PGresult* r = PQexecParams(c, st.sql.c_str(), static_cast<int>(ptrs.size()), oids.data(), ptrs.data(),
                                   nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            state.SkipWithError(PQresultErrorMessage(r));
            PQclear(r);
            break;
        }
        rows = PQntuples(r);
        for (int i = 0; i < rows; ++i)
            for (int f = 0; f < PQnfields(r); ++f) bytes += std::string_view(PQgetvalue(r, i, f)).size();
        PQclear(r);
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["rows"] = rows;
    PQfinish(c);
}

} // namespace

BENCHMARK(BM_DataAccess)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BareLibpq)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::cerr << "usage: recommendation_bench CONNINFO [benchmark options]\n";
        return 2;
    }
    g_conninfo = benchsupport::asBuyer(argv[1]);
    g_sql = benchsupport::recommendationSql();
    try {
        g_almox = benchsupport::largestWarehouse(g_conninfo);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_DataAccess", "BM_BareLibpq", 1.15);
    std::printf("bare SQL %.3f s (target <= 1.2 s)\n", reporter.seconds("BM_BareLibpq"));
    return 0;
}
