// The bindings' clients over loopback HTTP against bare libcurl posting the very bytes the client
// sent, to the same server in the same run: 1,000 calls of a small operation (target <= 1.3x) and
// one call carrying a 5 MB byte stream (target <= 1.5x). Exit status 1 when a ratio is above target.
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <memory>
#include <random>

#include "WSCTe_client.h"
#include "WSCargas_client.h"
#include "support/ratio_reporter.h"
#include "support/soap_server.h"

namespace {

const std::string kAnswers = TELOK_TRANSPORT_DATA;
// Calls per iteration in both small benchmarks. A reported time is therefore for 1,000 calls, not
// for one.
constexpr int kSmallCalls = 1000;

// What the client sent for one call, captured by a recording server.
struct Captured {
    // Held by value, so a captured request outlives the recording server it came from.
    std::string body;
    std::vector<std::string> headers;
};

// Sends each operation once through the real client to a temporary recorder, then keeps the bytes
// for the bare benchmarks to replay. The timed calls go to the separate server member.
struct Fixture {
    Fixture() : server(kAnswers, false, false) {
        protocolo.set_ParametroIdentificacaoCliente("cliente-7");
        protocolo.set_protocoloIntegracaoCarga(123);
        protocolo.set_protocoloIntegracaoPedido(456);
        // The fixed seed gives the same file content on every run. 5u << 20 is 5,242,880 bytes,
        // and each keeps the low 8 bits of a random number.
        std::mt19937 random(7);
        file.resize(5u << 20);
        for (auto& b : file) b = std::uint8_t(random());
        soaptrees::SoapServer recorder(kAnswers);
        auto cargas = services::WSCargas::newICargasClient(recorder.url(small));
        cargas->ConfirmarFrete(&protocolo);
        // Taken before the next client call, as lastRequest() gives only the latest one.
        smallRequest = capture(recorder.lastRequest());
        auto cte = services::WSCTe::newICTeClient(recorder.url(stream));
        cte->EnviarArquivoXMLCTe(file);
        streamRequest = capture(recorder.lastRequest());
    }
    // Passing "Expect:" with no value stops libcurl from adding its own Expect: 100-continue
    // header, which could cost the large post an extra wait.
    static Captured capture(const soaptrees::SoapServer::Request& r) {
        return {r.body,
                {"Content-Type: " + r.header("Content-Type"), "SOAPAction: " + r.header("SOAPAction"),
                 "Expect:"}};
    }
    const std::string small = "ok/ConfirmarFrete_answer.xml", stream = "ok/EnviarArquivoXMLCTe_answer.xml";
    soaptrees::SoapServer server;
    services::WSCargas::Protocolos4 protocolo;
    std::vector<std::uint8_t> file;
    Captured smallRequest, streamRequest;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// libcurl treats a return value other than the size delivered as an error and aborts the transfer,
// so the full count is returned.
std::size_t collect(char* data, std::size_t size, std::size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// Bare libcurl: one handle kept from post to post, the captured bytes and headers, the answer
// collected unread.
void bare(benchmark::State& state, const std::string& path, const Captured& request, int calls) {
    auto& f = fixture();
    CURL* c = curl_easy_init();
    curl_slist* headers = nullptr;
    for (const std::string& h : request.headers) headers = curl_slist_append(headers, h.c_str());
    const std::string url = f.server.url(path);
    std::string answer;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // libcurl keeps this pointer without copying the body, so the request must outlive the
    // transfers; it lives in the static fixture. The explicit size below spares libcurl from
    // measuring the body with strlen.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
    for (auto _ : state)
        for (int i = 0; i < calls; ++i) {
            // Empties the buffer so that it holds one answer at a time instead of growing over
            // 1,000 calls.
            answer.clear();
            if (curl_easy_perform(c) != CURLE_OK) state.SkipWithError("bare libcurl call failed");
        }
    // The handle refers to this list during transfers, so it is freed only after the last one.
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
}

void BM_BareLibcurlSmall(benchmark::State& state) {
    bare(state, fixture().small, fixture().smallRequest, kSmallCalls);
}

// The client is created once outside the loop and reused, as the bare side reuses its handle, so
// setup is not timed.
void BM_ClientSmall(benchmark::State& state) {
    auto& f = fixture();
    auto cargas = services::WSCargas::newICargasClient(f.server.url(f.small));
    for (auto _ : state)
        for (int i = 0; i < kSmallCalls; ++i) cargas->ConfirmarFrete(&f.protocolo);
}

void BM_BareLibcurlStreamBody5MB(benchmark::State& state) {
    bare(state, fixture().stream, fixture().streamRequest, 1);
}

// Sends the same file that was captured for the bare side, so both post the same payload.
void BM_ClientStreamBody5MB(benchmark::State& state) {
    auto& f = fixture();
    auto cte = services::WSCTe::newICTeClient(f.server.url(f.stream));
    for (auto _ : state) cte->EnviarArquivoXMLCTe(f.file);
}

} // namespace

BENCHMARK(BM_BareLibcurlSmall)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ClientSmall)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareLibcurlStreamBody5MB)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ClientStreamBody5MB)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the fixture up front, so the recording calls are finished before any benchmark
    // starts.
    fixture();
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("(%d calls of ICargas.ConfirmarFrete, one EnviarArquivoXMLCTe of %zu bytes)\n", kSmallCalls,
                fixture().file.size());
    bool ok = reporter.printRatio("BM_ClientSmall", "BM_BareLibcurlSmall", 1.3);
    // printRatio stands before && so that the second ratio is printed even when the first is above
    // target. The exit status is 0 only if both are within it.
    ok = reporter.printRatio("BM_ClientStreamBody5MB", "BM_BareLibcurlStreamBody5MB", 1.5) && ok;
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
