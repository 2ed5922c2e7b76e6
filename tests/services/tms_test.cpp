// The CT-e, NF-e and MDF-e bindings as the registries answer after load, checked against the rows
// of their services: port types, operations and parameter registrations, their own class names
// over the catalogue's records, the services' counts, round trips and the byte stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "WSCTe.h"
#include "WSCargas.h"
#include "WSMDFe.h"
#include "WSNFe.h"
#include "binding_checks.h"
#include "services/bindings.h"
#include "services/framework/registration.h"
#include "soap/attributes.h"
#include "soap/xml.h"
#include "support/soap_trees.h"
#include "support/xpath_view.h"

using soaptrees::el;
using soaptrees::XPathView;

namespace {

using namespace bindingchecks;

const std::string kMessage = "http://schemas.microsoft.com/Message";
const std::string kEnums = kContracts + "Dominio.Enumeradores";
const std::string kEmbarcadorEnums = kContracts + "Dominio.ObjetosDeValor.Embarcador.Enumeradores";

// Builds a namespace from a short label. "ObjetosDeValor" stands for the parent namespace itself,
// so it gives "Dominio.ObjetosDeValor" after the prefix, while "MDFe" gives
// "Dominio.ObjetosDeValor.MDFe". Without the special case the parent's name would appear twice.
std::string clr(const std::string& label) {
    return kContracts +
           (label == "ObjetosDeValor" ? "Dominio.ObjetosDeValor" : "Dominio.ObjetosDeValor." + label);
}

// Returns a copy of the registry entry. A port type that isn't registered raises an exception
// carrying its name, which GoogleTest reports as a failure of the running test, so callers can use
// the result without checking it.
soap::InterfaceEntry entry(const soap::InterfaceInfo& info) {
    auto e = soap::InvRegistry().find(info.guid);
    if (!e) throw std::runtime_error(std::string(info.name) + " is not registered");
    return *e;
}

// One port type as its service declares it.
struct PortRow {
    const soap::InterfaceInfo& info;
    const char* guid;
    std::size_t operations;
};

// The references are taken while the program loads, before a test runs. The last column is the
// number of operations each service declares; it is compared with both the binding's list and the
// registry's, and it bounds the loop over them.
const PortRow kPorts[] = {
    {services::WSCTe::ICTe::interfaceInfo(), "{34419398-8DEB-8BCA-3692-08ABF2F5E622}", 42},
    {services::WSNFe::INFe::interfaceInfo(), "{962A44B6-80C1-3A54-84D7-09A893F36BCC}", 34},
    {services::WSMDFe::IMDFe::interfaceInfo(), "{5C66A51F-2581-396D-29FE-2EF0CA825275}", 11},
};

} // namespace

TEST(TransportBindings, PortTypesAsRegistered) {
    for (const PortRow& r : kPorts) {
        const soap::InterfaceEntry e = entry(r.info);
        EXPECT_EQ(e.guid.toString(), r.guid);
        EXPECT_EQ(e.wireName(), r.info.name);
        EXPECT_EQ(e.ns, kTarget);
        EXPECT_EQ(e.encoding, "utf-8");
        EXPECT_EQ(e.documentation, "");
        EXPECT_EQ(e.options, soap::ioDocument);
        EXPECT_EQ(e.soapAction, kTarget + std::string(r.info.name) + "/%operationName%");
        EXPECT_EQ(r.info.methods.size(), r.operations);
        // Fatal, unlike the checks around it, because the loop reads the registry's methods up to
        // the expected count and a shorter list would be read past its end.
        ASSERT_EQ(e.methods.size(), r.operations) << r.info.name;
        for (std::size_t i = 0; i < r.operations; ++i) { // in the service's order, the WCF way
            const soap::MethodEntry& m = e.methods[i];
            EXPECT_EQ(m.name, r.info.methods[i].name);
            EXPECT_EQ(m.attributes, "[ReturnName=\"" + m.name + "Result\"]");
            EXPECT_EQ(m.resultFlags, 5u);
            // Calling back() on an empty vector is undefined, so an operation without entries has
            // to stop the test here. Even an operation whose parameters need no registration has
            // one entry, its result element, and that entry comes last.
            ASSERT_FALSE(m.params.empty());
            EXPECT_EQ(m.params.back().name, m.name + "Result");
            EXPECT_EQ(m.params.back().attributes, attr(kResults));
            EXPECT_EQ(m.params.back().flags, 4u);
        }
    }
}

