// The cargo integration binding as the registries answer after load, checked against tables of
// the service's own rows; its records on the wire and in memory.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

#include "WSCargas.h"
#include "binding_checks.h"
#include "soap/attributes.h"
#include "soap/xml.h"
#include "support/soap_trees.h"
#include "support/xpath_view.h"

using namespace services::WSCargas;
using soaptrees::el;
using soaptrees::XPathView;

namespace {

using namespace bindingchecks;
// Built during static initialization from kContracts, an inline variable defined earlier in this
// translation unit, so that string exists by the time it is concatenated here.
const std::string kCarga = kContracts + "Dominio.ObjetosDeValor.WebService.Carga";

// The function-local static copies the registry entry on the first call, which comes from a
// running test and so after the bindings have registered. The result of find is dereferenced
// unchecked, so the port type must be registered before anyone calls this. References into the
// copy stay valid for the rest of the run.
const soap::InterfaceEntry& cargas() {
    static const soap::InterfaceEntry e = *soap::InvRegistry().find(ICargas::interfaceInfo().guid);
    return e;
}

} // namespace

// Checks the header data of the port type; its operations and parameters are left to the tests
// below, which pair declaration and registration by position.
TEST(Cargas, PortTypeAsRegistered) {
    const soap::InterfaceEntry& e = cargas();
    EXPECT_EQ(e.guid.toString(), "{84AE44A1-D31A-3469-0250-07F89224BC94}");
    EXPECT_EQ(e.wireName(), "ICargas");
    EXPECT_EQ(e.ns, kTarget);
    EXPECT_EQ(e.encoding, "utf-8");
    EXPECT_EQ(e.options, soap::ioDocument);
    EXPECT_TRUE(e.hasSoapAction);
    EXPECT_EQ(e.soapAction, kTarget + "ICargas/%operationName%");
    // The declaration table and the registered entry are counted separately because they are two
    // lists. Later tests use one index for both and a loop bound of 101, so a new operation means
    // changing the numbers here and there.
    EXPECT_EQ(ICargas::interfaceInfo().methods.size(), 101u);
    ASSERT_EQ(e.methods.size(), 101u);
}

TEST(Cargas, FirstMiddleAndLastOperations) {
    // Indices 0, 50 and 100 are the two ends and the exact middle of 101 operations. An operation
    // inserted or dropped in between shifts the later rows, so the name check at the old index
    // fails even if the row's own operation is unchanged.
    const OperationRow rows[] = {
        {0,
         "GerarEncaixeRetira",
         {"carregamentoIntegracao:Carregamento"},
         "RetornoOfArrayOfProtocolosVQbIXuKl"},
        {50,
         "InformarSinitroAvariaCarga",
         {"protocoloIntegracaoCarga:int", "codigoBooking:int", "numeroBooking:string",
          "codigoOrdemServico:int", "numeroOrgemServico:string", "chaveCTe:string"},
         "RetornoOfboolean"},
        {100,
         "AtualizarPrevisaoEntrega",
         {"chaveCTe:string", "dataPrevisaoEntrega:string"},
         "RetornoOfboolean"},
    };
    expectOperations(ICargas::interfaceInfo(), rows);
}

