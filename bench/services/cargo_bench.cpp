// The cargo binding's largest request, about 1 MB of XML, written and read back against libxml2
// parsing the same document bare; and what registering the bindings adds to loading the module.
// Compare within one run: absolute times on this machine are noisy.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "WSCargas.h"
#include "services/bindings.h"
#include "soap/registry.h"
#include "soap/xml.h"
#include "support/bare_parse.h"
#include "support/ratio_reporter.h"
#include "support/soap_trees.h"

using namespace services::WSCargas;

namespace {

struct Tree {
    Tree() {
        registerBinding();
        ns = soap::RemTypeRegistry().find(CargaIntegracaoCompleta2::classInfo())->ns;
        // Orders with their people, addresses, products and lots, three levels deep; as many
        // orders as make about 1 MB.
        for (int items = 2; xml.size() < 1000000; ++items) {
            request = std::make_unique<CargaIntegracaoCompleta2>();
            soaptrees::fill(*request, 3, items);
            xml = soap::writeRecord(*request, "cargaIntegracaoCompleta");
        }
    }
    std::unique_ptr<CargaIntegracaoCompleta2> request;
    std::string xml;
    std::string ns; // of the operation's parameter element: the record's own
};

Tree& tree() {
    static Tree t;
    return t;
}

void BM_BareLibxml2Parse(benchmark::State& state) {
    auto& t = tree();
    benchsupport::parseBare(state, t.xml);
    state.counters["bytes"] = double(t.xml.size());
    state.counters["records"] = double(soaptrees::census(*t.request).records);
}

void BM_ReadCargaIntegracaoCompleta(benchmark::State& state) {
    auto& t = tree();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            soap::readRecord<CargaIntegracaoCompleta2>(t.xml, "cargaIntegracaoCompleta", t.ns));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(t.xml.size()));
}

void BM_WriteCargaIntegracaoCompleta(benchmark::State& state) {
    auto& t = tree();
    for (auto _ : state) benchmark::DoNotOptimize(soap::writeRecord(*t.request, "cargaIntegracaoCompleta"));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(t.xml.size()));
}

// Runs work in a fresh process (registrations happen once per process) and returns the seconds
// it reports.
template <class Work> double inChild(Work work) {
    int fd[2];
    if (pipe(fd) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        double s = work();
        [[maybe_unused]] auto n = write(fd[1], &s, sizeof s);
        _exit(0);
    }
    close(fd[1]);
    double s = -1;
    if (read(fd[0], &s, sizeof s) != sizeof s) s = -1;
    close(fd[0]);
    waitpid(pid, nullptr, 0);
    return s;
}

template <class Fn> double seconds(Fn fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The module's load as the host sees it (its load routine registers every binding).
void BM_ModuleLoad(benchmark::State& state) {
    for (auto _ : state) {
        double s = inChild([] {
            int argc = 1;
            char name[] = "cargo_bench";
            char* argv[] = {name, nullptr};
            QApplication app(argc, argv);
            void* lib = nullptr;
            double t = seconds([&] { lib = dlopen(TELOK_MODULE_PATH, RTLD_NOW | RTLD_LOCAL); });
            return lib ? t : -1.0;
        });
        if (s < 0) state.SkipWithError("the module did not load");
        state.SetIterationTime(s);
    }
}

// What the bindings add to it: the first registration in a process.
void BM_RegisterBindings(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(inChild([] { return seconds([] { services::registerBindings(); }); }));
}

} // namespace

BENCHMARK(BM_ModuleLoad)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterBindings)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibxml2Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCargaIntegracaoCompleta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCargaIntegracaoCompleta)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_ReadCargaIntegracaoCompleta", "BM_BareLibxml2Parse", 3.0);
    reporter.printRatio("BM_WriteCargaIntegracaoCompleta", "BM_BareLibxml2Parse", 3.0);
    double registration = reporter.seconds("BM_RegisterBindings");
    std::printf("registering the bindings: %.1f ms of a module load of %.1f ms (target <= 50 ms) %s\n",
                registration * 1e3, reporter.seconds("BM_ModuleLoad") * 1e3,
                registration <= 0.050 ? "OK" : "ABOVE TARGET");
    return 0;
}
