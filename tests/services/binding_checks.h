#pragma once
// What the transport-management bindings' tests share: the namespaces they register under, the
// parameter registration rows they check and the live-object counters of their leak checks.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "soap/registry.h"
#include "support/soap_checks.h"
#include "support/soap_trees.h"

namespace bindingchecks {

inline const std::string kTarget = "http://tempuri.org/";
inline const std::string kContracts = "http://schemas.datacontract.org/2004/07/";
inline const std::string kArrays = "http://schemas.microsoft.com/2003/10/Serialization/Arrays";
inline const std::string kResults = kContracts + "VIV.WebService";

// A parameter's attribute text: its namespace and, for an array, the item element's name.
inline std::string attr(const std::string& ns, const std::string& item = {}) {
    return soaptrees::paramAttributes(ns, item);
}

using soaptrees::LiveCounts;

inline std::string xmlNameOf(const soap::TypeInfo& t, std::string* ns = nullptr) {
    std::string n, x;
    EXPECT_TRUE(soap::RemTypeRegistry().typeToXml(t, n, x)) << t.declaredName;
    if (ns) *ns = n;
    return x;
}

// One parameter as the port type registered it, or its absence.
struct ParamRow {
    const char* op;
    const char* param;
    bool registered;
    std::string attributes;
    std::uint32_t flags;
};

inline void expectParams(const soap::InterfaceEntry& port, std::span<const ParamRow> rows) {
    for (const ParamRow& r : rows) {
        const soap::MethodEntry* m = port.method(r.op);
        ASSERT_NE(m, nullptr) << r.op;
        const soap::ParamEntry* p = m->param(r.param);
        EXPECT_EQ(p != nullptr, r.registered) << r.op << " " << r.param;
        if (!p) continue;
        EXPECT_EQ(p->externalName, "");
        EXPECT_EQ(p->attributes, r.attributes) << r.op << " " << r.param;
        EXPECT_EQ(p->flags, r.flags) << r.op << " " << r.param;
    }
}

// One operation of a port type: its place, parameters (name:type) and result type as declared, its
// SOAP action and its registration the WCF way.
struct OperationRow {
    std::size_t index;
    const char* name;
    std::vector<std::string> params;
    const char* result;
};

inline void expectOperations(const soap::InterfaceInfo& port, std::span<const OperationRow> rows) {
    const auto registered = soap::InvRegistry().find(port.guid);
    ASSERT_TRUE(registered) << port.name;
    for (const OperationRow& r : rows) {
        const soap::MethodDecl& m = port.methods[r.index];
        EXPECT_EQ(m.name, r.name);
        std::vector<std::string> params;
        for (const soap::ParamDecl& p : m.params)
            params.push_back(std::string(p.name) + ":" + std::string(p.typeName));
        EXPECT_EQ(params, r.params) << r.name;
        EXPECT_EQ(m.resultKind, soap::Kind::Record);
        EXPECT_EQ(m.resultType, r.result);
        EXPECT_EQ(soap::InvRegistry().soapActionFor(port.guid, r.name),
                  kTarget + std::string(port.name) + "/" + r.name);
        const soap::MethodEntry& reg = registered->methods[r.index];
        EXPECT_EQ(reg.name, r.name);
        EXPECT_EQ(reg.externalName, "");
        EXPECT_EQ(reg.attributes, "[ReturnName=\"" + std::string(r.name) + "Result\"]");
        EXPECT_EQ(reg.resultFlags, 5u);
    }
}

} // namespace bindingchecks