TEST(Cargas, ParameterRegistrationsOfEveryKind) {
    const std::string enums = kContracts + "Dominio.Enumeradores";
    // Each row names an operation, a parameter, whether it must be registered, and its attributes
    // and flags. For a row with false the last two values are placeholders: expectParams checks
    // that the entry is absent and goes on to the next row without comparing them.
    const ParamRow rows[] = {
        // records, nillable, in their type's namespace
        {"AdicionarCargaCompleta", "cargaIntegracaoCompleta", true, attr(kCarga), 4},
        {"GerarEncaixeRetira", "carregamentoIntegracao", true,
         attr(kContracts + "Dominio.ObjetosDeValor.WebService.Carregamento.EncaixeRetira"), 4},
        {"BuscarDocumentacao", "protocolo", true,
         attr(kContracts + "Dominio.ObjetosDeValor.Embarcador.Documentos"), 4},
        {"GerarCarregamento", "carregamento", true,
         attr(kContracts + "Dominio.ObjetosDeValor.Embarcador.Carga"), 4},
        // the enumeration, with the enumerators' namespace and flags 0
        {"AverbarCarga", "forma", true, attr(enums), 0},
        // arrays: the array type's namespace and the item element's name
        {"AgruparCargas", "ProtocoloCargas", true, attr(kArrays, "int"), 4},
        {"ConfirmarConsultaAlteracoesPedidosFinalizadas", "protocolosIntegracaoPedido", true,
         attr(kArrays, "int"), 4},
        {"AtualizarPLPeObejtoPostalCorreios", "postagensCorreios", true, attr(kCarga, "PostagemCorreios"), 4},
        {"VincularCargas", "protocolos", true, attr(kCarga, "Protocolos"), 4},
        {"DisponibilizarCargaPedidosDestinadoParaSeparacao", "pedidos", true, attr(kCarga, "Pedido"), 4},
        {"AtualizarStatusPreCarga", "etapas", true,
         attr(kContracts + "Dominio.ObjetosDeValor.WebService.GestaoPatio", "AtualizacaoStatusEtapa"), 4},
        // strings: nillable, no namespace
        {"AlterarQuantidadeContainerBooking", "numeroBooking", true, "", 4},
        {"EncerrarCarga", "ObservacaoEncerramento", true, "", 4},
        {"AverbarCarga", "numeroOrgemServico", true, "", 4},
        // integers: never registered
        {"AlterarQuantidadeContainerBooking", "novaQuantidade", false, "", 0},
        {"AverbarCarga", "protocoloIntegracaoCarga", false, "", 0},
        // the named exceptions
        {"InformarSeparacaoMercadoria", "separacaoMercadoriaConfirmada", false, "", 0},
        {"BuscarCargasPorTransportadorV2", "naoRetornarCargasComplementares", true, "", 4},
        {"AverbarCarga", "novoValorMercadoria", false, "", 0},
        {"CriarFaixaTemperatura", "faixaInicial", false, "", 0},
        {"CriarFaixaTemperatura", "faixaFinal", false, "", 0},
        {"AtualizarFaixaTemperatura", "faixaInicial", true, "", 4},
        {"AtualizarFaixaTemperatura", "faixaFinal", true, "", 4},
        // result elements
        {"AverbarCarga", "AverbarCargaResult", true, attr(kResults), 4},
        {"BuscarCargasPorTransportador", "BuscarCargasPorTransportadorResult", true, attr(kResults), 4},
    };
    expectParams(cargas(), rows);
    // In order: the parameters that need one, then the result element.
    std::vector<std::string> order;
    // The registered list is compared as a whole, because expectParams looks parameters up by name
    // and would miss a wrong order or an extra entry. Unregistered parameters such as
    // protocoloIntegracaoCarga and novoValorMercadoria leave no gap in it.
    for (const soap::ParamEntry& p : cargas().method("AverbarCarga")->params) order.push_back(p.name);
    EXPECT_EQ(order, (std::vector<std::string>{"numeroBooking", "numeroOrgemServico", "forma",
                                               "AverbarCargaResult"}));
    EXPECT_EQ(cargas().method("BuscarCargaPedidoDestinado")->params.size(),
              1u); // no parameters: the result only
}

// Applies the rules to the whole port type, where the preceding test checks chosen rows exactly. A
// rule broken by one odd parameter fails here with the operation and parameter named.
TEST(Cargas, EveryOperationFollowsTheRules) {
    // Integers unregistered, strings nillable without namespace, records, arrays and enumerations in
    // their namespace; the few booleans and decimals as the rows above say; the result last.
    for (std::size_t i = 0; i < 101; ++i) {
        const soap::MethodDecl& decl = ICargas::interfaceInfo().methods[i];
        const soap::MethodEntry& m = cargas().methods[i];
        // Declaration and registration are paired by index, so the names must agree before their
        // parameters are compared; a mismatch ends the test instead of producing a run of
        // misleading failures.
        ASSERT_EQ(m.name, decl.name);
        std::size_t registered = 0;
        for (const soap::ParamDecl& p : decl.params) {
            const soap::ParamEntry* e = m.param(p.name);
            // The declared kind decides what the registration must look like. A null entry is the
            // expected answer for an int, while the string, record, array and enumeration cases
            // assert that the entry exists before reading through it.
            switch (p.kind) {
            case soap::Kind::Int:
                EXPECT_EQ(e, nullptr) << decl.name << " " << p.name;
                break;
            case soap::Kind::String:
                ASSERT_NE(e, nullptr) << decl.name << " " << p.name;
                EXPECT_EQ(e->attributes, "");
                EXPECT_EQ(e->flags, 4u);
                break;
            case soap::Kind::Record:
            case soap::Kind::Array:
            case soap::Kind::Enum:
                ASSERT_NE(e, nullptr) << decl.name << " " << p.name;
                // Calling rfind with position 0 and comparing with 0 is a starts-with test. It
                // accepts whatever follows the common prefix, so the exact namespace and item name
                // are checked just for the rows of the preceding test.
                EXPECT_EQ(e->attributes.rfind("[Namespace=\"" + kContracts, 0) == 0 ||
                              e->attributes.rfind("[Namespace=\"" + kArrays, 0) == 0,
                          true)
                    << e->attributes;
                break;
            // Booleans, decimals and the other remaining kinds follow no single rule, so their
            // presence is not judged here. They still count below if they are registered.
            default:
                break;
            }
            // The comparison adds 1 for a registered parameter and 0 for an absent one.
            registered += e != nullptr;
        }
        // The extra one is the result element. AverbarCarga registers numeroBooking,
        // numeroOrgemServico and forma, so its list must hold 3 + 1 = 4 entries. A registered
        // entry that matches no declared parameter breaks the equality, and since the expected
        // size is at least 1, the calls to back() that follow have an element to return.
        ASSERT_EQ(m.params.size(), registered + 1) << decl.name;
        EXPECT_EQ(m.params.back().name, std::string(decl.name) + "Result");
        EXPECT_EQ(m.params.back().attributes, attr(kResults));
        EXPECT_EQ(m.params.back().flags, 4u);
    }
}

