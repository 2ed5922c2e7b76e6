#pragma once
// Descriptors of a port type and of its operations, which the binding generator writes as
// constants: everything a call needs to write its request and read its answer, read as it is by
// the transport (no lookup in the registries, no attribute text).

#include <span>
#include <string>
#include <string_view>

#include "soap/registry.h"
#include "soap/remotable.h"

namespace soap {

struct PortDescriptor {
    std::string_view name;
    Guid guid;                  // finds the invoke options callers registered (SOAP 1.2)
    const std::string* ns;      // the target namespace, as the binding registered it
    std::string_view encoding;  // "" for none: UTF-8
    TIntfInvokeOptions options; // document or RPC (encoded unless literal)
};

// A parameter or the result, described as a property at offset 0: its element's name, the
// registered flags, classes and slot; an array's item element name in prop.itemName.
struct PartDescriptor {
    PropInfo prop;
    ParamDecl::Mode mode = ParamDecl::Mode::In;
    // Arrays: the items' namespace (their array type's or record's); null: the element's.
    const std::string* itemNs = nullptr;
};

struct OperationDescriptor {
    std::string_view name;
    std::string_view shown; // "<port type>.<operation>", as messages name it
    // The SOAP action in pieces, the target namespace standing between each two of them.
    std::span<const std::string_view> action;
    std::span<const PartDescriptor> params; // in declaration order
    // Null without a result. An empty name takes the first element that is no out parameter.
    const PartDescriptor* result = nullptr;
};

} // namespace soap
