// Writing records to XML and reading them back, checked with libxml2's own XPath.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include "sample.h"
#include "soap/namespaces.h"
#include "soap/xml.h"

using namespace services::sample;
using soap::TXSDateTime;
using soap::TXSDecimal;

namespace {

// Spelled out in full rather than built with the library's helper, so the namespaces found in the
// XML are checked against independent text.
const std::string kFrota = "http://schemas.datacontract.org/2004/07/Dominio.ObjetosDeValor.Embarcador.Frota";
const std::string kRest = "http://schemas.datacontract.org/2004/07/Dominio.ObjetosDeValor.WebService.Rest";

// Declares only the prefix s, so the body must bring its own default namespace. The Fault test
// relies on that prefix for its s:Fault element.
std::string envelope(const std::string& body) {
    return "<s:Envelope xmlns:s=\"" + std::string(soap::ns::Soap11Envelope) + "\"><s:Body>" + body +
           "</s:Body></s:Envelope>";
}

// A booking with every required element; date and number as given, the weight in the given text.
std::string booking(const std::string& date, const std::string& number, const std::string& weight) {
    // An empty date is replaced by a valid element, but an empty number would leave BookingNumber
    // out altogether. The xsi prefix is declared here so that callers can pass elements with
    // xsi:nil.
    return "<Booking xmlns=\"" + kRest + "\" xmlns:xsi=\"" + std::string(soap::ns::XmlSchemaInstance) +
           "\">" + (date.empty() ? "<BookingDate>2024-01-01T00:00:00</BookingDate>" : date) + number +
           "<Despachante/><Valor xsi:nil=\"true\"/><Ativo>true</Ativo><Peso>" + weight +
           "</Peso><Frota/></Booking>";
}

// Independent view of written XML: libxml2's parser and XPath, not our reader.
class Xml {
  public:
    // No parser options are set, so text that is not well-formed gives a null document. The
    // constructor then throws before a context exists, and there is nothing to release.
    explicit Xml(const std::string& text)
        : m_doc(xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr, 0)) {
        if (!m_doc) throw std::runtime_error("not well-formed: " + text);
        m_ctx = xmlXPathNewContext(m_doc);
    }
    // The context refers to the document, so it goes first.
    ~Xml() {
        xmlXPathFreeContext(m_ctx);
        xmlFreeDoc(m_doc);
    }
    // Meant for count() expressions. A node set with no nodes converts to NaN, which equals
    // nothing, so a mistaken path fails the comparison instead of passing as 0.
    double number(const std::string& xpath) const {
        xmlXPathObjectPtr o = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), m_ctx);
        if (!o) throw std::runtime_error("bad xpath " + xpath);
        double v = xmlXPathCastToNumber(o);
        xmlXPathFreeObject(o);
        return v;
    }
    // A node set converts to the text of its first node in document order, and an empty set to "".
    // An expected "" therefore does not prove that an element exists; tests that need this also
    // check a count.
    std::string text(const std::string& xpath) const {
        xmlXPathObjectPtr o = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), m_ctx);
        if (!o) throw std::runtime_error("bad xpath " + xpath);
        // libxml2 allocates this string for the caller. It is copied into r before both it and the
        // XPath object are freed.
        xmlChar* s = xmlXPathCastToString(o);
        std::string r = reinterpret_cast<const char*>(s);
        xmlFree(s);
        xmlXPathFreeObject(o);
        return r;
    }

  private:
    xmlDocPtr m_doc;
    xmlXPathContextPtr m_ctx;
};

// In XPath 1.0 an unprefixed name matches only elements in no namespace, and no prefixes are
// registered with the context. Matching on local-name() avoids both; namespaces are checked
// separately through namespace-uri().
std::string el(const char* name) {
    return std::string("*[local-name()='") + name + "']";
}

class Registered : public ::testing::Environment {
  public:
    void SetUp() override { registerBinding(); }
};
// Runs during static initialisation, so the binding is registered before the first test starts.
// GoogleTest takes ownership of the environment and deletes it.
const auto* registered = ::testing::AddGlobalTestEnvironment(new Registered);

// Takes the three object counts when constructed, so the check is about differences, not absolute
// numbers. Declare it before the objects under test and call expectUnchanged() after their block
// has closed; objects still alive at that point would count as leaks.
struct LiveCounts {
    long records = soap::TRemotable::liveCount();
    long dates = TXSDateTime::liveCount();
    long decimals = TXSDecimal::liveCount();
    void expectUnchanged() const {
        EXPECT_EQ(soap::TRemotable::liveCount(), records);
        EXPECT_EQ(TXSDateTime::liveCount(), dates);
        EXPECT_EQ(TXSDecimal::liveCount(), decimals);
    }
};

} // namespace