namespace {

// A record as the service's tables list it: CLR namespace, XML type, record and element class, and
// its fields in the notation "Name: type marks; ...".
struct RecordRow {
    // The part of the namespace after kContracts; the test joins the two to look the record up.
    const char* clr;
    const char* xml;
    const char* cls;
    const char* element;
    // Parsed by parseFields. The order matters, since the test matches the fields with the class's
    // properties by position.
    const char* fields;
};

// The included file is expanded inside the array's braces, so it has to consist of brace-enclosed
// rows separated by commas. The array's size follows from the number of rows, and a record added
// there is tested without a change here.
const RecordRow kRecords[] = {
// clang-format off
#include "cargo_record_rows.inc"
    // clang-format on
};

// One parsed field. For an array, type and label describe the item and not the array itself; an
// empty label means that the row does not state the type's namespace.
struct FieldSpec {
    std::string name, type, label;
    bool array = false;
    // The marks combined: o gives 1, which goes with a has-value field, n gives 4, and both
    // together give 5.
    std::uint32_t flags = 0;
};

// Splits the text at semicolons and reads each part word by word. For example, "Itens: array of
// Item on (Embarcador.Carga)" gives the name Itens, array true, the type Item, flags 1 | 4 = 5 and
// the label Embarcador.Carga. Each part needs a name and a colon, and a label must not contain a
// blank, because a blank would end the word.
std::vector<FieldSpec> parseFields(const std::string& text) {
    std::vector<FieldSpec> out;
    std::stringstream in(text);
    std::string part;
    // A semicolon that ends the text adds no empty field, since getline then finds nothing more to
    // read.
    while (std::getline(in, part, ';')) {
        FieldSpec f;
        std::size_t colon = part.find(':');
        std::stringstream words(part.substr(colon + 1));
        // The blank that follows a semicolon is skipped. In " b: int" the name starts at 1 and the
        // colon is at 2, so one character, "b", is taken.
        f.name = part.substr(part.find_first_not_of(' '), colon - part.find_first_not_of(' '));
        std::string w;
        words >> w;
        if (w == "array") {
            f.array = true;
            words >> w >> w; // "of" and the item type
        }
        f.type = w;
        // What remains after the type are marks and the label, told apart by the opening
        // parenthesis. A mark other than o or n sets 0xFF00, so a mistyped row cannot pass for one
        // with flags 0, 1, 4 or 5.
        while (words >> w) {
            if (w.front() == '(')
                f.label = w.substr(1, w.size() - 2);
            else
                for (char m : w) f.flags |= m == 'o' ? 1u : m == 'n' ? 4u : 0xFF00u;
        }
        out.push_back(f);
    }
    return out;
}

// Turns a row's label into the namespace part after kContracts: Embarcador.Frota becomes
// Dominio.ObjetosDeValor.Embarcador.Frota. The first two labels are exceptions, because the
// general prefix would repeat ObjetosDeValor in one and misplace the other. The caller skips empty
// labels, which would leave a trailing dot.
std::string clrOf(const std::string& label) {
    if (label == "ObjetosDeValor") return "Dominio.ObjetosDeValor";
    if (label == "Dominio.Enumeradores") return label;
    return "Dominio.ObjetosDeValor." + label;
}

// Type names that are checked by their kind alone. A name missing from this table is taken for a
// record or an enumeration and looked up in the type registry.
const std::map<std::string, soap::Kind> kPlain = {
    {"string", soap::Kind::String},   {"int", soap::Kind::Int},         {"long", soap::Kind::Long},
    {"double", soap::Kind::Double},   {"boolean", soap::Kind::Boolean}, {"dateTime", soap::Kind::DateTime},
    {"decimal", soap::Kind::Decimal}, {"anyType", soap::Kind::AnyType},
};

// Kind, XML name and (with a label) namespace of a field's or an item's named type.
void expectType(soap::Kind kind, const soap::PropInfo& p, const FieldSpec& f, const std::string& where) {
    // The function returns here for a plain type, so a label on such a field has no effect.
    if (auto it = kPlain.find(f.type); it != kPlain.end()) {
        EXPECT_EQ(kind, it->second) << where;
        return;
    }
    // The kind passed in selects the pointer, so that for an array the same property yields its
    // item's type. The cast brings the class pointer to the base type that both branches share.
    // Any other kind gives null, which the assertion below reports with the kind's name.
    const soap::TypeInfo* t = kind == soap::Kind::Record
                                  ? static_cast<const soap::TypeInfo*>(&p.recordClass())
                              : kind == soap::Kind::Enum ? p.enumInfo
                                                         : nullptr;
    // A failed assertion leaves this helper but not the calling test, which goes on to its next
    // check.
    ASSERT_NE(t, nullptr) << where << ": kind " << soap::kindName(kind);
    std::string ns;
    EXPECT_EQ(xmlNameOf(*t, &ns), f.type) << where;
    // Without a label the row says nothing about the namespace, so the XML name alone has been
    // checked.
    if (!f.label.empty()) {
        EXPECT_EQ(ns, kContracts + clrOf(f.label)) << where;
    }
}

} // namespace

