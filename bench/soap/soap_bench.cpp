// Writing and reading back a record tree of about 1 MB, against libxml2 parsing the same
// document bare. Compare the ratios within one run; absolute times on this machine are noisy.
#include <benchmark/benchmark.h>

#include "soap/xml.h"
#include "support/bare_parse.h"
#include "tree.h"

using namespace services::tree;

namespace {

// Builds 560 orders of 8 products each, 4,480 products in all, from fixed values and loop
// counters, so every run measures the same document. Objects made with new are handed to the
// setters and not deleted here.
std::unique_ptr<Pagina2> makeTree() {
    auto page = std::make_unique<Pagina2>();
    std::vector<Pedido2*> pedidos;
    for (int i = 0; i < 560; ++i) {
        auto* p = new Pedido2;
        p->set_Numero("PED-" + std::to_string(100000 + i));
        p->set_Protocolo(i);
        p->set_DataCriacao(new soap::TXSDateTime(soap::TXSDateTime::parse("2024-05-06T07:08:09.123-03:00")));
        p->set_Valor(new soap::TXSDecimal(soap::TXSDecimal::parse("1234567.89")));
        p->set_Peso(1234.5 + i);
        p->set_Observacao("Entrega no período da manhã, portão 3");
        p->set_Lacres({"L" + std::to_string(i), "M" + std::to_string(i)});
        p->set_Ativo(i % 2 == 0);
        std::vector<Produto2*> produtos;
        for (int j = 0; j < 8; ++j) {
            auto* pr = new Produto2;
            pr->set_Codigo("P" + std::to_string(j));
            pr->set_Descricao("Linguiça toscana congelada 5kg");
            pr->set_Quantidade(new soap::TXSDecimal(soap::TXSDecimal::parse("12.500")));
            pr->set_Unidade("CX");
            pr->set_Sequencia(j);
            produtos.push_back(pr);
        }
        p->set_Produtos(produtos);
        pedidos.push_back(p);
    }
    page->set_Itens(pedidos);
    // Set by hand, so it has to follow the loop bound above.
    page->set_NumeroTotalDeRegistro(560);
    return page;
}

// Registers the binding before anything is written, then serialises the tree once. That text is
// the input of both parsing benchmarks and the byte count for throughput.
struct Fixture {
    Fixture() {
        registerBinding();
        tree = makeTree();
        xml = soap::writeRecord(*tree, "Pagina");
    }
    std::unique_ptr<Pagina2> tree;
    std::string xml;
};

// Built on the first call and then shared. Each benchmark calls it before its timed loop, so
// construction is not measured.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_Write(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(soap::writeRecord(*f.tree, "Pagina"));
    // Counts the prepared document's size once per iteration, the same measure the reading
    // benchmarks use, so throughputs compare directly.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(f.xml.size()));
    state.counters["bytes"] = double(f.xml.size());
}

void BM_Read(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(soap::readRecord<Pagina2>(f.xml));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(f.xml.size()));
}

void BM_BareLibxml2Parse(benchmark::State& state) {
    benchsupport::parseBare(state, fixture().xml);
}

} // namespace

BENCHMARK(BM_BareLibxml2Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);
// Uses the library's own main and reporter, so no ratio is printed and the times are compared by
// hand.
BENCHMARK_MAIN();
