// The small bindings as the registries answer them after load, and their records on the wire.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include "atm.h"
#include "invoicecare.h"
#include "kvr.h"
#include "kvr_cep.h"
#include "pamcard.h"
#include "partner_settings.h"
#include "safetrace.h"
#include "services/bindings.h"
#include "services/framework/settings.h"
#include "soap/xml.h"
#include "visilog.h"

namespace {

// Sets the partner namespaces and registers the bindings once for the process, then compares what
// the registries hold with literal rows of GUIDs, namespaces, encodings and SOAP actions. Further
// tests write records with soap::writeRecord, inspect the XML through XPath and read one back with
// soap::readRecord. The registries and the settings are shared by the tests, so registration has
// to come first and a test that changes a setting puts it back. The generator test stands apart:
// it runs the generator as a child process on faulty descriptions and matches its exit status and
// output.
const std::string kCard = partners::kCard;

// GoogleTest runs SetUp of a global environment once, before the first test and after static
// initialization, so the tests can look up entries without registering anything themselves.
class Load : public ::testing::Environment {
  public:
    void SetUp() override {
        // The settings go in before the registration because the bindings take their namespaces
        // from them at that point; RegisteringTwiceChangesNothing shows that a later change has no
        // effect.
        partners::configure();
        services::registerBindings();
    }
};
// GoogleTest owns the environment and deletes it, so nothing here may. The variable only gives the
// call a place at namespace scope, where it runs before the tests start.
const auto* load = ::testing::AddGlobalTestEnvironment(new Load);

// Converts whatever the expression yields to text, which is why counts are compared as "4" and not
// 4. A node set gives the text of its first node in document order, and an empty one gives "".
std::string xpathText(const std::string& xml, const std::string& xpath) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), int(xml.size()), nullptr, nullptr, 0);
    if (!doc) throw std::runtime_error("not well-formed");
    // No prefix is registered in this context, so a plain name such as fields matches only
    // elements without a namespace. Elements in a namespace have to be found by local-name().
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    xmlXPathObjectPtr o = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), ctx);
    // libxml2 allocates this text, so it is copied into a std::string before xmlFree. The document
    // goes last because the context and the result still point into it.
    xmlChar* s = xmlXPathCastToString(o);
    std::string r = reinterpret_cast<const char*>(s);
    xmlFree(s);
    xmlXPathFreeObject(o);
    xmlXPathFreeContext(ctx);
    xmlFreeDoc(doc);
    return r;
}

} // namespace

TEST(SmallBindings, PortTypesAsRegistered) {
    struct Row {
        const soap::InterfaceInfo& info;
        const char* guid;
        std::string ns;
        const char* encoding;
        const char* op;
        std::string action;
        soap::TIntfInvokeOptions options;
    } rows[] = {
        {services::pamcard::WSTransacional::interfaceInfo(), "{A6A849BF-5D18-B19D-674A-39B261FB9539}", kCard,
         "", "execute", "", soap::ioDocument},
        {services::kvr::IKVR::interfaceInfo(), "{6607CE3B-B9F4-6F4A-23F9-A2B5F01AC181}", "urn:U_KVR-IKVR",
         "utf-8", "XmlArmazenado", "urn:U_KVR-IKVR#XmlArmazenado", soap::ioDefault},
        {services::kvr_cep::IKVRCep::interfaceInfo(), "{FBC15975-7967-BAC4-3087-4AD43087F34B}",
         "urn:U_KVR-IKVRCep", "utf-8", "ConsultaCep", "urn:U_KVR-IKVRCep#ConsultaCep", soap::ioDefault},
        {services::safetrace::LeitorCarnesWS::interfaceInfo(), "{A48CE8A4-A109-2C0F-7C19-6F8A7CD753CD}",
         "https://safetrace.invalid/", "UTF-8", "xml", "", soap::ioDocument},
        {services::visilog::VisiLog_Rotas_PRO_WSSoap::interfaceInfo(),
         "{9077118E-58D1-808B-0617-66BCB229FBDB}", "http://tempuri.org/", "utf-8", "getRotas",
         "http://tempuri.org/getRotas", soap::ioDocument},
        {services::atm::ATMWebSvrPortType::interfaceInfo(), "{7B838219-78E4-EEC2-9CDB-E58C0CBE8435}",
         "urn:ATMWebSvr", "ISO-8859-1", "averbaATM", "urn:ATMWebSvr#averbaATM", soap::ioDefault},
        {services::invoicecare::InvoiceCareServicesSoap::interfaceInfo(),
         "{FD8528D2-28B5-6B58-DB7B-2B480F856475}", "http://tempuri.org/", "utf-8", "ObterDadosNFe",
         "http://tempuri.org/ObterDadosNFe", soap::ioDocument},
    };
    for (const Row& r : rows) {
        // The entry is dereferenced below, so a missing one has to end the test here.
        auto e = soap::InvRegistry().find(r.info.guid);
        ASSERT_TRUE(e) << r.info.name;
        // The lookup used the interface's own GUID and would succeed for whatever value that has;
        // comparing with the literal is what pins the value.
        EXPECT_EQ(e->guid.toString(), r.guid);
        EXPECT_EQ(e->wireName(), r.info.name);
        EXPECT_EQ(e->ns, r.ns) << r.info.name;
        EXPECT_EQ(e->encoding, r.encoding) << r.info.name;
        // True also for the rows whose action is "": a blank action still counts as a registered
        // one.
        EXPECT_TRUE(e->hasSoapAction) << r.info.name;
        EXPECT_EQ(soap::InvRegistry().soapActionFor(r.info.guid, r.op), r.action) << r.info.name;
        EXPECT_EQ(e->options, r.options) << r.info.name;
        // Only the card operator's binding registers operation information.
        EXPECT_EQ(e->methods.empty(), std::string(r.info.name) != "WSTransacional") << r.info.name;
    }
}

