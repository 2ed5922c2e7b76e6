// The bindings' clients over HTTP against a SOAP endpoint on the loopback interface (a Python
// server): what goes on the wire (SOAP action, content type, encoding, the envelope against the
// expected XML, compared in canonical form), what comes back, and every way a call can fail,
// with nothing left alive.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <memory>
#include <netinet/in.h>
#include <unistd.h>

#include "WSCTe_client.h"
#include "WSCargas_client.h"
#include "WSSMP_client.h"
#include "atm_client.h"
#include "kvr_client.h"
#include "pamcard_client.h"
#include "soap/transport/invoker.h"
#include "soap/xml.h"
#include "support/soap_server.h"
#include "support/soap_trees.h"
#include "support/xpath_view.h"

namespace {

using soap::transport::CallError;
using soap::transport::Failure;
using soap::transport::Settings;
using soaptrees::LiveCounts;
using soaptrees::SoapServer;

const std::string kData = TELOK_TRANSPORT_DATA;

std::string expected(const std::string& file) {
    return SoapServer::canonicalFile(kData + "/" + file);
}

class Transport : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_server = std::make_unique<SoapServer>(kData); }
    static void TearDownTestSuite() { s_server.reset(); }
    static SoapServer& server() { return *s_server; }

  private:
    static inline std::unique_ptr<SoapServer> s_server;
};

// The cargo's freight confirmation: a record parameter in the data-contract namespace.
std::unique_ptr<services::WSCargas::Protocolos4> protocolo() {
    auto p = std::make_unique<services::WSCargas::Protocolos4>();
    p->set_ParametroIdentificacaoCliente("segredo-123");
    p->set_protocoloIntegracaoCarga(123);
    p->set_protocoloIntegracaoPedido(456);
    return p;
}

TEST_F(Transport, CargoRecordParameterGoesAsDocumentLiteralAndTheResultIsTheCallers) {
    LiveCounts counts;
    {
        auto cargas = services::WSCargas::newICargasClient(server().url("ok/ConfirmarFrete_answer.xml"));
        auto param = protocolo();
        std::unique_ptr<services::WSCargas::RetornoOfboolean2> r(cargas->ConfirmarFrete(param.get()));
        const auto req = server().lastRequest();
        EXPECT_EQ(req.header("SOAPAction"), "\"http://tempuri.org/ICargas/ConfirmarFrete\"");
        EXPECT_EQ(req.header("Content-Type"), "text/xml; charset=utf-8");
        EXPECT_NE(req.header("Accept-Encoding"), "");
        EXPECT_EQ(req.canonical, expected("ConfirmarFrete_request.xml"));
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->Objeto());
        EXPECT_TRUE(r->Status());
        EXPECT_EQ(r->CodigoMensagem(), 200);
        EXPECT_EQ(r->Mensagem(), "Frete confirmado às 10h");
        EXPECT_TRUE(r->Objeto_Specified());
        // The parameter stays the caller's, untouched.
        EXPECT_EQ(param->protocoloIntegracaoCarga(), 123);
    }
    EXPECT_EQ(counts.leaks(), "");
}

TEST_F(Transport, CompressedAnswerIsAccepted) {
    LiveCounts counts;
    {
        auto cargas = services::WSCargas::newICargasClient(server().url("gzip/ConfirmarFrete_answer.xml"));
        auto param = protocolo();
        std::unique_ptr<services::WSCargas::RetornoOfboolean2> r(cargas->ConfirmarFrete(param.get()));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->Mensagem(), "Frete confirmado às 10h");
    }
    EXPECT_EQ(counts.leaks(), "");
}