// Reading the Specified flags must not itself mark a field as stored, which is why the record is
// written after they have been queried.
TEST(StoredRule, NewRecordStoresNothingAndWritesOnlyItsRoot) {
    Veiculo4 v;
    EXPECT_FALSE(v.Placa_Specified() || v.Reboques_Specified() || v.Tara_Specified() ||
                 v.DataCadastro_Specified() || v.Conta_Specified() || v.Contas_Specified() ||
                 v.Eixos_Specified() || v.Ativo_Specified() || v.Chaves_Specified() ||
                 v.Protocolos_Specified() || v.Extra_Specified() || v.Situacao_Specified());
    Xml x(soap::writeRecord(v, "Veiculo"));
    EXPECT_EQ(x.number("count(/*/*)"), 0);
    EXPECT_EQ(x.text("namespace-uri(/*)"), kFrota);
}

// Presence follows from calling a setter, not from the value passed. Seven setters are called with
// mostly empty values and seven elements appear; Tara is never set and stays out.
TEST(StoredRule, WrittenEmptyZeroFalseOrNullIsPresent) {
    Veiculo4 v;
    v.set_Placa("");
    v.set_Eixos(0);
    v.set_Ativo(false);
    v.set_DataCadastro(nullptr);
    v.set_Extra(soap::Variant());
    v.set_Chaves({});
    v.set_Conta(TipoContaBanco::Corrente);
    Xml x(soap::writeRecord(v, "Veiculo"));
    // This count is what proves presence: the text of a missing Placa would also be "".
    EXPECT_EQ(x.number("count(/*/*)"), 7);
    EXPECT_EQ(x.text("/*/" + el("Placa")), "");
    EXPECT_EQ(x.text("/*/" + el("Eixos")), "0");
    EXPECT_EQ(x.text("/*/" + el("Ativo")), "false");
    // A null object is written as an element with xsi:nil rather than left out, so a reader can
    // tell null from not set.
    EXPECT_EQ(x.text("/*/" + el("DataCadastro") + "/@*[local-name()='nil']"), "true");
    EXPECT_EQ(x.text("/*/" + el("Extra") + "/@*[local-name()='nil']"), "true");
    EXPECT_EQ(x.number("count(/*/" + el("Chaves") + "/*)"), 0); // empty optional array: present, empty
    EXPECT_EQ(x.number("count(/*/" + el("Chaves") + ")"), 1);
    EXPECT_EQ(x.text("/*/" + el("Conta")), "Corrente");
    EXPECT_EQ(x.number("count(/*/" + el("Tara") + ")"), 0);
    // Elements are in declaration order.
    EXPECT_EQ(x.text("local-name(/*/*[1])"), "Placa");
    // Extra was set fifth but is written seventh: the order of the setter calls has no influence.
    EXPECT_EQ(x.text("local-name(/*/*[7])"), "Extra");
}

// Nothing is set, yet all seven elements appear. Values take their defaults, 0 and false, and null
// objects become xsi:nil.
TEST(StoredRule, NonOptionalIsAlwaysWritten) {
    Booking2 b;
    Xml x(soap::writeRecord(b, "Booking"));
    EXPECT_EQ(x.number("count(/*/*)"), 7);
    EXPECT_EQ(x.text("/*/" + el("BookingNumber")), "0");
    EXPECT_EQ(x.text("/*/" + el("Ativo")), "false");
    EXPECT_EQ(x.text("/*/" + el("Valor") + "/@*[local-name()='nil']"), "true");
    EXPECT_EQ(x.text("/*/" + el("Frota") + "/@*[local-name()='nil']"), "true");
}

TEST(Names, SuffixedClassUsesItsRegisteredXmlName) {
    auto e = soap::RemTypeRegistry().find(Veiculo4::classInfo());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->declaredName, "Veiculo4");
    EXPECT_EQ(e->xmlName, "Veiculo");
    // The lookup also works the other way, from namespace and XML name to the class; the reader's
    // xsi:type handling needs such a mapping.
    EXPECT_EQ(soap::RemTypeRegistry().classOf(kFrota, "Veiculo"), &Veiculo4::classInfo());
    // Two classes share the XML name "Veiculo" and differ only by namespace, so the name alone
    // does not identify a class.
    auto rest = soap::RemTypeRegistry().find(Veiculo3::classInfo());
    EXPECT_EQ(rest->xmlName, "Veiculo");
    EXPECT_NE(rest->ns, kFrota);
    // The array item takes the registered name of the item class, never Veiculo4.
    Veiculo4 v;
    // The record takes ownership of the items and frees them when it is destroyed.
    v.set_Reboques({new Veiculo4});
    Xml x(soap::writeRecord(v, "Veiculo"));
    EXPECT_EQ(x.text("local-name(/*/" + el("Reboques") + "/*)"), "Veiculo");
    EXPECT_EQ(x.text("namespace-uri(/*/" + el("Reboques") + "/*)"), kFrota);
}

