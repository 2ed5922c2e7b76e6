/*
 * Converts between a list of key and value pairs and bracketed text such as [a="1", b="2"]. Lookup
 * of a single value goes through the full parser, so malformed text raises std::invalid_argument
 * there too.
 */
#include "soap/attributes.h"

#include <cctype>
#include <stdexcept>

namespace soap {

std::string formatAttributes(const AttributeList& attrs) {
    if (attrs.empty()) return {};
    std::string s = "[";
    for (std::size_t i = 0; i < attrs.size(); ++i) {
        if (i) s += ", ";
        s += attrs[i].first + "=\"" + attrs[i].second + "\"";
    }
    return s + "]";
}

AttributeList parseAttributes(std::string_view t) {
    AttributeList out;
    auto ws = [&](std::size_t& p) {
        while (p < t.size() && (t[p] == ' ' || t[p] == '\t')) ++p;
    };
    std::size_t p = 0;
    ws(p);
    // Blank text is an empty list, matching what formatAttributes() writes for one. Brackets with
    // nothing inside are rejected, because a key must follow '['.
    if (p == t.size()) return out;
    auto bad = [&] { return std::invalid_argument("malformed attribute text '" + std::string(t) + "'"); };
    if (t[p++] != '[') throw bad();
    for (;;) {
        ws(p);
        std::size_t k = p;
        while (p < t.size() && (std::isalnum(static_cast<unsigned char>(t[p])) || t[p] == '_')) ++p;
        if (k == p) throw bad();
        std::string key(t.substr(k, p - k));
        ws(p);
        if (p >= t.size() || t[p++] != '=') throw bad();
        ws(p);
        if (p >= t.size() || (t[p] != '"' && t[p] != '\'')) throw bad();
        // The value runs to the same kind of quote that opened it, so a single-quoted value may
        // contain double quotes.
        char q = t[p++];
        std::size_t v = p;
        while (p < t.size() && t[p] != q) ++p;
        if (p >= t.size()) throw bad();
        out.emplace_back(std::move(key), std::string(t.substr(v, p - v)));
        ++p;
        ws(p);
        if (p < t.size() && t[p] == ',') {
            ++p;
            continue;
        }
        if (p < t.size() && t[p] == ']') {
            ++p;
            break;
        }
        throw bad();
    }
    ws(p);
    // Only spaces and tabs may follow the closing bracket.
    if (p != t.size()) throw bad();
    return out;
}

std::optional<std::string> attributeValue(std::string_view text, std::string_view key) {
    // With duplicate keys the first one wins.
    for (auto& [k, v] : parseAttributes(text))
        if (k == key) return v;
    return std::nullopt;
}

} // namespace soap