TEST(TransportBindings, FirstMiddleAndLastOperations) {
    // Each row gives the zero-based position, the name, the parameters as name:type and the result
    // type. Index 41 is the last of the 42 CT-e operations, just as 33 and 10 are the last of the
    // 34 and 11 in the tables below. An operation inserted or moved ahead of a row shifts its
    // index and fails the check.
    const OperationRow cte[] = {
        {0,
         "BuscarAverbacaoCTes",
         {"protocolo:Protocolos", "tipoDocumentoRetorno:TipoDocumentoRetorno", "inicio:int", "limite:int"},
         "RetornoOfPaginacaoOfCTeAverbacaopIzbOyUQ51p1vPsU"},
        {28, "EnviarArquivoXMLCTe", {"arquivo:StreamBody"}, "RetornoOfstring"},
        {41, "EnviarCTe", {"cte:CTe", "protocoloCarga:int"}, "RetornoOfboolean"},
    };
    const OperationRow nfe[] = {
        {0,
         "BuscarNotasFiscaisVinculadas",
         {"protocoloCarga:int", "protocoloPedido:int", "chaveCTe:string", "inicio:int", "limite:int"},
         "RetornoOfPaginacaoOfNotaFiscal6G1AQy_Sx51p1vPsU"},
        {17, "ExcluirNotaFiscal", {"protocolo:Protocolos", "protocoloNotaFiscal:int"}, "RetornoOfboolean"},
        {33,
         "VincularNotaFiscal",
         {"protocolo:Protocolos", "listaNotasFiscaisChaves:ArrayOfNotaFiscalChave"},
         "RetornoOfboolean"},
    };
    // AtualizarSituacaoMDFeAquaviario brings an enumeration, a dateTime and plain strings together
    // in one signature. The registration table of the next test picks up statusMDFe, dataEvento
    // and motivo again, because the three are registered in three different ways.
    const OperationRow mdfe[] = {
        {0,
         "BuscarMDFes",
         {"protocoloIntegracaoCarga:int", "tipoDocumentoRetorno:TipoDocumentoRetorno", "inicio:int",
          "limite:int"},
         "RetornoOfPaginacaoOfMDFeUBGeyIFJ51p1vPsU"},
        {5, "EnviarArquivoXMLMDFe", {"arquivo:StreamBody"}, "RetornoOfstring"},
        {10,
         "AtualizarSituacaoMDFeAquaviario",
         {"chaveMDFe:string", "statusMDFe:StatusMDFe", "protocolo:string", "dataEvento:dateTime",
          "mensagemRetornoSefaz:string", "motivo:string"},
         "RetornoOfboolean"},
    };
    expectOperations(services::WSCTe::ICTe::interfaceInfo(), cte);
    expectOperations(services::WSNFe::INFe::interfaceInfo(), nfe);
    expectOperations(services::WSMDFe::IMDFe::interfaceInfo(), mdfe);
}

TEST(TransportBindings, ParameterRegistrationsOfEveryKind) {
    const std::string cargaNs = clr("WebService.Carga");
    // The columns are operation, parameter, whether it has a registry entry, its attributes and
    // its flags. Records and arrays carry a namespace with flags 4, arrays also an item name;
    // enumerations and streams carry a namespace with flags 0; some plain values carry flags 4 and
    // no attributes. A row with false names a parameter that has no entry, and its last two
    // columns are blank.
    const ParamRow cte[] = {
        {"BuscarCTes", "protocolo", true, attr(cargaNs), 4},
        {"BuscarCTes", "tipoDocumentoRetorno", true, attr(kEmbarcadorEnums), 0},
        {"BuscarCTes", "inicio", false, "", 0},
        {"EnviarArquivoXMLCTe", "arquivo", true, attr(kMessage), 0},
        {"VerificarSituacaoCTe", "chavesCTe", true, attr(kArrays, "string"), 4},
        {"IntegrarDadosCTesAnteriores", "Ctes", true, attr(clr("Embarcador.CTe"), "CTe"), 4},
        {"IntegrarCTesAnteriores", "TokensXMLCtes", true, attr(clr("Embarcador.CTe"), "TokenCte"), 4},
        {"GerarCCe", "camposCCe", true, attr(clr("WebService.CTe")), 4},
        {"RetornarIntegracaoPagamento", "retornoIntegracaoPagamento", true,
         attr(clr("Embarcador.Escrituracao")), 4},
        {"AnularCTe", "valorCTeSustituicao", false, "", 0},
        {"AnularCTe", "observacaoCTeSustituicao", true, "", 4},
        {"QuitarTituloCTe", "valorAcrescimo", false, "", 0},
        {"QuitarTituloCTe", "valorDesconto", false, "", 0},
        {"QuitarTituloCTe", "dataPagamento", true, "", 4},
        {"BuscarCTesComplementaresAguardandoIntegracao", "codificarUTF8", true, "", 4},
    };
    // A namespace follows the record and not the operation: RemoverNotaFiscal takes its invoice
    // from the cargo namespace, while IntegrarDadosNotasFiscais takes a list of invoices from
    // Embarcador.NFe. Lists of strings use the shared arrays namespace with "string" as the item
    // name.
    const ParamRow nfe[] = {
        {"RemoverNotaFiscal", "notaFiscal", true, attr(cargaNs), 4},
        {"IntegrarNotaFiscalPorPedido", "Pedido", true, attr(cargaNs), 4},
        {"IntegrarDadosNotasFiscais", "notasFiscais", true, attr(clr("Embarcador.NFe"), "NotaFiscal"), 4},
        {"IntegrarNotasFiscais", "TokensXMLNotasFiscais", true, attr(clr("Embarcador.NFe"), "TokenNF"), 4},
        {"VincularNotaFiscal", "listaNotasFiscaisChaves", true,
         attr(clr("Embarcador.NFe"), "NotaFiscalChave"), 4},
        {"IntegrarNotaFiscal", "tokenXML", true, attr(clr("Embarcador.NFe")), 4},
        {"EnviarDigitalizacaoCanhoto", "canhotoIntegracao", true, attr(clr("Embarcador.NFe")), 4},
        {"IntegrarNotasFiscaisComAverbacaoeValePedagio", "Averbacao", true, attr(clr("Embarcador.Carga")), 4},
        {"IntegrarNotasFiscaisComAverbacaoeValePedagio", "ValePedagio", true, attr(clr("MDFe")), 4},
        {"EnvioNFeColeta", "listaLacres", true, attr(kArrays, "string"), 4},
        {"EnvioNFeColeta", "listaChaves", true, attr(kArrays, "string"), 4},
        {"BuscarNotasPorNumeroCarga", "numerosCarga", true, attr(kArrays, "string"), 4},
        {"EnvioNFeColeta", "taraContainer", false, "", 0},
        {"EnvioNFeColeta", "numeroOS", true, "", 4},
        {"EnviarStreamImagemCanhoto", "imagem", true, attr(kMessage), 0},
        {"EnviarXMLNotaFiscal", "arquivo", true, attr(kMessage), 0},
        {"EnviarImagemCanhoto", "dataEntregaNotaCliente", true, "", 4},
        {"EnviarImagemCanhoto", "canhoto", false, "", 0},
        {"EnviarImagemCanhoto", "serieNota", false, "", 0},
    };
    // Two parameters of one operation show the difference between plain types: motivo, a string,
    // has an entry with flags 4 and no attributes, while dataEvento, a dateTime, has none.
    const ParamRow mdfe[] = {
        {"SolicitarEmissaoMDFe", "mdfeManual", true, attr(clr("WebService.MDFe")), 4},
        {"EnviarMDFeAquaviario", "mdfeAquaviario", true, attr(clr("WebService.MDFe")), 4},
        {"BuscarMDFePorProtocolo", "tipoDocumentoRetorno", true, attr(kEmbarcadorEnums), 0},
        {"AtualizarSituacaoMDFeAquaviario", "statusMDFe", true, attr(kEnums), 0},
        {"AtualizarSituacaoMDFeAquaviario", "dataEvento", false, "", 0},
        {"AtualizarSituacaoMDFeAquaviario", "motivo", true, "", 4},
        {"EnviarArquivoXMLMDFe", "arquivo", true, attr(kMessage), 0},
        {"BuscarMDFePorProtocolo", "protocoloMDFe", false, "", 0},
    };
    expectParams(entry(services::WSCTe::ICTe::interfaceInfo()), cte);
    expectParams(entry(services::WSNFe::INFe::interfaceInfo()), nfe);
    expectParams(entry(services::WSMDFe::IMDFe::interfaceInfo()), mdfe);
    // In order: the parameters that need one, then the result element.
    std::vector<std::string> order;
    // The copy needs a name because the loop below walks a vector inside it. Calling entry()
    // directly in the loop header would, before C++23, destroy the temporary before the first pass
    // and leave the loop on freed memory.
    const soap::InterfaceEntry port = entry(services::WSCTe::ICTe::interfaceInfo());
    for (const soap::ParamEntry& p : port.method("AnularCTe")->params) order.push_back(p.name);
    // The full list also shows what is left out: valorCTeSustituicao has a false row above and
    // doesn't appear between its neighbours.
    EXPECT_EQ(order, (std::vector<std::string>{"dataEventoDesacordo", "cnpjTomador", "observacaoCTeAnulacao",
                                               "observacaoCTeSustituicao", "AnularCTeResult"}));
}

