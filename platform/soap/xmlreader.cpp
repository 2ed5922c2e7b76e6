/*
 * Turns XML text into records and values. The text is first scanned raw against the limits, then
 * parsed by libxml2 into a tree; the answer element is picked from the root or a SOAP Body, and
 * Reader walks down from it, led by the class's plan, handing what it reads to the properties'
 * write accessors. Entry points that take an element start at that walk and leave the tree to the
 * caller. A ReadError gains the names of enclosing elements as it passes up through the walk. What
 * has been read stays in a local owner until the accessor has returned, so a failure frees it.
 */
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include "soap/namespaces.h"
#include "soap/plan.h"
#include "soap/registry.h"
#include "soap/variant.h"
#include "soap/xml.h"
#include "soap/xmldocument.h"
#include "soap/xsdatetime.h"
#include "soap/xsdecimal.h"

namespace soap {

// The base class is initialised before the members, so the message is joined from both strings
// while they are still whole, and only then are they moved.
ReadError::ReadError(std::string element, std::string problem)
    : std::runtime_error(element + ": " + problem), m_element(std::move(element)),
      m_problem(std::move(problem)) {}

void ReadError::prepend(std::string_view parent) {
    m_element = std::string(parent) + "/" + m_element;
    // A runtime_error's text cannot be edited, so the base part is replaced by a new one;
    // otherwise what() would keep the shorter path. An error at item, prepended with list, then
    // reads list/item followed by the problem.
    static_cast<std::runtime_error&>(*this) = std::runtime_error(m_element + ": " + m_problem);
}

namespace {

const char* C(const xmlChar* s) {
    return reinterpret_cast<const char*>(s);
}

// Reached from the parser's callback through the context's _private pointer. It lets parseDocument
// tell a refused document type from XML that is merely malformed.
struct ParseGuard {
    bool doctype = false;
};

// Stands in for libxml2's internalSubset handler, which is called when a document type declaration
// is met. The parser passes its own context as ctx, which is how the guard is found.
void onDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* c = static_cast<xmlParserCtxtPtr>(ctx);
    static_cast<ParseGuard*>(c->_private)->doctype = true;
    xmlStopParser(c);
}

// Answers each entity lookup with "not declared", so a reference to one makes the document
// malformed. The predefined ones such as amp and lt still work, since the parser resolves them
// before asking.
xmlEntityPtr noEntity(void*, const xmlChar*) {
    return nullptr;
}

// Keeps libxml2 from printing to stderr. The message is not lost: parseDocument takes it from the
// context's last error.
void quietError(void*, const char*, ...) {}

// Strips the four characters XML counts as white space, whatever the locale. The result is a view
// into the same storage as s.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Text of a simple element without copying when it is one text node.
std::string_view textOf(xmlNodePtr n, std::string& scratch) {
    // The result points into the tree or into scratch, so it holds only while the node lives and
    // until scratch is used for another call.
    xmlNodePtr c = n->children;
    if (!c) return {};
    if (!c->next && (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)) return C(c->content);
    // Several children arise when a comment or processing instruction splits the text: 12, a
    // comment and 34 read as 1234. A lone child that is no text also comes here, so a nested
    // element is refused and a lone comment reads as empty.
    scratch.clear();
    for (; c; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
            scratch += C(c->content);
        else if (c->type == XML_ELEMENT_NODE)
            throw ReadError(C(n->name), "element content where a value was expected");
    }
    return scratch;
}

// The attribute is recognised by its namespace, not its prefix, so a document may bind any prefix
// to it. A value other than true or 1 counts as not nil.
bool isNil(xmlNodePtr n) {
    for (xmlAttrPtr a = n->properties; a; a = a->next) {
        if (std::strcmp(C(a->name), "nil") == 0 && a->ns && ns::XmlSchemaInstance == C(a->ns->href) &&
            a->children && a->children->content) {
            std::string_view v = trim(C(a->children->content));
            return v == "true" || v == "1";
        }
    }
    return false;
}

// No namespace is returned as an empty view, so it can be compared directly with the plan's and
// the caller's names.
std::string_view nsOf(xmlNodePtr n) {
    return n->ns && n->ns->href ? C(n->ns->href) : "";
}

xmlAttrPtr xsiType(xmlNodePtr n) {
    for (xmlAttrPtr a = n->properties; a; a = a->next)
        if (std::strcmp(C(a->name), "type") == 0 && a->ns && ns::XmlSchemaInstance == C(a->ns->href))
            return a;
    return nullptr;
}

template <class T> T integer(std::string_view s, const char* type, xmlNodePtr n) {
    s = trim(s);
    // from_chars takes no plus sign, though XML Schema allows one. It is dropped only before a
    // digit: +7 reads as 7, while +-5 keeps its plus and is refused rather than read as -5.
    if (s.size() > 1 && s.front() == '+' && s[1] >= '0' && s[1] <= '9') s.remove_prefix(1);
    T v{};
    // The width of T sets the range: 300 as an unsignedByte comes back out of range, and -1 is
    // refused because from_chars accepts no minus for unsigned types. The end pointer catches
    // trailing characters, as in 12x.
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size())
        throw ReadError(C(n->name), std::string("malformed ") + type + " value '" + std::string(s) + "'");
    return v;
}