TEST_F(Transport, CteArrayOfKeysAndStreamBody) {
    LiveCounts counts;
    {
        auto cte = services::WSCTe::newICTeClient(server().url("ok/VerificarSituacaoCTe_answer.xml"));
        std::unique_ptr<services::WSCTe::RetornoOfArrayOfSituacaoCTepIzbOyUQ2> r(
            cte->VerificarSituacaoCTe({"35251200000000000191570010000000011000000017",
                                       "35251200000000000191570010000000021000000024"}));
        const auto req = server().lastRequest();
        EXPECT_EQ(req.header("SOAPAction"), "\"http://tempuri.org/ICTe/VerificarSituacaoCTe\"");
        EXPECT_EQ(req.canonical, expected("VerificarSituacaoCTe_request.xml"));
        ASSERT_TRUE(r);
        ASSERT_EQ(r->Objeto().size(), 2u);
        EXPECT_EQ(r->Objeto()[0]->ProtocoloCTe(), 901);
        EXPECT_EQ(r->Objeto()[0]->SituacaoDocumento(), services::WSCTe::SituacaoDocumento::Aprovado);
        EXPECT_EQ(r->Objeto()[1]->SituacaoDocumento(), services::WSCTe::SituacaoDocumento::Rejeitado);
        EXPECT_FALSE(r->Objeto()[1]->ProtocoloCTe_Specified());
    }
    {
        auto cte = services::WSCTe::newICTeClient(server().url("ok/EnviarArquivoXMLCTe_answer.xml"));
        const std::string file = "<cteProc>\xc3\xa7</cteProc>";
        std::unique_ptr<services::WSCTe::RetornoOfstring2> r(
            cte->EnviarArquivoXMLCTe(std::vector<std::uint8_t>(file.begin(), file.end())));
        const auto req = server().lastRequest();
        EXPECT_EQ(req.header("SOAPAction"), "\"http://tempuri.org/ICTe/EnviarArquivoXMLCTe\"");
        EXPECT_EQ(req.canonical, expected("EnviarArquivoXMLCTe_request.xml"));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->Objeto(), "35251200000000000191570010000000011000000017");
    }
    EXPECT_EQ(counts.leaks(), "");
}

TEST_F(Transport, StreamBodyOfAnySizeArrivesWhole) {
    // Empty, the padded endings, a little less, as much and a little more than one piece of what
    // is handed to libcurl (256 KiB of text: 196,608 bytes, less what the envelope's head takes),
    // several pieces with no whole number of base64 groups.
    auto cte = services::WSCTe::newICTeClient(server().url("ok/EnviarArquivoXMLCTe_answer.xml"));
    for (std::size_t size : {0, 1, 2, 3, 196'000, 196'607, 196'608, 196'609, 393'217, 1'000'001}) {
        std::vector<std::uint8_t> file(size);
        for (std::size_t i = 0; i < file.size(); ++i) file[i] = std::uint8_t(i * 7919 >> 3);
        std::unique_ptr<services::WSCTe::RetornoOfstring2> r(cte->EnviarArquivoXMLCTe(file));
        ASSERT_TRUE(r) << size;
        const auto req = server().lastRequest();
        EXPECT_EQ(std::stoul(req.header("Content-Length")), req.body.size()) << size;
        const std::string text = soaptrees::XPathView(req.body).text("//" + soaptrees::el("arquivo"));
        EXPECT_EQ(soap::readBytes("<arquivo>" + text + "</arquivo>", "arquivo", ""), file) << size;
    }
}

TEST_F(Transport, RiskMonitoringDerivedRecordsBothWays) {
    LiveCounts counts;
    {
        using namespace services::WSSMP;
        auto smp = newISMPClient(server().url("ok/InserePontoSMP_answer.xml"));
        auto first = std::make_unique<SMPPontoModeloIntegracao2>();
        first->set_Apelido("Doca 1");
        first->set_Cidade("Chapecó");
        auto second = std::make_unique<SMPPontoReprogramacaoModeloIntegracao2>();
        second->set_Apelido("Doca 2");
        second->set_StatusPonto(1);
        std::unique_ptr<RetornoInserePontoSMP2> r(
            smp->InserePontoSMP(42, {first.get(), second.get()}, 9000000001));
        const auto req = server().lastRequest();
        EXPECT_EQ(req.header("SOAPAction"), "\"http://tempuri.org/ISMP/InserePontoSMP\"");
        EXPECT_EQ(req.canonical, expected("InserePontoSMP_request.xml"));
        ASSERT_TRUE(r);
        // Fields of both records it extends.
        EXPECT_TRUE(r->TransacaoOk());
        EXPECT_TRUE(r->MensagensErro_Specified());
        EXPECT_TRUE(r->MensagensErro().empty());
        ASSERT_EQ(r->MensagensSucesso().size(), 1u);
        EXPECT_EQ(r->MensagensSucesso()[0]->Mensagem(), "Pontos incluídos");
    }
    EXPECT_EQ(counts.leaks(), "");
}

TEST_F(Transport, InsuranceRpcInItsOwnEncoding) {
    auto atm = services::atm::newATMWebSvrPortTypeClient(server().url("ok/averbaCTe_answer.xml"));
    const std::string answer = atm->averbaCTe("expedição", "segredo-123", "77", "<CTe>ação & frete €</CTe>");
    const auto req = server().lastRequest();
    EXPECT_EQ(req.header("SOAPAction"), "\"urn:ATMWebSvr#averbaCTe\"");
    EXPECT_EQ(req.header("Content-Type"), "text/xml; charset=ISO-8859-1");
    EXPECT_EQ(req.body.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 0), 0u) << req.body;
    // Latin-1 bytes on the wire; the euro sign, outside it, as a character reference.
    EXPECT_NE(req.body.find("expedi\xe7\xe3o"), std::string::npos);
    EXPECT_NE(req.body.find("&#8364;"), std::string::npos);
    EXPECT_EQ(req.canonical, expected("averbaCTe_request.xml"));
    EXPECT_EQ(answer, "Averbação concluída");
}