namespace {

// A pair of classes for one XML name: record is the class that holds the fields, and element is
// the one that points back to it through recordOf. The two have different declared names but share
// the XML name and the namespace.
struct ClassRow {
    const soap::ClassInfo& record;
    const soap::ClassInfo& element;
    const char* recordName;
    const char* elementName;
    const char* xml;
    std::string ns;
};

void expectClasses(const ClassRow& r) {
    auto rec = soap::RemTypeRegistry().find(r.record);
    auto elem = soap::RemTypeRegistry().find(r.element);
    // Both lookups must succeed before they are dereferenced. A fatal check leaves only this
    // function, so the caller's loop still goes on to the remaining rows.
    ASSERT_TRUE(rec && elem) << r.recordName;
    EXPECT_EQ(rec->declaredName, r.recordName);
    EXPECT_EQ(elem->declaredName, r.elementName);
    EXPECT_EQ(rec->xmlName, r.xml) << r.recordName;
    EXPECT_EQ(elem->xmlName, r.xml) << r.elementName;
    EXPECT_EQ(rec->ns, r.ns) << r.recordName;
    EXPECT_EQ(elem->ns, r.ns) << r.elementName;
    // Compares addresses, not names, because several bindings declare classes with equal names:
    // the element class must lead to this very record class. A record class itself has a null
    // recordOf, which is also how the counting test below tells the two kinds apart.
    EXPECT_EQ(&r.element.recordOf(), &r.record);
    EXPECT_EQ(r.record.recordOf, nullptr);
}

// The same record (XML name and namespace) in two bindings: two classes of their own, the same
// fields in the same order with the same kinds, flags and item names.
void expectSameRecord(const soap::ClassInfo& mine, const soap::ClassInfo& cargo) {
    // Handing in the same class twice would make every comparison below pass without proving
    // anything, so the two must be distinct objects.
    ASSERT_NE(&mine, &cargo);
    std::string ns1, ns2;
    // xmlNameOf returns the name and writes the namespace through its second argument, so ns1 and
    // ns2 hold values only once this line has run.
    EXPECT_EQ(xmlNameOf(mine, &ns1), xmlNameOf(cargo, &ns2));
    EXPECT_EQ(ns1, ns2);
    // Fatal because the loop indexes both lists with one counter. Fields are compared by position,
    // so two bindings with the same fields in a different order fail, as they would write their
    // elements in a different order.
    ASSERT_EQ(mine.props.size(), cargo.props.size()) << mine.declaredName;
    for (std::size_t i = 0; i < mine.props.size(); ++i) {
        const soap::PropInfo &a = mine.props[i], &b = cargo.props[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.kind, b.kind) << a.name;
        EXPECT_EQ(a.flags, b.flags) << a.name;
        EXPECT_EQ(a.itemKind, b.itemKind) << a.name;
        EXPECT_EQ(soap::RemTypeRegistry().externalPropName(mine, a.name),
                  soap::RemTypeRegistry().externalPropName(cargo, b.name))
            << a.name;
        // recordClass is null for a field that holds no record, and it is a function to be called
        // otherwise. Only the XML names of the nested classes are compared, without going down
        // into their fields, so records that refer to each other can't make this endless.
        if (a.recordClass) { // each binding's field holds its own binding's class of the same record
            EXPECT_NE(&a.recordClass(), &b.recordClass()) << a.name;
            EXPECT_EQ(xmlNameOf(a.recordClass()), xmlNameOf(b.recordClass())) << a.name;
        }
    }
}

} // namespace

