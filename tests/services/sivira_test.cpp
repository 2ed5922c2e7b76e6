// The delivery-tracking binding as the registries answer after load: three port types in the
// partner's configured namespace, twin classes under one XML name, element-class results of the
// HTTP forms; its trips on the wire and the data-set schema kept as an XML document.
#include <gtest/gtest.h>

#include <type_traits>

#include "WSSMP.h"
#include "WSSiviraFull.h"
#include "partner_settings.h"
#include "services/bindings.h"
#include "soap/namespaces.h"
#include "soap/xml.h"
#include "support/soap_checks.h"
#include "support/soap_trees.h"
#include "support/xpath_view.h"

using namespace services::WSSiviraFull;
using partners::kSivira;
using soaptrees::el;
using soaptrees::XPathView;

namespace {

// Follows the delivery-tracking binding from its descriptors to its XML. The first tests compare
// the three port types, their operations and the type names with the registries; the later ones
// fill record trees, write them, read them back and count what stays alive. Registration has to be
// done before the first test, as the Load environment in services_test.cpp does it. The helpers in
// soaptrees report problems as text, so comparing with "" means that nothing was wrong.
const soap::InterfaceInfo& soapPort() {
    return SiviraFullWebServiceSoap::interfaceInfo();
}
const soap::InterfaceInfo& getPort() {
    return SiviraFullWebServiceHttpGet::interfaceInfo();
}
const soap::InterfaceInfo& postPort() {
    return SiviraFullWebServiceHttpPost::interfaceInfo();
}

// A std::string, so that it can be joined with literals and its length used where the schema test
// cuts a declaration out.
const std::string kXs(soap::ns::XmlSchema);

// A data-set answer: the schema element, then the data, which the binding does not declare.
std::string dataset(const std::string& result, const std::string& schema) {
    // The result name becomes the root element, and its default namespace also covers ReturnID and
    // ReturnDataset; xmlns="" takes the data rows out of it again. The schema text goes in
    // unchanged, which lets a caller pass a broken one.
    return "<" + result + " xmlns=\"" + kSivira + "\"><ReturnID>1</ReturnID><ReturnDataset>" + schema +
           "<diffgr:diffgram xmlns:diffgr=\"urn:schemas-microsoft-com:xml-diffgram-v1\"><NewDataSet "
           "xmlns=\"\">"
           "<Table><CDPROGRAMACAO>77</CDPROGRAMACAO></Table></NewDataSet></diffgr:diffgram></"
           "ReturnDataset></" +
           result + ">";
}

// Holds five elements in the schema namespace: schema, element, complexType, sequence, element.
// The counts of 2 and 4 in the data-set test come from here. It is built from kXs, which therefore
// has to be defined above it.
const std::string kSchema =
    "<xs:schema xmlns:xs=\"" + kXs +
    "\" id=\"NewDataSet\"><xs:element name=\"NewDataSet\">"
    "<xs:complexType><xs:sequence><xs:element name=\"Table\"/></xs:sequence></xs:complexType>"
    "</xs:element></xs:schema>";

} // namespace

TEST(Sivira, PortTypesAsRegistered) {
    // The three port types share namespace and encoding, so those are checked in the loop; the
    // rows hold only what tells them apart.
    struct Row {
        const soap::InterfaceInfo& info;
        const char* guid;
        std::size_t operations;
        std::string action; // of Autenticar
        soap::TIntfInvokeOptions options;
    } rows[] = {
        {soapPort(), "{E24CA0A5-92F0-51BF-1AA6-0E95E3A55D99}", 27, kSivira + "/Autenticar", soap::ioDocument},
        {getPort(), "{B967EE7D-5068-8102-A688-E873E4CF59D9}", 11, "", soap::ioDefault},
        {postPort(), "{6C49A10C-1583-6431-6EDC-3E776CC236E0}", 11, "", soap::ioDefault},
    };
    for (const Row& r : rows) {
        auto e = soap::InvRegistry().find(r.info.guid);
        ASSERT_TRUE(e) << r.info.name;
        // The entry was found through the descriptor's own GUID, so only the literal guards
        // against a changed one.
        EXPECT_EQ(e->guid.toString(), r.guid);
        EXPECT_EQ(e->wireName(), r.info.name);
        EXPECT_EQ(e->ns, kSivira) << r.info.name;
        EXPECT_EQ(e->encoding, "utf-8") << r.info.name;
        EXPECT_TRUE(e->hasSoapAction) << r.info.name;
        // The HTTP forms answer with an empty action although hasSoapAction is true for them too;
        // only the SOAP form builds one, from the namespace, a slash and the operation.
        EXPECT_EQ(soap::InvRegistry().soapActionFor(r.info.guid, "Autenticar"), r.action) << r.info.name;
        EXPECT_EQ(e->options, r.options) << r.info.name;
        EXPECT_TRUE(e->methods.empty()) << r.info.name; // no operation or parameter registered
        // The operations are counted in the interface descriptor, because the registry entry has
        // none: the SOAP form has 27 there and an empty methods list in the registry.
        EXPECT_EQ(r.info.methods.size(), r.operations) << r.info.name;
    }
}

