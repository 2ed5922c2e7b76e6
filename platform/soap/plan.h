#pragma once
// Wire plan of a record class: element names, namespaces and item names of its properties,
// resolved once from the type registry and kept until the registry changes.

#include <string>
#include <unordered_map>
#include <vector>

#include "soap/remotable.h"

namespace soap::detail {

struct PropPlan {
    const PropInfo* prop = nullptr;
    std::string elementNs; // namespace of the property's element ("" when unqualified)
    std::string itemName;  // arrays: item element name
    std::string itemNs;    // arrays: namespace of the item elements
    std::string enumNs;    // not used on the wire today; kept for diagnostics
};

struct ClassPlan {
    const ClassInfo* cls = nullptr;
    std::string ns;      // registered namespace of the class
    std::string xmlName; // registered XML name of the class
    std::vector<PropPlan> props;
    std::unordered_map<std::string, std::size_t> byName; // element local name -> property index
};

// Plan of a class (thread-safe; cached per registry generation).
const ClassPlan& planFor(const ClassInfo& cls);

// Item element name and namespace of an array property whose element is in elementNs: the
// registered item name where there is one, else the item type's name; the items in the array
// type's namespace, else the item record's, else elementNs.
void planItems(PropPlan& pp, const std::string& elementNs);

// Plan of a value outside a record (an operation's parameter or result, described at offset 0,
// an array with its item name): its element in elementNs, an array's items in itemNs.
PropPlan valuePlan(const PropInfo& p, std::string_view elementNs, std::string_view itemNs);

std::string xmlNameOf(const TypeInfo& t);

} // namespace soap::detail
