/*
 * Writes records, single values and byte streams as XML through a libxml2 text writer, guided by
 * class and property descriptions. record walks the plan of a class, property picks the form for a
 * field and value writes the leaves; a field holding a record leads back into record. Attributes
 * must come after start() and before any content, because the first content closes the start tag.
 * Nested calls share one namespace stack, so start() and end() must pair up.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include <libxml/xmlwriter.h>

#include "soap/namespaces.h"
#include "soap/plan.h"
#include "soap/variant.h"
#include "soap/xml.h"
#include "soap/xmldocument.h"
#include "soap/xsdatetime.h"
#include "soap/xsdecimal.h"

namespace soap {

namespace {

const xmlChar* X(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}

// to_chars ignores the locale and gives the shortest digits that read back as the same double. It
// adds no terminating zero, so the end pointer sets the length.
template <class T> std::string num(T v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string dbl(double d) {
    // XML Schema spells these NaN, INF and -INF, while to_chars would give nan and inf.
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "INF" : "-INF";
    return num(d);
}

// Holds the state for one root element. The xmlTextWriter is borrowed, so the caller frees it.
class Writer {
  public:
    explicit Writer(xmlTextWriterPtr w) : m_w(w) {}

    void check(int rc) {
        if (rc < 0) throw WriteError("XML writer failed");
    }

    void start(std::string_view name, const std::string& ns) {
        // libxml2 needs a terminating zero, which a string_view does not promise, so the name is
        // copied.
        m_name.assign(name);
        check(xmlTextWriterStartElement(m_w, X(m_name.c_str())));
        const std::string& cur = m_nsStack.empty() ? m_rootDefault : m_nsStack.back();
        // Declares the default namespace only where it changes: under a parent in urn:a, a child
        // in urn:a gets no xmlns, while one in urn:b declares urn:b.
        if (ns != cur) check(xmlTextWriterWriteAttribute(m_w, X("xmlns"), X(ns.c_str())));
        // An empty stack marks the root, which declares the prefixes that later attributes rely
        // on. The check must precede the push below.
        if (m_nsStack.empty()) {
            check(xmlTextWriterWriteAttribute(m_w, X("xmlns:xsi"), X(ns::XmlSchemaInstance.data())));
            check(xmlTextWriterWriteAttribute(m_w, X("xmlns:xs"), X(ns::XmlSchema.data())));
        }
        m_nsStack.push_back(ns);
    }
    void end() {
        check(xmlTextWriterEndElement(m_w));
        m_nsStack.pop_back();
    }
    void nil() { check(xmlTextWriterWriteAttribute(m_w, X("xsi:nil"), X("true"))); }
    void text(const std::string& s) {
        if (!s.empty()) check(xmlTextWriterWriteString(m_w, X(s.c_str())));
    }
    void simple(std::string_view name, const std::string& ns, const std::string& value,
                Kind kind = Kind::None) {
        start(name, ns);
        type(kind);
        text(value);
        end();
    }
    // A byte stream in base64, written in pieces straight into the output: a whole file need not
    // be held twice more (as base64 text and escaped), and base64 needs no escaping.
    void bytes(std::string_view name, const std::string& ns, const std::vector<std::uint8_t>& data) {
        start(name, ns);
        type(Kind::Bytes);
        // A multiple of 3, since base64 maps 3 bytes to 4 characters and padding may only end the
        // text. For 100000 bytes the pieces are 49152, 49152 and 1696 bytes, and only the last is
        // padded.
        constexpr std::size_t piece = 3 * 16384;
        std::string out(base64Length(piece), '\0');
        for (std::size_t at = 0; at < data.size(); at += piece) {
            const std::size_t n =
                encodeBase64(data.data() + at, std::min(piece, data.size() - at), out.data());
            check(xmlTextWriterWriteRawLen(m_w, X(out.data()), int(n)));
        }
        end();
    }
    void type(Kind kind) {
        if (!m_typed || kind == Kind::None) return;
        std::string t = "xs:" + std::string(kindName(kind));
        check(xmlTextWriterWriteAttribute(m_w, X("xsi:type"), X(t.c_str())));
    }

    // Writes rec under the given name. A null rec becomes an empty element, marked nil if nillable
    // is set. declared is the class expected at this place; a differing actual class may need an
    // xsi:type.
    void record(const TRemotable* rec, const ClassInfo& declared, std::string_view name,
                const std::string& ns, bool nillable) {
        start(name, ns);
        if (!rec) {
            if (nillable) nil();
            end();
            return;
        }
        const ClassInfo& actual = rec->soapClass();
        const detail::ClassPlan& plan = detail::planFor(actual);
        // ClassInfo objects are compared by address, so a class must have just one. A class whose
        // recordOf is the declared one gets no xsi:type.
        bool elementOfDeclared = actual.recordOf && &actual.recordOf() == &declared;
        if (&actual != &declared && !elementOfDeclared && actual.derivesFrom(declared)) {
            // A derived record in a base-typed place names its type.
            const char* prefix = "t";
            check(xmlTextWriterWriteAttribute(m_w, X("xmlns:t"), X(plan.ns.c_str())));
            std::string qn = std::string(prefix) + ":" + plan.xmlName;
            check(xmlTextWriterWriteAttribute(m_w, X("xsi:type"), X(qn.c_str())));
        }
        for (const detail::PropPlan& pp : plan.props) {
            const PropInfo& p = *pp.prop;
            if (!p.stored(rec)) continue;
            property(rec, pp);
        }
        end();
    }

    // Serves plain fields and array items alike, so name and ns are passed apart from p. For
    // DateTime and Decimal, f points at a pointer, which may be null.
    void value(Kind k, const void* f, const PropInfo& p, std::string_view name, const std::string& ns,
               bool nillable) {
        switch (k) {
        case Kind::String:
            simple(name, ns, *static_cast<const std::string*>(f), k);
            break;
        case Kind::Int:
            simple(name, ns, num(*static_cast<const std::int32_t*>(f)), k);
            break;
        case Kind::Long:
            simple(name, ns, num(*static_cast<const std::int64_t*>(f)), k);
            break;
        case Kind::Short:
            simple(name, ns, num(*static_cast<const std::int16_t*>(f)), k);
            break;
        case Kind::UnsignedByte:
            simple(name, ns, num(unsigned(*static_cast<const std::uint8_t*>(f))), k);
            break;
        case Kind::Double:
            simple(name, ns, dbl(*static_cast<const double*>(f)), k);
            break;
        case Kind::Boolean:
            simple(name, ns, *static_cast<const bool*>(f) ? "true" : "false", k);
            break;
        case Kind::DateTime: {
            auto* v = *static_cast<TXSDateTime* const*>(f);
            start(name, ns);
            if (v)
                text(v->toString());
            else if (nillable)
                nil();
            end();
            break;
        }
        case Kind::Decimal: {
            auto* v = *static_cast<TXSDecimal* const*>(f);
            start(name, ns);
            if (v)
                text(v->toString());
            else if (nillable)
                nil();
            end();
            break;
        }
        case Kind::AnyType: {
            auto& v = *static_cast<const Variant*>(f);
            start(name, ns);
            // A null variant is marked nil whatever nillable says; any other value names its own
            // type.
            if (v.isNull()) {
                nil();
            } else {
                std::string t = std::string("xs:") + v.xsdType();
                check(xmlTextWriterWriteAttribute(m_w, X("xsi:type"), X(t.c_str())));
                text(v.text());
            }
            end();
            break;
        }
        case Kind::Enum: {
            std::int32_t v;
            // Copies the bits of an enum field, which must be 32 bits wide, without reading it
            // through a pointer of another type. The number indexes the names: with 3 of them, 0
            // to 2 pass and 3 throws.
            std::memcpy(&v, f, sizeof v);
            if (!p.enumInfo || v < 0 || std::size_t(v) >= p.enumInfo->values.size())
                throw WriteError("value " + std::to_string(v) + " out of range for enumeration of '" +
                                 std::string(p.name) + "'");
            simple(name, ns, std::string(p.enumInfo->values[std::size_t(v)]));
            break;
        }
        case Kind::Bytes:
            bytes(name, ns, *static_cast<const std::vector<std::uint8_t>*>(f));
            break;
        default:
            throw WriteError("cannot write value of kind " + std::string(kindName(k)));
        }
    }

    void property(const TRemotable* rec, const detail::PropPlan& pp) {
        const PropInfo& p = *pp.prop;
        const void* f = p.field(rec);
        bool nillable = p.flags & pfNillable;
        switch (p.kind) {
        case Kind::Record:
            record(p.record(rec), p.recordClass(), p.name, pp.elementNs, nillable);
            break;
        case Kind::XmlDocument: {
            auto& doc = *static_cast<const XmlDocumentRef*>(f);
            if (doc && doc->root()) {
                // An element reference keeps its own name and namespace.
                xmlBufferPtr buf = xmlBufferCreate();
                // The dump is already markup, so it is written raw to avoid a second escaping. rc
                // is checked only after the buffer is freed, because check may throw.
                xmlNodeDump(buf, doc->doc(), doc->root(), 0, 0);
                int rc = xmlTextWriterWriteRaw(m_w, xmlBufferContent(buf));
                xmlBufferFree(buf);
                check(rc);
            } else if (!(p.flags & pfElementRef)) {
                // Without a document, an ordinary property still gets an empty element, while an
                // element reference writes nothing.
                start(p.name, pp.elementNs);
                if (nillable) nil();
                end();
            }
            break;
        }
        case Kind::Array: {
            std::size_t n = p.length(f);
            // Unbounded items stand directly in the parent, so an empty array leaves no trace.
            // Otherwise a wrapper element is written even for no items. Null record items are
            // marked nil and so keep their position.
            bool unbounded = p.flags & pfUnbounded;
            if (!unbounded) start(p.name, pp.elementNs);
            for (std::size_t i = 0; i < n; ++i) {
                if (p.itemKind == Kind::Record)
                    record(p.recordItem(f, i), p.recordClass(), pp.itemName, pp.itemNs, true);
                else
                    value(p.itemKind, p.item(f, i), p, pp.itemName, pp.itemNs, true);
            }
            if (!unbounded) end();
            break;
        }
        default:
            value(p.kind, f, p, p.name, pp.elementNs, nillable);
        }
    }

    std::string m_rootDefault;
    bool m_typed = false; // SOAP encoding: simple values name their xsi:type

  private:
    xmlTextWriterPtr m_w;
    std::vector<std::string> m_nsStack;
    std::string m_name;
};

} // namespace

void writeRecordElement(xmlTextWriterPtr writer, const TRemotable& rec, std::string_view elementName,
                        std::string_view elementNs) {
    // A new Writer has an empty stack, so this element counts as a root and declares xsi and xs
    // itself, even inside a larger document.
    Writer w(writer);
    w.record(&rec, rec.soapClass(), elementName, std::string(elementNs), false);
}

void writeBytesElement(xmlTextWriterPtr writer, const std::vector<std::uint8_t>& bytes,
                       std::string_view elementName, std::string_view elementNs) {
    Writer w(writer);
    w.bytes(elementName, std::string(elementNs), bytes);
}

// Writes one value with no record around it. It calls property directly, so p.stored() is not
// consulted.
void writeValueElement(xmlTextWriterPtr writer, const PropInfo& p, const void* value,
                       std::string_view elementNs, std::string_view itemNs, bool typed) {
    const detail::PropPlan pp = detail::valuePlan(p, elementNs, itemNs);
    Writer w(writer);
    w.m_typed = typed;
    // The description's field is the value itself.
    w.property(static_cast<const TRemotable*>(value), pp);
}

namespace {

// A document of one root element that write() puts into the writer.
template <class Fn> std::string writeDocument(const WriteOptions& options, Fn&& write) {
    xmlBufferPtr buf = xmlBufferCreate();
    if (!buf) throw std::bad_alloc();
    xmlTextWriterPtr tw = xmlNewTextWriterMemory(buf, 0);
    if (!tw) {
        xmlBufferFree(buf);
        throw std::bad_alloc();
    }
    std::string out;
    try {
        if (options.indent) xmlTextWriterSetIndent(tw, 1);
        Writer w(tw);
        w.check(xmlTextWriterStartDocument(tw, "1.0", options.encoding.c_str(), nullptr));
        write(w);
        w.check(xmlTextWriterEndDocument(tw));
        // Freeing the writer flushes what it still holds, so it must happen before the buffer is
        // read. Clearing tw stops the catch block from freeing it again if the assignment throws.
        xmlFreeTextWriter(tw);
        tw = nullptr;
        // The explicit length matters because an encoding such as UTF-16 puts zero bytes in the
        // text.
        out.assign(reinterpret_cast<const char*>(xmlBufferContent(buf)), std::size_t(xmlBufferLength(buf)));
    } catch (...) {
        if (tw) xmlFreeTextWriter(tw);
        xmlBufferFree(buf);
        throw;
    }
    xmlBufferFree(buf);
    return out;
}

} // namespace

std::string writeRecord(const TRemotable& rec, std::string_view elementName, const WriteOptions& options,
                        const std::string* elementNs) {
    return writeDocument(options, [&](Writer& w) {
        // A null elementNs selects the namespace of the record's class; a given string is used
        // unchanged, even when empty.
        std::string ns = elementNs ? *elementNs : detail::planFor(rec.soapClass()).ns;
        w.record(&rec, rec.soapClass(), elementName, ns, false);
    });
}

std::string writeBytes(const std::vector<std::uint8_t>& bytes, std::string_view elementName,
                       std::string_view elementNs, const WriteOptions& options) {
    return writeDocument(options, [&](Writer& w) { w.bytes(elementName, std::string(elementNs), bytes); });
}

} // namespace soap
