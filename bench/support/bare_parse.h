#pragma once
// The baseline of the SOAP benchmarks: libxml2 parsing a document into a tree and freeing it,
// with nothing of ours on top.

#include <benchmark/benchmark.h>
#include <string>

#include <libxml/parser.h>

namespace benchsupport {

inline void parseBare(benchmark::State& state, const std::string& xml) {
    for (auto _ : state) {
        xmlDocPtr d = xmlReadMemory(xml.data(), int(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(d);
        xmlFreeDoc(d);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(xml.size()));
}

} // namespace benchsupport