// Sets fields of many kinds, writes them, checks the XML with libxml2 and reads it back. The
// record that is read must match in values and in which fields count as set, and no object may
// outlive the block.
TEST(RoundTrip, ReadingSetsHasValueFieldsAndValues) {
    LiveCounts counts;
    {
        Veiculo4 v;
        v.set_Placa("ABC1D23");
        v.set_Tara(new TXSDecimal(TXSDecimal::parse("12345.678")));
        v.set_DataCadastro(new TXSDateTime(TXSDateTime::parse("2024-05-06T07:08:09.5-03:00")));
        v.set_Conta(TipoContaBanco::Poupança);
        v.set_Contas({TipoContaBanco::A_Pagar, TipoContaBanco::Poupança});
        // The ampersand and angle brackets have to be escaped in the XML and come back as plain
        // characters.
        v.set_Chaves({"a", "b & <c>"});
        v.set_Protocolos({1, -2});
        v.set_Extra(soap::Variant(std::int64_t(42)));
        v.set_Situacao(SituacaoFilial::EmAntamento);
        auto* trailer = new Veiculo4;
        trailer->set_Placa("XYZ");
        // The null item keeps its place in the array: it is written, and read back as a null
        // pointer at index 1.
        v.set_Reboques({trailer, nullptr});
        std::string xml = soap::writeRecord(v, "Veiculo");
        // Searches the raw bytes, so the accented letter must appear as itself and not as a
        // character reference.
        EXPECT_NE(xml.find("Poupança"), std::string::npos);
        Xml x(xml);
        // Items of a string array belong to the shared serialization arrays namespace, whereas the
        // enumeration array below names its items after the enumeration type.
        EXPECT_EQ(x.text("namespace-uri(/*/" + el("Chaves") + "/*)"), soap::ns::WcfSerializationArrays);
        EXPECT_EQ(x.text("local-name(/*/" + el("Contas") + "/*)"), "TipoContaBanco");

        auto r = soap::readRecord<Veiculo4>(xml);
        EXPECT_TRUE(r->Placa_Specified());
        EXPECT_EQ(r->Placa(), "ABC1D23");
        EXPECT_EQ(r->Tara()->toString(), "12345.678");
        EXPECT_EQ(r->DataCadastro()->toString(), "2024-05-06T07:08:09.5-03:00");
        EXPECT_EQ(r->Conta(), TipoContaBanco::Poupança);
        EXPECT_EQ(r->Contas(),
                  (std::vector<TipoContaBanco>{TipoContaBanco::A_Pagar, TipoContaBanco::Poupança}));
        EXPECT_EQ(r->Chaves(), (std::vector<std::string>{"a", "b & <c>"}));
        EXPECT_EQ(r->Protocolos(), (std::vector<std::int32_t>{1, -2}));
        EXPECT_EQ(r->Extra(), soap::Variant(std::int64_t(42)));
        EXPECT_EQ(r->Situacao(), SituacaoFilial::EmAntamento);
        ASSERT_EQ(r->Reboques().size(), 2u);
        EXPECT_EQ(r->Reboques()[0]->Placa(), "XYZ");
        EXPECT_TRUE(r->Reboques()[0]->Placa_Specified());
        EXPECT_FALSE(r->Reboques()[0]->Tara_Specified());
        EXPECT_EQ(r->Reboques()[1], nullptr);
        // Eixos and Ativo were not set before writing, so the text has no such elements and
        // reading must leave them unset.
        EXPECT_FALSE(r->Eixos_Specified());
        EXPECT_FALSE(r->Ativo_Specified());
        // What was read writes back identically.
        EXPECT_EQ(soap::writeRecord(*r, "Veiculo"), xml);
    }
    counts.expectUnchanged();
}