TEST(Cargas, RecordsOfEveryNamespaceAsTheServiceListsThem) {
    auto& types = soap::RemTypeRegistry();
    for (const RecordRow& r : kRecords) {
        // Looked up the way an incoming type is identified, by namespace and XML name. A record
        // and its element class share both, so the answer also shows which of the two the registry
        // prefers.
        const soap::ClassInfo* cls = types.classOf(kContracts + r.clr, r.xml);
        ASSERT_NE(cls, nullptr) << r.clr << " " << r.xml;
        auto rec = types.find(*cls);
        EXPECT_EQ(rec->declaredName, r.cls);
        EXPECT_EQ(rec->xmlName, r.xml);
        EXPECT_FALSE(rec->isScalar);
        EXPECT_EQ(cls->recordOf, nullptr); // the record class, registered before its element class
        std::vector<FieldSpec> fields = parseFields(r.fields);
        auto props = cls->allProps();
        // Equal sizes are required before the loop, which uses the index of a field for the
        // property as well.
        ASSERT_EQ(props.size(), fields.size()) << r.xml;
        std::size_t arrays = 0;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const FieldSpec& f = fields[i];
            const soap::PropInfo& p = *props[i];
            std::string where = std::string(r.xml) + "." + f.name;
            EXPECT_EQ(p.name, f.name) << r.xml << " field " << i;
            EXPECT_EQ(p.flags, f.flags) << where;
            // An index of zero or more means that the property has a has-value field, a negative
            // one that it has none. That has to agree with flag 1 in both directions.
            EXPECT_EQ(p.hasValue >= 0, (f.flags & 1) != 0) << where;
            if (f.array) {
                ++arrays;
                EXPECT_EQ(p.kind, soap::Kind::Array) << where;
                // The property itself is an array, so the named type is compared with the item's
                // kind.
                expectType(p.itemKind, p, f, where);
                // The item's element name is kept as an attribute text beside the property. An
                // array of Item must answer [ArrayItemName="Item"].
                EXPECT_EQ(types.externalPropName(*cls, p.name), "[ArrayItemName=\"" + f.type + "\"]")
                    << where;
            } else {
                expectType(p.kind, p, f, where);
            }
        }
        // One external entry for each array and no more. As the arrays were checked one by one
        // above, this rules out such an entry on a property that is no array.
        EXPECT_EQ(rec->externalProps.size(), arrays) << r.xml;
    }
}

