#include "soap/remotable.h"
#include "soap/xmldocument.h"

#include <cstdio>
#include <stdexcept>

namespace soap {

std::string_view kindName(Kind k) {
    switch (k) {
    case Kind::None: return "none";
    case Kind::String: return "string";
    case Kind::Int: return "int";
    case Kind::Long: return "long";
    case Kind::Short: return "short";
    case Kind::UnsignedByte: return "unsignedByte";
    case Kind::Double: return "double";
    case Kind::Boolean: return "boolean";
    case Kind::DateTime: return "dateTime";
    case Kind::Decimal: return "decimal";
    case Kind::AnyType: return "anyType";
    case Kind::Enum: return "enumeration";
    case Kind::Record: return "record";
    case Kind::XmlDocument: return "XML document";
    case Kind::Array: return "array";
    case Kind::Bytes: return "base64Binary";
    }
    return "?";
}

std::string Guid::toString() const {
    char buf[48];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(d1), unsigned(d2),
                  unsigned(d3), d4[0], d4[1], d4[2], d4[3], d4[4], d4[5], d4[6], d4[7]);
    return buf;
}

Guid Guid::parse(std::string_view t) {
    if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
    auto hex = [&](std::size_t pos, std::size_t n) {
        unsigned long long v = 0;
        for (std::size_t i = pos; i < pos + n; ++i) {
            char c = t[i];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) throw std::invalid_argument("malformed GUID '" + std::string(t) + "'");
            v = v * 16 + unsigned(d);
        }
        return v;
    };
    if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-')
        throw std::invalid_argument("malformed GUID '" + std::string(t) + "'");
    Guid g;
    g.d1 = std::uint32_t(hex(0, 8));
    g.d2 = std::uint16_t(hex(9, 4));
    g.d3 = std::uint16_t(hex(14, 4));
    g.d4[0] = std::uint8_t(hex(19, 2));
    g.d4[1] = std::uint8_t(hex(21, 2));
    for (int i = 0; i < 6; ++i) g.d4[2 + i] = std::uint8_t(hex(24 + 2 * i, 2));
    return g;
}

int EnumInfo::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] == name) return int(i);
    return -1;
}

std::vector<const PropInfo*> ClassInfo::allProps() const {
    std::vector<const PropInfo*> out;
    if (base) out = base()->allProps();
    for (const PropInfo& p : props) out.push_back(&p);
    return out;
}

bool ClassInfo::derivesFrom(const ClassInfo& other) const {
    for (const ClassInfo* c = this; c; c = c->base ? c->base() : nullptr)
        if (c == &other) return true;
    return false;
}

std::shared_ptr<XmlDocument> XmlDocument::copyOf(xmlNodePtr node) {
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    if (!doc) throw std::bad_alloc();
    xmlNodePtr copy = xmlDocCopyNode(node, doc, 1);
    if (!copy) {
        xmlFreeDoc(doc);
        throw std::bad_alloc();
    }
    xmlDocSetRootElement(doc, copy);
    return std::make_shared<XmlDocument>(doc);
}

} // namespace soap
