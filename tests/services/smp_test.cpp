// The monitoring-request binding as the registries answer after load; its record hierarchy on the
// wire (base fields first, derived records named by xsi:type) and in memory.
#include <gtest/gtest.h>

#include <type_traits>

#include "WSSMP.h"
#include "soap/xml.h"
#include "support/soap_checks.h"
#include "support/soap_trees.h"
#include "support/xpath_view.h"

using namespace services::WSSMP;
using soaptrees::el;
using soaptrees::XPathView;

namespace {

const std::string kTarget = "http://tempuri.org/";
// The constants below are built by concatenation at load. Objects at namespace scope in one source
// file are initialised in the order they are defined, so kContracts has to stay above the
// constants that extend it; moved below them, it would still be unconstructed when they read it.
const std::string kContracts = "http://schemas.datacontract.org/2004/07/";
const std::string kModelo = kContracts + "ApisulLog.Integracao.Modelo";
const std::string kPreSMP = kContracts + "ApisulLog.Negocio.Integracao.Modelo.REST.PreSMP";
const std::string kChamada = kContracts + "ApisulLog.Integracao.Modelo.Chamada";
const std::string kFiltro = kContracts + "ApisulLog.Modelo.Filtro.SMPPlanoViagem";
const std::string kRetorno = kContracts + "ApisulLog.Modelo.Retorno";
// Three namespaces here end in "Retorno" and are easy to confuse. In the type table kRetorno holds
// the message records, this one holds the results of eleven of the twelve operations, and
// kPreResults holds only the result of InserePreSMP.
const std::string kResults = kContracts + "ApisulLog.Integracao.Modelo.Retorno";
const std::string kPreResults = kContracts + "ApisulLog.Negocio.Integracao.Modelo.Retorno";

using soaptrees::paramAttributes;
// Looks the port type up by its GUID on the first call and keeps a copy in a static for later
// calls. The binding must already be registered by then, which holds because the function is
// called only from test bodies, after load.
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
    // One operation with two separate expectations: params lists every declared parameter, while
    // regs lists just those that have a registry entry, followed by the result element.
    // InserePontoSMP declares three parameters but has two entries, since token and idSMP carry no
    // registration.
    struct Row {
        const char* op;
        std::vector<std::string> params; // name:type
        const char* result;
        std::vector<Reg> regs;
    } rows[] = {
        {"InsereSMP",
         {"token:int", "smp:SMPModeloIntegracao"},
         "RetornoInsereSMP",
         {{"smp", paramAttributes(kModelo), 4}, {"InsereSMPResult", paramAttributes(kResults), 4}}},
        {"BuscaSMP",
         {"token:int", "buscaSMPModeloIntegracao:BuscaSMPModeloIntegracao"},
         "RetornoBuscaSMP",
         {{"buscaSMPModeloIntegracao", paramAttributes(kChamada), 4},
          {"BuscaSMPResult", paramAttributes(kResults), 4}}},
        {"BuscaListaSMP",
         {"token:int"},
         "RetornoBuscaListaSMP",
         {{"BuscaListaSMPResult", paramAttributes(kResults), 4}}},
        {"CancelaSMP",
         {"token:int", "cancelaSMPModeloIntegracao:CancelaSMPModeloIntegracao"},
         "RetornoCancelaSMP",
         {{"cancelaSMPModeloIntegracao", paramAttributes(kChamada), 4},
          {"CancelaSMPResult", paramAttributes(kResults), 4}}},
        {"InserePontoSMP",
         {"token:int", "listPontoSMP:ArrayOfSMPPontoModeloIntegracao", "idSMP:long"},
         "RetornoInserePontoSMP",
         {{"listPontoSMP", paramAttributes(kModelo, "SMPPontoModeloIntegracao"), 4},
          {"InserePontoSMPResult", paramAttributes(kResults), 4}}},
        {"FinalizaSMP",
         {"token:int", "finalizaSMPModeloIntegracao:FinalizaSMPModeloIntegracao"},
         "RetornoFinalizaSMP",
         {{"finalizaSMPModeloIntegracao", paramAttributes(kChamada), 4},
          {"FinalizaSMPResult", paramAttributes(kResults), 4}}},
        {"BuscaTiposCarga",
         {"token:int", "buscaTiposCargaModeloIntegracao:BuscaTiposCargaModeloIntegracao"},
         "RetornoBuscaTiposCarga",
         {{"buscaTiposCargaModeloIntegracao", paramAttributes(kChamada), 4},
          {"BuscaTiposCargaResult", paramAttributes(kResults), 4}}},
        {"BuscaTipoCarga",
         {"token:int", "buscaTipoCargaModeloIntegracao:BuscaTipoCargaModeloIntegracao"},
         "RetornoBuscaTipoCarga",
         {{"buscaTipoCargaModeloIntegracao", paramAttributes(kChamada), 4},
          {"BuscaTipoCargaResult", paramAttributes(kResults), 4}}},
        {"BuscaSMPPlanoViagem",
         {"token:int", "buscaSMPPlanoViagem:BuscaSMPPlanoViagemModeloIntegracao"},
         "RetornoBuscaSMPPlanoViagem",
         {{"buscaSMPPlanoViagem", paramAttributes(kChamada), 4},
          {"BuscaSMPPlanoViagemResult", paramAttributes(kResults), 4}}},
        {"AtualizaPreSMPCarregamento",
         {"token:int", "preSMPModeloIntegracao:PreSMPCarregamentoModeloIntegracao"},
         "RetornoAtualizaPreSMPCarregamento",
         {{"preSMPModeloIntegracao", paramAttributes(kModelo), 4},
          {"AtualizaPreSMPCarregamentoResult", paramAttributes(kResults), 4}}},
        {"ReprogramaSMP",
         {"token:int", "reprogramacaoModeloIntegracao:ReprogramaSMPModeloIntegracao"},
         "RetornoReprogramaSMP",
         {{"reprogramacaoModeloIntegracao", paramAttributes(kModelo), 4},
          {"ReprogramaSMPResult", paramAttributes(kResults), 4}}},
        {"InserePreSMP",
         {"token:int", "preSMP:PreSMPModeloIntegracao"},
         "RetornoInserePreSMP",
         {{"preSMP", paramAttributes(kPreSMP), 4}, {"InserePreSMPResult", paramAttributes(kPreResults), 4}}},
    };
    const auto& methods = ISMP::interfaceInfo().methods;
    // Both lists are indexed by the row number below, the binding's own declarations and the
    // registry's entries alike. The fatal checks end the test before a shorter list could be read
    // past its end, and they also make an added operation fail until it gets a row.
    ASSERT_EQ(methods.size(), std::size(rows));
    ASSERT_EQ(ismp().methods.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const soap::MethodDecl& m = methods[i];
        EXPECT_EQ(m.name, r.op);
        std::vector<std::string> params;
        // Joins name and type into one string such as "idSMP:long", so a single vector comparison
        // covers the number, order, names and types of the parameters.
        for (const soap::ParamDecl& p : m.params)
            params.push_back(std::string(p.name) + ":" + std::string(p.typeName));
        EXPECT_EQ(params, r.params) << r.op;
        EXPECT_EQ(m.resultType, r.result);
        // resultClass is a function pointer that the next check calls, so a null one has to stop
        // the test here. The class it yields is declared under the XML name with a "2" added:
        // RetornoBuscaSMP is held by RetornoBuscaSMP2.
        ASSERT_NE(m.resultClass, nullptr) << r.op;
        EXPECT_EQ(m.resultClass().declaredName, std::string(r.result) + "2");

        const soap::MethodEntry& reg = ismp().methods[i];
        EXPECT_EQ(reg.name, r.op);
        EXPECT_EQ(reg.attributes, "[ReturnName=\"" + std::string(r.op) + "Result\"]");
        EXPECT_EQ(reg.resultFlags, 5u);
        // A parameter that was registered without need makes this list longer than the row, so the
        // size check also proves that token and idSMP are absent. It is fatal because the loop
        // indexes both lists.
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
    // Each row gives the type information, the declared name, the XML name and the namespace. A
    // class with the "2" suffix and its partner without it share one XML name and namespace, as
    // the two RetornoInserePreSMP rows show, so the declared name is what tells them apart.
    const soaptrees::TypeRow rows[] = {
        {BaseModeloIntegracao2::classInfo(), "BaseModeloIntegracao2", "BaseModeloIntegracao", kModelo},
        {BaseModeloIntegracao::classInfo(), "BaseModeloIntegracao", "BaseModeloIntegracao", kModelo},
        {SMPPontoReprogramacaoModeloIntegracao2::classInfo(), "SMPPontoReprogramacaoModeloIntegracao2",
         "SMPPontoReprogramacaoModeloIntegracao", kModelo},
        {PreSMPModeloIntegracao2::classInfo(), "PreSMPModeloIntegracao2", "PreSMPModeloIntegracao", kPreSMP},
        {BuscaSMPModeloIntegracao::classInfo(), "BuscaSMPModeloIntegracao", "BuscaSMPModeloIntegracao",
         kChamada},
        {FiltroBuscaSMPPlanoViagem2::classInfo(), "FiltroBuscaSMPPlanoViagem2", "FiltroBuscaSMPPlanoViagem",
         kFiltro},
        {RetornoMensagemModelo2::classInfo(), "RetornoMensagemModelo2", "RetornoMensagemModelo", kRetorno},
        {RetornoBuscaSMP2::classInfo(), "RetornoBuscaSMP2", "RetornoBuscaSMP", kResults},
        {RetornoInserePreSMP2::classInfo(), "RetornoInserePreSMP2", "RetornoInserePreSMP", kPreResults},
        {RetornoInserePreSMP::classInfo(), "RetornoInserePreSMP", "RetornoInserePreSMP", kPreResults},
        {ArrayOfCoordenada_Info, "ArrayOfCoordenada", "ArrayOfCoordenada", kModelo},
        {ArrayOfSMPPontoReprogramacaoModeloIntegracao_Info, "ArrayOfSMPPontoReprogramacaoModeloIntegracao",
         "ArrayOfSMPPontoReprogramacaoModeloIntegracao", kModelo},
        {ArrayOfPreSMPMotoristaModeloIntegracao_Info, "ArrayOfPreSMPMotoristaModeloIntegracao",
         "ArrayOfPreSMPMotoristaModeloIntegracao", kPreSMP},
        {ArrayOfFiltroBuscaSMPPlanoViagem_Info, "ArrayOfFiltroBuscaSMPPlanoViagem",
         "ArrayOfFiltroBuscaSMPPlanoViagem", kFiltro},
        {ArrayOfRetornoMensagem_Info, "ArrayOfRetornoMensagem", "ArrayOfRetornoMensagem", kRetorno},
    };
    for (const soaptrees::TypeRow& r : rows) EXPECT_EQ(soaptrees::registeredAs(r), "") << r.declared;
    // An array property whose items need an element name on the wire. The item name can't be
    // derived from the property name: ListDocumentoSMP holds items called
    // SMPPontoDocumentoSMPModeloIntegracao, and BuscaSMPPlanoViagem holds
    // FiltroBuscaSMPPlanoViagem.
    struct Prop {
        const soap::ClassInfo& cls;
        const char* property;
        const char* item;
    } props[] = {
        {SMPModeloIntegracao2::classInfo(), "Motoristas", "MotoristaModeloIntegracao"},
        {ReprogramaSMPModeloIntegracao2::classInfo(), "Pontos", "SMPPontoReprogramacaoModeloIntegracao"},
        {SMPPontoDocumentoSMPModeloIntegracao2::classInfo(), "ListDocumentoSMP",
         "SMPPontoDocumentoSMPModeloIntegracao"},
        {PreSMPPontoModeloIntegracao2::classInfo(), "Coordenadas", "Coordenada"},
        {BuscaSMPPlanoViagemModeloIntegracao2::classInfo(), "BuscaSMPPlanoViagem",
         "FiltroBuscaSMPPlanoViagem"},
        {RetornoModelo2::classInfo(), "MensagensErro", "RetornoMensagem"},
        {RetornoMensagemModelo2::classInfo(), "MensagensSucesso", "RetornoMensagem"},
    };
    for (const Prop& p : props)
        EXPECT_EQ(soap::RemTypeRegistry().externalPropName(p.cls, p.property),
                  "[ArrayItemName=\"" + std::string(p.item) + "\"]")
            << p.property;
}

TEST(SMP, HierarchyOfRecordClasses) {
    // The inheritance checks run at compile time, so a changed base class stops the build instead
    // of failing a test. The negated one keeps SMPResumidaModeloIntegracao2 outside the hierarchy
    // of BaseModeloIntegracao2.
    static_assert(std::is_base_of_v<SMPPontoModeloIntegracao2, SMPPontoReprogramacaoModeloIntegracao2>);
    static_assert(std::is_base_of_v<BaseModeloIntegracao2, SMPPontoModeloIntegracao2>);
    static_assert(std::is_base_of_v<RetornoModelo2, RetornoMensagemModelo2>);
    static_assert(std::is_base_of_v<RetornoMensagemModelo2, RetornoInserePontoSMP2>);
    static_assert(std::is_base_of_v<BaseModeloIntegracao2, PreSMPModeloIntegracao2>);
    static_assert(!std::is_base_of_v<BaseModeloIntegracao2, SMPResumidaModeloIntegracao2>);
    // Joins the field names with single spaces in the order allProps gives them. The comparisons
    // below therefore pin the order as well as the set, and inherited fields come before a class's
    // own: the four shared result fields precede AnoSMP, IdSMP and NumeroSMP.
    auto names = [](const soap::ClassInfo& c) {
        std::string out;
        for (const soap::PropInfo* p : c.allProps())
            out += std::string(out.empty() ? "" : " ") + std::string(p->name);
        return out;
    };
    EXPECT_EQ(names(RetornoInserePontoSMP2::classInfo()),
              "MensagensErro TransacaoOk MensagensAviso MensagensSucesso");
    EXPECT_EQ(names(RetornoReprogramaSMP2::classInfo()),
              "MensagensErro TransacaoOk MensagensAviso MensagensSucesso AnoSMP IdSMP NumeroSMP");
    // The root of the request records has no fields of its own, so it adds nothing to the lists of
    // the classes derived from it.
    EXPECT_EQ(names(BaseModeloIntegracao2::classInfo()), "");
    EXPECT_EQ(SMPPontoReprogramacaoModeloIntegracao2::classInfo().allProps().size(), 24u);
}

TEST(SMP, MonitoringRequestRoundTripsWithDerivedPoints) {
    // Constructed before the inner block and asked after it, so that both record trees are gone
    // when leaks are counted. Moving the final check inside the block would report live records as
    // leaks.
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
        // The vector holds plain pointers, and nothing in this test deletes the point that moved
        // replaces. The setter has to keep points[0], which the request still owns, take over
        // moved and free the replaced point; the leak check at the end depends on it.
        sent.set_Pontos(points);
        // Taken after the point has been replaced, so the record count compared with the reread
        // tree further down includes the substituted one.
        soaptrees::Census c = soaptrees::census(sent);
        EXPECT_GE(c.depth, 4);

        std::string xml = soap::writeRecord(sent, "smp");
        XPathView x(xml);
        const std::string point = "/*/" + el("Pontos") + "/" + el("SMPPontoModeloIntegracao");
        EXPECT_EQ(x.number("count(" + point + ")"), 2);
        // XPath positions start at 1, so [2] is points[1], the rescheduled point.
        EXPECT_EQ(x.text(point + "[2]/@*[local-name()='type']"), "t:SMPPontoReprogramacaoModeloIntegracao");
        // Only the substituted point carries a type attribute. Records whose class is the declared
        // one are written without it, so a second attribute anywhere in the document would be a
        // change of format.
        EXPECT_EQ(x.number("count(//@*[local-name()='type'])"), 1);
        EXPECT_EQ(x.text("local-name(" + point + "[2]/*[1])"), "Apelido"); // base fields first
        EXPECT_EQ(x.text("local-name(" + point + "[2]/*[last()])"), "StatusPonto");
        // The filled lists hold two items each, as the size check on the points shows. The first
        // point thus has two documents with two entries each, 2 x 2 = 4; the trackers below
        // multiply the same way, two vehicles with two each.
        EXPECT_EQ(
            x.number("count(" + point + "[1]/" + el("Documentos") + "/*/" + el("ListDocumentoSMP") + "/*)"),
            4);
        EXPECT_EQ(x.number("count(/*/" + el("Veiculos") + "/*/" + el("Rastreadores") + "/" +
                           el("RastreadorModeloIntegracao") + ")"),
                  4);
        EXPECT_EQ(x.text("namespace-uri(" + point + "[1]/" + el("Cargas") + "/*)"), kModelo);

        auto back = soap::readRecord<SMPModeloIntegracao2>(xml, "smp", kModelo);
        EXPECT_EQ(soaptrees::difference(sent, *back), "");
        // The list is typed by the declared point, so the cast is what proves that xsi:type
        // selected the derived class. It yields null if a plain point was built, and the next
        // check stops before that is dereferenced.
        auto* read = dynamic_cast<SMPPontoReprogramacaoModeloIntegracao2*>(back->Pontos()[1]);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->StatusPonto(), 3);
        // typeid on the dereferenced pointer gives the dynamic type, so this demands exactly the
        // declared class. A cast would also accept a derived one.
        EXPECT_EQ(typeid(*back->Pontos()[0]), typeid(SMPPontoModeloIntegracao2));
        EXPECT_EQ(soaptrees::census(*back).records, c.records);
        // Writing the reread tree must give the same text again, which also covers differences in
        // order, prefixes or type attributes that a comparison of field values could pass over.
        EXPECT_EQ(soap::writeRecord(*back, "smp"), xml);
    }
    EXPECT_EQ(counts.leaks(), "");
}

