/*
 * Converts a Variant to and from the text and type names of XML Schema. The switches run on the
 * index of the alternative held in m_v, so their case numbers follow the order of types in that
 * std::variant. Reading widens: integer types become one 64-bit integer, and float and decimal a
 * double, so a value read as short is written back as long.
 */
#include "soap/variant.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace soap {

const char* Variant::xsdType() const {
    switch (m_v.index()) {
    case 1:
        return "boolean";
    case 2:
        return "long";
    case 3:
        return "double";
    case 4:
        return "string";
    default:
        return "";
    }
}

std::string Variant::text() const {
    switch (m_v.index()) {
    case 1:
        return std::get<bool>(m_v) ? "true" : "false";
    case 2:
        return std::to_string(std::get<std::int64_t>(m_v));
    case 3: {
        double d = std::get<double>(m_v);
        if (std::isnan(d)) return "NaN";
        if (std::isinf(d)) return d > 0 ? "INF" : "-INF";
        char buf[40];
        // Seventeen significant digits bring a double back unchanged when parsed, at the price of
        // long forms: 0.1 is written as 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.17g", d);
        return buf;
    }
    case 4:
        return std::get<std::string>(m_v);
    default:
        return {};
    }
}

Variant Variant::fromXsd(std::string_view type, std::string_view text) {
    std::string t(text);
    auto bad = [&] { return std::invalid_argument("malformed " + std::string(type) + " value '" + t + "'"); };
    if (type.empty() || type == "string" || type == "anyURI" || type == "normalizedString" || type == "token")
        return Variant(t);
    if (type == "boolean") {
        if (t == "true" || t == "1") return Variant(true);
        if (t == "false" || t == "0") return Variant(false);
        throw bad();
    }
    if (type == "int" || type == "long" || type == "short" || type == "byte" || type == "integer" ||
        type == "unsignedByte" || type == "unsignedShort" || type == "unsignedInt") {
        // strtoll sets errno on overflow but does not clear it on success, so a leftover error
        // would refuse a good number.
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(t.c_str(), &end, 10);
        if (t.empty() || *end || errno) throw bad();
        return Variant(std::int64_t(v));
    }
    if (type == "double" || type == "float" || type == "decimal") {
        char* end = nullptr;
        double v = std::strtod(t.c_str(), &end);
        if (t.empty() || *end) throw bad();
        return Variant(v);
    }
    // Unknown simple types travel as their text.
    return Variant(t);
}

} // namespace soap
