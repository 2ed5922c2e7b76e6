/*
 * Feeds a binding's static tables into two SOAP registries. registerOperations hands method and
 * parameter information to the invocation registry, while registerTypes hands types, classes and
 * item names to the type registry; both turn namespace indexes into URIs through the span passed
 * in. registerTypes ends by noting its spans in a list guarded by a mutex, and registeredTables
 * returns a copy of that list.
 */
#include "services/framework/registration.h"

#include <mutex>

#include "soap/attributes.h"
#include "soap/namespaces.h"

namespace services::framework {

std::string dataContractNamespace(std::string_view clrNamespace) {
    return std::string(soap::ns::WcfDataContractPrefix) + std::string(clrNamespace);
}

namespace {

std::mutex tablesMutex;
std::vector<RegisteredTables> tablesRegistered;

// An empty value gives an empty string, so an operation without a return name registers no
// ReturnName.
std::string attributes(std::string_view key, std::string_view value) {
    if (value.empty()) return {};
    return soap::formatAttributes({{std::string(key), std::string(value)}});
}

} // namespace

void registerOperations(const soap::InterfaceInfo& info, std::span<const OperationReg> ops,
                        std::span<const std::string> namespaces) {
    auto& inv = soap::InvRegistry();
    for (const OperationReg& op : ops) {
        if (op.hasMethodInfo)
            inv.RegisterMethodInfo(info, op.name, "", attributes("ReturnName", op.returnName),
                                   op.resultFlags);
        for (const ParamReg& p : op.params) {
            soap::AttributeList attrs;
            // An index of 0 or more must lie below namespaces.size(); a negative one leaves the
            // attribute out.
            if (p.ns >= 0) attrs.emplace_back("Namespace", namespaces[std::size_t(p.ns)]);
            if (!p.itemName.empty()) attrs.emplace_back("ArrayItemName", std::string(p.itemName));
            inv.RegisterParamInfo(info, op.name, p.name, "", soap::formatAttributes(attrs), p.flags);
        }
    }
}

void registerTypes(std::span<const TypeReg> types, std::span<const ClassReg> classes,
                   std::span<const PropNameReg> props, std::span<const std::string> namespaces) {
    auto& reg = soap::RemTypeRegistry();
    for (const TypeReg& t : types)
        reg.RegisterXSInfo(*t.type, namespaces[std::size_t(t.ns)], t.declaredName, t.xmlName);
    for (const ClassReg& c : classes)
        reg.RegisterXSClass(c.cls(), namespaces[std::size_t(c.ns)], c.declaredName, c.xmlName, false, false);
    for (const PropNameReg& p : props)
        reg.RegisterExternalPropName(p.cls(), p.property, attributes("ArrayItemName", p.itemName));
    std::lock_guard lock(tablesMutex);
    // Spans are stored, not their elements, so the tables must outlive this list.
    tablesRegistered.push_back({types, classes, props});
}

std::vector<RegisteredTables> registeredTables() {
    std::lock_guard lock(tablesMutex);
    return tablesRegistered;
}

} // namespace services::framework
