// The recommendation query for the largest warehouse of each stock form (entry lots, balance
// table) of a large company, over 3 and 12 months, opened through the data-access layer, against
// the same translated statement sent bare through libpq (values read as text). The repetitions run
// interleaved; each runs its search once untimed on its new connection, then times as many runs as
// last about two seconds. The ratios (the layer against bare libpq, 12 months against 3) are then
// measured in pairs, both searches back to back in each round, and the first search of new sessions
// against the next one. Each bare search's time is last given as the median of all its runs, those
// of the pairs included, which span the whole benchmark. With --former, each bare search is also
// measured in pairs against the same search on a database of the former schema (numeric keys
// stored whole), bound as that schema's statements were: every number as numeric.
//
//   recommendation_bench CONNINFO [--former=CONNINFO]   (databases made by db/create-database --demo N)

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <iostream>
#include <libpq-fe.h>
#include <map>
#include <vector>

#include "dataaccess/pg_types.h"
#include "dataaccess/query.h"
#include "dbhelpers/convencoes.h"
#include "support/demo_company.h"
#include "support/ratio_reporter.h"

using namespace dataaccess;

namespace {

std::string g_conninfo;
std::string g_former; // a database of the former schema, to measure against
std::string g_sql;

struct Search {
    const char* form; // in the benchmark's name
    double warehouse;
    double months;
    int iterations = 3;
};

std::string nameOf(const char* layer, const Search& s) {
    return std::string(layer) + "/" + s.form + "/" + std::to_string(static_cast<int>(s.months));
}

// Every run of each bare search after its first, in seconds. Google Benchmark's repetitions of a
// search fall within a few seconds of each other; these spread over all the benchmark's minutes, so
// that their median weighs the host's busy and quiet spells alike.
std::map<std::string, std::vector<double>> g_bareRuns;

// One search run again and again on a connection of its own, through the data-access layer or bare,
// once untimed first (a buyer's session has run its first statement long before: caches of a new
// backend).
class Runner {
  public:
    virtual ~Runner() = default;
    virtual void run() = 0;
    int rows() const { return m_rows; }
    double seconds() {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }

  protected:
    int m_rows = 0;
};

class LayerRunner : public Runner {
  public:
    explicit LayerRunner(const Search& search)
        : m_conn(Session::defaultSession().openConnection(g_conninfo)), m_db("Data_Base") {
        m_db.setHandle(m_conn.handle());
        benchsupport::prepareRecommendation(m_q, search.warehouse, search.months);
        m_q.open();
    }
    ~LayerRunner() override {
        m_q.close();
        m_db.setHandle(0);
        Session::defaultSession().closeConnection(m_conn);
    }
    void run() override {
        m_q.close();
        m_q.open();
        m_rows = m_q.recordCount();
    }