// A service type can have two classes here: the record class, which holds the data, and an element
// class derived from it. Both carry the same XML name and namespace, so the declared name is what
// tells them apart in the registry.
TEST(Cargas, ElementClassesBesideTheirRecordClasses) {
    struct Row {
        const soap::ClassInfo& record;
        const soap::ClassInfo& element;
        const char* elementName;
    } rows[] = {
        {Proprietario2::classInfo(), Proprietario::classInfo(), "Proprietario"},
        {Veiculo4::classInfo(), Veiculo2::classInfo(), "Veiculo2"},
        {Veiculo3::classInfo(), Veiculo::classInfo(), "Veiculo"},
        {Pedido5::classInfo(), Pedido::classInfo(), "Pedido"},
        {RetornoOfPaginacaoOfProtocolosVQbIXuKl51p1vPsU2::classInfo(),
         RetornoOfPaginacaoOfProtocolosVQbIXuKl51p1vPsU::classInfo(),
         "RetornoOfPaginacaoOfProtocolosVQbIXuKl51p1vPsU"},
    };
    for (const Row& r : rows) {
        auto rec = soap::RemTypeRegistry().find(r.record);
        auto elem = soap::RemTypeRegistry().find(r.element);
        ASSERT_TRUE(rec && elem);
        EXPECT_EQ(elem->declaredName, r.elementName);
        EXPECT_EQ(elem->xmlName, rec->xmlName);
        EXPECT_EQ(elem->ns, rec->ns);
        // Addresses are compared, so the element class has to lead to the very ClassInfo object of
        // its record class and not to another with equal contents.
        EXPECT_EQ(&r.element.recordOf(), &r.record);
        EXPECT_TRUE(r.element.derivesFrom(r.record));
    }
    // The 2 at the end of the class name belongs to the declared name alone and must not reach the
    // wire.
    EXPECT_EQ(xmlNameOf(RetornoOfPaginacaoOfProtocolosVQbIXuKl51p1vPsU2::classInfo()),
              "RetornoOfPaginacaoOfProtocolosVQbIXuKl51p1vPsU");
}

TEST(Cargas, EnumerationsAndArrayTypes) {
    const std::string enums = kContracts + "Dominio.Enumeradores";
    const std::string embarcador = kContracts + "Dominio.ObjetosDeValor.Embarcador.Enumeradores";
    const std::string shipper = kContracts + "Dominio.ObjetosDeValor.WebService.Rest.Telok";
    // The base type TypeInfo lets enumerations and arrays share one table. Three rows have the XML
    // name ArrayOfPedido in three different namespaces, so the name alone does not identify a
    // type.
    struct Row {
        const soap::TypeInfo& type;
        const char* declared;
        const char* xml;
        std::string ns;
    } rows[] = {
        {UnidadeMedida2_Info, "UnidadeMedida2", "UnidadeMedida", enums},
        {FormaAverbacaoCTE_Info, "FormaAverbacaoCTE", "FormaAverbacaoCTE", enums},
        {TipoIntegracao_Info, "TipoIntegracao", "TipoIntegracao", embarcador},
        {OrgaoEmissorRG_Info, "OrgaoEmissorRG", "OrgaoEmissorRG",
         kContracts + "Dominio.ObjetosDeValor.Enumerador"},
        {ArrayOfPedido2_Info, "ArrayOfPedido2", "ArrayOfPedido", shipper},
        {ArrayOfPedido_Info, "ArrayOfPedido", "ArrayOfPedido", kCarga},
        {ArrayOfPedido3_Info, "ArrayOfPedido3", "ArrayOfPedido",
         kContracts + "Dominio.ObjetosDeValor.WebService.Carga.Resumo"},
        {ArrayOfMotorista3_Info, "ArrayOfMotorista3", "ArrayOfMotorista",
         kContracts + "Dominio.ObjetosDeValor"},
        {ArrayOfint_Info, "ArrayOfint", "ArrayOfint", kArrays},
        {ArrayOfstring_Info, "ArrayOfstring", "ArrayOfstring", kArrays},
        {ArrayOfanyType_Info, "ArrayOfanyType", "ArrayOfanyType", kArrays},
        {ArrayOfDiaSemana_Info, "ArrayOfDiaSemana", "ArrayOfDiaSemana", embarcador},
    };
    for (const Row& r : rows) {
        auto e = soap::RemTypeRegistry().find(r.type);
        ASSERT_TRUE(e) << r.declared;
        EXPECT_EQ(e->declaredName, r.declared);
        EXPECT_EQ(e->xmlName, r.xml);
        EXPECT_EQ(e->ns, r.ns) << r.declared;
    }
    // Values by position, as declared; names travel exactly as listed.
    EXPECT_EQ(UnidadeMedida2_Info.values.size(), 7u);
    EXPECT_EQ(UnidadeMedida2_Info.values[6], "M3_ST");
    // With 117 values the last index is 116. The neighbours on both sides of 40 are checked too,
    // because a value inserted or lost earlier in the list would move all three.
    EXPECT_EQ(TipoIntegracao_Info.values.size(), 117u);
    EXPECT_EQ(TipoIntegracao_Info.values[39], "Autotrac");
    EXPECT_EQ(TipoIntegracao_Info.values[40], "Telok");
    EXPECT_EQ(TipoIntegracao_Info.values[41], "Digibee");
    EXPECT_EQ(TipoIntegracao_Info.values[112], "TelokRest");
    EXPECT_EQ(TipoIntegracao_Info.values[116], "Deca");
    EXPECT_EQ(TipoContaBanco_Info.indexOf("Poupança"), 2);
    EXPECT_EQ(TipoEmbarcacao_Info.indexOf("LançamentoDeLinhas"), 50);
    EXPECT_EQ(SituacaoFilial_Info.indexOf("SemSitaucao"), 0);
    // The C++ enumerator's number has to equal the position of its name in the values table, here
    // 40 in both. If the two lists drifted apart, names would be written for the wrong values.
    EXPECT_EQ(int(TipoIntegracao::Telok), 40);
    // The number at the end of a class name says nothing about its partner: the items of
    // ArrayOfPedido2 are of class Pedido5.
    EXPECT_EQ(ArrayOfPedido2_Info.itemClass, &Pedido5::classInfo);
}