TEST(SmallBindings, ExecuteRegistrationsAndTypes) {
    auto e = soap::InvRegistry().find(services::pamcard::WSTransacional::interfaceInfo().guid);
    ASSERT_TRUE(e);
    const soap::MethodEntry* m = e->method("execute");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->attributes, "[ReturnName=\"return\"]");
    EXPECT_EQ(m->resultFlags, 9u);
    // The result has its own entry behind arg0, named as ReturnName says, and that entry carries
    // the item name of the returned array. The size is asserted because both entries are indexed
    // next.
    ASSERT_EQ(m->params.size(), 2u);
    EXPECT_EQ(m->params[0].name, "arg0");
    EXPECT_EQ(m->params[0].flags, 8u);
    EXPECT_EQ(m->params[0].attributes, "");
    EXPECT_EQ(m->params[1].name, "return");
    EXPECT_EQ(m->params[1].attributes, "[ArrayItemName=\"fields\"]");
    EXPECT_EQ(m->params[1].flags, 8u);

    auto& types = soap::RemTypeRegistry();
    // Classes and arrays share one table, since classInfo() and the _Info descriptors both serve
    // as a TypeInfo.
    struct TypeRow {
        const soap::TypeInfo& type;
        std::string ns, xml;
    } trows[] = {
        {services::pamcard::responseTO_Info, kCard, "responseTO"},
        {services::pamcard::requestTO::classInfo(), kCard, "requestTO"},
        {services::pamcard::fieldTO::classInfo(), kCard, "fieldTO"},
        {services::kvr::NFeStruct::classInfo(), "urn:U_KVR", "NFeStruct"},
        {services::kvr::NFeStructArray_Info, "urn:U_KVR", "NFeStructArray"},
        {services::kvr_cep::CepStruct::classInfo(), "urn:ActionWebService", "CepStruct"},
        {services::kvr_cep::CepStructArray_Info, "urn:ActionWebService", "CepStructArray"},
        {services::invoicecare::ObterDadosNFeResult_Info, "http://tempuri.org/", "ObterDadosNFeResult"},
        {services::invoicecare::ObterListagemNFeResult_Info, "http://tempuri.org/", "ObterListagemNFeResult"},
    };
    for (const TypeRow& t : trows) {
        // Declared anew for each row, so that a name left by the previous row cannot satisfy the
        // comparison.
        std::string ns, xml;
        ASSERT_TRUE(types.typeToXml(t.type, ns, xml)) << t.xml;
        EXPECT_EQ(ns, t.ns);
        EXPECT_EQ(xml, t.xml);
    }
    EXPECT_EQ(types.externalPropName(services::pamcard::requestTO::classInfo(), "fields"),
              "[ArrayItemName=\"fields\"]");
    // One entry means that fields is the only property of requestTO with registered attributes.
    EXPECT_EQ(types.find(services::pamcard::requestTO::classInfo())->externalProps.size(), 1u);
}

