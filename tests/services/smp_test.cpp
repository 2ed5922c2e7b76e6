// The monitoring-request binding as the registries answer after load; its record hierarchy on the
// wire (base fields first, derived records named by xsi:type) and in memory.
#include <gtest/gtest.h>

#include <type_traits>

#include "WSSMP.h"
#include "soap/attributes.h"
#include "soap/xml.h"
#include "support/soap_trees.h"
#include "support/xpath_view.h"

using namespace services::WSSMP;
using soaptrees::el;
using soaptrees::XPathView;

namespace {

const std::string kTarget = "http://tempuri.org/";
const std::string kContracts = "http://schemas.datacontract.org/2004/07/";
const std::string kModelo = kContracts + "ApisulLog.Integracao.Modelo";
const std::string kPreSMP = kContracts + "ApisulLog.Negocio.Integracao.Modelo.REST.PreSMP";
const std::string kChamada = kContracts + "ApisulLog.Integracao.Modelo.Chamada";
const std::string kFiltro = kContracts + "ApisulLog.Modelo.Filtro.SMPPlanoViagem";
const std::string kRetorno = kContracts + "ApisulLog.Modelo.Retorno";
const std::string kResults = kContracts + "ApisulLog.Integracao.Modelo.Retorno";
const std::string kPreResults = kContracts + "ApisulLog.Negocio.Integracao.Modelo.Retorno";

std::string attr(const std::string& ns, const std::string& item = {}) {
    soap::AttributeList a{{"Namespace", ns}};
    if (!item.empty()) a.emplace_back("ArrayItemName", item);
    return soap::formatAttributes(a);
}

const soap::InterfaceEntry& ismp() {
    static const soap::InterfaceEntry e = *soap::InvRegistry().find(ISMP::interfaceInfo().guid);
    return e;
}

} // namespace

TEST(SMP, PortTypeAsRegistered) {
    const soap::InterfaceEntry& e = ismp();
    EXPECT_EQ(e.guid.toString(), "{5B2B023F-CFF0-626F-907F-6461A5C8AB92}");
    EXPECT_EQ(e.wireName(), "ISMP");
    EXPECT_EQ(e.ns, kTarget);
    EXPECT_EQ(e.encoding, "utf-8");
    EXPECT_EQ(e.options, soap::ioDocument);
    EXPECT_EQ(e.soapAction, kTarget + "ISMP/%operationName%");
    EXPECT_EQ(soap::InvRegistry().soapActionFor(e.guid, "InserePreSMP"), kTarget + "ISMP/InserePreSMP");
}