// First, middle and last operation of each port type; the SOAP forms answer with record classes,
// the HTTP forms with element classes and take every parameter as a text.
TEST(Sivira, OperationsOfTheThreePortTypes) {
    // An operation without a result has Kind::None, an empty type and no class; an array has a
    // type name but no class. For a record the type is the XML name, which may differ from the
    // class: "Retorno" goes with Retorno2 in the SOAP form and with Retorno in the HTTP forms.
    struct Row {
        const soap::InterfaceInfo& port;
        std::size_t index;
        const char* name;
        std::vector<std::string> params; // name:type
        soap::Kind resultKind;
        const char* resultType;
        const soap::ClassInfo* resultClass;
    } rows[] = {
        {soapPort(),
         0,
         "sgrImportarProgramacao",
         {"Login:string", "Senha:string", "CNPJUnidade:string", "IdUnidade:int", "programacao:programacao"},
         soap::Kind::Record,
         "sgrAdicionarProgramacaoResult",
         &sgrAdicionarProgramacaoResult::classInfo()},
        {soapPort(),
         4,
         "sgrRetornaReservasCliente",
         {"Login:string", "Senha:string", "CNPJUnidade:string", "IdUnidade:int", "dtInicial:dateTime",
          "dtFinal:dateTime"},
         soap::Kind::Record,
         "sgrRetornaReservasClienteResult",
         &sgrRetornaReservasClienteResult2::classInfo()},
        {soapPort(),
         12,
         "GravarLog",
         {"Login:string", "Senha:string", "Texto:string", "Arquivo:string"},
         soap::Kind::None,
         "",
         nullptr},
        {soapPort(),
         13,
         "ImportarCliente",
         {"Login:string", "Senha:string", "Cliente:Cliente"},
         soap::Kind::Record,
         "Retorno",
         &Retorno2::classInfo()},
        {soapPort(),
         16,
         "RetornarViagemDevolucao",
         {"Login:string", "Senha:string", "CNPJEmissor:string", "viagemFechadas:boolean",
          "viagensCanceladas:boolean", "periodoHoras:int"},
         soap::Kind::Array,
         "ArrayOfRetornoDevolucao",
         nullptr},
        {soapPort(),
         26,
         "CancelarViagemPlanejada",
         {"Login:string", "Senha:string", "IdViagem:int", "Identificador:string", "Anomalia:string"},
         soap::Kind::Record,
         "Retorno",
         &Retorno2::classInfo()},
        {getPort(),
         0,
         "sgrCancelaProgramacao",
         {"Login:string", "Senha:string", "CNPJUnidade:string", "IdUnidade:string", "cdProgramacao:string",
          "cdMotivoCancelaProg:string", "dsDetalhamentoCancela:string", "dsEmail:string"},
         soap::Kind::Record,
         "sgrCancelaProgramacaoResult",
         &sgrCancelaProgramacaoResult::classInfo()},
        {getPort(),
         3,
         "GravarLog",
         {"Login:string", "Senha:string", "Texto:string", "Arquivo:string"},
         soap::Kind::None,
         "",
         nullptr},
        {getPort(),
         5,
         "CancelarViagem",
         {"Login:string", "Senha:string", "IdViagem:string", "Identificador:string", "Cnpj:string",
          "Anomalia:string"},
         soap::Kind::Record,
         "Retorno",
         &Retorno::classInfo()},
        {getPort(),
         6,
         "RetornarAnomalias",
         {"Login:string", "Senha:string", "CNPJEmissor:string", "viagemFechadas:string",
          "viagensCanceladas:string", "periodoHoras:string"},
         soap::Kind::Array,
         "ArrayOfAnomalia",
         nullptr},
        {postPort(),
         1,
         "sgrRetornaReservasCliente",
         {"Login:string", "Senha:string", "CNPJUnidade:string", "IdUnidade:string", "dtInicial:string",
          "dtFinal:string"},
         soap::Kind::Record,
         "sgrRetornaReservasClienteResult",
         &sgrRetornaReservasClienteResult::classInfo()},
        {postPort(),
         10,
         "CancelarViagemPlanejada",
         {"Login:string", "Senha:string", "IdViagem:string", "Identificador:string", "Anomalia:string"},
         soap::Kind::Record,
         "Retorno",
         &Retorno::classInfo()},
    };
    for (const Row& r : rows) {
        // Looked up by position, so the order of the operations is tested too. Positions count
        // from 0: 26 is the last of the 27 SOAP operations and 10 the last of the 11 in an HTTP
        // form.
        const soap::MethodDecl& m = r.port.methods[r.index];
        EXPECT_EQ(m.name, r.name) << r.port.name;
        // Joining name and type lets one comparison cover number, order, names and types. The same
        // parameter reads "IdUnidade:int" in the SOAP form and "IdUnidade:string" in the HTTP
        // forms.
        std::vector<std::string> params;
        for (const soap::ParamDecl& p : m.params)
            params.push_back(std::string(p.name) + ":" + std::string(p.typeName));
        EXPECT_EQ(params, r.params) << r.port.name << "." << r.name;
        EXPECT_EQ(m.resultKind, r.resultKind) << r.port.name << "." << r.name;
        EXPECT_EQ(m.resultType, r.resultType) << r.port.name << "." << r.name;
        // resultClass is a function that may be unset, so it is called only when present.
        // Comparing addresses tells twins apart, which their shared XML name could not.
        EXPECT_EQ(m.resultClass ? &m.resultClass() : nullptr, r.resultClass) << r.port.name << "." << r.name;
    }
    // The signatures say the same; the array results name the twin that serves them.
    static_assert(std::is_same_v<decltype(&SiviraFullWebServiceHttpGet::Autenticar),
                                 std::unique_ptr<Retorno> (SiviraFullWebServiceHttpGet::*)(
                                     const std::string&, const std::string&)>);
    // Autenticar returns Retorno2 here and Retorno in the HTTP form above. A signature that
    // changes stops the build, not the test run.
    static_assert(std::is_same_v<decltype(&SiviraFullWebServiceSoap::Autenticar),
                                 std::unique_ptr<Retorno2> (SiviraFullWebServiceSoap::*)(
                                     const std::string&, const std::string&)>);
    // The call sits inside decltype and is not executed; it only asks for the return type, without
    // spelling out the parameters.
    static_assert(std::is_same_v<decltype(std::declval<SiviraFullWebServiceHttpPost&>().RetornarStatusVeiculo(
                                     "", "", "")),
                                 std::unique_ptr<StatusVeiculo>>);
    // An array type is a plain vector of raw pointers, and the array twin has the same item class,
    // Anomalia, with no 2 of its own.
    static_assert(std::is_same_v<ArrayOfAnomalia2, std::vector<Anomalia*>>);
}