// XML Schema's lexical form of a double: a decimal number with an optional exponent, INF, -INF
// (and +INF) or NaN. std::from_chars would also take "inf", "nan" or "infinity".
bool isXsdDouble(std::string_view s) {
    if (s == "NaN" || s == "INF" || s == "-INF" || s == "+INF") return true;
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i - start;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Digits before and after the point are counted together, so 5. and .5 pass and a lone point
    // fails. For -1.5e3 the sign is skipped, the mantissa counts 1 and then 2 digits, the exponent
    // has one, and i ends at 6, the length.
    std::size_t mantissa = digits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == s.size();
}

// XML Schema's base64Binary: groups of four characters from the alphabet, whitespace between
// them allowed, '=' only as the padding of the last group (whose unused bits are zero).
std::vector<std::uint8_t> unbase64(std::string_view s, xmlNodePtr n) {
    std::vector<std::uint8_t> out;
    out.reserve(s.size() / 4 * 3);
    // acc collects six bits per character and bits counts those not yet written out, at most 12 at
    // a time. Bits already written stay in acc's upper part, where the cast to a byte and the
    // final mask ignore them.
    unsigned acc = 0;
    int bits = 0, pad = 0;
    std::size_t chars = 0;
    auto bad = [&] { return ReadError(C(n->name), "malformed base64 content"); };
    for (char ch : s) {
        int d;
        if (ch >= 'A' && ch <= 'Z')
            d = ch - 'A';
        else if (ch >= 'a' && ch <= 'z')
            d = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9')
            d = ch - '0' + 52;
        else if (ch == '+')
            d = 62;
        else if (ch == '/')
            d = 63;
        else if (ch == '=') {
            // padding: after two or three characters of the last group, at most two
            if (++pad > 2 || chars % 4 < 2) throw bad();
            // Padding counts towards the group, so that a complete text ends on a multiple of
            // four. In TWE== the first sign completes the group, and the second then finds chars %
            // 4 at 0 and is refused.
            ++chars;
            continue;
        } else if (ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t')
            continue;
        else
            throw bad();
        // Data after padding would mean a group in the middle of the text had been padded.
        if (pad) throw bad();
        ++chars;
        // For TWE= the values are 19, 22 and 4. After the second, 12 bits are held and the upper 8
        // give 77; after the third, 10 are held and give 97, leaving two zero bits that the
        // padding accounts for.
        acc = (acc << 6) | unsigned(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(std::uint8_t(acc >> bits));
        }
    }
    // A group cut short is refused, and so are leftover bits that are not zero: TQ== leaves 0000
    // and gives one byte, while TR== leaves 0001 and fails. Empty text passes and gives no bytes.
    if (chars % 4 != 0 || (acc & ((1u << bits) - 1)) != 0) throw bad();
    return out;
}

std::string qualified(std::string_view ns, std::string_view name) {
    return ns.empty() ? std::string(name) : "{" + std::string(ns) + "}" + std::string(name);
}

// Records created while reading one array, freed if reading fails half way.
struct RecordBatch {
    // Raw pointers, because the write accessor is given the address of this very vector. Null
    // entries stand for nil items, and deleting them does nothing.
    std::vector<TRemotable*> items;
    ~RecordBatch() {
        for (TRemotable* r : items) delete r;
    }
};

// Fills records from a tree. record and property call each other for nested records, so the
// recursion goes as deep as the elements do. Its one member is a text buffer, reused from value to
// value.
class Reader {
  public:
    std::unique_ptr<TRemotable> record(xmlNodePtr node, const ClassInfo& declared) {
        const ClassInfo* cls = &declared;
        // From here on the class named in the document counts, not the declared one, so that a
        // derived record is created and its own plan is used to match elements.
        if (xmlAttrPtr t = xsiType(node)) cls = &typed(node, t, declared);
        std::unique_ptr<TRemotable> rec(cls->create());
        const detail::ClassPlan& plan = detail::planFor(*cls);
        std::vector<char> seen(plan.props.size(), 0);
        // Items of unbounded arrays arrive as siblings; gather them and store once at the end.
        std::vector<std::pair<std::size_t, xmlNodePtr>> unboundedFirst;
        // The property expected next, which saves a map lookup when elements come in plan order.
        // Order is not enforced: with properties a, b, c and elements a, c, b, the first matches
        // the hint and the other two are found by name.
        std::size_t hint = 0;
        for (xmlNodePtr c = node->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            std::size_t idx;
            if (hint < plan.props.size() && matches(plan.props[hint], c)) {
                idx = hint;
            } else {
                auto it = plan.byName.find(C(c->name));
                if (it == plan.byName.end()) continue; // unknown elements are skipped
                idx = it->second;
            }
            const detail::PropPlan& pp = plan.props[idx];
            if (pp.prop->kind == Kind::Array && (pp.prop->flags & pfUnbounded)) {
                // Only the first item's node is kept, since unboundedArray finds the rest by
                // walking on from it. The hint stays where it is, so further items of an array the
                // hint points at match at once.
                if (!seen[idx]) unboundedFirst.emplace_back(idx, c);
                seen[idx] = 1;
                continue;
            }
            hint = idx + 1;
            if (seen[idx]) {
                ReadError e(C(c->name), "repeated element of a single-valued property");
                e.prepend(C(node->name));
                throw e;
            }
            seen[idx] = 1;
            try {
                // The handler catches by reference and rethrows with a bare throw, so the same
                // error object climbs through the nested calls and collects one name at each
                // level.
                property(rec.get(), pp, c);
            } catch (ReadError& e) {
                e.prepend(C(node->name));
                throw;
            }
        }
        // Runs after the loop because the write accessor takes a whole array at once: writing per
        // item would hand over a series of one-item arrays.
        for (auto& [idx, first] : unboundedFirst) {
            try {
                unboundedArray(rec.get(), plan.props[idx], first);
            } catch (ReadError& e) {
                e.prepend(C(node->name));
                throw;
            }
        }
        // An unbounded array has no element of its own, so its absence means no items and is not
        // an error. Such an array is then not written at all, and the record keeps what create
        // gave it.
        for (std::size_t i = 0; i < plan.props.size(); ++i) {
            const PropInfo& p = *plan.props[i].prop;
            if (!seen[i] && !p.optional() && !(p.kind == Kind::Array && (p.flags & pfUnbounded)))
                throw ReadError(C(node->name), "missing required element '" + std::string(p.name) + "'");
        }
        return rec;
    }

  private:
    // The class an xsi:type names: the declared one, or a registered record derived from it. A
    // type outside the declared one's hierarchy would fill the wrong fields, so it is refused.
    static const ClassInfo& typed(xmlNodePtr node, xmlAttrPtr t, const ClassInfo& declared) {
        // An xsi:type attribute with no value has no text child, so an empty string stands in for
        // it.
        std::string qn(trim(C(t->children ? t->children->content : BAD_CAST "")));
        std::string prefix, local = qn;
        if (auto c = qn.find(':'); c != std::string::npos) {
            prefix = qn.substr(0, c);
            local = qn.substr(c + 1);
        }
        // A name without a prefix belongs to the default namespace, which xmlSearchNs looks up
        // when given null. A prefix bound to nothing gives an empty href, and the name is then
        // judged as one without a namespace.
        xmlNsPtr ns = xmlSearchNs(node->doc, node, prefix.empty() ? nullptr : BAD_CAST prefix.c_str());
        const std::string_view href = ns ? C(ns->href) : "";
        const detail::ClassPlan& plan = detail::planFor(declared);
        // The declared class is accepted by its plan's name before the registry is asked, so
        // naming it outright needs no lookup.
        if (href == plan.ns && local == plan.xmlName) return declared;
        const ClassInfo* named = RemTypeRegistry().classOf(href, local);
        if (named && named->derivesFrom(declared)) return *named;
        throw ReadError(C(node->name), "xsi:type '" + qn + "' names no record derived from " +
                                           qualified(plan.ns, plan.xmlName));
    }

    // Items of an unbounded array stand directly in the record, so they are matched by the item
    // name; other properties go by their own.
    static bool matches(const detail::PropPlan& pp, xmlNodePtr c) {
        const PropInfo& p = *pp.prop;
        std::string_view key =
            (p.kind == Kind::Array && (p.flags & pfUnbounded)) ? std::string_view(pp.itemName) : p.name;
        return key == C(c->name);
    }

    // The accessor wants the address of a value of the property's type, so a bare nullptr has to
    // become a typed pointer variable first.
    template <class T> static void put(TRemotable* rec, const PropInfo& p, T v) { p.write(rec, &v); }

    // Reads a simple value of kind k from element n into carrier storage and hands it to fn. An
    // empty date-time or decimal reads as null only where a null may stand.
    template <class Fn> void simple(Kind k, const PropInfo& p, xmlNodePtr n, bool mayBeNull, Fn&& fn) {
        bool nil = isNil(n);
        // t may point into m_scratch, which the next textOf call overwrites, so each case must
        // finish with it before another element is read. For nil it is empty, and numbers then
        // take 0 and pointers null.
        std::string_view t = nil ? std::string_view() : textOf(n, m_scratch);
        switch (k) {
        case Kind::String: {
            // Not trimmed, unlike the other kinds: white space belongs to a string's value.
            std::string v(t);
            fn(v);
            break;
        }
        case Kind::Int: {
            std::int32_t v = nil ? 0 : integer<std::int32_t>(t, "int", n);
            fn(v);
            break;
        }
        case Kind::Long: {
            std::int64_t v = nil ? 0 : integer<std::int64_t>(t, "long", n);
            fn(v);
            break;
        }
        case Kind::Short: {
            std::int16_t v = nil ? 0 : integer<std::int16_t>(t, "short", n);
            fn(v);
            break;
        }
        case Kind::UnsignedByte: {
            std::uint8_t v = nil ? 0 : integer<std::uint8_t>(t, "unsignedByte", n);
            fn(v);
            break;
        }
        case Kind::Double: {
            double v = 0;
            if (!nil) {
                std::string_view s = trim(t);
                if (!isXsdDouble(s))
                    throw ReadError(C(n->name), "malformed double value '" + std::string(s) + "'");
                if (s == "NaN")
                    v = std::numeric_limits<double>::quiet_NaN();
                else if (s == "INF" || s == "+INF")
                    v = std::numeric_limits<double>::infinity();
                else if (s == "-INF")
                    v = -std::numeric_limits<double>::infinity();
                else {
                    // The form check has allowed a leading plus, which from_chars does not take.
                    if (s.front() == '+') s.remove_prefix(1);
                    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
                    // Well-formed numbers can still fail here: 1e999 passes the form check but
                    // lies outside the range of a double.
                    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
                        throw ReadError(C(n->name), "malformed double value '" + std::string(s) + "'");
                }
            }
            fn(v);
            break;
        }
        case Kind::Boolean: {
            bool v = false;
            if (!nil) {
                std::string_view s = trim(t);
                if (s == "true" || s == "1")
                    v = true;
                else if (s == "false" || s == "0")
                    v = false;
                else
                    throw ReadError(C(n->name), "malformed boolean value '" + std::string(s) + "'");
            }
            fn(v);
            break;
        }
        case Kind::DateTime: {
            std::unique_ptr<TXSDateTime> v;
            if (!nil && trim(t).empty() && !mayBeNull) throw ReadError(C(n->name), "empty date-time");
            if (!nil && !trim(t).empty()) {
                v = std::make_unique<TXSDateTime>();
                if (!TXSDateTime::tryParse(t, *v))
                    throw ReadError(C(n->name), "malformed date-time '" + std::string(trim(t)) + "'");
            }
            TXSDateTime* raw = v.get();
            // fn runs while v still owns the object, so if it throws the object is freed.
            // Ownership is let go only after fn has taken the pointer; releasing first would leak
            // on failure. Decimal does the same.
            fn(raw);
            v.release();
            break;
        }
        case Kind::Decimal: {
            std::unique_ptr<TXSDecimal> v;
            if (!nil && trim(t).empty() && !mayBeNull) throw ReadError(C(n->name), "empty decimal");
            if (!nil && !trim(t).empty()) {
                v = std::make_unique<TXSDecimal>();
                if (!TXSDecimal::tryParse(t, *v))
                    throw ReadError(C(n->name), "malformed decimal '" + std::string(trim(t)) + "'");
            }
            TXSDecimal* raw = v.get();
            fn(raw);
            v.release();
            break;
        }
        case Kind::AnyType: {
            Variant v;
            if (!nil) {
                std::string type;
                if (xmlAttrPtr a = xsiType(n); a && a->children) {
                    type = trim(C(a->children->content));
                    // Only the local name decides, so xsd:int and a bare int read alike; the
                    // prefix is not resolved. Without an xsi:type the name stays empty and the
                    // value becomes a string.
                    if (auto c = type.find(':'); c != std::string::npos) type = type.substr(c + 1);
                }
                try {
                    v = Variant::fromXsd(type, t);
                } catch (const std::invalid_argument& e) {
                    // Turned into a ReadError so that it carries the element and can gain its
                    // path; the catch blocks further up take no other type.
                    throw ReadError(C(n->name), e.what());
                }
            }
            fn(v);
            break;
        }
        case Kind::Enum: {
            std::string_view s = trim(t);
            // An enumeration is held as the index of its name. A property without enumInfo has no
            // valid names, so whatever its text it is refused.
            int idx = p.enumInfo ? p.enumInfo->indexOf(s) : -1;
            if (idx < 0) throw ReadError(C(n->name), "unknown enumeration value '" + std::string(s) + "'");
            std::int32_t v = idx;
            fn(v);
            break;
        }
        case Kind::Bytes: {
            auto v = unbase64(t, n);
            fn(v);
            break;
        }
        default:
            throw ReadError(C(n->name), "cannot read value of kind " + std::string(kindName(k)));
        }
    }

  public:
    void property(TRemotable* rec, const detail::PropPlan& pp, xmlNodePtr n) {
        const PropInfo& p = *pp.prop;
        const bool nillable = p.flags & pfNillable;
        // Tested before the switch, so where a case below finds nil, the property is known to
        // allow it.
        if (!nillable && isNil(n)) throw ReadError(C(n->name), "xsi:nil on an element that is not nillable");
        switch (p.kind) {
        case Kind::Record: {
            if (isNil(n)) {
                // Null is written rather than left out, so that the accessor also runs for a nil
                // element.
                put<TRemotable*>(rec, p, nullptr);
                return;
            }
            std::unique_ptr<TRemotable> child = record(n, p.recordClass());
            TRemotable* raw = child.get();
            // As with dates, child lets go only once the write has returned.
            p.write(rec, &raw);
            child.release();
            return;
        }
        case Kind::XmlDocument: {
            XmlDocumentRef doc;
            // A deep copy is needed because the record outlives the parsed document, which
            // readRecord frees on return.
            if (!isNil(n)) doc = XmlDocument::copyOf(n);
            p.write(rec, &doc);
            return;
        }
        case Kind::Array: {
            if (isNil(n)) {
                // A nil array ends up the same as an element without items: the accessor gets an
                // empty vector.
                emptyArray(rec, p);
                return;
            }
            // The children are all checked before one is read, so a foreign element is reported
            // ahead of a bad value in an earlier item. Both the local name and the namespace must
            // match.
            std::vector<xmlNodePtr> items;
            for (xmlNodePtr c = n->children; c; c = c->next) {
                if (c->type != XML_ELEMENT_NODE) continue;
                if (pp.itemName != C(c->name) || pp.itemNs != nsOf(c)) {
                    ReadError e(C(c->name),
                                "element that is not an item of the array (items are '" + pp.itemName + "')");
                    e.prepend(C(n->name));
                    throw e;
                }
                items.push_back(c);
            }
            try {
                array(rec, p, items);
            } catch (ReadError& e) {
                e.prepend(C(n->name));
                throw;
            }
            return;
        }
        default:
            simple(p.kind, p, n, nillable, [&](auto& v) { p.write(rec, &v); });
        }
    }

  private:
    void unboundedArray(TRemotable* rec, const detail::PropPlan& pp, xmlNodePtr first) {
        std::vector<xmlNodePtr> items;
        // Items need not be adjacent: other elements between them are passed over, and the
        // document's order is kept. Starting at the first item misses none, as record saw no
        // earlier one.
        for (xmlNodePtr c = first; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE && pp.itemName == C(c->name)) items.push_back(c);
        array(rec, *pp.prop, items);
    }

    void emptyArray(TRemotable* rec, const PropInfo& p) { array(rec, p, {}); }

    template <class T>
    void plainArray(TRemotable* rec, const PropInfo& p, const std::vector<xmlNodePtr>& items) {
        std::vector<T> v;
        v.reserve(items.size());
        for (xmlNodePtr c : items)
            simple(p.itemKind, p, c, true, [&](auto& x) {
                // simple is compiled with calls to this lambda for every carrier type, and
                // push_back would not compile for the others. At run time the type fits, because
                // array picks T to suit itemKind.
                if constexpr (std::is_same_v<std::decay_t<decltype(x)>, T>) v.push_back(std::move(x));
            });
        p.write(rec, &v);
    }

    // Picks the carrier type of the items and reads them all before the single write. Types held
    // by value go through plainArray; pointers need an owner until the accessor has them.
    void array(TRemotable* rec, const PropInfo& p, const std::vector<xmlNodePtr>& items) {
        switch (p.itemKind) {
        case Kind::Record: {
            RecordBatch batch;
            // Room is made beforehand so that push_back cannot fail on memory after release has
            // given the record up, which would leak it. Nil items keep their place as null.
            batch.items.reserve(items.size());
            for (xmlNodePtr c : items) {
                if (isNil(c))
                    batch.items.push_back(nullptr);
                else
                    batch.items.push_back(record(c, p.recordClass()).release());
            }
            p.write(rec, &batch.items); // the record owns the items from here
            batch.items.clear();
            return;
        }
        case Kind::String:
            return plainArray<std::string>(rec, p, items);
        case Kind::Int:
        case Kind::Enum:
            return plainArray<std::int32_t>(rec, p, items);
        case Kind::Long:
            return plainArray<std::int64_t>(rec, p, items);
        case Kind::Short:
            return plainArray<std::int16_t>(rec, p, items);
        case Kind::UnsignedByte:
            return plainArray<std::uint8_t>(rec, p, items);
        case Kind::Double:
            return plainArray<double>(rec, p, items);
        case Kind::AnyType:
            return plainArray<Variant>(rec, p, items);
        case Kind::DateTime: {
            // Two vectors are needed: held owns the dates while later items may still fail, and v
            // lends the accessor plain pointers. held lets go only after the write. The Decimal
            // case follows the same steps.
            std::vector<std::unique_ptr<TXSDateTime>> held;
            for (xmlNodePtr c : items)
                simple(Kind::DateTime, p, c, true, [&](auto& x) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(x)>, TXSDateTime*>)
                        held.emplace_back(x);
                });
            std::vector<TXSDateTime*> v;
            for (auto& h : held) v.push_back(h.get());
            p.write(rec, &v);
            for (auto& h : held) h.release();
            return;
        }
        case Kind::Decimal: {
            std::vector<std::unique_ptr<TXSDecimal>> held;
            for (xmlNodePtr c : items)
                simple(Kind::Decimal, p, c, true, [&](auto& x) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(x)>, TXSDecimal*>)
                        held.emplace_back(x);
                });
            std::vector<TXSDecimal*> v;
            for (auto& h : held) v.push_back(h.get());
            p.write(rec, &v);
            for (auto& h : held) h.release();
            return;
        }
        default:
            throw ReadError(std::string(p.name), "cannot read array of " + std::string(kindName(p.itemKind)));
        }
    }

    // Kept between values so that its memory is reused; it is filled only for elements whose text
    // is not a single node.
    std::string m_scratch;
};

} // namespace

