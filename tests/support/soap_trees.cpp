/*
 * Writes, compares and counts trees of records by walking the property list that soapClass()
 * gives, so it works on classes it does not name. Filling goes through PropInfo::write, while
 * comparing and counting read back through field, record, length and the item accessors. Filling
 * arrays and comparing values lean on one mapping from property kind to C++ type, which must match
 * the storage those accessors use. Records and arrays of records are followed recursively, so a
 * tree must be free of cycles.
 */
#include "support/soap_trees.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "soap/variant.h"
#include "soap/xsdatetime.h"
#include "soap/xsdecimal.h"

namespace soaptrees {

namespace {

using soap::Kind;
using soap::PropInfo;
using soap::TRemotable;

// Calls fn with std::type_identity of the C++ type that holds a plain value of kind k (an
// enumeration as std::int32_t, date-times and decimals as owned pointers); nothing for other kinds.
template <class Fn> void withValueType(Kind k, Fn&& fn) {
    // A kind that reaches the default never calls fn: an array with such items stays unwritten,
    // and sameValue reports such a field as equal.
    switch (k) {
    case Kind::String:
        return fn(std::type_identity<std::string>{});
    case Kind::Int:
    case Kind::Enum:
        return fn(std::type_identity<std::int32_t>{});
    case Kind::Long:
        return fn(std::type_identity<std::int64_t>{});
    case Kind::Short:
        return fn(std::type_identity<std::int16_t>{});
    case Kind::UnsignedByte:
        return fn(std::type_identity<std::uint8_t>{});
    case Kind::Double:
        return fn(std::type_identity<double>{});
    case Kind::Boolean:
        return fn(std::type_identity<bool>{});
    case Kind::DateTime:
        return fn(std::type_identity<soap::TXSDateTime*>{});
    case Kind::Decimal:
        return fn(std::type_identity<soap::TXSDecimal*>{});
    case Kind::AnyType:
        return fn(std::type_identity<soap::Variant>{});
    case Kind::Bytes:
        return fn(std::type_identity<std::vector<std::uint8_t>>{});
    default:
        return;
    }
}

class Filler {
  public:
    explicit Filler(int items) : m_items(items) {}

    void record(TRemotable& rec, int levels) {
        for (const PropInfo* p : rec.soapClass().allProps()) property(rec, *p, levels);
    }

  private:
    void property(TRemotable& rec, const PropInfo& p, int levels) {
        // A scalar property advances the counter twice, here and in value(), so two scalars at the
        // start of the root record get n = 2 and n = 4.
        ++m_n;
        switch (p.kind) {
        case Kind::Record: {
            // Below the last level the counter's parity picks the case: odd skips the write, even
            // calls it with a null child.
            if (levels <= 0 && m_n % 2) return; // left unwritten
            TRemotable* child = levels > 0 ? newRecord(p, levels - 1) : nullptr;
            p.write(&rec, &child);
            return;
        }
        case Kind::Array:
            return array(rec, p, levels);
        case Kind::XmlDocument:
            return; // element references are not part of these trees
        default:
            return value(p.kind, p, [&](auto& v) { p.write(&rec, &v); });
        }
    }

    TRemotable* newRecord(const PropInfo& p, int levels) {
        // The unique_ptr deletes the half-filled record if filling throws; release() then hands it
        // to the caller, which passes it on through write.
        std::unique_ptr<TRemotable> r(p.recordClass().create());
        record(*r, levels);
        return r.release();
    }

