// The console's export without a screen on the largest warehouse of a large company, end to end
// (connect, set the company, search, write the XLSX file) against the recommendation query alone
// on a new connection (target <= 1.5x).
//
//   export_bench CONNINFO   (a database made by db/create-database --demo 20000)

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <iostream>
#include <libpq-fe.h>

#include "dataaccess/query.h"
#include "host/headless_export.h"
#include "support/demo_company.h"
#include "support/ratio_reporter.h"

using namespace dataaccess;

namespace {

std::string g_conninfo;
double g_almox = 0;
double g_company = 1;

// The company of a warehouse, for the session of the export.
double companyOf(double warehouse) {
    PGconn* c = PQconnectdb(g_conninfo.c_str());
    const std::string sql = "SELECT codigo_empresa FROM telok_mat.almoxarifado WHERE codigo_almoxarifado = " +
                            std::to_string(static_cast<long long>(warehouse));
    PGresult* r = PQexec(c, sql.c_str());
    const double company =
        PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? std::stod(PQgetvalue(r, 0, 0)) : 1;
    PQclear(r);
    PQfinish(c);
    return company;
}
QString g_dir;

// A connection as the host opens it: the buyer's login with the session's company set.
Connection& connect() {
    Connection& conn = Session::defaultSession().openConnection(g_conninfo);
    Database login("bench_login");
    login.setHandle(conn.handle());
    Query q("bench_login");
    q.setSqlText("BEGIN TELOK.PKG_TELOK.SET_EMPRESA(:empresa); END;");
    q.paramByName("empresa").setAsFloat(g_company);
    q.execSQL();
    return conn;
}

void BM_QueryAlone(benchmark::State& state) {
    for (auto _ : state) {
        Connection& conn = connect();
        {
            Database db("Data_Base");
            db.setHandle(conn.handle());
            Query q;
            benchsupport::prepareRecommendation(q, g_almox);
            q.open();
            benchmark::DoNotOptimize(q.recordCount());
        }
        Session::defaultSession().closeConnection(conn);
    }
}

void BM_ExportWithoutScreen(benchmark::State& state) {
    host::HeadlessExport request;
    request.file = (g_dir + "/agendado.xlsx").toStdString();
    request.warehouse = g_almox;
    for (auto _ : state) {
        Connection& conn = connect();
        if (host::exportWithoutScreen(conn, request) != 0) state.SkipWithError("export failed");
        Session::defaultSession().closeConnection(conn);
    }
}

} // namespace

BENCHMARK(BM_QueryAlone)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ExportWithoutScreen)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::cerr << "usage: export_bench CONNINFO [benchmark options]\n";
        return 2;
    }
    g_conninfo = benchsupport::asBuyer(argv[1]);
    try {
        g_almox = benchsupport::largestWarehouse(g_conninfo);
        g_company = companyOf(g_almox);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    QTemporaryDir dir;
    g_dir = dir.path();
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_ExportWithoutScreen", "BM_QueryAlone", 1.5);
    return 0;
}
