/*
 * Works out how the properties of a record class are named on the wire and caches the result per
 * class. planFor looks in the cache and calls build on a miss; build walks the inheritance chain,
 * asks the type registry for names and leaves arrays to planItems. valuePlan makes the same kind
 * of plan for a single value from the names it is given, without registry or cache.
 */
#include "soap/plan.h"

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "soap/registry.h"

namespace soap::detail {

namespace {

std::string nsOf(const TypeInfo& t) {
    std::string ns, name;
    RemTypeRegistry().typeToXml(t, ns, name);
    return ns;
}

ClassPlan build(const ClassInfo& cls) {
    auto& reg = RemTypeRegistry();
    ClassPlan plan;
    plan.cls = &cls;
    // For an unregistered class typeToXml leaves both strings untouched, so the namespace stays
    // empty and only the name needs a fallback.
    if (!reg.typeToXml(cls, plan.ns, plan.xmlName)) plan.xmlName = cls.declaredName;
    // Properties of the chain, each in the namespace of the class that declares it.
    std::vector<const ClassInfo*> chain;
    // Inserting at the front puts the root class first, so inherited properties precede those of
    // the derived class.
    for (const ClassInfo* c = &cls; c; c = c->base ? c->base() : nullptr) chain.insert(chain.begin(), c);
    for (const ClassInfo* c : chain) {
        std::string declNs = nsOf(*c);
        if (declNs.empty() && c->recordOf) declNs = nsOf(c->recordOf());
        for (const PropInfo& p : c->props) {
            PropPlan pp;
            pp.prop = &p;
            pp.elementNs = (p.flags & pfUnqualified) ? std::string() : declNs;
            if (p.kind == Kind::Array) planItems(pp, declNs);
            // The items of an unbounded array stand in the record without an enclosing element, so
            // a reader meets the item name, not the property name.
            std::string key =
                (p.kind == Kind::Array && (p.flags & pfUnbounded)) ? pp.itemName : std::string(p.name);
            // emplace keeps the first index for a repeated name, so a base class property wins
            // over a later one.
            plan.byName.emplace(key, plan.props.size());
            plan.props.push_back(std::move(pp));
        }
    }
    return plan;
}

} // namespace

void planItems(PropPlan& pp, const std::string& elementNs) {
    const PropInfo& p = *pp.prop;
    pp.itemName = p.itemName;
    if (pp.itemName.empty()) {
        if (p.itemKind == Kind::Record && p.recordClass)
            pp.itemName = xmlNameOf(p.recordClass());
        else if (p.itemKind == Kind::Enum && p.enumInfo)
            pp.itemName = xmlNameOf(*p.enumInfo);
        else
            pp.itemName = std::string(kindName(p.itemKind));
    }
    if (p.flags & pfUnbounded) {
        pp.itemNs = pp.elementNs;
    } else {
        std::string arrNs = p.arrayType ? nsOf(*p.arrayType) : std::string();
        if (arrNs.empty() && p.itemKind == Kind::Record && p.recordClass) arrNs = nsOf(p.recordClass());
        pp.itemNs = arrNs.empty() ? elementNs : arrNs;
    }
}

PropPlan valuePlan(const PropInfo& p, std::string_view elementNs, std::string_view itemNs) {
    if (p.offset != 0 || p.hasValue >= 0) throw std::logic_error("a value is described at offset 0");
    PropPlan pp;
    pp.prop = &p;
    pp.elementNs = elementNs;
    if (p.kind == Kind::Array) {
        if (p.itemName.empty())
            throw std::logic_error("array value '" + std::string(p.name) + "' without item name");
        pp.itemName = p.itemName;
        pp.itemNs = itemNs;
    }
    return pp;
}

std::string xmlNameOf(const TypeInfo& t) {
    std::string ns, name;
    if (RemTypeRegistry().typeToXml(t, ns, name)) return name;
    return std::string(t.declaredName);
}

const ClassPlan& planFor(const ClassInfo& cls) {
    static std::mutex mutex;
    static std::map<const ClassInfo*, std::unique_ptr<ClassPlan>> cache;
    static std::uint64_t generation = ~0ull;
    // Read before any plan is built: a registration made meanwhile leaves the stored number
    // behind, and the next call builds afresh.
    std::uint64_t g = RemTypeRegistry().generation();
    std::lock_guard lock(mutex);
    if (g != generation) {
        // Plans handed out earlier stay valid: retire them instead of freeing.
        static std::vector<std::unique_ptr<ClassPlan>> retired;
        // Only the pointer moves, not the plan it owns, so references already returned still hold.
        for (auto& [k, v] : cache) retired.push_back(std::move(v));
        cache.clear();
        generation = g;
    }
    auto& slot = cache[&cls];
    // If build throws, the slot stays null and the next call tries again.
    if (!slot) slot = std::make_unique<ClassPlan>(build(cls));
    return *slot;
}

} // namespace soap::detail
