// The console's find field and "Sugerir" on the largest warehouse of the demo company, each against
// the grid taking the same rows (models reset, grouped by family and group, every group expanded),
// measured in the same run:
//  1. one keystroke in the find field (the list narrowed or widened as the buyer types), <= 0.5x
//     the fill and <= 50 ms;
//  2. "Sugerir" over every row, <= 0.5x the fill;
//  3. the process's peak resident memory with that warehouse open (module, console and rows, as in
//     the host program), <= 300 MB.
//
//   console_find_bench CONNINFO   (a database made by db/create-database --demo 20000)

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "console/U_ConsoleSolicitacaoCompraProdutos.h"
#include "dataaccess/query.h"
#include "forms/NumEdit.h"
#include "grid/grid_view.h"
#include "module/module_core.h"
#include "support/console_session.h"
#include "support/demo_company.h"
#include "support/ratio_reporter.h"
#include "ui/application.h"

namespace {

std::string g_conninfo;
TF_ConsoleSolicitacaoCompraProdutos* g_console = nullptr;

// What the buyer types and then takes back, one key at a time: the list narrows and widens again.
const char* const kTeclas[] = {"q",     "qu",   "que", "quei", "queij", "queijo",
                               "queij", "quei", "que", "qu",   "q",     ""};

void BM_GridFill(benchmark::State& state) {
    grid::BandedTableView* v = g_console->grdPrincipal;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        v->setQuery(nullptr);
        v->setQuery(g_console->Q_Principal);
        g_console->AplicaAgrupamento();
        state.SetIterationTime(t.nsecsElapsed() * 1e-9);
    }
    state.counters["rows"] = g_console->Q_Principal->recordCount();
}

void BM_FindKeystroke(benchmark::State& state) {
    qint64 total = 0;
    int teclas = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (const char* texto : kTeclas) g_console->edtLocalizar->setText(QString::fromLatin1(texto));
        total += t.nsecsElapsed();
        teclas += static_cast<int>(std::size(kTeclas));
        state.SetIterationTime(t.nsecsElapsed() * 1e-9 / static_cast<double>(std::size(kTeclas)));
    }
    state.counters["ms_per_key"] = total * 1e-6 / std::max(1, teclas);
}

void BM_Sugerir(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        g_console->btnSugerir->click();
        state.SetIterationTime(t.nsecsElapsed() * 1e-9);
        state.PauseTiming();
        g_console->btnSugerir->click(); // undone, for the next round
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_GridFill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_FindKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_Sugerir)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: console_find_bench CONNINFO\n");
        return 2;
    }
    g_conninfo = benchsupport::asBuyer(argv[1]);
    const double almoxarifado = benchsupport::largestWarehouse(argv[1]);
    dataaccess::Connection& conn = benchsupport::handOverConnection(g_conninfo);
    g_console = forms::create<TF_ConsoleSolicitacaoCompraProdutos>(ui::Application::instance().owner());
    g_console->resize(1366, 768);
    g_console->show();
    QCoreApplication::processEvents();
    g_console->edtAlmoxarifado->setValue(almoxarifado);
    g_console->btnLocalizaClick(g_console->btnLocaliza);
    std::printf("warehouse %.0f: %d rows\n", almoxarifado, g_console->Q_Principal->recordCount());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakMb = static_cast<double>(usage.ru_maxrss) / 1024;

    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_FindKeystroke", "BM_GridFill", 0.5);
    reporter.printRatio("BM_Sugerir", "BM_GridFill", 0.5);
    const double key = reporter.seconds("BM_FindKeystroke");
    std::printf("one keystroke: %.1f ms (target <= 50 ms) %s\n", key * 1e3,
                key <= 0.05 ? "OK" : "ABOVE TARGET");
    std::printf("peak resident memory with the warehouse open: %.0f MB (target <= 300 MB) %s\n", peakMb,
                peakMb <= 300 ? "OK" : "ABOVE TARGET");

    delete g_console;
    telok::LibExit();
    dataaccess::Session::defaultSession().closeConnection(conn);
    return 0;
}