TEST(SMP, DestroyingFilledTreesFreesEverythingOnce) {
    // Each case has a label, a factory and the number of levels to fill. The documents go six deep
    // because ListDocumentoSMP holds records of the same class, so that tree ends only where the
    // level count stops it.
    const soaptrees::TreeCase cases[] = {
        {"SMPModeloIntegracao", soaptrees::make<SMPModeloIntegracao2>, 3},
        {"PreSMPModeloIntegracao", soaptrees::make<PreSMPModeloIntegracao2>, 2},
        {"documents in documents", soaptrees::make<SMPPontoDocumentoSMPModeloIntegracao2>, 6},
        {"RetornoBuscaSMPPlanoViagem", soaptrees::make<RetornoBuscaSMPPlanoViagem2>, 3},
        {"RetornoBuscaSMP", soaptrees::make<RetornoBuscaSMP2>, 4},
    };
    for (const soaptrees::TreeCase& c : cases) EXPECT_EQ(soaptrees::freedOnce(c), "") << c.name;
}

TEST(SMP, BadAnswersNameTheElementAndLeakNothing) {
    // The result namespace is the default one, and it applies to unprefixed xsi:type values too.
    // In the first case "RetornoInsereSMP" therefore names a registered result record, and the
    // read fails because of its ancestry, not because the name is unknown.
    const std::string results =
        "xmlns=\"" + kResults + "\" xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"";
    const std::string modelo = "xmlns:m=\"" + kModelo + "\"";
    // A valid point placed before the bad element in two of the cases, so that a record has
    // already been built when the read fails and has to be released.
    const std::string point =
        "<m:SMPPontoModeloIntegracao><m:Apelido>a</m:Apelido></m:SMPPontoModeloIntegracao>";
    // The element is the path of local names from the root down to the offending one, without
    // prefixes or list positions. The problem may be a fragment of the message: the first case
    // spells out both type names, while the next two give only the common wording.
    struct Case {
        std::string xml;
        std::string element;
        std::string problem;
    } cases[] = {
        // A record of another hierarchy where the request is declared.
        {"<RetornoBuscaSMP " + results + " " + modelo +
             "><SMP i:type=\"RetornoInsereSMP\"><AnoSMP>1</AnoSMP></SMP>"
             "</RetornoBuscaSMP>",
         "RetornoBuscaSMP/SMP",
         "xsi:type 'RetornoInsereSMP' names no record derived from {" + kModelo + "}SMPModeloIntegracao"},
        // A sibling derived from the same root, not from the declared point.
        {"<RetornoBuscaSMP " + results + " " + modelo + " xmlns:p=\"" + kPreSMP + "\"><SMP><m:Pontos>" +
             point +
             "<m:SMPPontoModeloIntegracao "
             "i:type=\"p:PreSMPPontoModeloIntegracao\"/></m:Pontos></SMP></RetornoBuscaSMP>",
         "RetornoBuscaSMP/SMP/Pontos/SMPPontoModeloIntegracao", "names no record derived from"},
        // The root of the hierarchy where a derived record is declared.
        {"<RetornoBuscaSMP " + results + " " + modelo + "><SMP><m:Pontos>" + point +
             "</m:Pontos><m:Veiculos><m:VeiculoModeloIntegracao "
             "i:type=\"m:BaseModeloIntegracao\"/></m:Veiculos>"
             "</SMP></RetornoBuscaSMP>",
         "RetornoBuscaSMP/SMP/Veiculos/VeiculoModeloIntegracao", "names no record derived from"},
        // An 8-bit field holds 0 to 255.
        {"<RetornoBuscaSMP " + results + " " + modelo +
             "><SMP><m:Rastreadores><m:RastreadorModeloIntegracao>"
             "<m:IdTipoComunicacao>256</m:IdTipoComunicacao></m:RastreadorModeloIntegracao></"
             "m:Rastreadores></SMP>"
             "</RetornoBuscaSMP>",
         "RetornoBuscaSMP/SMP/Rastreadores/RastreadorModeloIntegracao/IdTipoComunicacao",
         "malformed unsignedByte"},
    };
    // The read is wrapped in a lambda so that it runs inside readFails, where its exception can be
    // caught and compared. An empty string means that the element and the problem were as
    // expected.
    for (const Case& c : cases)
        EXPECT_EQ(
            soaptrees::readFails([&] { soap::readRecord<RetornoBuscaSMP2>(c.xml); }, c.element, c.problem),
            "")
            << c.xml;
}