TEST(TransportBindings, SharedRecordsUnderEachBindingsOwnClassNames) {
    namespace T = services::WSCTe;
    namespace N = services::WSNFe;
    namespace M = services::WSMDFe;
    namespace C = services::WSCargas;
    // The digits in the class names carry no meaning on the wire and don't say which namespace a
    // class belongs to. In the CT-e binding Motorista3 and Motorista4 are both written as
    // "Motorista", the first in Embarcador.Carga and the second in ObjetosDeValor, so the
    // namespace column is what separates such rows.
    const ClassRow rows[] = {
        // CT-e: the record shared with the cargo binding, its own classes, same XML name and namespace
        {T::Localidade2::classInfo(), T::Localidade::classInfo(), "Localidade2", "Localidade", "Localidade",
         clr("ObjetosDeValor")},
        {T::CTe3::classInfo(), T::CTe2::classInfo(), "CTe3", "CTe2", "CTe", clr("Embarcador.CTe")},
        {T::CTe4::classInfo(), T::CTe::classInfo(), "CTe4", "CTe", "CTe", clr("WebService.CTe")},
        {T::Empresa2::classInfo(), T::Empresa::classInfo(), "Empresa2", "Empresa", "Empresa",
         clr("Embarcador.Pessoas")},
        {T::Veiculo2::classInfo(), T::Veiculo::classInfo(), "Veiculo2", "Veiculo", "Veiculo",
         clr("Embarcador.Frota")},
        {T::Motorista3::classInfo(), T::Motorista::classInfo(), "Motorista3", "Motorista", "Motorista",
         clr("Embarcador.Carga")},
        {T::Motorista4::classInfo(), T::Motorista2::classInfo(), "Motorista4", "Motorista2", "Motorista",
         clr("ObjetosDeValor")},
        {T::CTeComplementar4::classInfo(), T::CTeComplementar2::classInfo(), "CTeComplementar4",
         "CTeComplementar2", "CTeComplementar", clr("Embarcador.CTe")},
        {T::CTeComplementar3::classInfo(), T::CTeComplementar::classInfo(), "CTeComplementar3",
         "CTeComplementar", "CTeComplementar", clr("WebService.CTe")},
        {T::RetornoOfPaginacaoOfCTepIzbOyUQ51p1vPsU2::classInfo(),
         T::RetornoOfPaginacaoOfCTepIzbOyUQ51p1vPsU::classInfo(), "RetornoOfPaginacaoOfCTepIzbOyUQ51p1vPsU2",
         "RetornoOfPaginacaoOfCTepIzbOyUQ51p1vPsU", "RetornoOfPaginacaoOfCTepIzbOyUQ51p1vPsU", kResults},
        // NF-e: the nine records it renames, and two it does not
        {N::Protocolos4::classInfo(), N::Protocolos::classInfo(), "Protocolos4", "Protocolos", "Protocolos",
         clr("WebService.Carga")},
        {N::NotaFiscal3::classInfo(), N::NotaFiscal::classInfo(), "NotaFiscal3", "NotaFiscal", "NotaFiscal",
         clr("WebService.Carga")},
        {N::NotaFiscal4::classInfo(), N::NotaFiscal2::classInfo(), "NotaFiscal4", "NotaFiscal2", "NotaFiscal",
         clr("Embarcador.NFe")},
        {N::CentroResultado2::classInfo(), N::CentroResultado::classInfo(), "CentroResultado2",
         "CentroResultado", "CentroResultado", clr("Embarcador.Financeiro")},
        {N::Filial2::classInfo(), N::Filial::classInfo(), "Filial2", "Filial", "Filial",
         clr("Embarcador.Filial")},
        {N::Produto2::classInfo(), N::Produto::classInfo(), "Produto2", "Produto", "Produto",
         clr("Embarcador.Pedido")},
        {N::Veiculo2::classInfo(), N::Veiculo::classInfo(), "Veiculo2", "Veiculo", "Veiculo",
         clr("Embarcador.Frota")},
        {N::Motorista2::classInfo(), N::Motorista::classInfo(), "Motorista2", "Motorista", "Motorista",
         clr("Embarcador.Carga")},
        {N::Pedido2::classInfo(), N::Pedido::classInfo(), "Pedido2", "Pedido", "Pedido",
         clr("WebService.Carga")},
        {N::Empresa4::classInfo(), N::Empresa2::classInfo(), "Empresa4", "Empresa2", "Empresa",
         clr("ObjetosDeValor")},
        {N::ValePedagio2::classInfo(), N::ValePedagio::classInfo(), "ValePedagio2", "ValePedagio",
         "ValePedagio", clr("MDFe")},
        // MDF-e: its five renames and its own records
        {M::Empresa3::classInfo(), M::Empresa::classInfo(), "Empresa3", "Empresa", "Empresa",
         clr("ObjetosDeValor")},
        {M::Empresa4::classInfo(), M::Empresa2::classInfo(), "Empresa4", "Empresa2", "Empresa",
         clr("Embarcador.Pessoas")},
        {M::CentroResultado2::classInfo(), M::CentroResultado::classInfo(), "CentroResultado2",
         "CentroResultado", "CentroResultado", clr("Embarcador.Financeiro")},
        {M::Motorista2::classInfo(), M::Motorista::classInfo(), "Motorista2", "Motorista", "Motorista",
         clr("Embarcador.Carga")},
        {M::Veiculo2::classInfo(), M::Veiculo::classInfo(), "Veiculo2", "Veiculo", "Veiculo",
         clr("Embarcador.Frota")},
        {M::ValePedagio2::classInfo(), M::ValePedagio::classInfo(), "ValePedagio2", "ValePedagio",
         "ValePedagio", clr("MDFe")},
        {M::MDFe2::classInfo(), M::MDFe::classInfo(), "MDFe2", "MDFe", "MDFe", clr("WebService.MDFe")},
        {M::CIOT2::classInfo(), M::CIOT::classInfo(), "CIOT2", "CIOT", "CIOT", clr("MDFe")},
    };
    for (const ClassRow& r : rows) expectClasses(r);

    // A lookup by XML name and namespace finds one binding's class; each binding holds its own.
    expectSameRecord(T::Localidade2::classInfo(), C::Localidade2::classInfo());
    expectSameRecord(T::CTe3::classInfo(), C::CTe3::classInfo());
    // The numbering is independent in each binding: the record called Pedido2 in the NF-e binding
    // is Pedido7 in the cargo binding. Pairs have to be matched by XML name and namespace, never
    // by suffix.
    expectSameRecord(N::Pedido2::classInfo(), C::Pedido7::classInfo());
    expectSameRecord(N::Veiculo2::classInfo(), C::Veiculo4::classInfo());
    // Here and in the last pair neither side is the cargo binding; the comparison works between
    // whichever two bindings share a record.
    expectSameRecord(M::Veiculo2::classInfo(), N::Veiculo2::classInfo());
    expectSameRecord(M::Empresa3::classInfo(), C::Empresa4::classInfo());
    expectSameRecord(M::ValePedagio2::classInfo(), N::ValePedagio2::classInfo());

    // The two TransportadoraEmitente of the MDF-e are two records of one XML name.
    auto field = [](const soap::ClassInfo& c, std::string_view name) -> const soap::PropInfo& {
        // Searches only the fields the class declares itself. The lambda states a reference as its
        // return type, so the result refers to the binding's own description of the field instead
        // of a copy.
        for (const soap::PropInfo& p : c.props)
            if (p.name == name) return p;
        throw std::runtime_error("no field " + std::string(name));
    };
    EXPECT_EQ(&field(M::MDFe2::classInfo(), "TransportadoraEmitente").recordClass(),
              &M::Empresa4::classInfo());
    // Both classes are written as "Empresa", but MDFe2 holds the one from Embarcador.Pessoas and
    // MDFeAquaviario2 the one from ObjetosDeValor. Swapping them would keep the element names and
    // change the namespace of their content.
    EXPECT_EQ(&field(M::MDFeAquaviario2::classInfo(), "TransportadoraEmitente").recordClass(),
              &M::Empresa3::classInfo());
    // The NF-e's two NotaFiscal: the parameter of RemoverNotaFiscal and the items of the invoice lists.
    EXPECT_EQ(&field(N::PaginacaoOfNotaFiscal6G1AQy_Sx2::classInfo(), "Itens").recordClass(),
              &N::NotaFiscal4::classInfo());
}