// Every operation in order: its parameters, its result, and what it registers (the token and the
// request identifier never; each record parameter in its record's namespace; the result element in
// its result record's namespace, which differs for the pre-request).
TEST(SMP, EveryOperationAndItsRegistrations) {
    struct Reg {
        std::string name, attributes;
        std::uint32_t flags;
    };
    struct Row {
        const char* op;
        std::vector<std::string> params; // name:type
        const char* result;
        std::vector<Reg> regs;
    } rows[] = {
        {"InsereSMP", {"token:int", "smp:SMPModeloIntegracao"}, "RetornoInsereSMP",
         {{"smp", attr(kModelo), 4}, {"InsereSMPResult", attr(kResults), 4}}},
        {"BuscaSMP", {"token:int", "buscaSMPModeloIntegracao:BuscaSMPModeloIntegracao"}, "RetornoBuscaSMP",
         {{"buscaSMPModeloIntegracao", attr(kChamada), 4}, {"BuscaSMPResult", attr(kResults), 4}}},
        {"BuscaListaSMP", {"token:int"}, "RetornoBuscaListaSMP", {{"BuscaListaSMPResult", attr(kResults), 4}}},
        {"CancelaSMP", {"token:int", "cancelaSMPModeloIntegracao:CancelaSMPModeloIntegracao"}, "RetornoCancelaSMP",
         {{"cancelaSMPModeloIntegracao", attr(kChamada), 4}, {"CancelaSMPResult", attr(kResults), 4}}},
        {"InserePontoSMP", {"token:int", "listPontoSMP:ArrayOfSMPPontoModeloIntegracao", "idSMP:long"},
         "RetornoInserePontoSMP",
         {{"listPontoSMP", attr(kModelo, "SMPPontoModeloIntegracao"), 4},
          {"InserePontoSMPResult", attr(kResults), 4}}},
        {"FinalizaSMP", {"token:int", "finalizaSMPModeloIntegracao:FinalizaSMPModeloIntegracao"},
         "RetornoFinalizaSMP",
         {{"finalizaSMPModeloIntegracao", attr(kChamada), 4}, {"FinalizaSMPResult", attr(kResults), 4}}},
        {"BuscaTiposCarga", {"token:int", "buscaTiposCargaModeloIntegracao:BuscaTiposCargaModeloIntegracao"},
         "RetornoBuscaTiposCarga",
         {{"buscaTiposCargaModeloIntegracao", attr(kChamada), 4}, {"BuscaTiposCargaResult", attr(kResults), 4}}},
        {"BuscaTipoCarga", {"token:int", "buscaTipoCargaModeloIntegracao:BuscaTipoCargaModeloIntegracao"},
         "RetornoBuscaTipoCarga",
         {{"buscaTipoCargaModeloIntegracao", attr(kChamada), 4}, {"BuscaTipoCargaResult", attr(kResults), 4}}},
        {"BuscaSMPPlanoViagem", {"token:int", "buscaSMPPlanoViagem:BuscaSMPPlanoViagemModeloIntegracao"},
         "RetornoBuscaSMPPlanoViagem",
         {{"buscaSMPPlanoViagem", attr(kChamada), 4}, {"BuscaSMPPlanoViagemResult", attr(kResults), 4}}},
        {"AtualizaPreSMPCarregamento", {"token:int", "preSMPModeloIntegracao:PreSMPCarregamentoModeloIntegracao"},
         "RetornoAtualizaPreSMPCarregamento",
         {{"preSMPModeloIntegracao", attr(kModelo), 4}, {"AtualizaPreSMPCarregamentoResult", attr(kResults), 4}}},
        {"ReprogramaSMP", {"token:int", "reprogramacaoModeloIntegracao:ReprogramaSMPModeloIntegracao"},
         "RetornoReprogramaSMP",
         {{"reprogramacaoModeloIntegracao", attr(kModelo), 4}, {"ReprogramaSMPResult", attr(kResults), 4}}},
        {"InserePreSMP", {"token:int", "preSMP:PreSMPModeloIntegracao"}, "RetornoInserePreSMP",
         {{"preSMP", attr(kPreSMP), 4}, {"InserePreSMPResult", attr(kPreResults), 4}}},
    };
    const auto& methods = ISMP::interfaceInfo().methods;
    ASSERT_EQ(methods.size(), std::size(rows));
    ASSERT_EQ(ismp().methods.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const soap::MethodDecl& m = methods[i];
        EXPECT_EQ(m.name, r.op);
        std::vector<std::string> params;
        for (const soap::ParamDecl& p : m.params) params.push_back(std::string(p.name) + ":" + std::string(p.typeName));
        EXPECT_EQ(params, r.params) << r.op;
        EXPECT_EQ(m.resultType, r.result);
        ASSERT_NE(m.resultClass, nullptr) << r.op;
        EXPECT_EQ(m.resultClass().declaredName, std::string(r.result) + "2");

        const soap::MethodEntry& reg = ismp().methods[i];
        EXPECT_EQ(reg.name, r.op);
        EXPECT_EQ(reg.attributes, "[ReturnName=\"" + std::string(r.op) + "Result\"]");
        EXPECT_EQ(reg.resultFlags, 5u);
        ASSERT_EQ(reg.params.size(), r.regs.size()) << r.op;
        for (std::size_t k = 0; k < r.regs.size(); ++k) {
            EXPECT_EQ(reg.params[k].name, r.regs[k].name) << r.op;
            EXPECT_EQ(reg.params[k].externalName, "") << r.op;
            EXPECT_EQ(reg.params[k].attributes, r.regs[k].attributes) << r.op << "." << r.regs[k].name;
            EXPECT_EQ(reg.params[k].flags, r.regs[k].flags) << r.op << "." << r.regs[k].name;
        }
    }
}

