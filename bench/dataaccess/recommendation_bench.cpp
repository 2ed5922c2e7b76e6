// The recommendation query for the largest warehouse of each stock form (entry lots, balance
// table) of a large company, over 3 and 12 months, opened through the data-access layer, against
// the same translated statement sent bare through libpq (values read as text). The repetitions run
// interleaved.
//
//   recommendation_bench CONNINFO   (a database made by db/create-database --demo 20000)

#include <benchmark/benchmark.h>
#include <iostream>
#include <libpq-fe.h>
#include <vector>

#include "dataaccess/pg_types.h"
#include "dataaccess/query.h"
#include "support/demo_company.h"
#include "support/ratio_reporter.h"

using namespace dataaccess;

namespace {

std::string g_conninfo;
std::string g_sql;

struct Search {
    const char* form; // in the benchmark's name
    double warehouse;
    double months;
};

void BM_DataAccess(benchmark::State& state, Search search) {
    Connection& conn = Session::defaultSession().openConnection(g_conninfo);
    Database db("Data_Base");
    db.setHandle(conn.handle());
    Query q;
    benchsupport::prepareRecommendation(q, search.warehouse, search.months);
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

void BM_BareLibpq(benchmark::State& state, Search search) {
    PGconn* c = PQconnectdb(g_conninfo.c_str());
    PQclear(PQexec(c, "SET search_path = compat, oracle, pg_catalog, \"$user\", public; SET jit = off"));
    const PgStatement st = translateOracle(g_sql, readCatalog(c)).statements.at(0);
    std::vector<std::string> values;
    for (const std::string& p : st.params) {
        std::string n = p;
        for (char& ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        values.push_back(n == "MESES"            ? std::to_string(search.months)
                         : n == "ESTOQUE_MINIMO" ? "0"
                                                 : std::to_string(search.warehouse));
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

std::string nameOf(const char* layer, const Search& s) {
    return std::string(layer) + "/" + s.form + "/" + std::to_string(static_cast<int>(s.months));
}

} // namespace

int main(int argc, char** argv) {
    // The repetitions of the layers and searches run in random order, so that a drift of the
    // machine's speed weighs on each alike (a later option on the command line still wins).
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (count < 2) {
        std::cerr << "usage: recommendation_bench CONNINFO [benchmark options]\n";
        return 2;
    }
    g_conninfo = benchsupport::asBuyer(args[1]);
    g_sql = benchsupport::recommendationSql();
    std::vector<Search> searches;
    try {
        for (auto [form, name] : {std::pair{benchsupport::StockForm::Lots, "lotes"},
                                  std::pair{benchsupport::StockForm::Balances, "saldos"}})
            for (double months : {3.0, 12.0})
                searches.push_back({name, benchsupport::largestWarehouse(g_conninfo, form), months});
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    for (const Search& s : searches) {
        for (auto [layer, fn] :
             {std::pair{"BM_DataAccess", &BM_DataAccess}, std::pair{"BM_BareLibpq", &BM_BareLibpq}})
            benchmark::RegisterBenchmark(nameOf(layer, s).c_str(), fn, s)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
    }
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Search& s : searches) {
        std::printf("warehouse %.0f (%s), %.0f months: bare SQL %.3f s\n", s.warehouse, s.form, s.months,
                    reporter.seconds(nameOf("BM_BareLibpq", s)));
        reporter.printRatio(nameOf("BM_DataAccess", s), nameOf("BM_BareLibpq", s), 1.2);
    }
    for (const Search& s : searches)
        if (s.months == 12) {
            Search three = s;
            three.months = 3;
            reporter.printRatio(nameOf("BM_BareLibpq", s), nameOf("BM_BareLibpq", three), 1.3);
        }
    return 0;
}