TEST(SmallBindings, RegisteringTwiceChangesNothing) {
    std::size_t ports = soap::InvRegistry().count(), kinds = soap::RemTypeRegistry().count();
    auto before = soap::InvRegistry().find(services::pamcard::WSTransacional::interfaceInfo().guid);
    // A different value makes a second reading of the setting visible: with the old one, a
    // repeated registration would look the same whether it was taken or ignored.
    services::framework::setSetting("pamcard.namespace", "https://other.example.test/");
    services::registerBindings();
    services::pamcard::registerBinding();
    // The setting is shared by the whole process, so the configured value is put back before
    // anything else reads it.
    services::framework::setSetting("pamcard.namespace", kCard);
    EXPECT_EQ(soap::InvRegistry().count(), ports);
    EXPECT_EQ(soap::RemTypeRegistry().count(), kinds);
    auto after = soap::InvRegistry().find(services::pamcard::WSTransacional::interfaceInfo().guid);
    EXPECT_EQ(after->ns, before->ns);
    EXPECT_EQ(after->methods.size(), before->methods.size());
    EXPECT_EQ(after->methods[0].params.size(), before->methods[0].params.size());
}

TEST(SmallBindings, OperationShapes) {
    // Returns a reference into the interface's own method list. An unknown name throws, which
    // fails the test with a message and spares the callers a null check.
    auto find = [](const soap::InterfaceInfo& i, std::string_view op) -> const soap::MethodDecl& {
        for (auto& m : i.methods)
            if (m.name == op) return m;
        throw std::runtime_error("no operation");
    };
    const auto& kvr = services::kvr::IKVR::interfaceInfo();
    EXPECT_EQ(kvr.methods.size(), 9u);
    EXPECT_EQ(find(kvr, "AS_Execute").resultKind, soap::Kind::None);
    EXPECT_TRUE(find(kvr, "AS_GetProviderNames").params.empty());
    // Positions count from 0 in declared order, so these are the fourth and fifth parameters.
    EXPECT_EQ(find(kvr, "AS_ApplyUpdates").params[3].mode, soap::ParamDecl::Mode::InOut);
    EXPECT_EQ(find(kvr, "AS_ApplyUpdates").params[4].mode, soap::ParamDecl::Mode::Out);
    EXPECT_EQ(find(kvr, "XmlArmazenado").resultKind, soap::Kind::UnsignedByte);
    EXPECT_EQ(services::kvr_cep::IKVRCep::interfaceInfo().methods.size(), 9u);
    const auto& atm = services::atm::ATMWebSvrPortType::interfaceInfo();
    EXPECT_EQ(atm.methods.size(), 7u);
    const auto& averba = find(atm, "averbaATM");
    EXPECT_EQ(averba.params.size(), 49u);
    // Position 33 is the 34th of the 49 parameters, so one added or dropped before it shows here.
    // The doubled n belongs to the declared name.
    EXPECT_EQ(averba.params[33].name, "ValorContainner");
    EXPECT_EQ(services::visilog::VisiLog_Rotas_PRO_WSSoap::interfaceInfo().methods.size(), 3u);
    EXPECT_EQ(
        find(services::invoicecare::InvoiceCareServicesSoap::interfaceInfo(), "ObterListagemNFe").resultType,
        "ObterListagemNFeResult");
}

TEST(SmallBindings, RequestWithThreeFieldsIsUnqualifiedAndUnwrapped) {
    using namespace services::pamcard;
    requestTO req;
    req.set_context("ConsultarCartao");
    std::vector<fieldTO*> fields;
    for (int i = 0; i < 3; ++i) {
        auto* f = new fieldTO;
        f->set_key("k" + std::to_string(i));
        f->set_value("v" + std::to_string(i));
        fields.push_back(f);
    }
    req.set_fields(fields);
    const std::string unqualified;
    // The namespace goes in by pointer, and the same string is handed to readRecord below, so
    // writing and reading agree on it.
    std::string xml = soap::writeRecord(req, "arg0", {}, &unqualified);
    // One context and three fields elements directly under arg0 make 4; a wrapper around the list
    // would make it 2.
    EXPECT_EQ(xpathText(xml, "count(/arg0/*)"), "4");
    EXPECT_EQ(xpathText(xml, "local-name(/arg0/*[1])"), "context");
    EXPECT_EQ(xpathText(xml, "count(/arg0/fields)"), "3"); // no namespace, no wrapper
    EXPECT_EQ(xpathText(xml, "count(/arg0/fields/key)"), "3");
    // XPath counts from 1, so fields[3] is the one made with i = 2 and holds v2. The vector read
    // back counts from 0, so its [1] holds k1.
    EXPECT_EQ(xpathText(xml, "/arg0/fields[3]/value"), "v2");
    EXPECT_EQ(xpathText(xml, "count(//*[namespace-uri()!=''])"), "0");
    auto back = soap::readRecord<requestTO>(xml, "arg0", unqualified);
    ASSERT_EQ(back->fields().size(), 3u);
    EXPECT_EQ(back->fields()[1]->key(), "k1");

    // With no fields set, only context is written: an empty list leaves no element behind.
    requestTO none;
    none.set_context("x");
    EXPECT_EQ(xpathText(soap::writeRecord(none, "arg0", {}, &unqualified), "count(/arg0/*)"), "1");
}