TEST(SMP, TypesOfEveryNamespace) {
    struct Row {
        const soap::TypeInfo& type;
        const char* declared;
        const char* xml;
        const std::string& ns;
    } rows[] = {
        {BaseModeloIntegracao2::classInfo(), "BaseModeloIntegracao2", "BaseModeloIntegracao", kModelo},
        {BaseModeloIntegracao::classInfo(), "BaseModeloIntegracao", "BaseModeloIntegracao", kModelo},
        {SMPPontoReprogramacaoModeloIntegracao2::classInfo(), "SMPPontoReprogramacaoModeloIntegracao2",
         "SMPPontoReprogramacaoModeloIntegracao", kModelo},
        {PreSMPModeloIntegracao2::classInfo(), "PreSMPModeloIntegracao2", "PreSMPModeloIntegracao", kPreSMP},
        {BuscaSMPModeloIntegracao::classInfo(), "BuscaSMPModeloIntegracao", "BuscaSMPModeloIntegracao", kChamada},
        {FiltroBuscaSMPPlanoViagem2::classInfo(), "FiltroBuscaSMPPlanoViagem2", "FiltroBuscaSMPPlanoViagem", kFiltro},
        {RetornoMensagemModelo2::classInfo(), "RetornoMensagemModelo2", "RetornoMensagemModelo", kRetorno},
        {RetornoBuscaSMP2::classInfo(), "RetornoBuscaSMP2", "RetornoBuscaSMP", kResults},
        {RetornoInserePreSMP2::classInfo(), "RetornoInserePreSMP2", "RetornoInserePreSMP", kPreResults},
        {RetornoInserePreSMP::classInfo(), "RetornoInserePreSMP", "RetornoInserePreSMP", kPreResults},
        {ArrayOfCoordenada_Info, "ArrayOfCoordenada", "ArrayOfCoordenada", kModelo},
        {ArrayOfSMPPontoReprogramacaoModeloIntegracao_Info, "ArrayOfSMPPontoReprogramacaoModeloIntegracao",
         "ArrayOfSMPPontoReprogramacaoModeloIntegracao", kModelo},
        {ArrayOfPreSMPMotoristaModeloIntegracao_Info, "ArrayOfPreSMPMotoristaModeloIntegracao",
         "ArrayOfPreSMPMotoristaModeloIntegracao", kPreSMP},
        {ArrayOfFiltroBuscaSMPPlanoViagem_Info, "ArrayOfFiltroBuscaSMPPlanoViagem", "ArrayOfFiltroBuscaSMPPlanoViagem",
         kFiltro},
        {ArrayOfRetornoMensagem_Info, "ArrayOfRetornoMensagem", "ArrayOfRetornoMensagem", kRetorno},
    };
    for (const Row& r : rows) {
        auto e = soap::RemTypeRegistry().find(r.type);
        ASSERT_TRUE(e) << r.declared;
        EXPECT_EQ(e->declaredName, r.declared);
        EXPECT_EQ(e->xmlName, r.xml) << r.declared;
        EXPECT_EQ(e->ns, r.ns) << r.declared;
    }
    struct Prop {
        const soap::ClassInfo& cls;
        const char* property;
        const char* item;
    } props[] = {
        {SMPModeloIntegracao2::classInfo(), "Motoristas", "MotoristaModeloIntegracao"},
        {ReprogramaSMPModeloIntegracao2::classInfo(), "Pontos", "SMPPontoReprogramacaoModeloIntegracao"},
        {SMPPontoDocumentoSMPModeloIntegracao2::classInfo(), "ListDocumentoSMP", "SMPPontoDocumentoSMPModeloIntegracao"},
        {PreSMPPontoModeloIntegracao2::classInfo(), "Coordenadas", "Coordenada"},
        {BuscaSMPPlanoViagemModeloIntegracao2::classInfo(), "BuscaSMPPlanoViagem", "FiltroBuscaSMPPlanoViagem"},
        {RetornoModelo2::classInfo(), "MensagensErro", "RetornoMensagem"},
        {RetornoMensagemModelo2::classInfo(), "MensagensSucesso", "RetornoMensagem"},
    };
    for (const Prop& p : props)
        EXPECT_EQ(soap::RemTypeRegistry().externalPropName(p.cls, p.property), "[ArrayItemName=\"" + std::string(p.item) + "\"]")
            << p.property;
}

