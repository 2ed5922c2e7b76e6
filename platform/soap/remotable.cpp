/*
 * Does the generic work behind the property tables: it stores values into records and frees them
 * again without knowing the records' C++ types. A field is reached by its offset, and a switch
 * over the property's kind settles how to treat it; where the kind is not enough, the SlotOps of
 * the binding take over. Class descriptions are linked through their base functions, which the
 * property listing and the ancestry test follow. Small helpers for GUID text, enumeration names
 * and XML copies stand beside this.
 */
#include "soap/remotable.h"
#include "soap/variant.h"
#include "soap/xmldocument.h"
#include "soap/xsdatetime.h"
#include "soap/xsdecimal.h"

#include <cstdio>
#include <stdexcept>

namespace soap {

std::string_view kindName(Kind k) {
    switch (k) {
    case Kind::None:
        return "none";
    case Kind::String:
        return "string";
    case Kind::Int:
        return "int";
    case Kind::Long:
        return "long";
    case Kind::Short:
        return "short";
    case Kind::UnsignedByte:
        return "unsignedByte";
    case Kind::Double:
        return "double";
    case Kind::Boolean:
        return "boolean";
    case Kind::DateTime:
        return "dateTime";
    case Kind::Decimal:
        return "decimal";
    case Kind::AnyType:
        return "anyType";
    case Kind::Enum:
        return "enumeration";
    case Kind::Record:
        return "record";
    case Kind::XmlDocument:
        return "XML document";
    case Kind::Array:
        return "array";
    case Kind::Bytes:
        return "base64Binary";
    }
    return "?";
}

std::string Guid::toString() const {
    char buf[48];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(d1),
                  unsigned(d2), unsigned(d3), d4[0], d4[1], d4[2], d4[3], d4[4], d4[5], d4[6], d4[7]);
    return buf;
}

Guid Guid::parse(std::string_view t) {
    if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
    // Reads n hex digits of either case without checking the length of t, so the size test below
    // has to pass before the first call. With n at most 8 the value fits the 32 bits of d1.
    auto hex = [&](std::size_t pos, std::size_t n) {
        unsigned long long v = 0;
        for (std::size_t i = pos; i < pos + n; ++i) {
            char c = t[i];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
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
    // Positions 24 to 35 hold the last twelve digits: i = 0 reads 24 and 25 into d4[2], i = 5
    // reads 34 and 35 into d4[7].
    for (int i = 0; i < 6; ++i) g.d4[2 + i] = std::uint8_t(hex(24 + 2 * i, 2));
    return g;
}

int EnumInfo::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] == name) return int(i);
    return -1;
}

namespace {

template <class T> void moveInto(void* field, void* carrier) {
    *static_cast<T*>(field) = std::move(*static_cast<T*>(carrier));
}

// Takes the object out of the field, clears the field, then frees the object.
template <class T> void takeAndFree(void* field) {
    T*& slot = *static_cast<T**>(field);
    T* e = slot;
    slot = nullptr;
    delete e;
}

} // namespace

// The carrier must have exactly the type the kind calls for, as it is cast without a check.
// Pointers are taken over: the caller must not delete them afterwards, even if its carrier still
// holds the address.
void PropInfo::write(TRemotable* r, void* carrier) const {
    void* f = field(r);
    switch (kind) {
    case Kind::String:
        moveInto<std::string>(f, carrier);
        break;
    case Kind::Int:
        moveInto<std::int32_t>(f, carrier);
        break;
    case Kind::Long:
        moveInto<std::int64_t>(f, carrier);
        break;
    case Kind::Short:
        moveInto<std::int16_t>(f, carrier);
        break;
    case Kind::UnsignedByte:
        moveInto<std::uint8_t>(f, carrier);
        break;
    case Kind::Double:
        moveInto<double>(f, carrier);
        break;
    case Kind::Boolean:
        moveInto<bool>(f, carrier);
        break;
    case Kind::DateTime:
        // Without a slot the field is a plain owning pointer. With one it is held in another way,
        // such as the std::unique_ptr of a result, and the slot knows how to store into it.
        if (slot)
            slot->assign(f, carrier);
        else
            detail::replaceOwned(*static_cast<TXSDateTime**>(f), *static_cast<TXSDateTime**>(carrier));
        break;
    case Kind::Decimal:
        if (slot)
            slot->assign(f, carrier);
        else
            detail::replaceOwned(*static_cast<TXSDecimal**>(f), *static_cast<TXSDecimal**>(carrier));
        break;
    case Kind::AnyType:
        moveInto<Variant>(f, carrier);
        break;
    case Kind::Enum:
        // The enumeration's C++ type is not known here, so its 32 bits are copied as bytes.
        std::memcpy(f, carrier, sizeof(std::int32_t));
        break; // over std::int32_t
    case Kind::XmlDocument:
        moveInto<XmlDocumentRef>(f, carrier);
        break;
    case Kind::Bytes:
        moveInto<std::vector<std::uint8_t>>(f, carrier);
        break;
    case Kind::Record:
    case Kind::Array:
        slot->assign(f, carrier);
        break;
    case Kind::None:
        throw std::logic_error("property '" + std::string(name) + "' has no kind");
    }
    // Set last, so a store that throws leaves the has-value field as it was.
    if (hasValue >= 0) *reinterpret_cast<bool*>(reinterpret_cast<char*>(r) + hasValue) = true;
}

// Walks only the properties cls itself declares; those of a base class need a call with the base's
// description.
void releaseOwned(TRemotable* r, const ClassInfo& cls) {
    for (const PropInfo& p : cls.props)
        if (p.kind == Kind::Array && p.slot->release) p.slot->release(p.field(r));
    for (const PropInfo& p : cls.props) {
        switch (p.kind) {
        case Kind::Record:
            p.slot->release(p.field(r));
            break;
        case Kind::DateTime:
            takeAndFree<TXSDateTime>(p.field(r));
            break;
        case Kind::Decimal:
            takeAndFree<TXSDecimal>(p.field(r));
            break;
        default:
            break;
        }
    }
}

// The recursion puts the base's rows in front: with two base properties and three own ones, the
// own ones land at positions 2 to 4. The pointers lead into the tables, which must outlive the
// list.
std::vector<const PropInfo*> ClassInfo::allProps() const {
    std::vector<const PropInfo*> out;
    if (base) out = base()->allProps();
    for (const PropInfo& p : props) out.push_back(&p);
    return out;
}

bool ClassInfo::derivesFrom(const ClassInfo& other) const {
    // Descriptions are compared by address, and a class counts as derived from itself.
    for (const ClassInfo* c = this; c; c = c->base ? c->base() : nullptr)
        if (c == &other) return true;
    return false;
}

std::shared_ptr<XmlDocument> XmlDocument::copyOf(xmlNodePtr node) {
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    if (!doc) throw std::bad_alloc();
    // The 1 asks for a deep copy, attributes and children included, so the result does not depend
    // on the source tree's lifetime.
    xmlNodePtr copy = xmlDocCopyNode(node, doc, 1);
    if (!copy) {
        xmlFreeDoc(doc);
        throw std::bad_alloc();
    }
    xmlDocSetRootElement(doc, copy);
    return std::make_shared<XmlDocument>(doc);
}

} // namespace soap