    // fn gets a local of the type withValueType names for k; the two switches must stay in step,
    // or plainItems drops the items.
    template <class Fn> void value(Kind k, const PropInfo& p, Fn&& fn) {
        int n = ++m_n;
        switch (k) {
        case Kind::String: {
            // The accents and the reserved characters & < > come back equal only if the XML is
            // encoded and escaped correctly.
            std::string v = "Entrega às 8h & <portão " + std::to_string(n) + ">";
            fn(v);
            break;
        }
        case Kind::Int: {
            std::int32_t v = n * 7 - 3;
            fn(v);
            break;
        }
        case Kind::Long: {
            // Even n = 1 gives 10000000019, beyond 32 bits, so a truncated value shows up as
            // different.
            std::int64_t v = std::int64_t(n) * 10000000019LL;
            fn(v);
            break;
        }
        case Kind::Short: {
            std::int16_t v = std::int16_t(n % 30000);
            fn(v);
            break;
        }
        case Kind::UnsignedByte: {
            std::uint8_t v = std::uint8_t(n % 256);
            fn(v);
            break;
        }
        case Kind::Double: {
            double v = n + 0.125;
            fn(v);
            break;
        }
        case Kind::Boolean: {
            bool v = n % 2 == 0;
            fn(v);
            break;
        }
        case Kind::DateTime: {
            // The remainders keep the month in 1..12 and the day in 1..28, valid in any month: n =
            // 30 gives month 7, day 3, 06:30.
            auto* v = new soap::TXSDateTime(
                soap::TXSDateTime::make(2024, 1 + n % 12, 1 + n % 28, n % 24, n % 60, 7, -180));
            fn(v);
            break;
        }
        case Kind::Decimal: {
            auto* v = new soap::TXSDecimal(soap::TXSDecimal::parse(std::to_string(n) + ".0625"));
            fn(v);
            break;
        }
        case Kind::AnyType: {
            soap::Variant v = n % 2 ? soap::Variant("qualquer") : soap::Variant(std::int64_t(n));
            fn(v);
            break;
        }
        case Kind::Enum: {
            // n wraps around the list, so with 3 values n = 7 gives index 1; the list must not be
            // empty.
            std::int32_t v = std::int32_t(std::size_t(n) % p.enumInfo->values.size());
            fn(v);
            break;
        }
        case Kind::Bytes: {
            std::vector<std::uint8_t> v{1, 2, std::uint8_t(n % 256)};
            fn(v);
            break;
        }
        default:
            break;
        }
    }

    template <class T> void plainItems(TRemotable& rec, const PropInfo& p) {
        std::vector<T> v;
        for (int i = 0; i < m_items; ++i)
            value(p.itemKind, p, [&](auto& x) {
                // value() picks the type at run time, so this lambda is compiled for each type it
                // can pass; the test keeps push_back out where x is not a T.
                if constexpr (std::is_same_v<std::decay_t<decltype(x)>, T>) v.push_back(std::move(x));
            });
        p.write(&rec, &v);
    }

    void array(TRemotable& rec, const PropInfo& p, int levels) {
        if (p.itemKind != Kind::Record) {
            withValueType(p.itemKind, [&](auto t) { plainItems<typename decltype(t)::type>(rec, p); });
            return;
        }
        std::vector<TRemotable*> v;
        // With levels at 0 the loop is skipped and an empty array is written. For a class holding
        // just an array of itself, levels 2 and 2 items give 1 + 2 + 4 = 7 records.
        for (int i = 0; levels > 0 && i < m_items; ++i) v.push_back(newRecord(p, levels - 1));
        p.write(&rec, &v);
    }