TEST_F(Transport, RpcInOutAndOutParametersComeBackThroughTheCallersReferences) {
    auto kvr = services::kvr::newIKVRClient(server().url("ok/AS_ApplyUpdates_answer.xml"));
    soap::Variant owner("lote 7");
    std::int32_t errors = -1;
    const soap::Variant answer =
        kvr->AS_ApplyUpdates("Notas", soap::Variant(std::int64_t(5)), 3, owner, errors);
    const auto req = server().lastRequest();
    EXPECT_EQ(req.header("SOAPAction"), "\"urn:U_KVR-IKVR#AS_ApplyUpdates\"");
    const soaptrees::XPathView sent(req.body);
    const std::string call = "/*/*/" + soaptrees::el("AS_ApplyUpdates");
    EXPECT_EQ(sent.text("namespace-uri(" + call + ")"), "urn:U_KVR-IKVR");
    EXPECT_EQ(sent.text(call + "/@*[local-name()='encodingStyle']"),
              "http://schemas.xmlsoap.org/soap/encoding/");
    // The in parameters and the in-out one, unqualified and typed; the out parameter is not sent.
    EXPECT_EQ(sent.number("count(" + call + "/*)"), 4);
    EXPECT_EQ(sent.number("count(" + call + "/*[namespace-uri()!=''])"), 0);
    EXPECT_EQ(sent.text(call + "/OwnerData"), "lote 7");
    EXPECT_EQ(sent.text(call + "/MaxErrors/@*[local-name()='type']"), "xs:int");
    EXPECT_EQ(owner, soap::Variant("lote 8"));
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(answer, soap::Variant(std::int64_t(42)));
}