namespace {

// One pass over the raw text: elements nested deeper than the limit, or with more attributes, are
// refused before libxml2 spends quadratic time on them. What this pass cannot make sense of is
// left to the parser, which refuses it.
void checkLimits(std::string_view xml, const ReadLimits& limits) {
    // A limit set too high is the calling program's mistake, not the document's, hence not a
    // ReadError. Reader recurses once per level, so the cap protects the stack.
    if (limits.maxDepth > kMaxReadDepth)
        throw std::invalid_argument("ReadLimits.maxDepth above kMaxReadDepth");
    if (xml.size() > limits.maxDocumentBytes)
        throw ReadError("(document)",
                        "document larger than " + std::to_string(limits.maxDocumentBytes) + " bytes");
    // Used as a stack: its size is the current depth, and each entry tells how much to take off
    // inScope when that element closes.
    std::vector<int> declared; // namespace declarations of each open element
    int inScope = 0;
    std::size_t i = 0;
    // Without the closing mark, i goes to the end of the text and the loop stops. The search
    // starts after the opening mark, so the dashes that open a comment cannot also close it.
    auto skipPast = [&](std::string_view end, std::size_t from) {
        const std::size_t e = xml.find(end, from);
        i = e == std::string_view::npos ? xml.size() : e + end.size();
    };
    // Each turn handles one piece of markup and moves i past it. Comments, CDATA and processing
    // instructions are skipped whole, since a tag-like text inside them would upset the depth.
    while ((i = xml.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = xml.substr(i);
        if (rest.starts_with("<!--"))
            skipPast("-->", i + 4);
        else if (rest.starts_with("<![CDATA["))
            skipPast("]]>", i + 9);
        else if (rest.starts_with("<?"))
            skipPast("?>", i + 2);
        else if (rest.starts_with("<!"))
            return; // a document type declaration: refused by the parser
        else if (rest.starts_with("</")) {
            // Names are not compared with the opening tag. A surplus closing tag finds the stack
            // empty and is passed over; the parser refuses such a document.
            if (!declared.empty()) {
                inScope -= declared.back();
                declared.pop_back();
            }
            skipPast(">", i + 2);
        } else {
            int attributes = 0, namespaces = 0;
            char quote = 0;
            std::size_t j = i + 1;
            for (; j < xml.size(); ++j) {
                const char c = xml[j];
                if (quote) {
                    // Inside quotes only the matching quote counts, so a > or = in an attribute's
                    // value neither ends the tag nor counts as an attribute.
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    if (++attributes > limits.maxAttributesPerElement)
                        throw ReadError("(document)", "element with more than " +
                                                          std::to_string(limits.maxAttributesPerElement) +
                                                          " attributes");
                } else if (c == '>') {
                    break;
                } else if ((c == ' ' || c == '\t' || c == '\n' || c == '\r') &&
                           xml.substr(j + 1, 5) == "xmlns" && j + 6 < xml.size() &&
                           (xml[j + 6] == ':' || xml[j + 6] == '=' || xml[j + 6] == ' ')) {
                    // The character after xmlns is checked so that a longer name such as xmlnsfoo
                    // is not taken for a declaration. Its equals sign is still counted as an
                    // attribute.
                    ++namespaces;
                }
            }
            if (j >= xml.size()) return;
            if (inScope + namespaces > limits.maxNamespacesInScope)
                throw ReadError("(document)", "more than " + std::to_string(limits.maxNamespacesInScope) +
                                                  " namespace declarations in scope");
            // A self-closing tag gets no entry, because no closing tag will come to remove it; its
            // declarations were still checked above. With maxDepth 2, a third nested opening tag
            // finds two entries and is refused.
            if (xml[j - 1] != '/') {
                if (static_cast<int>(declared.size()) >= limits.maxDepth)
                    throw ReadError("(document)",
                                    "elements nested deeper than " + std::to_string(limits.maxDepth));
                declared.push_back(namespaces);
                inScope += namespaces;
            }
            i = j + 1;
        }
    }
}

} // namespace

DocPtr parseDocument(std::string_view xml, const ReadLimits& limits) {
    // libxml2 takes the length as an int, and maxDocumentBytes may be set higher than that, so
    // this test keeps the cast below from cutting the size.
    if (xml.size() > std::size_t(std::numeric_limits<int>::max()))
        throw ReadError("(document)", "document too large");
    checkLimits(xml, limits);
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) throw std::bad_alloc();
    ParseGuard guard;
    ctxt->_private = &guard;
    // No DTD at all: it is where external entities and expansion bombs live, and SOAP forbids it.
    ctxt->sax->internalSubset = onDoctype;
    ctxt->sax->getEntity = noEntity;
    ctxt->sax->getParameterEntity = noEntity;
    ctxt->sax->error = quietError;
    ctxt->sax->warning = quietError;
    ctxt->vctxt.error = quietError;
    ctxt->vctxt.warning = quietError;
    // libxml2 stops at 256 levels and at text nodes of 10 MB unless told otherwise; a higher depth
    // limit of ours, or a document that may hold such a text (a byte stream carrying a whole file),
    // is bounded by the limits checked above instead.
    const int huge = limits.maxDepth > 256 || xml.size() > 10'000'000 ? XML_PARSE_HUGE : 0;
    // NONET bars network access, and NOCDATA delivers CDATA sections as plain text. The handlers
    // above have to be in place before this call, which does the whole parse.
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, xml.data(), int(xml.size()), nullptr, nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOERROR |
                                          XML_PARSE_NOWARNING | huge);
    std::string problem;
    if (guard.doctype)
        problem = "document type declarations are not accepted";
    else if (!doc || !ctxt->wellFormed) {
        // Looked at only when no document type was met, since stopping the parser for one also
        // leaves an error behind. The message belongs to the context, so it is copied before the
        // context is freed.
        xmlErrorPtr err = xmlCtxtGetLastError(ctxt);
        problem = "malformed XML";
        if (err && err->message) {
            std::string m = err->message;
            while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
            problem += " (line " + std::to_string(err->line) + ": " + m + ")";
        }
    }
    xmlFreeParserCtxt(ctxt);
    if (!problem.empty()) {
        // Freeing the context does not free the tree, and a tree may exist even for a refused
        // document.
        if (doc) xmlFreeDoc(doc);
        throw ReadError("(document)", problem);
    }
    return DocPtr(doc);
}