TEST(TransportBindings, EnumerationsAndArrayTypesOfEachBinding) {
    namespace T = services::WSCTe;
    namespace N = services::WSNFe;
    namespace M = services::WSMDFe;
    // Array types are numbered like classes when two share an XML name: ArrayOfCTe and ArrayOfCTe2
    // are both written as "ArrayOfCTe", in Embarcador.CTe and in WebService.CTe. An enumeration
    // can be numbered too, as UnidadeMedida2 in the CT-e binding shows, while the NF-e binding
    // uses the plain name.
    const soaptrees::TypeRow rows[] = {
        {T::TipoDocumentoRetorno_Info, "TipoDocumentoRetorno", "TipoDocumentoRetorno", kEmbarcadorEnums},
        {T::UnidadeMedida2_Info, "UnidadeMedida2", "UnidadeMedida", kEnums},
        {T::StreamBody_Info, "StreamBody", "StreamBody", kMessage},
        {T::ArrayOfCTe_Info, "ArrayOfCTe", "ArrayOfCTe", clr("Embarcador.CTe")},
        {T::ArrayOfCTe2_Info, "ArrayOfCTe2", "ArrayOfCTe", clr("WebService.CTe")},
        {T::ArrayOfMotorista2_Info, "ArrayOfMotorista2", "ArrayOfMotorista", clr("ObjetosDeValor")},
        {T::ArrayOfMotorista_Info, "ArrayOfMotorista", "ArrayOfMotorista", clr("Embarcador.Carga")},
        {T::ArrayOfstring_Info, "ArrayOfstring", "ArrayOfstring", kArrays},
        {T::ArrayOfTokenCte_Info, "ArrayOfTokenCte", "ArrayOfTokenCte", clr("Embarcador.CTe")},
        {N::StatusNfe_Info, "StatusNfe", "StatusNfe", kEmbarcadorEnums},
        {N::TipoCompraValePedagio_Info, "TipoCompraValePedagio", "TipoCompraValePedagio", kEnums},
        {N::UnidadeMedida_Info, "UnidadeMedida", "UnidadeMedida", kEnums},
        {N::ArrayOfNotaFiscal_Info, "ArrayOfNotaFiscal", "ArrayOfNotaFiscal", clr("Embarcador.NFe")},
        {N::ArrayOfNotaFiscal2_Info, "ArrayOfNotaFiscal2", "ArrayOfNotaFiscal", clr("WebService.Carga")},
        {N::ArrayOfDadosNotaFiscal_Info, "ArrayOfDadosNotaFiscal", "ArrayOfDadosNotaFiscal",
         clr("WebService.NFe")},
        {N::StreamBody_Info, "StreamBody", "StreamBody", kMessage},
        {M::TipoModalMDFe_Info, "TipoModalMDFe", "TipoModalMDFe", kEmbarcadorEnums},
        {M::StatusMDFe_Info, "StatusMDFe", "StatusMDFe", kEnums},
        {M::ArrayOfTerminalPorto_Info, "ArrayOfTerminalPorto", "ArrayOfTerminalPorto",
         clr("Embarcador.Carga")},
        {M::ArrayOfValePedagio_Info, "ArrayOfValePedagio", "ArrayOfValePedagio", clr("MDFe")},
        {M::ArrayOfint_Info, "ArrayOfint", "ArrayOfint", kArrays},
    };
    for (const soaptrees::TypeRow& r : rows) EXPECT_EQ(soaptrees::registeredAs(r), "") << r.declared;
    // Types with the same name in two bindings are separate objects, so a lookup by address can
    // tell them apart.
    EXPECT_NE(&T::TipoPessoa_Info, &services::WSCargas::TipoPessoa_Info);
    // Positions are zero-based: with four values, index 3 is the last. The indexOf checks below
    // count the same way, so "Cupom" is the fourth value of its enumeration, and inserting a value
    // ahead of it would break the check.
    EXPECT_EQ(T::TipoDocumentoRetorno_Info.values.size(), 4u);
    EXPECT_EQ(T::TipoDocumentoRetorno_Info.values[3], "Todos");
    EXPECT_EQ(N::TipoCompraValePedagio_Info.indexOf("Cupom"), 3);
    EXPECT_EQ(M::TipoModalMDFe_Info.indexOf("Aquaviario"), 2);
    EXPECT_EQ(T::StreamBody_Info.itemKind, soap::Kind::Bytes);
    // itemClass is compared as a function pointer, without being called. NotaFiscal4 is the
    // invoice record of Embarcador.NFe, the namespace this array is registered in, and not
    // NotaFiscal3 of the cargo namespace.
    EXPECT_EQ(N::ArrayOfNotaFiscal_Info.itemClass, &N::NotaFiscal4::classInfo);
}

