#pragma once
// Registration of a binding from the tables its generated code holds: operation and parameter
// information of a port type, and its types (step 4 and step 5 of a binding's registration).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "soap/registry.h"

namespace services::framework {

// WCF data-contract namespace URI of a CLR namespace.
std::string dataContractNamespace(std::string_view clrNamespace);

// Namespaces are indexes into the binding's table of namespace URIs; -1 is none.
struct ParamReg {
    std::string_view name;
    int ns;
    std::string_view itemName; // ArrayItemName; empty for none
    std::uint32_t flags;
};

struct OperationReg {
    std::string_view name;
    bool hasMethodInfo;
    std::string_view returnName; // ReturnName; empty for none
    std::uint32_t resultFlags;
    std::span<const ParamReg> params;
};

struct TypeReg {
    const soap::TypeInfo* type; // array type, enumeration or alias
    int ns;
    std::string_view declaredName;
    std::string_view xmlName; // empty when it is the declared name
};

struct ClassReg {
    const soap::ClassInfo& (*cls)();
    int ns;
    std::string_view declaredName;
    std::string_view xmlName; // empty when it is the declared name
};

struct PropNameReg {
    const soap::ClassInfo& (*cls)();
    std::string_view property;
    std::string_view itemName;
};

void registerOperations(const soap::InterfaceInfo& info, std::span<const OperationReg> ops,
                        std::span<const std::string> namespaces);
// Array types, enumerations and aliases first, then the classes (each record class before its
// element class, as the table lists them), then the array properties' item names.
void registerTypes(std::span<const TypeReg> types, std::span<const ClassReg> classes,
                   std::span<const PropNameReg> props, std::span<const std::string> namespaces);

// The tables each registerTypes call registered, in load order: which registry entries a binding
// made, for checks over the registry.
struct RegisteredTables {
    std::span<const TypeReg> types;
    std::span<const ClassReg> classes;
    std::span<const PropNameReg> props;
};
std::vector<RegisteredTables> registeredTables();

} // namespace services::framework