    int m_items;
    int m_n = 0;
};

// a and b are addresses of the storage, so for date-times and decimals they point to a pointer.
bool sameValue(Kind k, const void* a, const void* b) {
    bool same = true;
    withValueType(k, [&](auto t) {
        using T = typename decltype(t)::type;
        // This branch has to come first: pointers are trivially copyable too, and memcmp would
        // compare addresses instead of the objects.
        if constexpr (std::is_pointer_v<T>) { // an owned date-time or decimal: equal objects or both null
            const auto* x = *static_cast<const T*>(a);
            const auto* y = *static_cast<const T*>(b);
            same = (!x && !y) || (x && y && *x == *y);
        } else if constexpr (std::is_trivially_copyable_v<T>) { // numbers, booleans, enumerations
            // Bitwise, so doubles 0.0 and -0.0 count as different.
            same = std::memcmp(a, b, sizeof(T)) == 0;
        } else {
            same = *static_cast<const T*>(a) == *static_cast<const T*>(b);
        }
    });
    return same;
}

std::string diff(const TRemotable* a, const TRemotable* b, const std::string& path) {
    if (!a || !b) return a == b ? std::string() : path + ": null on one side only";
    // Equal descriptors are what allow a's property table to read b's fields below.
    if (&a->soapClass() != &b->soapClass())
        return path + ": class " + std::string(a->soapClass().declaredName) + " against " +
               std::string(b->soapClass().declaredName);
    for (const PropInfo* pp : a->soapClass().allProps()) {
        const PropInfo& p = *pp;
        std::string at = path + "/" + std::string(p.name);
        if (p.stored(a) != p.stored(b)) return at + ": has-value field differs";
        const void* fa = p.field(a);
        const void* fb = p.field(b);
        if (p.kind == Kind::Record) {
            if (auto d = diff(p.record(a), p.record(b), at); !d.empty()) return d;
        } else if (p.kind == Kind::Array) {
            // Checked before the loop so that index i is valid on both sides.
            if (p.length(fa) != p.length(fb)) return at + ": number of items differs";
            for (std::size_t i = 0; i < p.length(fa); ++i) {
                std::string item = at + "[" + std::to_string(i) + "]";
                if (p.itemKind == Kind::Record) {
                    if (auto d = diff(p.recordItem(fa, i), p.recordItem(fb, i), item); !d.empty()) return d;
                } else if (!sameValue(p.itemKind, p.item(fa, i), p.item(fb, i))) {
                    return item + ": value differs";
                }
            }
        } else if (!sameValue(p.kind, fa, fb)) {
            return at + ": value differs";
        }
    }
    return {};
}

void count(const TRemotable* r, int level, Census& c) {
    if (!r) return;
    ++c.records;
    c.depth = std::max(c.depth, level);
    for (const PropInfo* pp : r->soapClass().allProps()) {
        const PropInfo& p = *pp;
        const void* f = p.field(r);
        if (p.kind == Kind::Record) count(p.record(r), level + 1, c);
        if (p.kind == Kind::DateTime && *static_cast<soap::TXSDateTime* const*>(f)) ++c.dates;
        if (p.kind == Kind::Decimal && *static_cast<soap::TXSDecimal* const*>(f)) ++c.decimals;
        if (p.kind != Kind::Array) continue;
        for (std::size_t i = 0; i < p.length(f); ++i) {
            if (p.itemKind == Kind::Record) count(p.recordItem(f, i), level + 1, c);
            if (p.itemKind == Kind::DateTime && *static_cast<soap::TXSDateTime* const*>(p.item(f, i)))
                ++c.dates;
            if (p.itemKind == Kind::Decimal && *static_cast<soap::TXSDecimal* const*>(p.item(f, i)))
                ++c.decimals;
        }
    }
}

} // namespace

// A new Filler starts its counter at 0, so filling two fresh records of the same class with the
// same arguments gives equal trees.
void fill(TRemotable& rec, int levels, int items) {
    Filler(items).record(rec, levels);
}

std::string difference(const TRemotable& a, const TRemotable& b) {
    return diff(&a, &b, std::string(a.soapClass().declaredName));
}

LiveCounts::LiveCounts()
    : records(TRemotable::liveCount()), dates(soap::TXSDateTime::liveCount()),
      decimals(soap::TXSDecimal::liveCount()) {}

// The change is signed: two more records and one date-time fewer give "records 2, date-times -1".
std::string LiveCounts::leaks() const {
    std::string out;
    auto add = [&](const char* what, long now, long before) {
        if (now != before)
            out += std::string(out.empty() ? "" : ", ") + what + " " + std::to_string(now - before);
    };
    add("records", TRemotable::liveCount(), records);
    add("date-times", soap::TXSDateTime::liveCount(), dates);
    add("decimals", soap::TXSDecimal::liveCount(), decimals);
    return out;
}

Census census(const TRemotable& rec) {
    Census c;
    count(&rec, 1, c);
    return c;
}

} // namespace soaptrees