TEST(TransportBindings, TheServicesCountsHoldInTheRegistry) {
    // Each binding's registration tables name its entries; the registry holds each of them under
    // the binding's own declared name, and the counts are the services' own.
    struct Row {
        const soap::InterfaceInfo& port;
        // Tables are found through this function pointer, which is unique to its binding, since
        // each of them declares its own Localidade2. A search by declared name would find the same
        // text in all four.
        const soap::ClassInfo& (*member)(); // a class of the binding, to find its tables
        std::size_t records, enums, arrays, arrayprops, operations;
    } rows[] = {
        {services::WSCargas::ICargas::interfaceInfo(), &services::WSCargas::Localidade2::classInfo, 234, 91,
         89, 117, 101},
        {services::WSCTe::ICTe::interfaceInfo(), &services::WSCTe::Localidade2::classInfo, 119, 62, 49, 53,
         42},
        {services::WSNFe::INFe::interfaceInfo(), &services::WSNFe::Localidade2::classInfo, 87, 50, 30, 32,
         34},
        {services::WSMDFe::IMDFe::interfaceInfo(), &services::WSMDFe::Localidade2::classInfo, 47, 32, 17, 21,
         11},
    };
    const auto tables = services::framework::registeredTables();
    std::vector<std::size_t> order;
    for (const Row& r : rows) {
        // Picks the table in which some class entry holds exactly the row's function pointer. If
        // none does, the result is the end iterator, which the fatal check below refuses before it
        // is used.
        auto it = std::find_if(tables.begin(), tables.end(), [&](const auto& t) {
            return std::any_of(t.classes.begin(), t.classes.end(),
                               [&](const auto& c) { return c.cls == r.member; });
        });
        ASSERT_NE(it, tables.end()) << r.port.name;
        // Remembers the position of the binding's table in the overall list, which the checks
        // after the loop use to verify the order of registration.
        order.push_back(std::size_t(it - tables.begin()));
        std::size_t records = 0, elements = 0, enums = 0, arrays = 0, arrayprops = 0;
        for (const auto& t : it->types) {
            auto e = soap::RemTypeRegistry().find(*t.type);
            ASSERT_TRUE(e) << t.declaredName;
            EXPECT_EQ(e->declaredName, t.declaredName);
            // A comparison counts as 0 or 1 when added, so each type raises at most one of the two
            // counters. A type of another category is still looked up and compared by name but
            // adds to neither total.
            enums += t.type->category == soap::TypeInfo::Category::Enumeration;
            arrays += t.type->category == soap::TypeInfo::Category::Array;
        }
        for (const auto& c : it->classes) {
            const soap::ClassInfo& cls = c.cls();
            auto e = soap::RemTypeRegistry().find(cls);
            ASSERT_TRUE(e) << c.declaredName;
            EXPECT_EQ(e->declaredName, c.declaredName);
            // Element classes are counted apart and skipped before the array properties are added
            // up, so those totals come from record classes alone.
            if (cls.recordOf) {
                ++elements;
                continue;
            }
            ++records;
            arrayprops += e->externalProps.size();
        }
        EXPECT_EQ(records, r.records) << r.port.name;
        // The expected number is that of the records, because each record class is paired with one
        // element class. For the MDF-e binding that means 47 of each, 94 class entries in its
        // table.
        EXPECT_EQ(elements, r.records) << r.port.name;
        EXPECT_EQ(enums, r.enums) << r.port.name;
        EXPECT_EQ(arrays, r.arrays) << r.port.name;
        EXPECT_EQ(arrayprops, r.arrayprops) << r.port.name;
        EXPECT_EQ(entry(r.port).methods.size(), r.operations) << r.port.name;
    }
    // Registered at load in that order: the cargo binding first.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    // Stronger than the sorted order alone: position 0 means that no other table, not even one
    // outside these four, comes ahead of the cargo binding's.
    EXPECT_EQ(order.front(), 0u);
}