// Records own the objects handed to their setters, nested records and array items included. The
// counts would stay too high after a leak and drop too low after a double deletion.
TEST(Ownership, DestructionFreesEveryNestedObjectOnce) {
    LiveCounts counts;
    {
        auto* v = new Veiculo4;
        v->set_Tara(new TXSDecimal);
        v->set_DataCadastro(new TXSDateTime);
        auto* t1 = new Veiculo4;
        t1->set_Tara(new TXSDecimal);
        auto* t2 = new Veiculo4;
        t2->set_Reboques({new Veiculo4, nullptr, new Veiculo4});
        v->set_Reboques({t1, nullptr, t2});
        // Five records: v, t1, t2 and the two inside t2. Null items add nothing. The two decimals
        // belong to v and t1.
        EXPECT_EQ(soap::TRemotable::liveCount(), counts.records + 5);
        EXPECT_EQ(TXSDecimal::liveCount(), counts.decimals + 2);
        delete static_cast<soap::TRemotable*>(v); // through the base: virtual destruction
    }
    counts.expectUnchanged();
    {
        // A chain of self-referencing records is freed recursively.
        auto* f = new Fronteira2;
        Fronteira2* cur = f;
        // Builds 51 records, each owning the next, so the single delete of f must reach the far
        // end. Writing through cur stays valid because the setter takes the pointer itself, not a
        // copy.
        for (int i = 0; i < 50; ++i) {
            auto* next = new Fronteira2;
            cur->set_FronteiraOutroLado(next);
            cur = next;
        }
        delete f;
    }
    counts.expectUnchanged();
    {
        Veiculo4 empty; // null fields, empty arrays: nothing to free
        empty.set_Reboques({nullptr, nullptr});
        empty.set_Tara(new TXSDecimal);
        empty.set_Tara(new TXSDecimal); // the displaced value is freed at once
        // Two decimals were allocated but one remains, because the second setter call deleted the
        // first value without waiting for the record's destruction.
        EXPECT_EQ(TXSDecimal::liveCount(), counts.decimals + 1);
    }
    counts.expectUnchanged();
}

// The property is declared with the base type but holds a derived record. The writer has to add
// xsi:type, since the element name alone would make the reader build the base class.
TEST(Hierarchy, BaseFieldsComeFirstAndXsiTypeSelectsTheDerivedClass) {
    LiveCounts counts;
    {
        Holder2 h;
        auto* d = new Derivado2;
        d->set_Codigo(7);
        d->set_Apelido("filho");
        h.set_Item(d);
        std::string xml = soap::writeRecord(h, "Holder");
        Xml x(xml);
        EXPECT_EQ(x.text("local-name(/*/" + el("Item") + "/*[1])"), "Codigo");
        EXPECT_EQ(x.text("local-name(/*/" + el("Item") + "/*[2])"), "Apelido");
        // Only part of the attribute is compared, because its value may carry a namespace prefix
        // chosen by the writer.
        EXPECT_NE(x.text("/*/" + el("Item") + "/@*[local-name()='type']").find("Derivado"),
                  std::string::npos);
        auto r = soap::readRecord<Holder2>(xml);
        // Gives null if the reader built the declared class, so this cast is the actual check that
        // xsi:type was followed.
        auto* item = dynamic_cast<Derivado2*>(r->Item());
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Codigo(), 7);
        EXPECT_EQ(item->Apelido(), "filho");
    }
    counts.expectUnchanged();
}

TEST(ElementReference, XmlDocumentKeepsItsOwnElementAndIsShared) {
    const std::string xml = "<ReturnDataset xmlns=\"http://tempuri.org/\">"
                            "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" id=\"NewDataSet\"/>"
                            "</ReturnDataset>";
    auto r = soap::readRecord<ReturnDataset>(xml);
    ASSERT_TRUE(r->schema());
    soap::XmlDocumentRef keep = r->schema();
    // Two owners: the record and keep. The getter hands out a shared reference, not a copy of the
    // document.
    EXPECT_EQ(keep.use_count(), 2);
    Xml x(soap::writeRecord(*r, "ReturnDataset"));
    EXPECT_EQ(x.text("namespace-uri(/*/*)"), soap::ns::XmlSchema);
    EXPECT_EQ(x.text("/*/*/@id"), "NewDataSet");
    // Destroying the record gives up its share only; keep still holds the document.
    r.reset();
    EXPECT_EQ(keep.use_count(), 1);
}

// Source literals are UTF-8, so the writer must convert them and name the encoding in the XML
// declaration. Without that declaration a parser would take the bytes as UTF-8 and reject them.
TEST(Encoding, Latin1OutputIsConvertedAndReadBack) {
    Veiculo3 v;
    v.set_Placa("Conceição");
    soap::WriteOptions opt;
    opt.encoding = "ISO-8859-1";
    std::string xml = soap::writeRecord(v, "Veiculo", opt);
    EXPECT_NE(xml.find("encoding=\"ISO-8859-1\""), std::string::npos);
    // In ISO-8859-1 the two accented letters are the single bytes E7 and E3. The following "o" is
    // no hexadecimal digit, so it ends the escape.
    EXPECT_NE(xml.find("Concei\xE7\xE3o"), std::string::npos);
    Xml x(xml);
    // libxml2 converts to UTF-8 while parsing, so the expected text is the original literal.
    EXPECT_EQ(x.text("/*/*"), "Conceição");
    EXPECT_EQ(soap::readRecord<Veiculo3>(xml)->Placa(), "Conceição");
}