// A default-constructed record still writes each of its elements: a number as 0, a text as an
// empty element. The count of 14 proves that email is there, since XPath gives "" for a missing
// element too.
TEST(SmallBindings, PlainStructsAreWrittenComplete) {
    services::kvr::NFeStruct nfe;
    std::string xml = soap::writeRecord(nfe, "NFeStruct");
    EXPECT_EQ(xpathText(xml, "count(/*/*)"), "14");
    EXPECT_EQ(xpathText(xml, "/*/*[local-name()='nnf']"), "0");
    EXPECT_EQ(xpathText(xml, "/*/*[local-name()='email']"), "");
    EXPECT_EQ(xpathText(xml, "namespace-uri(/*/*[1])"), "urn:U_KVR");
    services::kvr_cep::CepStruct cep;
    EXPECT_EQ(xpathText(soap::writeRecord(cep, "CepStruct"), "count(/*/*)"), "6");
}

TEST(Generator, RejectsBadDescriptionsWithAClearMessage) {
    struct Case {
        const char* file;
        const char* message;
        const char* where; // file and line
    } cases[] = {
        {"bad_unknown_type.desc", "unknown type Nada", "bad_unknown_type.desc:4"},
        {"bad_unknown_type_later_line.desc", "unknown type Nada", "bad_unknown_type_later_line.desc:5"},
        {"bad_ambiguous.desc", "type E is ambiguous", "bad_ambiguous.desc:9"},
        {"bad_ambiguous_array.desc", "type ArrayOfItem is ambiguous; add its namespace label (a, b)",
         "bad_ambiguous_array.desc:9"},
        {"bad_duplicate_field.desc", "field x appears twice", "bad_duplicate_field.desc:4"},
        {"bad_label.desc", "unknown namespace label 'nowhere'", "bad_label.desc:2"},
        {"bad_count.desc", "expected 2 records in a, found 1", "bad_count.desc:5"},
        {"bad_binding_count.desc", "expected 2 arrayprops, found 1", "bad_binding_count.desc:4"},
        {"bad_use_twice.desc", "record R (a) is already named by the use at", "bad_use_twice.desc:5"},
    };
    auto out = std::filesystem::temp_directory_path() / "bindgen-test-out";
    for (const Case& c : cases) {
        // The order is interpreter, generator, description, output directory. popen reads only
        // standard output, so 2>&1 is needed to catch messages sent to standard error.
        std::string cmd = std::string(TELOK_PYTHON) + " " + TELOK_BINDGEN + " " + TELOK_TEST_DATA + "/" +
                          c.file + " " + out.string() + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string text;
        // fgets delivers at most 511 characters a time; a longer line arrives in pieces that are
        // joined again in text.
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) text += buf;
        // Waits for the generator to end and returns its status, nonzero when it refused the
        // description. The output has been read to its end by then.
        int rc = pclose(p);
        EXPECT_NE(rc, 0) << c.file;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        // the line number whole, not the start of a longer one
        std::size_t at = text.find(c.where);
        ASSERT_NE(at, std::string::npos) << text;
        // "bad_count.desc:5" would also be found inside "bad_count.desc:52", where the next
        // character is 2 and the check fails. At the very end of the text this reads the
        // terminating null character, which fails as well.
        char next = text[at + std::strlen(c.where)];
        EXPECT_TRUE(next == ':' || next == ' ') << text;
    }
    // remove_all accepts a directory that does not exist, so it does not matter whether a refused
    // description left any output.
    std::filesystem::remove_all(out);
}