TEST(TransportBindings, RegisteringAgainChangesNothing) {
    // All of these values are taken before the calls below and compared after them. Equal counts
    // alone wouldn't reveal an entry that was overwritten in place, which is why the generation of
    // the type registry is compared as well.
    const std::size_t ports = soap::InvRegistry().count(), types = soap::RemTypeRegistry().count();
    const std::uint64_t generation = soap::RemTypeRegistry().generation();
    const std::size_t tables = services::framework::registeredTables().size();
    // Covers both ways in, the call for all bindings together and the one of each binding by
    // itself. Everything is registered by then, so each call has to recognise that its work is
    // done and leave the registries and the list of tables as they are.
    services::registerBindings();
    services::WSCTe::registerBinding();
    services::WSNFe::registerBinding();
    services::WSMDFe::registerBinding();
    EXPECT_EQ(soap::InvRegistry().count(), ports);
    EXPECT_EQ(soap::RemTypeRegistry().count(), types);
    EXPECT_EQ(soap::RemTypeRegistry().generation(), generation);
    EXPECT_EQ(services::framework::registeredTables().size(), tables);
}

namespace {

// Fills a record of type T, writes it, reads it back and compares the two, along with their text
// and the number of live objects. The levels argument limits how deep the filling goes, and
// minDepth guards against a tree that turned out too shallow to test nesting. The baseline is
// taken outside the block, so both trees are destroyed before leaks are counted.
template <class T> void roundTrip(const char* element, const std::string& ns, int levels, int minDepth) {
    LiveCounts counts;
    {
        T sent;
        soaptrees::fill(sent, levels);
        soaptrees::Census c = soaptrees::census(sent);
        EXPECT_GE(c.depth, minDepth) << element;
        // The namespace is passed by address here but by reference to readRecord. The braces leave
        // the third argument at its default value so that the fourth can be given.
        const std::string xml = soap::writeRecord(sent, element, {}, &ns);
        XPathView x(xml);
        EXPECT_EQ(x.text("namespace-uri(/*)"), ns);
        auto back = soap::readRecord<T>(xml, element, ns);
        EXPECT_EQ(soaptrees::difference(sent, *back), "") << element;
        EXPECT_EQ(soaptrees::census(*back).records, c.records) << element;
        // Checks the identity of the class, not its name, since another binding may declare a
        // class of the same name for the same record.
        EXPECT_EQ(&back->soapClass(), &T::classInfo());
        EXPECT_EQ(soap::writeRecord(*back, element, {}, &ns), xml);
        // Both trees are alive at this point and have equal record counts, so the total must
        // exceed the baseline by twice that number: with 10 records in the tree, by 20. A
        // temporary object left behind by writing or reading would show up here even if it were
        // freed later.
        EXPECT_EQ(soap::TRemotable::liveCount(), counts.records + 2 * c.records);
    }
    EXPECT_EQ(counts.leaks(), "");
}

} // namespace

TEST(TransportBindings, DeepestRequestOfEachBindingRoundTrips) {
    // The parameter records that nest deepest: IntegrarDadosCTeAnteriores' DadosCTes (12 levels),
    // IntegrarNotaFiscalPorPedido's Pedido (13) and EnviarMDFeAquaviario's MDFeAquaviario (12).
    roundTrip<services::WSCTe::DadosCTes2>("dadosCtes", clr("WebService.CTe"), 3, 4);
    // The filling stops after three levels, well short of the full nesting, and the tree must then
    // be at least four deep. In each call in this file the required depth is one more than the
    // number of levels.
    roundTrip<services::WSNFe::Pedido2>("Pedido", clr("WebService.Carga"), 3, 4);
    roundTrip<services::WSMDFe::MDFeAquaviario2>("mdfeAquaviario", clr("WebService.MDFe"), 4, 5);
}

TEST(TransportBindings, PagedResultsRoundTripWithTheirItems) {
    using namespace services;
    roundTrip<WSCTe::RetornoOfPaginacaoOfCTepIzbOyUQ51p1vPsU2>("BuscarCTesResult", kResults, 3, 4);
    roundTrip<WSNFe::RetornoOfPaginacaoOfNotaFiscal6G1AQy_Sx51p1vPsU2>("BuscarNotasFiscaisVinculadasResult",
                                                                       kResults, 3, 4);
    roundTrip<WSMDFe::RetornoOfPaginacaoOfMDFeUBGeyIFJ51p1vPsU2>("BuscarMDFesResult", kResults, 3, 4);

    // A page as the service answers it: Itens of the page's own item records, then the total.
    WSMDFe::RetornoOfPaginacaoOfMDFeUBGeyIFJ51p1vPsU2 result;
    // Built from the inside out with plain new and no delete: the documents are handed to the page
    // and the page to the result, whose destructor has to release them all.
    auto* page = new WSMDFe::PaginacaoOfMDFeUBGeyIFJ2;
    auto* mdfe = new WSMDFe::MDFe2;
    mdfe->set_Chave("35240112345678000190580010000000011000000010");
    mdfe->set_ProtocolosDeCTe({11, 12});
    mdfe->set_StatusMDFe(WSMDFe::StatusMDFe::Autorizado);
    // The second document stays empty on purpose. It must still be written as an item, so that the
    // page keeps two, and its unset fields must still count as unset after reading, which the last
    // check of this test confirms for Chave.
    page->set_Itens({mdfe, new WSMDFe::MDFe2});
    page->set_NumeroTotalDeRegistro(2);
    result.set_Objeto(page);
    result.set_Status(true);
    const std::string xml = soap::writeRecord(result, "BuscarMDFesResult", {}, &kResults);
    XPathView x(xml);
    const std::string itens = "/*/" + el("Objeto") + "/" + el("Itens");
    EXPECT_EQ(x.number("count(" + itens + "/" + el("MDFe") + ")"), 2);
    EXPECT_EQ(x.text("namespace-uri(" + itens + "/*[1])"), clr("WebService.MDFe"));
    // The second item by XPath counting, so 12 from the list {11, 12}.
    EXPECT_EQ(x.text(itens + "/*[1]/" + el("ProtocolosDeCTe") + "/*[2]"), "12");
    // The namespace changes twice on the way down: the page's items are in the MDF-e record
    // namespace, while the numbers inside them are in the shared arrays namespace and are named
    // after their type, "int".
    EXPECT_EQ(x.text("namespace-uri(" + itens + "/*[1]/" + el("ProtocolosDeCTe") + "/*[1])"), kArrays);
    EXPECT_EQ(x.text("local-name(" + itens + "/*[1]/" + el("ProtocolosDeCTe") + "/*[1])"), "int");
    EXPECT_EQ(x.text("/*/" + el("Objeto") + "/" + el("NumeroTotalDeRegistro")), "2");
    auto back = soap::readRecord<WSMDFe::RetornoOfPaginacaoOfMDFeUBGeyIFJ51p1vPsU2>(xml, "BuscarMDFesResult",
                                                                                    kResults);
    ASSERT_EQ(back->Objeto()->Itens().size(), 2u);
    EXPECT_EQ(back->Objeto()->Itens()[0]->StatusMDFe(), WSMDFe::StatusMDFe::Autorizado);
    EXPECT_FALSE(back->Objeto()->Itens()[1]->Chave_Specified());
}