// Each row must throw ReadError with exactly the given path and a message containing the given
// text. The path leads from the root to the offending element; "(document)" stands for problems
// with the text as a whole, and a root in a foreign namespace is shown with that namespace in
// braces.
TEST(BadInput, ClearErrorNamingTheElementAndNoLeak) {
    const std::string fr = "xmlns=\"" + kFrota + "\"";
    const std::string rest = "xmlns=\"" + kRest + "\"";
    const std::string xsi = "xmlns:xsi=\"" + std::string(soap::ns::XmlSchemaInstance) + "\"";
    const std::string arrays(soap::ns::WcfSerializationArrays);
    struct Case {
        std::string xml;
        std::string element; // path in the error
        std::string problem; // part of the message
    } cases[] = {
        {"<Booking " + rest +
             "><BookingDate>2024-01-01T00:00:00</BookingDate><Despachante/><Valor>1</Valor>"
             "<Ativo>true</Ativo><Peso>1</Peso><Frota/></Booking>",
         "Booking", "missing required element 'BookingNumber'"},
        {"<Veiculo " + fr + "><Reboques><Veiculo><Conta>Poupanca</Conta></Veiculo></Reboques></Veiculo>",
         "Veiculo/Reboques/Veiculo/Conta", "unknown enumeration value 'Poupanca'"},
        {"<Veiculo " + fr + "><Placa>X</Placa><DataCadastro>2024-02-30T00:00:00</DataCadastro></Veiculo>",
         "Veiculo/DataCadastro", "malformed date-time"},
        {"<Veiculo " + fr + "><Reboques><Veiculo><Tara>1,5</Tara></Veiculo></Reboques></Veiculo>",
         "Veiculo/Reboques/Veiculo/Tara", "malformed decimal"},
        {"<Veiculo " + fr + "><Eixos>x</Eixos></Veiculo>", "Veiculo/Eixos", "malformed int"},
        {"<?xml version=\"1.0\"?><!DOCTYPE v [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<Veiculo " +
             fr + "><Placa>&x;</Placa></Veiculo>",
         "(document)", "document type declarations are not accepted"},
        {"<?xml version=\"1.0\"?><!DOCTYPE v [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
         "\"&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
         "<Veiculo " +
             fr + "><Placa>&d;&d;&d;&d;</Placa></Veiculo>",
         "(document)", "document type declarations are not accepted"},
        {"<!DOCTYPE v SYSTEM \"http://127.0.0.1:9/x.dtd\"><Veiculo " + fr + "/>", "(document)",
         "document type declarations are not accepted"},
        {"<Veiculo " + fr + "><Placa>&undeclared;</Placa></Veiculo>", "(document)", "malformed XML"},
        {"<Veiculo " + fr + "><Placa>", "(document)", "malformed XML"},
        // Only the expected root element, in its namespace.
        {"<Anything xmlns=\"urn:evil\"><Placa>X</Placa></Anything>", "{urn:evil}Anything",
         "unexpected element; expected {" + kFrota + "}Veiculo"},
        {"<Veiculo xmlns=\"urn:evil\"><Placa>X</Placa></Veiculo>", "{urn:evil}Veiculo", "unexpected element"},
        {"<Veiculo><Placa>X</Placa></Veiculo>", "Veiculo", "unexpected element"},
        {envelope("<Pedido " + fr + "/>"), "{" + kFrota + "}Pedido", "unexpected element"},
        // Required and not nillable: neither empty nor nil.
        {booking("<BookingDate/>", "<BookingNumber>1</BookingNumber>", "1"), "Booking/BookingDate",
         "empty date-time"},
        {booking("<BookingDate xsi:nil=\"true\"/>", "<BookingNumber>1</BookingNumber>", "1"),
         "Booking/BookingDate", "not nillable"},
        {booking("", "<BookingNumber xsi:nil=\"true\"/>", "1"), "Booking/BookingNumber", "not nillable"},
        {"<Veiculo " + fr + " " + xsi + "><Tara xsi:nil=\"true\"/></Veiculo>", "Veiculo/Tara",
         "not nillable"},
        // One element per single-valued property.
        {"<Veiculo " + fr + "><Placa>A</Placa><Placa>B</Placa></Veiculo>", "Veiculo/Placa",
         "repeated element"},
        {"<Veiculo " + fr + "><Eixos>1</Eixos><Placa>A</Placa><Eixos>2</Eixos></Veiculo>", "Veiculo/Eixos",
         "repeated element"},
        // XML Schema's number forms only.
        {"<Veiculo " + fr + "><Eixos>+-3</Eixos></Veiculo>", "Veiculo/Eixos", "malformed int"},
        {booking("", "<BookingNumber>1</BookingNumber>", "inf"), "Booking/Peso", "malformed double"},
        {booking("", "<BookingNumber>1</BookingNumber>", "nan"), "Booking/Peso", "malformed double"},
        {booking("", "<BookingNumber>1</BookingNumber>", "Infinity"), "Booking/Peso", "malformed double"},
        {booking("", "<BookingNumber>1</BookingNumber>", "0x10"), "Booking/Peso", "malformed double"},
        {booking("", "<BookingNumber>1</BookingNumber>", "+-1"), "Booking/Peso", "malformed double"},
        // Inside an array, only its items.
        {"<Veiculo " + fr + "><Chaves><string xmlns=\"" + arrays +
             "\">a</string><Foo>b</Foo></Chaves></Veiculo>",
         "Veiculo/Chaves/Foo", "not an item of the array"},
        {"<Veiculo " + fr + "><Chaves><string>a</string></Chaves></Veiculo>", "Veiculo/Chaves/string",
         "not an item of the array"},
        {"<Veiculo " + fr + "><Reboques><Veiculo/><Placa>X</Placa></Reboques></Veiculo>",
         "Veiculo/Reboques/Placa", "not an item of the array"},
        // xsi:type only within the declared record's hierarchy.
        {"<Veiculo " + fr + " " + xsi + " xmlns:t=\"" + kFrota +
             "\"><Placa>X</Placa><Reboques><Veiculo/>"
             "<Veiculo xsi:type=\"t:Fronteira\"><Descricao>d</Descricao></Veiculo></Reboques></Veiculo>",
         "Veiculo/Reboques/Veiculo",
         "xsi:type 't:Fronteira' names no record derived from {" + kFrota + "}Veiculo"},
        {"<Veiculo " + fr + " " + xsi + " xsi:type=\"Nada\"/>", "Veiculo", "xsi:type 'Nada' names no record"},
        {"<Veiculo " + fr + " " + xsi + " xsi:type=\"u:Veiculo\"/>", "Veiculo", "names no record"},
        // Limits, checked before libxml2 parses.
        {"<Veiculo " + fr + std::string(" a1=\"\"") +
             [] {
                 // Starts at 2 because a1 is written before the call, which makes 200,000 distinct
                 // attributes plus the namespace declaration.
                 std::string a;
                 for (int i = 2; i <= 200000; ++i) a += " a" + std::to_string(i) + "=\"\"";
                 return a;
             }() +
             "/>",
         "(document)", "more than 256 attributes"},
        {"<Veiculo " + fr + ">" +
             [] {
                 std::string d;
                 // The 300 elements are never closed, so the text is malformed as well. Expecting
                 // the depth message shows that this limit is applied before the parser can
                 // complain.
                 for (int i = 0; i < 300; ++i) d += "<x>";
                 return d;
             }(),
         "(document)", "nested deeper than 256"},
    };
    for (const Case& c : cases) {
        // Taken afresh for every row, so a leak is reported against the input that caused it.
        LiveCounts counts;
        try {
            // True when the expected path begins with "Booking", which picks the class to read. A
            // new row for Booking2 must therefore have such a path, or it would be read as
            // Veiculo4.
            if (c.element.rfind("Booking", 0) == 0)
                soap::readRecord<Booking2>(c.xml);
            else
                soap::readRecord<Veiculo4>(c.xml);
            // Reached only if neither read threw; without it, accepted input would pass unnoticed.
            ADD_FAILURE() << "accepted: " << c.xml;
        } catch (const soap::ReadError& e) {
            EXPECT_EQ(e.element(), c.element) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
        // The reader may already have built part of the record when it throws, for example the
        // first trailer of an array; all of that must be gone by now.
        counts.expectUnchanged();
    }
}

// The counterpart to the rejected inputs: forms that look unusual but are valid. The record is
// also found inside a SOAP envelope without the caller asking for it.
TEST(StrictInput, SchemaFormsNillablesAndTheEnvelopedElementAreRead) {
    LiveCounts counts;
    {
        // A leading plus sign and an exponent are allowed by XML Schema: "+7" reads as 7 and
        // "+1.5E2" as 1.5 times 100, which is 150.
        const std::string xml = envelope(booking("", "<BookingNumber>+7</BookingNumber>", "+1.5E2"));
        auto b = soap::readRecord<Booking2>(xml);
        EXPECT_EQ(b->BookingNumber(), 7);
        EXPECT_EQ(b->Peso(), 150.0);
        EXPECT_EQ(b->Valor(), nullptr); // nillable: xsi:nil reads as null
        // "-INF" is the schema's spelling of negative infinity; "inf" and "Infinity" are refused
        // above.
        EXPECT_EQ(soap::readRecord<Booking2>(booking("", "<BookingNumber>1</BookingNumber>", "-INF"))->Peso(),
                  -std::numeric_limits<double>::infinity());
        // NaN compares unequal even to itself, so EXPECT_EQ could not check it.
        EXPECT_TRUE(std::isnan(
            soap::readRecord<Booking2>(booking("", "<BookingNumber>1</BookingNumber>", "NaN"))->Peso()));
        // A root of another name, when the caller says so.
        auto v = soap::readRecord<Veiculo3>("<arg0><Placa>X</Placa></arg0>", "arg0", "");
        EXPECT_EQ(v->Placa(), "X");
    }
    counts.expectUnchanged();
}

// A Fault in the body raises SoapFault instead of the ReadError for an unexpected element, so
// callers can tell a refusal by the server from unreadable input.
TEST(StrictInput, SoapFaultBecomesAnErrorWithCodeStringAndDetail) {
    const std::string xml =
        envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring xml:lang=\"pt-BR\">Placa "
                 "inválida</faultstring><detail><Erro xmlns=\"urn:x\"><Codigo>17</Codigo></Erro>"
                 "</detail></s:Fault>");
    LiveCounts counts;
    try {
        soap::readRecord<Veiculo4>(xml);
        ADD_FAILURE() << "a Fault read as a record";
    } catch (const soap::SoapFault& f) {
        // The transport's Fault, read outside a call: no operation, no endpoint.
        EXPECT_EQ(f.failure(), soap::Failure::Fault);
        EXPECT_EQ(f.operation(), "");
        // The code keeps its prefix exactly as written; it is not resolved to a namespace.
        EXPECT_EQ(f.faultCode(), "s:Client");
        EXPECT_EQ(f.faultString(), "Placa inválida");
        // The detail is parsed as a document of its own, so it must be well-formed with Erro as
        // its root and must keep the namespace declaration.
        Xml detail(f.detail());
        EXPECT_EQ(detail.text("/*[local-name()='Erro']/*[local-name()='Codigo']"), "17");
        EXPECT_NE(std::string(f.what()).find("Placa inválida"), std::string::npos);
    }
    counts.expectUnchanged();
}