TEST(Sivira, TwinsAndElementClasses) {
    // A row gives the descriptor, the declared name, the XML name and the namespace. A 2 at the
    // end marks a twin and is missing from the XML name, but the 1 in Table1 and ArrayOfTable1
    // belongs to the name and is written.
    const soaptrees::TypeRow rows[] = {
        {ReturnDataset::classInfo(), "ReturnDataset", "ReturnDataset", kSivira},
        {ReturnDataset2::classInfo(), "ReturnDataset2", "ReturnDataset", kSivira},
        {ArrayOfAnomalia2_Info, "ArrayOfAnomalia2", "ArrayOfAnomalia", kSivira},
        {ArrayOfAnomalia_Info, "ArrayOfAnomalia", "ArrayOfAnomalia", kSivira},
        {ArrayOfNotaEntregue2_Info, "ArrayOfNotaEntregue2", "ArrayOfNotaEntregue", kSivira},
        {ArrayOfNotaEntregue_Info, "ArrayOfNotaEntregue", "ArrayOfNotaEntregue", kSivira},
        {ArrayOfRetornoDevolucao2_Info, "ArrayOfRetornoDevolucao2", "ArrayOfRetornoDevolucao", kSivira},
        {ArrayOfRetornoDevolucao_Info, "ArrayOfRetornoDevolucao", "ArrayOfRetornoDevolucao", kSivira},
        {ArrayOfTable1_Info, "ArrayOfTable1", "ArrayOfTable1", kSivira},
        {Retorno2::classInfo(), "Retorno2", "Retorno", kSivira},
        {Retorno::classInfo(), "Retorno", "Retorno", kSivira},
        {StatusVeiculo::classInfo(), "StatusVeiculo", "StatusVeiculo", kSivira},
        {sgrCancelaProgramacaoResult::classInfo(), "sgrCancelaProgramacaoResult",
         "sgrCancelaProgramacaoResult", kSivira},
        {sgrRetornaReservasClienteResult2::classInfo(), "sgrRetornaReservasClienteResult2",
         "sgrRetornaReservasClienteResult", kSivira},
        {Viagem::classInfo(), "Viagem", "Viagem", kSivira},
        {Table1::classInfo(), "Table1", "Table1", kSivira},
    };
    for (const soaptrees::TypeRow& r : rows) EXPECT_EQ(soaptrees::registeredAs(r), "") << r.declared;
    // Each twin of ReturnDataset serves its own result.
    static_assert(std::is_same_v<decltype(std::declval<sgrAdicionarProgramacaoResult&>().ReturnDataset()),
                                 ReturnDataset*>);
    // The result of editing holds ReturnDataset2 while the result of adding holds ReturnDataset,
    // although both accessors have the same name.
    static_assert(std::is_same_v<decltype(std::declval<sgrEditarProgramacaoResult&>().ReturnDataset()),
                                 ReturnDataset2*>);
    // recordOf leads from an element class to the record class behind it, here from StatusVeiculo
    // to StatusVeiculo2. It is null for Viagem and also for ReturnDataset2, so being a twin does
    // not make a class an element class.
    EXPECT_EQ(&StatusVeiculo::classInfo().recordOf(), &StatusVeiculo2::classInfo());
    EXPECT_EQ(Viagem::classInfo().recordOf, nullptr);
    EXPECT_EQ(ReturnDataset2::classInfo().recordOf, nullptr);

    // An empty text means that nothing is registered for the property. Entregas shows both cases:
    // ViagemPlanejada registers EntregaPlanejada as the item name, while Viagem registers none and
    // its items are still written as Entrega, as the round trip below shows.
    struct Prop {
        const soap::ClassInfo& cls;
        const char* property;
        std::string registered;
    } props[] = {
        {sgrRetornaReservasCliente::classInfo(), "Table", "[ArrayItemName=\"Table1\"]"},
        {programacao::classInfo(), "destinatarios", "[ArrayItemName=\"DestinatarioProgramacao\"]"},
        {Anomalia::classInfo(), "ItensDevolvidos", "[ArrayItemName=\"ItemAnomalia\"]"},
        {RetornoDevolucao::classInfo(), "ItensDevolvidos", "[ArrayItemName=\"ItemDevolucao\"]"},
        {RoteiroViagem::classInfo(), "Coordenadas", "[ArrayItemName=\"CoordenadaRoteiro\"]"},
        {ViagemPlanejada::classInfo(), "Entregas", "[ArrayItemName=\"EntregaPlanejada\"]"},
        {Viagem::classInfo(), "Entregas", ""},
        {Entrega::classInfo(), "NotasFiscais", ""},
        {NotaFiscal::classInfo(), "Itens", ""},
    };
    for (const Prop& p : props)
        EXPECT_EQ(soap::RemTypeRegistry().externalPropName(p.cls, p.property), p.registered) << p.property;
}