TEST(SMP, HierarchyOfRecordClasses) {
    static_assert(std::is_base_of_v<SMPPontoModeloIntegracao2, SMPPontoReprogramacaoModeloIntegracao2>);
    static_assert(std::is_base_of_v<BaseModeloIntegracao2, SMPPontoModeloIntegracao2>);
    static_assert(std::is_base_of_v<RetornoModelo2, RetornoMensagemModelo2>);
    static_assert(std::is_base_of_v<RetornoMensagemModelo2, RetornoInserePontoSMP2>);
    static_assert(std::is_base_of_v<BaseModeloIntegracao2, PreSMPModeloIntegracao2>);
    static_assert(!std::is_base_of_v<BaseModeloIntegracao2, SMPResumidaModeloIntegracao2>);
    auto names = [](const soap::ClassInfo& c) {
        std::string out;
        for (const soap::PropInfo* p : c.allProps()) out += std::string(out.empty() ? "" : " ") + std::string(p->name);
        return out;
    };
    EXPECT_EQ(names(RetornoInserePontoSMP2::classInfo()), "MensagensErro TransacaoOk MensagensAviso MensagensSucesso");
    EXPECT_EQ(names(RetornoReprogramaSMP2::classInfo()),
              "MensagensErro TransacaoOk MensagensAviso MensagensSucesso AnoSMP IdSMP NumeroSMP");
    EXPECT_EQ(names(BaseModeloIntegracao2::classInfo()), "");
    EXPECT_EQ(SMPPontoReprogramacaoModeloIntegracao2::classInfo().allProps().size(), 24u);
}

TEST(SMP, MonitoringRequestRoundTripsWithDerivedPoints) {
    soaptrees::LiveCounts counts;
    {
        SMPModeloIntegracao2 sent;
        soaptrees::fill(sent, 3);
        // A rescheduled point where a point is declared: written with xsi:type, read back as itself.
        auto* moved = new SMPPontoReprogramacaoModeloIntegracao2;
        soaptrees::fill(*moved, 2);
        moved->set_StatusPonto(3);
        std::vector<SMPPontoModeloIntegracao2*> points = sent.Pontos();
        ASSERT_EQ(points.size(), 2u);
        points[1] = moved;
        sent.set_Pontos(points);
        soaptrees::Census c = soaptrees::census(sent);
        EXPECT_GE(c.depth, 4);

        std::string xml = soap::writeRecord(sent, "smp");
        XPathView x(xml);
        const std::string point = "/*/" + el("Pontos") + "/" + el("SMPPontoModeloIntegracao");
        EXPECT_EQ(x.number("count(" + point + ")"), 2);
        EXPECT_EQ(x.text(point + "[2]/@*[local-name()='type']"), "t:SMPPontoReprogramacaoModeloIntegracao");
        EXPECT_EQ(x.number("count(//@*[local-name()='type'])"), 1);
        EXPECT_EQ(x.text("local-name(" + point + "[2]/*[1])"), "Apelido"); // base fields first
        EXPECT_EQ(x.text("local-name(" + point + "[2]/*[last()])"), "StatusPonto");
        EXPECT_EQ(x.number("count(" + point + "[1]/" + el("Documentos") + "/*/" + el("ListDocumentoSMP") + "/*)"), 4);
        EXPECT_EQ(x.number("count(/*/" + el("Veiculos") + "/*/" + el("Rastreadores") + "/" +
                           el("RastreadorModeloIntegracao") + ")"),
                  4);
        EXPECT_EQ(x.text("namespace-uri(" + point + "[1]/" + el("Cargas") + "/*)"), kModelo);

        auto back = soap::readRecord<SMPModeloIntegracao2>(xml, "smp", kModelo);
        EXPECT_EQ(soaptrees::difference(sent, *back), "");
        auto* read = dynamic_cast<SMPPontoReprogramacaoModeloIntegracao2*>(back->Pontos()[1]);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->StatusPonto(), 3);
        EXPECT_EQ(typeid(*back->Pontos()[0]), typeid(SMPPontoModeloIntegracao2));
        EXPECT_EQ(soaptrees::census(*back).records, c.records);
        EXPECT_EQ(soap::writeRecord(*back, "smp"), xml);
    }
    EXPECT_EQ(counts.leaks(), "");
}