// Each input is well-formed and differs from an ordinary record only in size, so the default
// limits alone make it fail, and raising the matching limit makes it readable.
TEST(StrictInput, LimitsAreConfigurable) {
    std::string many = "<Veiculo xmlns=\"" + kFrota + "\"";
    // 300 attributes lie above the default of 256 and below the 1000 allowed further down.
    // Attributes the record does not know are ignored.
    for (int i = 0; i < 300; ++i) many += " a" + std::to_string(i) + "=\"\"";
    many += "><Placa>X</Placa></Veiculo>";
    EXPECT_THROW(soap::readRecord<Veiculo4>(many), soap::ReadError);
    soap::ReadLimits generous;
    generous.maxAttributesPerElement = 1000;
    EXPECT_EQ(soap::readRecord<Veiculo4>(many, generous)->Placa(), "X");

    std::string deep = "<Veiculo xmlns=\"" + kFrota + "\"><Placa>X</Placa>";
    // With the root this nests 301 levels, over the default of 256 and under the 400 set below.
    // Unlike the depth row in the table of bad input, the elements are closed here, and the
    // unknown ones are skipped.
    for (int i = 0; i < 300; ++i) deep += "<x>";
    for (int i = 0; i < 300; ++i) deep += "</x>";
    deep += "</Veiculo>";
    EXPECT_THROW(soap::readRecord<Veiculo4>(deep), soap::ReadError);
    generous.maxDepth = 400;
    EXPECT_EQ(soap::readRecord<Veiculo4>(deep, generous)->Placa(), "X");

    soap::ReadLimits small;
    // The x tags alone take 2,100 bytes, far over this limit. The message must state the
    // configured number, not the default.
    small.maxDocumentBytes = 64;
    try {
        soap::readRecord<Veiculo4>(deep, small);
        ADD_FAILURE() << "a document over the size limit was read";
    } catch (const soap::ReadError& e) {
        EXPECT_NE(std::string(e.what()).find("larger than 64 bytes"), std::string::npos) << e.what();
    }
}