TEST_F(Transport, Soap12WhereTheInvokeOptionsAskForIt) {
    const auto& info = services::WSCargas::ICargas::interfaceInfo();
    services::WSCargas::registerBinding();
    soap::InvRegistry().RegisterInvokeOptions(info, soap::ioDocument | soap::ioSOAP12);
    struct Restore {
        const soap::InterfaceInfo& info;
        ~Restore() { soap::InvRegistry().RegisterInvokeOptions(info, soap::ioDocument); }
    } restore{info};
    LiveCounts counts;
    {
        auto cargas =
            services::WSCargas::newICargasClient(server().url("ok/ConfirmarFrete_soap12_answer.xml"));
        auto param = protocolo();
        std::unique_ptr<services::WSCargas::RetornoOfboolean2> r(cargas->ConfirmarFrete(param.get()));
        const auto req = server().lastRequest();
        EXPECT_EQ(
            req.header("Content-Type"),
            "application/soap+xml; charset=utf-8; action=\"http://tempuri.org/ICargas/ConfirmarFrete\"");
        EXPECT_EQ(req.header("SOAPAction"), "");
        EXPECT_NE(req.body.find("http://www.w3.org/2003/05/soap-envelope"), std::string::npos);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->Objeto());
        EXPECT_TRUE(r->Objeto_Specified());

        auto failing =
            services::WSCargas::newICargasClient(server().url("fault/ConfirmarFrete_soap12_fault.xml"));
        try {
            failing->ConfirmarFrete(param.get());
            ADD_FAILURE() << "no Fault";
        } catch (const soap::transport::Fault& f) {
            EXPECT_EQ(f.faultCode(), "s:Sender");
            EXPECT_EQ(f.faultString(), "Carga não encontrada");
            EXPECT_NE(f.detail().find("<Codigo>404</Codigo>"), std::string::npos) << f.detail();
        }
    }
    EXPECT_EQ(counts.leaks(), "");
}

TEST_F(Transport, UnqualifiedDocumentPartsAndAnArrayResult) {
    using namespace services::pamcard;
    LiveCounts counts;
    {
        auto card = newWSTransacionalClient(server().url("ok/execute_answer.xml"));
        requestTO request;
        request.set_context("FindCard");
        auto* field = new fieldTO;
        field->set_key("viagem.id");
        field->set_value("88");
        request.set_fields({field});
        std::vector<std::unique_ptr<fieldTO>> answer = card->execute(&request);
        const auto req = server().lastRequest();
        EXPECT_EQ(req.header("SOAPAction"), "\"\"");
        EXPECT_EQ(req.header("Content-Type"), "text/xml; charset=UTF-8");
        EXPECT_EQ(req.canonical, expected("execute_request.xml"));
        ASSERT_EQ(answer.size(), 2u);
        EXPECT_EQ(answer[1]->key(), "mensagem.codigo");
        EXPECT_EQ(answer[1]->value(), "0");
    }
    EXPECT_EQ(counts.leaks(), "");
}

// A port on the loopback interface where nothing listens.
int closedPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), n);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

struct FailureCase {
    const char* name;
    std::string path;
    Failure failure;
    const char* problem; // in the message after the operation and endpoint
    long status;
};

