/*
 * Compares registry entries, object trees and failed reads with what a test expects, and gathers
 * the differences as text. Checks append to one string instead of stopping at the first mismatch,
 * so a single failure shows several differences. The lifetime checks measure against live counts
 * taken at their start, so objects that were alive before do not disturb them.
 */
#include "support/soap_checks.h"

#include "soap/attributes.h"
#include "soap/registry.h"
#include "soap/xml.h"
#include "soap/xsdatetime.h"
#include "soap/xsdecimal.h"
#include "support/soap_trees.h"

namespace soaptrees {

namespace {

// Appends nothing when the two are equal; otherwise adds, for instance, "namespace 'a' instead of
// 'b'; ".
void compare(std::string& out, const char* what, const std::string& found, const std::string& expected) {
    if (found != expected) out += std::string(what) + " '" + found + "' instead of '" + expected + "'; ";
}

} // namespace

std::string paramAttributes(const std::string& ns, const std::string& item) {
    soap::AttributeList a{{"Namespace", ns}};
    // An empty item leaves ArrayItemName out altogether, rather than writing it with an empty
    // value.
    if (!item.empty()) a.emplace_back("ArrayItemName", item);
    return soap::formatAttributes(a);
}

std::string registeredAs(const TypeRow& row) {
    auto e = soap::RemTypeRegistry().find(row.type);
    if (!e) return row.declared + " is not registered";
    std::string out;
    compare(out, "declared name", e->declaredName, row.declared);
    compare(out, "XML name", e->xmlName, row.xml);
    compare(out, "namespace", e->ns, row.ns);
    return out;
}

std::string freedOnce(const TreeCase& t) {
    const int levels = t.levels;
    LiveCounts counts;
    std::unique_ptr<soap::TRemotable> tree = t.make();
    fill(*tree, levels);
    Census c = census(*tree);
    std::string out;
    // A tree filled 2 levels deep must reach a depth of at least 3.
    if (c.depth <= levels) out += "only " + std::to_string(c.depth) + " levels; ";
    // With 5 records alive beforehand and 3 counted in the tree, exactly 8 must be alive now.
    // Dates and decimals follow the same rule.
    if (soap::TRemotable::liveCount() != counts.records + c.records ||
        soap::TXSDateTime::liveCount() != counts.dates + c.dates ||
        soap::TXSDecimal::liveCount() != counts.decimals + c.decimals)
        out += "more alive than the tree holds; ";
    tree.reset(); // through the base
    if (std::string l = counts.leaks(); !l.empty()) out += "left alive: " + l;
    return out;
}

// Only ReadError is caught; an exception of another type passes on to the caller.
std::string readFails(const std::function<void()>& read, const std::string& element,
                      const std::string& problem) {
    LiveCounts counts;
    std::string out;
    try {
        read();
        out = "accepted; ";
    } catch (const soap::ReadError& e) {
        compare(out, "element", e.element(), element);
        if (std::string(e.what()).find(problem) == std::string::npos)
            out += std::string("message '") + e.what() + "' without '" + problem + "'; ";
    }
    // Checked after the handler, so a partly built tree must have been freed while the exception
    // unwound.
    if (std::string l = counts.leaks(); !l.empty()) out += "left alive: " + l;
    return out;
}

} // namespace soaptrees
