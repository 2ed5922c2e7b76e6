// Value classes and registries of the SOAP runtime.
#include <gtest/gtest.h>

#include "soap/attributes.h"
#include "soap/registry.h"
#include "soap/xsdatetime.h"
#include "soap/xsdecimal.h"

using namespace soap;

TEST(XSDateTime, ParsesAndKeepsWhatWasWritten) {
    struct Case {
        const char* text;
        bool ok;
        // Compared only in rows where ok is true; the rejected rows leave it empty because there
        // is no value to print.
        const char* canonical;
    } cases[] = {
        {"2024-02-29T23:59:59", true, "2024-02-29T23:59:59"},
        {"2024-03-01T08:15:00.1234567-03:00", true, "2024-03-01T08:15:00.1234567-03:00"},
        {"2024-03-01T08:15:00Z", true, "2024-03-01T08:15:00Z"},
        {" 2024-03-01T08:15:00+14:00 ", true, "2024-03-01T08:15:00+14:00"},
        {"2023-02-29T00:00:00", false, ""},
        {"2024-13-01T00:00:00", false, ""},
        {"2024-01-01T24:00:00", false, ""},
        {"2024-01-01", false, ""},
        {"2024-01-01T00:00:00+15:00", false, ""},
        {"2024-01-01T00:00:00.", false, ""},
        {"2024-01-01T00:00:00+0300", false, ""},
        {"01/01/2024 00:00", false, ""},
        {"", false, ""},
    };
    // Surrounding blanks are dropped, while the seven fraction digits and the written offset
    // survive. The offsets +14:00 and +15:00 stand on either side of the accepted range.
    for (const Case& c : cases) {
        TXSDateTime v;
        EXPECT_EQ(TXSDateTime::tryParse(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v.toString(), c.canonical);
        }
    }
    EXPECT_THROW(TXSDateTime::parse("garbage"), std::invalid_argument);
}

// 08:15 at three hours behind UTC is 11:15 UTC, so sameInstant() holds. Operator== still tells the
// two apart, since they were written with different offsets; use sameInstant() to compare moments.
TEST(XSDateTime, OffsetsNameTheSameInstant) {
    auto a = TXSDateTime::parse("2024-03-01T08:15:00-03:00");
    auto b = TXSDateTime::parse("2024-03-01T11:15:00Z");
    EXPECT_TRUE(a.sameInstant(b));
    EXPECT_FALSE(a == b);
    auto c = TXSDateTime::fromUtc(b.toUtc());
    EXPECT_EQ(c.toString(), "2024-03-01T11:15:00Z");
    // The last argument is the offset in minutes: -180 prints as -03:00.
    EXPECT_EQ(TXSDateTime::make(2024, 1, 2, 3, 4, 5, -180).toString(), "2024-01-02T03:04:05-03:00");
}

TEST(XSDecimal, ExactDecimalText) {
    struct Case {
        const char* text;
        const char* canonical; // nullptr: malformed
    } cases[] = {
        {"0", "0"},
        {"-0.000", "0"},
        {"+12.50", "12.5"},
        {"000123.4500", "123.45"},
        {".5", "0.5"},
        {"-7.", "-7"},
        {"12345678901234567890.123456789012345678", "12345678901234567890.123456789012345678"},
        {"1e5", nullptr},
        {"12,5", nullptr},
        {"", nullptr},
        {"-", nullptr},
        {"1.2.3", nullptr},
        {"NaN", nullptr},
    };
    // Canonical text has no plus sign, no leading or trailing zeros, no bare point and no negative
    // zero: "+12.50" becomes "12.5" and "-0.000" becomes "0".
    for (const Case& c : cases) {
        TXSDecimal v;
        bool ok = TXSDecimal::tryParse(c.text, v);
        EXPECT_EQ(ok, c.canonical != nullptr) << c.text;
        if (ok) {
            EXPECT_EQ(v.toString(), c.canonical) << c.text;
        }
    }
    // compare() goes by numeric value, and only the sign of its result is relied on. As text, "10"
    // would sort before "9.99".
    EXPECT_EQ(TXSDecimal::parse("0.1").compare(TXSDecimal::parse("0.10")), 0);
    EXPECT_LT(TXSDecimal::parse("-2").compare(TXSDecimal::parse("1.5")), 0);
    EXPECT_GT(TXSDecimal::parse("10").compare(TXSDecimal::parse("9.99")), 0);
    // One digit over the limit must be refused rather than rounded. The temporary unique_ptr only
    // supplies an object to bind to the output reference; it lives until the end of the full
    // expression.
    EXPECT_FALSE(
        TXSDecimal::tryParse(std::string(TXSDecimal::kMaxDigits + 1, '1'), *std::make_unique<TXSDecimal>()));
}

TEST(Attributes, BracketedKeyValueText) {
    // The writer emits double quotes and a comma with a space; the parser below also takes single
    // quotes and no space.
    EXPECT_EQ(formatAttributes({{"Namespace", "urn:x"}, {"ArrayItemName", "fields"}}),
              "[Namespace=\"urn:x\", ArrayItemName=\"fields\"]");
    auto a = parseAttributes("[Namespace='urn:x',ArrayItemName=\"fields\"]");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1].second, "fields");
    EXPECT_EQ(attributeValue("[ReturnName=\"return\"]", "ReturnName"), "return");
    EXPECT_TRUE(parseAttributes("").empty());
    EXPECT_THROW(parseAttributes("[Namespace]"), std::invalid_argument);
}

TEST(Registry, PortTypeEntriesAndSoapActionExpansion) {
    // Static storage keeps the three tables alive for the rest of the program, whatever the info
    // object or the registry holds on to.
    static const ParamDecl params[] = {{"a", Kind::String, "string", ParamDecl::Mode::In}};
    static const MethodDecl methods[] = {{"Op", params, Kind::Int, "int"}};
    static const InterfaceInfo info{"ITest", Guid::parse("{11111111-2222-3333-4444-555555555555}"), methods};
    // A local registry, so count() below sees this one interface and nothing that other tests
    // registered globally.
    TInvokableClassRegistry reg;
    reg.RegisterInterface(info, "http://tempuri.org/", "utf-8");
    reg.RegisterDefaultSOAPAction(info, "http://tempuri.org/ITest/%operationName%");
    reg.RegisterInvokeOptions(info, ioDocument);
    reg.RegisterMethodInfo(info, "Op", "", "[ReturnName=\"OpResult\"]", 5);
    reg.RegisterParamInfo(info, "Op", "a", "", "", 4);
    reg.RegisterParamInfo(info, "Op", "a", "", "", 4); // again: replaces
    auto e = reg.find(info.guid);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->guid.toString(), "{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(e->wireName(), "ITest");
    ASSERT_EQ(e->methods.size(), 1u);
    // Two registrations of parameter "a" leave one entry.
    EXPECT_EQ(e->methods[0].params.size(), 1u);
    // The operation name is filled in for %operationName% at lookup, so one registered pattern
    // serves the interface.
    EXPECT_EQ(reg.soapActionFor(info.guid, "Op"), "http://tempuri.org/ITest/Op");
    EXPECT_EQ(reg.count(), 1u);
}