TEST(Sivira, RegisteringAgainChangesNothing) {
    std::size_t ports = soap::InvRegistry().count(), kinds = soap::RemTypeRegistry().count();
    // A namespace unlike the configured one, so that a registration that took it would show in the
    // checks of the port and of Viagem below.
    services::framework::setSetting("sivirafull.namespace", "https://other.example.test/");
    // Registration is repeated in three ways: all bindings together, this one alone, and the one
    // of WSSMP.
    services::registerBindings();
    registerBinding();
    services::WSSMP::registerBinding();
    // Puts the configured namespaces back, since the settings outlive this test.
    partners::configure();
    EXPECT_EQ(soap::InvRegistry().count(), ports);
    EXPECT_EQ(soap::RemTypeRegistry().count(), kinds);
    // Compared with the literal value, not with an entry fetched earlier, so a port that moved to
    // the other namespace cannot go unnoticed.
    EXPECT_EQ(soap::InvRegistry().find(getPort().guid)->ns, kSivira);
    std::string ns, xml;
    // Types carry the namespace separately from the ports, so one of them is checked as well.
    ASSERT_TRUE(soap::RemTypeRegistry().typeToXml(Viagem::classInfo(), ns, xml));
    EXPECT_EQ(ns, kSivira);
}

TEST(Sivira, TripWithDeliveriesInvoicesAndItemsRoundTrips) {
    // Created before the inner blocks and asked after them, so that the trees in between are gone
    // when it looks for leaks.
    soaptrees::LiveCounts counts;
    {
        Viagem sent;
        soaptrees::fill(sent, 3);
        // Taken from the original so that the copy read back can be held against the same number
        // of records.
        soaptrees::Census c = soaptrees::census(sent);
        EXPECT_EQ(c.depth, 4); // trip, deliveries, invoices, items
        std::string xml = soap::writeRecord(sent, "Viagem");
        XPathView x(xml);
        // The path names both the list element and its item at each level, so a missing wrapper
        // would bring the count to 0.
        const std::string items = "/*/" + el("Entregas") + "/" + el("Entrega") + "/" + el("NotasFiscais") +
                                  "/" + el("NotaFiscal") + "/" + el("Itens") + "/" + el("Item");
        // Two entries in each of the three nested lists give 2 x 2 x 2 = 8 items.
        EXPECT_EQ(x.number("count(" + items + ")"), 8);
        EXPECT_EQ(x.text("namespace-uri(" + items + "/" + el("Lote") + ")"), kSivira);
        // XPath counts from 1, so 25 elements come before Entregas in a filled trip. An element
        // added or dropped ahead of it moves this position.
        EXPECT_EQ(x.text("local-name(/*/*[26])"), "Entregas"); // the service's order
        auto back = soap::readRecord<Viagem>(xml);
        // difference compares the two trees and the census their number of records; writing the
        // copy again must then give the same text, which also covers order and form.
        EXPECT_EQ(soaptrees::difference(sent, *back), "");
        EXPECT_EQ(soaptrees::census(*back).records, c.records);
        EXPECT_EQ(soap::writeRecord(*back, "Viagem"), xml);
    }
    {
        // Never set: required values written as they stand, nillable ones as nil, optional ones not.
        Viagem empty;
        XPathView x(soap::writeRecord(empty, "Viagem"));
        // A filled trip has at least 26 elements, an empty one 18: the unset optional values and
        // the empty lists are left out.
        EXPECT_EQ(x.number("count(/*/*)"), 18);
        EXPECT_EQ(x.text("/*/" + el("QtdCaixas")), "0");
        EXPECT_EQ(x.text("/*/" + el("PossuiOrdemEspecial")), "false");
        // The attribute is matched by its local name, so the prefix the writer chooses does not
        // matter.
        EXPECT_EQ(x.text("/*/" + el("InicioCarregamento") + "/@*[local-name()='nil']"), "true");
        // No attribute at all, hence no nil mark: an optional value is treated differently from
        // the nillable InicioCarregamento.
        EXPECT_EQ(x.number("count(/*/" + el("EstimativaInicio") + "/@*)"), 0);
        // An empty list leaves out its wrapper too, not only the items.
        EXPECT_EQ(x.number("count(/*/" + el("Entregas") + ")"), 0);
    }
    // Both trips and the copy read back have gone out of scope by now, so an object still counted
    // has lost its owner.
    EXPECT_EQ(counts.leaks(), "");
}