TEST(Cargas, ProprietarioHoldsSevenValuesAndFreesFourObjects) {
    const soap::ClassInfo& cls = Proprietario2::classInfo();
    ASSERT_EQ(cls.props.size(), 7u);
    for (const soap::PropInfo& p : cls.props) EXPECT_GE(p.hasValue, 0) << p.name; // seven has-value fields
    // Taken before the first object is created, as the later checks are relative to these counts.
    // The inner block ends the record's life before leaks() compares again.
    LiveCounts counts;
    {
        Proprietario2 p;
        p.set_CIOT("123");
        p.set_FornecedorValePedagio(new Pessoa2);
        p.set_ResponsavelValePedagio(new Pessoa2);
        p.set_TransportadorTerceiro(new Empresa3);
        // The parsed temporary is gone at the end of this statement, so the copy on the heap is
        // the one decimal counted below. Like the records above, it is handed over as a raw
        // pointer and the record has to free it.
        p.set_ValorValePedagio(new soap::TXSDecimal(soap::TXSDecimal::parse("10.5")));
        p.set_TipoTACVeiculo(TipoProprietarioVeiculo::Outros);
        EXPECT_EQ(soap::TRemotable::liveCount(), counts.records + 4); // itself and three records
        EXPECT_EQ(soap::TXSDecimal::liveCount(), counts.decimals + 1);
        // Six of the seven values were set; the untouched seventh must still report itself as not
        // specified.
        EXPECT_FALSE(p.NumeroCompraValePedagio_Specified());
    }
    EXPECT_EQ(counts.leaks(), "");
}

TEST(Cargas, GrupoPessoaFreesEveryItemOfBothArrays) {
    LiveCounts counts;
    {
        auto g = std::make_unique<GrupoPessoa2>();
        // Three slots but two objects: the null item must survive both the setter and the
        // destructor. With the one item of the other array and the group itself, the count is 2 +
        // 1 + 1 = 4.
        g->set_ModelosVeiculares({new ModeloVeicular2, nullptr, new ModeloVeicular2});
        g->set_TiposOperacaoes({new TipoOperacao2});
        EXPECT_EQ(soap::TRemotable::liveCount(), counts.records + 4);
        // Ownership moves to a pointer of the base type, so the arrays are freed just if deleting
        // through TRemotable reaches the derived destructor.
        std::unique_ptr<soap::TRemotable> base(g.release()); // freed through the base
    }
    EXPECT_EQ(counts.leaks(), "");
}

TEST(Cargas, BookingRecordsAreWrittenWhole) {
    const soap::ClassInfo& cls = BookingPortageFreight2::classInfo();
    for (const soap::PropInfo& p : cls.props) {
        EXPECT_LT(p.hasValue, 0) << p.name; // no has-value fields
        EXPECT_EQ(p.flags & 1u, 0u) << p.name;
    }
    BookingPortageFreight2 empty;
    XPathView x(soap::writeRecord(empty, "BookingPortageFreight"));
    // Nothing was set, yet all 18 fields are written: without a has-value field the writer cannot
    // tell an untouched value from a chosen one. A number therefore appears as 0 and a string as
    // an empty element.
    EXPECT_EQ(x.number("count(/*/*)"), 18);
    EXPECT_EQ(x.text("local-name(/*/*[1])"), "BookingDate");
    EXPECT_EQ(x.text("local-name(/*/*[18])"), "DraftDeadline");
    EXPECT_EQ(x.text("/*/" + el("BookingNumber")), "0");
    EXPECT_EQ(x.number("count(/*/" + el("Despachante") + ")"), 1); // the empty string, present
    EXPECT_EQ(x.text("/*/" + el("Despachante")), "");
    EXPECT_EQ(x.text("namespace-uri(/*/*[1])"), kCarga);
    Booking2 booking; // its nested booking records are written nil when absent
    XPathView b(soap::writeRecord(booking, "Booking"));
    EXPECT_EQ(b.number("count(/*/*)"), 8);
    // The attribute is matched by its local name, so the check does not depend on the prefix the
    // writer chooses.
    EXPECT_EQ(b.text("/*/" + el("Portage") + "/@*[local-name()='nil']"), "true");
}