namespace {

// Produces repeatable content: the C++ standard fixes the sequence of mt19937 for a given seed, so
// a failure occurs with the same bytes on each run and platform. Each output is cut to its low 8
// bits, and a size of 0 gives an empty vector.
std::vector<std::uint8_t> fileOf(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> bytes(size);
    std::mt19937 gen(seed);
    for (auto& b : bytes) b = std::uint8_t(gen());
    return bytes;
}

} // namespace

TEST(TransportBindings, StreamBodyCarriesAWholeFile) {
    // 5 MB, and a file whose base64 text is past libxml2's default cap on one text node (10 MB).
    for (std::size_t size :
         {std::size_t(5) << 20, std::size_t(9) << 20, std::size_t(0), std::size_t(1), std::size_t(2)}) {
        const std::vector<std::uint8_t> file = fileOf(size, unsigned(size));
        const std::string xml = soap::writeBytes(file, "arquivo", kMessage);
        // Base64 turns each started group of three bytes into four characters, so sizes 1 and 2
        // both give 4, size 0 gives 0, and 9 MB (9437184 bytes) gives 12582912, beyond the 10
        // million limit. The document must be strictly longer because of the element around the
        // text. Comparing with true keeps a failure from printing the content.
        EXPECT_EQ(xml.size() > (size + 2) / 3 * 4, true);
        XPathView x(xml);
        EXPECT_EQ(x.text("namespace-uri(/*)"), kMessage);
        EXPECT_EQ(x.text("local-name(/*)"), "arquivo");
        EXPECT_EQ(soap::readBytes(xml, "arquivo", kMessage) == file, true) << size;
    }
    // Inside a SOAP envelope, line-wrapped as some encoders write it.
    const std::string envelope = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                                 "<arquivo xmlns=\"" +
                                 kMessage +
                                 "\">PD94bWwg\n dmVyc2lvbj0iMS4wIj8+</arquivo></s:Body></s:Envelope>";
    // The element is found by name inside the envelope, and the line break and the space in its
    // text must be skipped. What remains is 28 characters without padding, which decode to the 21
    // bytes compared below.
    const std::vector<std::uint8_t> text = soap::readBytes(envelope, "arquivo", kMessage);
    EXPECT_EQ(std::string(text.begin(), text.end()), "<?xml version=\"1.0\"?>");
}

TEST(TransportBindings, MalformedStreamBodyNamesTheElement) {
    const std::string open = "<arquivo xmlns=\"" + kMessage + "\">";
    // In order: a character outside the alphabet, three characters instead of four, missing
    // padding, a lone character that carries only 6 of 8 bits, data after the padding, leftover
    // bits that aren't zero, one padding sign too few, and padding at the start. For the leftover
    // bits, "QQ==" encodes 'A' with four zero bits to spare, while "QR==" sets the last of them.
    for (const char* content : {"QUJD!", "QUJ", "QQ", "Q===", "QQ==QUJD", "QR==", "QUJDRA=", "=QUJD"}) {
        try {
            soap::readBytes(open + content + "</arquivo>", "arquivo", kMessage);
            // Reached only if the read returned, so content that is accepted fails the test and is
            // named. An exception of another type isn't caught below and fails the test as well.
            ADD_FAILURE() << "accepted: " << content;
        } catch (const soap::ReadError& e) {
            EXPECT_EQ(e.element(), "arquivo") << content;
            EXPECT_EQ(e.problem(), "malformed base64 content") << content;
        }
    }
    // A nil element is refused and not taken for an empty file. The empty file in the test above
    // is a different case, since it is written as an element without content and reads back as
    // zero bytes.
    EXPECT_THROW(
        soap::readBytes("<arquivo xmlns=\"" + kMessage +
                            "\" xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" i:nil=\"true\"/>",
                        "arquivo", kMessage),
        soap::ReadError);
    // The content is valid, but the caller asks for another element name, so the failure comes
    // from the name alone. The last check reads the same document under its right name and gets
    // the three bytes, which shows that the wrapper used for the bad contents is itself well
    // formed.
    EXPECT_THROW(soap::readBytes(open + "QUJD</arquivo>", "imagem", kMessage), soap::ReadError);
    EXPECT_EQ(soap::readBytes(open + "QUJD</arquivo>", "arquivo", kMessage),
              (std::vector<std::uint8_t>{'A', 'B', 'C'}));
}