namespace {

// Encodes with either the ordinary or the portable encoder into a buffer of exactly the predicted
// length. The '?' filler is not a base64 character, so a position left unwritten shows up in the
// comparison.
std::string base64Of(const std::uint8_t* in, std::size_t n, bool portable) {
    std::string out(soap::base64Length(n), '?');
    const std::size_t written = portable ? soap::detail::encodeBase64Portable(in, n, out.data())
                                         : soap::encodeBase64(in, n, out.data());
    EXPECT_EQ(written, out.size()) << n;
    return out;
}

} // namespace

// Expected texts are fixed here, independent of both encoders, so an error they share would still
// be noticed.
TEST(Base64, KnownTextsAndEveryCharacter) {
    // Bytes whose base64 is the alphabet in order, four times over: every character from every
    // position of the wide steps as well as the narrow ones.
    const std::uint8_t alphabet[] = {0x00, 0x10, 0x83, 0x10, 0x51, 0x87, 0x20, 0x92, 0x8b, 0x30, 0xd3, 0x8f,
                                     0x41, 0x14, 0x93, 0x51, 0x55, 0x97, 0x61, 0x96, 0x9b, 0x71, 0xd7, 0x9f,
                                     0x82, 0x18, 0xa3, 0x92, 0x59, 0xa7, 0xa2, 0x9a, 0xab, 0xb2, 0xdb, 0xaf,
                                     0xc3, 0x1c, 0xb3, 0xd3, 0x5d, 0xb7, 0xe3, 0x9e, 0xbb, 0xf3, 0xdf, 0xbf};
    // 48 bytes give the 64 characters once; four copies make 192 bytes and 256 characters.
    std::vector<std::uint8_t> fourTimes;
    for (int i = 0; i < 4; ++i) fourTimes.insert(fourTimes.end(), std::begin(alphabet), std::end(alphabet));
    std::string expected;
    for (int i = 0; i < 4; ++i)
        expected += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string foobar = "foobar";
    const auto* f = reinterpret_cast<const std::uint8_t*>(foobar.data());
    for (bool portable : {false, true}) {
        EXPECT_EQ(base64Of(fourTimes.data(), fourTimes.size(), portable), expected);
        // Indexed by the number of input bytes: entry 4 encodes "foob" as "Zm9vYg==". The lengths
        // 0 to 6 cover no padding, one and two padding characters.
        const char* known[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
        for (std::size_t n = 0; n <= foobar.size(); ++n) EXPECT_EQ(base64Of(f, n, portable), known[n]) << n;
    }
}

// Compares the two encoders with each other and then reads the text back through the XML reader,
// so encoder and decoder are checked together.
TEST(Base64, EveryLengthAroundTheStepsAndPiecesReadsBack) {
    // The encoder's steps (3, 12 and 24 bytes, stopping 2 and 4 bytes short of the end), the
    // writer's pieces (49,152 bytes) and the transport's (196,608), and a whole 5 MB file; from an
    // odd address too, since nothing may assume alignment.
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n <= 80; ++n) sizes.push_back(n);
    // One less, exact and one more catch mistakes at a piece's edge. Both pieces are multiples of
    // 3, so 2 * piece + 2 means two full pieces and a remainder that needs padding.
    for (std::size_t piece : {std::size_t(49152), std::size_t(196608)})
        for (std::size_t n : {piece - 1, piece, piece + 1, 2 * piece + 2}) sizes.push_back(n);
    sizes.push_back(std::size_t(5) << 20);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(11);
    for (std::size_t n : sizes) {
        // One byte more than n, so that skipping the first still leaves n. Without the skip n + 1
        // bytes are encoded: for n = 0 the sizes tested are 1 and 0.
        std::vector<std::uint8_t> bytes(n + 1);
        for (auto& b : bytes) b = std::uint8_t(random());
        for (std::size_t skip : {0, 1}) {
            const std::uint8_t* in = bytes.data() + skip;
            const std::size_t size = n + 1 - skip;
            const std::string text = base64Of(in, size, false);
            EXPECT_EQ(base64Of(in, size, true), text) << size;
            // For size 0 the element is empty and must read as an empty vector, not as an error.
            // The largest input, 5,242,881 bytes, becomes 6,990,508 characters, which the reader
            // must accept without special limits.
            EXPECT_EQ(soap::readBytes("<a>" + text + "</a>", "a", ""),
                      std::vector<std::uint8_t>(in, in + size))
                << size;
        }
    }
}