TEST(Cargas, EnumerationWrittenOnlyWhenSet) {
    ValePedagio2 v;
    XPathView none(soap::writeRecord(v, "ValePedagio"));
    EXPECT_EQ(none.number("count(/*/" + el("TipoIntegradora") + ")"), 0);
    // Presence is kept apart from the value. A writer that took the first enumeration value for
    // "not set" would drop this element.
    v.set_TipoIntegradora(TipoIntegracao::NaoInformada); // the first value, written
    XPathView first(soap::writeRecord(v, "ValePedagio"));
    EXPECT_EQ(first.text("/*/" + el("TipoIntegradora")), "NaoInformada");
    v.set_TipoIntegradora(TipoIntegracao::Telok);
    std::string xml = soap::writeRecord(v, "ValePedagio");
    EXPECT_EQ(XPathView(xml).text("/*/" + el("TipoIntegradora")), "Telok");
    EXPECT_EQ(soap::readRecord<ValePedagio2>(xml)->TipoIntegradora(), TipoIntegracao::Telok);
}

TEST(Cargas, DeepRequestRoundTripsIntoAnEqualTree) {
    LiveCounts counts;
    {
        CargaIntegracaoCompleta2 sent;
        soaptrees::fill(sent, 3);
        // Set after fill, which would otherwise decide the value; a known text can then be
        // searched for in the XML.
        sent.set_NumeroCarga("CARGA-0001");
        soaptrees::Census c = soaptrees::census(sent);
        // Lower limits that keep the test meaningful: if fill produced a shallow or nearly empty
        // tree, the comparisons below would pass without proving much.
        EXPECT_GE(c.depth, 4);
        EXPECT_GT(c.records, 200);
        std::string xml = soap::writeRecord(sent, "cargaIntegracaoCompleta");
        XPathView x(xml);
        EXPECT_EQ(x.text("namespace-uri(/*)"), kCarga);
        EXPECT_EQ(x.text("/*/" + el("NumeroCarga")), "CARGA-0001");
        EXPECT_EQ(x.number("count(/*/" + el("Pedidos") + "/" + el("Pedido") + ")"), 2);
        // The root element bears the parameter's name and not the type's, so the reader is given
        // the name and namespace to expect.
        auto back = soap::readRecord<CargaIntegracaoCompleta2>(xml, "cargaIntegracaoCompleta", kCarga);
        EXPECT_EQ(soaptrees::difference(sent, *back), "");
        EXPECT_EQ(soaptrees::census(*back).records, c.records);
        EXPECT_EQ(back->NumeroCarga(), "CARGA-0001");
        EXPECT_TRUE(back->Pedidos()[1]->Destinatario_Specified());
        // Writing the tree that was read must reproduce the text exactly, which also covers order,
        // namespaces and the choice between omitted and empty elements.
        EXPECT_EQ(soap::writeRecord(*back, "cargaIntegracaoCompleta"), xml);
    }
    EXPECT_EQ(counts.leaks(), "");
}

TEST(Cargas, DestroyingAFilledTreeFreesEverythingOnce) {
    struct Case {
        const char* name;
        // A factory instead of a finished object, so that each tree is created after the counts of
        // its own round are taken. The lambdas capture nothing and therefore convert to a plain
        // function pointer.
        std::unique_ptr<soap::TRemotable> (*make)();
        int levels;
    } cases[] = {
        {"CargaIntegracao", [] { return std::unique_ptr<soap::TRemotable>(new CargaIntegracao2); }, 2},
        {"Veiculo (trailers of trailers)", [] { return std::unique_ptr<soap::TRemotable>(new Veiculo4); }, 4},
        {"Fronteira (the other side's other side)",
         [] { return std::unique_ptr<soap::TRemotable>(new Fronteira2); }, 6},
        {"Veiculo (REST)", [] { return std::unique_ptr<soap::TRemotable>(new Veiculo3); }, 5},
    };
    for (const Case& c : cases) {
        LiveCounts counts;
        std::unique_ptr<soap::TRemotable> tree = c.make();
        soaptrees::fill(*tree, c.levels);
        soaptrees::Census census = soaptrees::census(*tree);
        EXPECT_GT(census.depth, c.levels) << c.name;
        // The census walks the tree while liveCount counts constructed objects. Equality means
        // that each living record can be reached from the root and none was left behind while
        // filling.
        EXPECT_EQ(soap::TRemotable::liveCount(), counts.records + census.records) << c.name;
        EXPECT_EQ(soap::TXSDateTime::liveCount(), counts.dates + census.dates) << c.name;
        EXPECT_EQ(soap::TXSDecimal::liveCount(), counts.decimals + census.decimals) << c.name;
        // Destroyed explicitly, because tree would otherwise live until the end of the round,
        // after the leak check.
        tree.reset();
        EXPECT_EQ(counts.leaks(), "");
    }
    Fronteira2 f;
    soaptrees::fill(f, 3);
    // Fronteira2 contains its own type, so filling to three levels must give a far side that has a
    // far side again. The first pointer is asserted since the next line reads through it.
    ASSERT_NE(f.FronteiraOutroLado(), nullptr);
    EXPECT_NE(f.FronteiraOutroLado()->FronteiraOutroLado(), nullptr);
}