TEST_F(Transport, EveryFailureIsAnExceptionNamingOperationAndEndpointOnly) {
    const FailureCase cases[] = {
        {"fault", "fault/fault.xml", Failure::Fault, "SOAP Fault s:Client: Protocolo inválido", 500},
        {"HTTP 500 with text", "status/500", Failure::Status, "HTTP status 500 without a SOAP answer", 500},
        {"HTTP 404 with a page", "html/404", Failure::Status, "HTTP status 404 without a SOAP Fault", 404},
        {"slow answer", "slow/3000/ConfirmarFrete_answer.xml", Failure::Timeout, "timed out", 0},
        {"oversized answer with a length", "big/300000", Failure::TooLarge, "answer larger than 200000 bytes",
         200},
        {"oversized answer in chunks", "bigchunked/300000", Failure::TooLarge,
         "answer larger than 200000 bytes", 200},
        {"malformed XML", "malformed", Failure::Malformed, "answer is not XML", 200},
        {"closed connection", "close", Failure::Closed, "", 0},
        {"answer of another operation", "ok/other_operation.xml", Failure::Malformed,
         "answer without the element 'ConfirmarFreteResponse' in http://tempuri.org/", 200},
        {"answer that does not match the result", "ok/ConfirmarFrete_mismatch.xml", Failure::Malformed,
         "malformed boolean value 'talvez'", 200},
    };
    Settings settings;
    settings.timeout = std::chrono::milliseconds(500);
    settings.maxResponseBytes = 200000;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        LiveCounts counts;
        const std::string url = server().url(c.path);
        const std::string shown = "http://127.0.0.1:" + std::to_string(server().port()) + "/" + c.path;
        {
            auto cargas = services::WSCargas::newICargasClient(
                "http://usuario:senha-url@127.0.0.1:" + std::to_string(server().port()) + "/" + c.path +
                    "?chave=k",
                settings);
            auto param = protocolo();
            try {
                cargas->ConfirmarFrete(param.get());
                ADD_FAILURE() << "no exception";
            } catch (const CallError& e) {
                const std::string what = e.what();
                EXPECT_EQ(e.failure(), c.failure) << what;
                EXPECT_EQ(e.httpStatus(), c.status) << what;
                EXPECT_EQ(what.rfind("ICargas.ConfirmarFrete at " + shown + ": ", 0), 0u) << what;
                EXPECT_NE(what.find(c.problem), std::string::npos) << what;
                for (const char* secret : {"segredo-123", "senha-url", "chave=k"})
                    EXPECT_EQ(what.find(secret), std::string::npos) << what;
                if (c.failure == Failure::Fault) {
                    static_assert(std::is_same_v<soap::transport::Fault, soap::SoapFault>);
                    const auto* f = dynamic_cast<const soap::transport::Fault*>(&e);
                    ASSERT_TRUE(f);
                    EXPECT_EQ(f->faultCode(), "s:Client");
                    EXPECT_EQ(f->faultString(), "Protocolo inválido");
                    EXPECT_NE(f->detail().find("<Codigo>17</Codigo>"), std::string::npos) << f->detail();
                }
            }
            // The client goes on working after a failure.
            if (c.failure != Failure::Fault) {
                auto again =
                    services::WSCargas::newICargasClient(server().url("ok/ConfirmarFrete_answer.xml"));
                std::unique_ptr<services::WSCargas::RetornoOfboolean2> r(again->ConfirmarFrete(param.get()));
                EXPECT_TRUE(r && r->Objeto());
            }
        }
        EXPECT_EQ(counts.leaks(), "");
    }
}

TEST_F(Transport, RefusedConnection) {
    const std::string url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/servico";
    auto cargas = services::WSCargas::newICargasClient(url);
    auto param = protocolo();
    try {
        cargas->ConfirmarFrete(param.get());
        ADD_FAILURE() << "no exception";
    } catch (const CallError& e) {
        EXPECT_EQ(e.failure(), Failure::Connect) << e.what();
        EXPECT_EQ(std::string(e.what()).rfind("ICargas.ConfirmarFrete at " + url + ": ", 0), 0u) << e.what();
    }
}

TEST(TransportTls, PeerVerifiedByDefault) {
    SoapServer tls(kData, true);
    auto param = protocolo();
    auto cargas = services::WSCargas::newICargasClient(tls.url("ok/ConfirmarFrete_answer.xml"));
    try {
        cargas->ConfirmarFrete(param.get());
        ADD_FAILURE() << "a certificate that no one trusts was accepted";
    } catch (const CallError& e) {
        EXPECT_EQ(e.failure(), Failure::Tls) << e.what();
    }
    // Trusting that certificate makes the same call go through.
    Settings trusting;
    trusting.caFile = tls.certificateFile();
    auto trusted = services::WSCargas::newICargasClient(tls.url("ok/ConfirmarFrete_answer.xml"), trusting);
    std::unique_ptr<services::WSCargas::RetornoOfboolean2> r(trusted->ConfirmarFrete(param.get()));
    EXPECT_TRUE(r && r->Objeto());
}

TEST(TransportEndpoint, ShownWithoutUserPasswordOrQuery) {
    const std::pair<std::string, std::string> rows[] = {
        {"https://u:p@host.example:8443/ws/Cargas.svc?wsdl#x", "https://host.example:8443/ws/Cargas.svc"},
        {"http://host/a@b", "http://host/a@b"},
        {"http://user@host", "http://host"},
        {"http://host:80/p", "http://host:80/p"},
    };
    for (const auto& [url, shown] : rows) EXPECT_EQ(soap::transport::shownEndpoint(url), shown) << url;
}

} // namespace