std::unique_ptr<TRemotable> readRecordElement(xmlNodePtr element, const ClassInfo& cls) {
    Reader r;
    return r.record(element, cls);
}

void readValueElement(xmlNodePtr element, const PropInfo& p, void* value, std::string_view elementNs,
                      std::string_view itemNs) {
    // p has to describe a field at offset 0 without a has-value field: value's address is passed
    // where a record is expected, and there is no record around it.
    const detail::PropPlan pp = detail::valuePlan(p, elementNs, itemNs);
    Reader r;
    // The description's field is the value itself.
    r.property(static_cast<TRemotable*>(value), pp, element);
}

namespace {

// Skips the white space and comments that may precede an element. A null node gives null.
xmlNodePtr firstElement(xmlNodePtr n) {
    for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) return c;
    return nullptr;
}

// Knows SOAP 1.1 only. A SOAP 1.2 envelope is therefore not unwrapped by answerElement but
// compared, as a root, with the expected name.
bool isSoap(xmlNodePtr n, const char* name) {
    return std::strcmp(C(n->name), name) == 0 && nsOf(n) == ns::Soap11Envelope;
}

// The content of an element as XML text: a service's own fault record lives in a Fault's detail.
std::string innerXml(xmlNodePtr n) {
    xmlBufferPtr buffer = xmlBufferCreate();
    // xmlNodeDump appends, so the children follow one another in document order, text between them
    // included. Format 0 adds no indentation.
    for (xmlNodePtr d = n->children; d; d = d->next) xmlNodeDump(buffer, n->doc, d, 0, 0);
    std::string out(C(xmlBufferContent(buffer)), std::size_t(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return out;
}

// Goes by local name alone, which serves both versions: the parts of a SOAP 1.1 fault carry no
// namespace, those of a 1.2 fault do.
xmlNodePtr childNamed(xmlNodePtr n, const char* name) {
    for (xmlNodePtr c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && std::strcmp(C(c->name), name) == 0) return c;
    return nullptr;
}

// The optional is dereferenced unchecked, so the caller must know that the element is a Fault in a
// SOAP namespace, as answerElement does through isSoap.
[[noreturn]] void raiseFault(xmlNodePtr fault) {
    throw *faultOf(fault);
}

} // namespace

std::optional<SoapFault> faultOf(xmlNodePtr f) {
    if (!f || f->type != XML_ELEMENT_NODE || std::strcmp(C(f->name), "Fault") != 0) return std::nullopt;
    std::string scratch, code, text, detail;
    // Copies the text, because the next call may overwrite scratch. A missing child gives an empty
    // string, so an incomplete fault is still reported as a fault.
    auto textIn = [&](xmlNodePtr n) { return n ? std::string(textOf(n, scratch)) : std::string(); };
    if (nsOf(f) == ns::Soap11Envelope) {
        code = trim(textIn(childNamed(f, "faultcode")));
        text = textIn(childNamed(f, "faultstring"));
        if (xmlNodePtr d = childNamed(f, "detail")) detail = innerXml(d);
    } else if (nsOf(f) == ns::Soap12Envelope) {
        // Code/Value, Reason/Text (the first language), Detail.
        if (xmlNodePtr c = childNamed(f, "Code")) code = trim(textIn(childNamed(c, "Value")));
        if (xmlNodePtr r = childNamed(f, "Reason")) text = textIn(childNamed(r, "Text"));
        if (xmlNodePtr d = childNamed(f, "Detail")) detail = innerXml(d);
    } else {
        // An element merely called Fault in some other namespace may be an ordinary answer.
        return std::nullopt;
    }
    return SoapFault(std::move(code), std::move(text), std::move(detail));
}

std::unique_ptr<TRemotable> readRecord(std::string_view xml, const ClassInfo& cls, const ReadLimits& limits) {
    const detail::ClassPlan& plan = detail::planFor(cls);
    return readRecord(xml, cls, plan.xmlName, plan.ns, limits);
}

namespace {

// The element a document answers with: its root, or the first element of a SOAP envelope's Body
// (a Fault there raises SoapFault); it must be elementName in elementNs.
xmlNodePtr answerElement(xmlDocPtr doc, std::string_view elementName, std::string_view elementNs) {
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (!root) throw ReadError("(document)", "no root element");
    xmlNodePtr element = root;
    if (isSoap(root, "Envelope")) {
        xmlNodePtr body = nullptr;
        // Stops at the first Body; a Header before it is passed over.
        for (xmlNodePtr c = root->children; c && !body; c = c->next)
            if (c->type == XML_ELEMENT_NODE && isSoap(c, "Body")) body = c;
        if (!body) throw ReadError("Envelope", "SOAP envelope without a Body");
        // Further elements in the Body are not looked at.
        element = firstElement(body);
        if (!element) throw ReadError("Envelope/Body", "empty SOAP Body");
        // Has to come before the name check, which would report a fault as an unexpected element
        // and lose its code and text.
        if (isSoap(element, "Fault")) raiseFault(element);
    }
    if (elementName != C(element->name) || elementNs != nsOf(element))
        throw ReadError(qualified(nsOf(element), C(element->name)),
                        "unexpected element; expected " + qualified(elementNs, elementName));
    // The node belongs to doc, so the caller must keep the document until it has finished reading.
    return element;
}

} // namespace

std::unique_ptr<TRemotable> readRecord(std::string_view xml, const ClassInfo& cls,
                                       std::string_view elementName, std::string_view elementNs,
                                       const ReadLimits& limits) {
    DocPtr doc = parseDocument(xml, limits);
    return readRecordElement(answerElement(doc.get(), elementName, elementNs), cls);
}

std::vector<std::uint8_t> readBytes(std::string_view xml, std::string_view elementName,
                                    std::string_view elementNs, const ReadLimits& limits) {
    DocPtr doc = parseDocument(xml, limits);
    xmlNodePtr element = answerElement(doc.get(), elementName, elementNs);
    // A nil element has no text and would otherwise pass for an empty stream.
    if (isNil(element)) throw ReadError(C(element->name), "xsi:nil on a byte stream, which is never nil");
    std::string scratch;
    // The view may lie in scratch, which therefore has to outlive the decoding; the bytes returned
    // are a copy and need neither it nor the document.
    return unbase64(textOf(element, scratch), element);
}

} // namespace soap