TEST(Cargas, BadAnswersNameTheElementAndLeakNothing) {
    const std::string carga = "xmlns=\"" + kCarga + "\"";
    const std::string frota = "xmlns=\"" + kContracts + "Dominio.ObjetosDeValor.Embarcador.Frota\"";
    // Each document fails after part of it may already have been read, so the reader has to give
    // up a half-built tree. In the first case a valid 1.5 precedes the bad enumeration value; in
    // the last an owner and an empty array precede the bad number.
    struct Case {
        std::string xml;
        std::string element;
        std::string problem;
    } cases[] = {
        {"<ValePedagio " + carga +
             "><PracasValePedagio><PracaValePedagio><Valor>1.5</Valor></PracaValePedagio>"
             "</PracasValePedagio><TipoIntegradora>Shipper</TipoIntegradora></ValePedagio>",
         "ValePedagio/TipoIntegradora", "unknown enumeration value 'Shipper'"},
        {"<ValePedagio " + carga +
             "><PracasValePedagio><PracaValePedagio><Valor>1,5</Valor></PracaValePedagio>"
             "</PracasValePedagio></ValePedagio>",
         "ValePedagio/PracasValePedagio/PracaValePedagio/Valor", "malformed decimal '1,5'"},
        {"<ValePedagio " + carga + "><ValorTotalValePedagio>NaN</ValorTotalValePedagio></ValePedagio>",
         "ValePedagio/ValorTotalValePedagio", "malformed decimal"},
        {"<Veiculo " + frota +
             "><Reboques><Veiculo><Reboques><Veiculo><TipoVeiculo>Reboque</TipoVeiculo>"
             "<TipoRodado>Carreta</TipoRodado></Veiculo></Reboques></Veiculo></Reboques></Veiculo>",
         "Veiculo/Reboques/Veiculo/Reboques/Veiculo/TipoRodado", "unknown enumeration value 'Carreta'"},
        {"<Veiculo " + frota +
             "><Proprietario><ValorValePedagio>10</ValorValePedagio><CIOT>1</CIOT>"
             "</Proprietario><Anexos/><Equipamentos><Equipamento><Hodometro>1</Hodometro>"
             "<CentroResultado><Codigo>x</Codigo></CentroResultado></Equipamento></Equipamentos></Veiculo>",
         "Veiculo/Equipamentos/Equipamento/CentroResultado/Codigo", "malformed int"},
    };
    for (const Case& c : cases) {
        LiveCounts counts;
        try {
            // The expected path starts with the root element, which selects the record class to
            // read. A case with another root type needs a branch of its own here.
            if (c.element.rfind("Veiculo", 0) == 0)
                soap::readRecord<Veiculo4>(c.xml);
            else
                soap::readRecord<ValePedagio2>(c.xml);
            // Reached when the reader accepts the text. It records a failure without throwing, so
            // the leak check still runs.
            ADD_FAILURE() << "accepted: " << c.xml;
        } catch (const soap::ReadError& e) {
            EXPECT_EQ(e.element(), c.element) << e.what();
            // The message is searched for the fragment, because it may hold more than the problem
            // itself.
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
        // Stands after the catch block, when unwinding has already destroyed whatever the reader
        // had built.
        EXPECT_EQ(counts.leaks(), "");
    }
    // A booking date in a form the reader does not take.
    LiveCounts counts;
    // EXPECT_THROW checks the type of the exception but gives no access to it. The inner handler
    // therefore checks the element's path and throws the same exception on to the macro.
    EXPECT_THROW(
        {
            try {
                soap::readRecord<BookingStatusAir2>(
                    "<BookingStatusAir " + carga +
                    "><StatusCode/><StatusDateTime>06/05/2024 10:00</StatusDateTime>"
                    "<UTCTimeDifference/><StatusLocation/></BookingStatusAir>");
            } catch (const soap::ReadError& e) {
                EXPECT_EQ(e.element(), "BookingStatusAir/StatusDateTime");
                throw;
            }
        },
        soap::ReadError);
    EXPECT_EQ(counts.leaks(), "");
}