  private:
    Connection& m_conn;
    Database m_db;
    Query m_q;
};

// The translated statement sent through libpq alone, its values read as text.
// Whole numbers bound as bigint, as the data-access layer binds them; on the former schema, every
// number as numeric, as its layer did.
class BareRunner : public Runner {
  public:
    explicit BareRunner(const Search& search, bool former = false)
        : m_conn(PQconnectdb((former ? g_former : g_conninfo).c_str())),
          m_runs(g_bareRuns[nameOf(former ? "BM_FormerSchema" : "BM_BareLibpq", search)]) {
        // the settings the console runs the recommendation with, for the whole session here
        std::string setup = "SET search_path = compat, oracle, pg_catalog, \"$user\", public";
        for (const auto& [name, value] : ajustesDaRecomendacao()) setup += "; SET " + name + " = " + value;
        PQclear(PQexec(m_conn, setup.c_str()));
        const PgStatement st =
            translateOracle(g_sql, readCatalog(m_conn, telok::convencoesDoServidor())).statements.at(0);
        m_sql = st.sql;
        for (const std::string& p : st.params) {
            std::string n = p;
            for (char& ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            const double v = n == "MESES" ? search.months : n == "ESTOQUE_MINIMO" ? 0 : search.warehouse;
            m_values.push_back(std::to_string(static_cast<long long>(v)));
        }
        for (const auto& v : m_values) m_ptrs.push_back(v.c_str());
        m_oids.assign(m_values.size(), former ? dataaccess::pgtype::Numeric : dataaccess::pgtype::Int8);
        execute();
    }
    BareRunner(const BareRunner&) = delete;
    BareRunner& operator=(const BareRunner&) = delete;
    ~BareRunner() override { PQfinish(m_conn); }
    void run() override {
        const auto t0 = std::chrono::steady_clock::now();
        execute();
        m_runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }

  private:
    void execute() {
        PGresult* r = PQexecParams(m_conn, m_sql.c_str(), static_cast<int>(m_ptrs.size()), m_oids.data(),
                                   m_ptrs.data(), nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            const std::string message = PQresultErrorMessage(r);
            PQclear(r);
            throw std::runtime_error(message);
        }
        m_rows = PQntuples(r);
        for (int i = 0; i < m_rows; ++i)
            for (int f = 0; f < PQnfields(r); ++f) m_bytes += std::string_view(PQgetvalue(r, i, f)).size();
        PQclear(r);
        benchmark::DoNotOptimize(m_bytes);
    }

    PGconn* m_conn;
    std::vector<double>& m_runs;
    std::string m_sql;
    std::vector<std::string> m_values;
    std::vector<const char*> m_ptrs;
    std::vector<Oid> m_oids;
    std::size_t m_bytes = 0;
};

template <typename R> void BM_Search(benchmark::State& state, Search search) {
    try {
        R runner(search);
        for (auto _ : state) runner.run();
        state.counters["rows"] = runner.rows();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// Iterations enough for each repetition to last about two seconds (at least three): a short search
// timed over a fraction of a second swings with every burst of load on the host.
int iterationsFor(const Search& search) {
    BareRunner bare(search);
    return std::clamp(static_cast<int>(std::ceil(2.0 / std::max(bare.seconds(), 0.01))), 3, 20);
}

// The ratio of a's time to b's, both run back to back in each round (which goes first alternates),
// so that the host's speed at the time weighs on both; the median over rounds lasting about half a
// minute in all (at least five).
double pairedRatio(Runner& a, Runner& b, int& rounds) {
    const double first = a.seconds() + b.seconds();
    rounds = std::clamp(static_cast<int>(std::ceil(30.0 / std::max(first, 0.01))), 5, 40);
    std::vector<double> ratios;
    for (int i = 0; i < rounds; ++i) {
        double ta = 0, tb = 0;
        if (i % 2 == 0) {
            ta = a.seconds();
            tb = b.seconds();
        } else {
            tb = b.seconds();
            ta = a.seconds();
        }
        ratios.push_back(ta / tb);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

void printPairedRatio(const std::string& name, Runner& a, const std::string& baseline, Runner& b,
                      double target) {
    int rounds = 0;
    const double ratio = pairedRatio(a, b, rounds);
    std::printf("%s / %s, paired over %d rounds: ratio %.3f (target <= %.2f) %s\n", name.c_str(),
                baseline.c_str(), rounds, ratio, target, ratio <= target ? "OK" : "ABOVE TARGET");
}

// What a buyer waits for on the first search of a new session, against the next search on the same
// connection: the medians of five new connections. A new backend touches every shared buffer the
// search reads for the first time (a page-table fault per 4 kB page unless the server's shared
// memory is in huge pages).
void printFirstSearch(const Search& s) {
    std::vector<double> first, next, bareFirst, bareNext;
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (int i = 0; i < 5; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        LayerRunner runner(s); // connects and runs the search once
        first.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        next.push_back(runner.seconds());
        t0 = std::chrono::steady_clock::now();
        BareRunner bare(s); // the same through libpq alone
        bareFirst.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        bareNext.push_back(bare.seconds());
    }
    std::printf("warehouse %.0f (%s), %.0f months: first search of a new session %.3f s, the next %.3f s; "
                "bare %.3f s and %.3f s (medians of 5 sessions)\n",
                s.warehouse, s.form, s.months, median(first), median(next), median(bareFirst),
                median(bareNext));
}

} // namespace

int main(int argc, char** argv) {
    // The layer translates under the module's conventions, as the module's session does.
    telok::adotaConvencoesDoServidor();
    // The repetitions of the layers and searches run in random order, so that a drift of the
    // machine's speed weighs on each alike (a later option on the command line still wins).
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string_view a(argv[i]);
        if (a.starts_with("--former="))
            g_former = benchsupport::asBuyer(std::string(a.substr(9)));
        else
            args.push_back(argv[i]);
    }
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (count < 2) {
        std::cerr << "usage: recommendation_bench CONNINFO [--former=CONNINFO] [benchmark options]\n";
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
        for (Search& s : searches) s.iterations = iterationsFor(s);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    for (const Search& s : searches) {
        for (auto [layer, fn] : {std::pair{"BM_DataAccess", &BM_Search<LayerRunner>},
                                 std::pair{"BM_BareLibpq", &BM_Search<BareRunner>}})
            benchmark::RegisterBenchmark(nameOf(layer, s).c_str(), fn, s)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(s.iterations)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
    }
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    try {
        for (const Search& s : searches) {
            LayerRunner layer(s);
            BareRunner bare(s);
            printPairedRatio(nameOf("BM_DataAccess", s), layer, nameOf("BM_BareLibpq", s), bare, 1.2);
        }
        for (const Search& s : searches)
            if (s.months == 12) {
                Search three = s;
                three.months = 3;
                BareRunner twelve(s), before(three);
                printPairedRatio(nameOf("BM_BareLibpq", s), twelve, nameOf("BM_BareLibpq", three), before,
                                 1.3);
            }
        if (!g_former.empty())
            for (const Search& s : searches) {
                BareRunner now(s), former(s, true);
                printPairedRatio(nameOf("BM_BareLibpq", s), now, nameOf("BM_FormerSchema", s), former, 1.0);
            }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    try {
        for (const Search& s : searches)
            if (s.months == 3) printFirstSearch(s);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    for (const Search& s : searches) {
        std::vector<double> runs = g_bareRuns[nameOf("BM_BareLibpq", s)];
        if (runs.empty()) continue;
        std::sort(runs.begin(), runs.end());
        std::printf(
            "warehouse %.0f (%s), %.0f months: bare SQL %.3f s (median of its %zu runs; fastest %.3f s; "
            "repetitions' median %.3f s)\n",
            s.warehouse, s.form, s.months, runs[runs.size() / 2], runs.size(), runs.front(),
            reporter.seconds(nameOf("BM_BareLibpq", s)));
        std::vector<double> former = g_bareRuns[nameOf("BM_FormerSchema", s)];
        if (former.empty()) continue;
        std::sort(former.begin(), former.end());
        std::printf("  former schema: %.3f s (median of its %zu runs in the pairs; fastest %.3f s)\n",
                    former[former.size() / 2], former.size(), former.front());
    }
    return 0;
}