TEST(Sivira, DestroyingFilledTreesFreesEverythingOnce) {
    // A row gives a name for the message, the function that makes the tree and a number for it;
    // Viagem has the 3 that the round trip passes to fill.
    const soaptrees::TreeCase cases[] = {
        {"Viagem", soaptrees::make<Viagem>, 3},
        {"ViagemPlanejada", soaptrees::make<ViagemPlanejada>, 1},
        {"programacao", soaptrees::make<programacao>, 1},
        {"sgrRetornaReservasClienteResult", soaptrees::make<sgrRetornaReservasClienteResult>, 2},
        {"Anomalia", soaptrees::make<Anomalia>, 1},
        {"RetornoDevolucao", soaptrees::make<RetornoDevolucao>, 1},
    };
    // Each tree is checked by itself, so a failure names the class whose tree was at fault.
    for (const soaptrees::TreeCase& c : cases) EXPECT_EQ(soaptrees::freedOnce(c), "") << c.name;
}

TEST(Sivira, DataSetSchemaIsKeptAsAnXmlDocument) {
    soaptrees::LiveCounts counts;
    // Lives outside the block below so that it outlasts the records and shows that the document
    // does not depend on them.
    soap::XmlDocumentRef kept;
    {
        auto added = soap::readRecord<sgrAdicionarProgramacaoResult>(
            dataset("sgrAdicionarProgramacaoResult", kSchema));
        // Has to stop the test on null, because the pointer is dereferenced right after.
        ASSERT_NE(added->ReturnDataset(), nullptr);
        // Asks for the class of the object that was really created, which the twins' common XML
        // name does not reveal.
        EXPECT_EQ(typeid(*added->ReturnDataset()), typeid(ReturnDataset));
        kept = added->ReturnDataset()->schema();
        ASSERT_TRUE(kept);
        // libxml2 stores names as unsigned characters, hence the casts before they can become a
        // std::string.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept->root()->name)), "schema");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept->root()->ns->href)), kXs);
        // Two holders share the document: the record and kept. Taking the schema out of the record
        // makes no copy.
        EXPECT_EQ(kept.use_count(), 2);
        // Written back as the schema element itself, its own name and namespace, then nothing else.
        XPathView x(soap::writeRecord(*added, "sgrAdicionarProgramacaoResult"));
        const std::string ds = "/*/" + el("ReturnDataset");
        // One child only: the answer also carried a diffgram, which the binding does not declare
        // and so does not write back.
        EXPECT_EQ(x.number("count(" + ds + "/*)"), 1);
        EXPECT_EQ(x.text("namespace-uri(" + ds + "/*)"), kXs);
        EXPECT_EQ(x.text(ds + "/*/@id"), "NewDataSet");
        // The two are the declarations of NewDataSet and Table.
        EXPECT_EQ(x.number("count(" + ds + "//*[local-name()='element'])"), 2);

        auto edited =
            soap::readRecord<sgrEditarProgramacaoResult>(dataset("sgrEditarProgramacaoResult", kSchema));
        ASSERT_NE(edited->ReturnDataset(), nullptr);
        EXPECT_EQ(typeid(*edited->ReturnDataset()), typeid(ReturnDataset2));
        EXPECT_NE(edited->ReturnDataset()->schema()->doc(), kept->doc()); // a document of its own

        // The schema's prefix declared further up the answer: the kept document declares it itself.
        std::string answer = dataset("sgrAdicionarProgramacaoResult", kSchema);
        // 12 is the length of the declaration around the address: a space, xmlns:xs, the equals
        // sign and two quotes. It is cut before the new one is added, because find would otherwise
        // meet the one on the root first and remove that.
        answer.replace(answer.find(" xmlns:xs=\"" + kXs + "\""), 12 + kXs.size(), "");
        // The first '>' closes the root's start tag, so the declaration lands there as an
        // attribute and the prefix stays bound for the schema inside.
        answer.insert(answer.find('>'), " xmlns:xs=\"" + kXs + "\"");
        auto outer = soap::readRecord<sgrAdicionarProgramacaoResult>(answer);
        // Only the ReturnDataset is written, so no element of the original answer is around to
        // declare the prefix for it.
        XPathView own(soap::writeRecord(*outer->ReturnDataset(), "ReturnDataset"));
        EXPECT_EQ(own.text("namespace-uri(/*/*)"), kXs);
        // Counts the elements below schema without schema itself: element, complexType, sequence
        // and element, which makes 4.
        EXPECT_EQ(own.number("count(/*/*//*[namespace-uri()='" + kXs + "'])"), 4);
    }
    EXPECT_EQ(kept.use_count(), 1); // the records released theirs; this one holds the last
    // Releases the last hold before leaks() is asked; otherwise the document would still be alive
    // at that point.
    kept.reset();
    {
        ReturnDataset2 none; // an empty schema: nothing to release
        EXPECT_FALSE(none.schema());
        // An unset schema writes no element at all, not an empty one.
        EXPECT_EQ(XPathView(soap::writeRecord(none, "ReturnDataset")).number("count(/*/*)"), 0);
    }
    EXPECT_EQ(counts.leaks(), "");
}