TEST(SMP, DestroyingFilledTreesFreesEverythingOnce) {
    struct Case {
        const char* name;
        std::unique_ptr<soap::TRemotable> (*make)();
        int levels;
    } cases[] = {
        {"SMPModeloIntegracao", [] { return std::unique_ptr<soap::TRemotable>(new SMPModeloIntegracao2); }, 3},
        {"PreSMPModeloIntegracao", [] { return std::unique_ptr<soap::TRemotable>(new PreSMPModeloIntegracao2); }, 2},
        {"documents in documents", [] { return std::unique_ptr<soap::TRemotable>(new SMPPontoDocumentoSMPModeloIntegracao2); },
         6},
        {"RetornoBuscaSMPPlanoViagem", [] { return std::unique_ptr<soap::TRemotable>(new RetornoBuscaSMPPlanoViagem2); },
         3},
        {"RetornoBuscaSMP", [] { return std::unique_ptr<soap::TRemotable>(new RetornoBuscaSMP2); }, 4},
    };
    for (const Case& c : cases) {
        soaptrees::LiveCounts counts;
        std::unique_ptr<soap::TRemotable> tree = c.make();
        soaptrees::fill(*tree, c.levels);
        soaptrees::Census census = soaptrees::census(*tree);
        EXPECT_GT(census.depth, c.levels) << c.name;
        EXPECT_EQ(soap::TRemotable::liveCount(), counts.records + census.records) << c.name;
        EXPECT_EQ(soap::TXSDateTime::liveCount(), counts.dates + census.dates) << c.name;
        EXPECT_EQ(soap::TXSDecimal::liveCount(), counts.decimals + census.decimals) << c.name;
        tree.reset(); // through the base
        EXPECT_EQ(counts.leaks(), "") << c.name;
    }
}

TEST(SMP, BadAnswersNameTheElementAndLeakNothing) {
    const std::string results = "xmlns=\"" + kResults + "\" xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"";
    const std::string modelo = "xmlns:m=\"" + kModelo + "\"";
    const std::string point = "<m:SMPPontoModeloIntegracao><m:Apelido>a</m:Apelido></m:SMPPontoModeloIntegracao>";
    struct Case {
        std::string xml;
        std::string element;
        std::string problem;
    } cases[] = {
        // A record of another hierarchy where the request is declared.
        {"<RetornoBuscaSMP " + results + " " + modelo + "><SMP i:type=\"RetornoInsereSMP\"><AnoSMP>1</AnoSMP></SMP>"
         "</RetornoBuscaSMP>",
         "RetornoBuscaSMP/SMP", "xsi:type 'RetornoInsereSMP' names no record derived from {" + kModelo +
                                    "}SMPModeloIntegracao"},
        // A sibling derived from the same root, not from the declared point.
        {"<RetornoBuscaSMP " + results + " " + modelo + " xmlns:p=\"" + kPreSMP + "\"><SMP><m:Pontos>" + point +
             "<m:SMPPontoModeloIntegracao i:type=\"p:PreSMPPontoModeloIntegracao\"/></m:Pontos></SMP></RetornoBuscaSMP>",
         "RetornoBuscaSMP/SMP/Pontos/SMPPontoModeloIntegracao", "names no record derived from"},
        // The root of the hierarchy where a derived record is declared.
        {"<RetornoBuscaSMP " + results + " " + modelo + "><SMP><m:Pontos>" + point +
             "</m:Pontos><m:Veiculos><m:VeiculoModeloIntegracao i:type=\"m:BaseModeloIntegracao\"/></m:Veiculos>"
             "</SMP></RetornoBuscaSMP>",
         "RetornoBuscaSMP/SMP/Veiculos/VeiculoModeloIntegracao", "names no record derived from"},
        // An 8-bit field holds 0 to 255.
        {"<RetornoBuscaSMP " + results + " " + modelo + "><SMP><m:Rastreadores><m:RastreadorModeloIntegracao>"
         "<m:IdTipoComunicacao>256</m:IdTipoComunicacao></m:RastreadorModeloIntegracao></m:Rastreadores></SMP>"
         "</RetornoBuscaSMP>",
         "RetornoBuscaSMP/SMP/Rastreadores/RastreadorModeloIntegracao/IdTipoComunicacao", "malformed unsignedByte"},
    };
    for (const Case& c : cases) {
        soaptrees::LiveCounts counts;
        try {
            soap::readRecord<RetornoBuscaSMP2>(c.xml);
            ADD_FAILURE() << "accepted: " << c.xml;
        } catch (const soap::ReadError& e) {
            EXPECT_EQ(e.element(), c.element) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
        EXPECT_EQ(counts.leaks(), "") << c.element;
    }
}