TEST(Sivira, BadAnswersFailCleanly) {
    // The element is the path the error has to name, such as
    // sgrAdicionarProgramacaoResult/ReturnDataset for the repeated one. Malformed XML is reported
    // against "(document)", since there is no element to blame.
    struct Case {
        std::string xml;
        std::string element;
        std::string problem;
    } cases[] = {
        // A schema that is not well-formed: the whole answer is refused.
        {dataset("sgrAdicionarProgramacaoResult",
                 "<xs:schema xmlns:xs=\"" + kXs + "\"><xs:element name=\"NewDataSet\"></xs:schema>"),
         "(document)", "malformed XML"},
        {dataset("sgrAdicionarProgramacaoResult",
                 "<xs:schema xmlns:xs=\"" + kXs + "\"><xs:element name=\"a\" b/>"),
         "(document)", "malformed XML"},
        // One element per single value, and the required ones present.
        {"<sgrAdicionarProgramacaoResult xmlns=\"" + kSivira +
             "\"><ReturnDescription>x</ReturnDescription>"
             "</sgrAdicionarProgramacaoResult>",
         "sgrAdicionarProgramacaoResult", "missing required element 'ReturnID'"},
        {"<sgrAdicionarProgramacaoResult xmlns=\"" + kSivira + "\"><ReturnID>1</ReturnID><ReturnDataset>" +
             kSchema + "</ReturnDataset><ReturnDataset/></sgrAdicionarProgramacaoResult>",
         "sgrAdicionarProgramacaoResult/ReturnDataset", "repeated element"},
    };
    // The lambda holds the read that has to fail, and its result is dropped. The last case shows
    // that a second ReturnDataset is refused even when it is empty.
    for (const Case& c : cases)
        EXPECT_EQ(soaptrees::readFails([&] { soap::readRecord<sgrAdicionarProgramacaoResult>(c.xml); },
                                       c.element, c.problem),
                  "")
            << c.xml;
    // An element-class answer of the HTTP forms is read as the element class.
    auto status = soap::readRecord<StatusVeiculo>(
        "<StatusVeiculo xmlns=\"" + kSivira +
        "\"><Placa>ABC1D23</Placa><CodigoStatus>2</CodigoStatus></StatusVeiculo>");
    // The XML name alone would fit StatusVeiculo2 as well; the type asked for decides that the
    // element class is made.
    EXPECT_EQ(typeid(*status), typeid(StatusVeiculo));
    EXPECT_EQ(status->CodigoStatus(), 2);
}
