#include "support/soap_trees.h"

#include <cstring>
#include <memory>
#include <vector>

#include "soap/variant.h"
#include "soap/xsdatetime.h"
#include "soap/xsdecimal.h"

namespace soaptrees {

namespace {

using soap::Kind;
using soap::PropInfo;
using soap::TRemotable;

class Filler {
  public:
    explicit Filler(int items) : m_items(items) {}

    void record(TRemotable& rec, int levels) {
        for (const PropInfo* p : rec.soapClass().allProps())
            property(rec, *p, levels);
    }

  private:
    void property(TRemotable& rec, const PropInfo& p, int levels) {
        ++m_n;
        switch (p.kind) {
        case Kind::Record: {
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
        std::unique_ptr<TRemotable> r(p.recordClass().create());
        record(*r, levels);
        return r.release();
    }

    template <class Fn> void value(Kind k, const PropInfo& p, Fn&& fn) {
        int n = ++m_n;
        switch (k) {
        case Kind::String: {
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
                if constexpr (std::is_same_v<std::decay_t<decltype(x)>, T>) v.push_back(std::move(x));
            });
        p.write(&rec, &v);
    }

    void array(TRemotable& rec, const PropInfo& p, int levels) {
        switch (p.itemKind) {
        case Kind::Record: {
            std::vector<TRemotable*> v;
            for (int i = 0; levels > 0 && i < m_items; ++i)
                v.push_back(newRecord(p, levels - 1));
            p.write(&rec, &v);
            return;
        }
        case Kind::String:
            return plainItems<std::string>(rec, p);
        case Kind::Int:
        case Kind::Enum:
            return plainItems<std::int32_t>(rec, p);
        case Kind::Long:
            return plainItems<std::int64_t>(rec, p);
        case Kind::Short:
            return plainItems<std::int16_t>(rec, p);
        case Kind::UnsignedByte:
            return plainItems<std::uint8_t>(rec, p);
        case Kind::Double:
            return plainItems<double>(rec, p);
        case Kind::AnyType:
            return plainItems<soap::Variant>(rec, p);
        case Kind::DateTime:
            return plainItems<soap::TXSDateTime*>(rec, p);
        case Kind::Decimal:
            return plainItems<soap::TXSDecimal*>(rec, p);
        default:
            return;
        }
    }

    int m_items;
    int m_n = 0;
};

template <class T> bool same(const void* a, const void* b) {
    return *static_cast<const T*>(a) == *static_cast<const T*>(b);
}

template <class T> bool sameObject(const void* a, const void* b) {
    const T* x = *static_cast<const T* const*>(a);
    const T* y = *static_cast<const T* const*>(b);
    return (!x && !y) || (x && y && *x == *y);
}

bool sameValue(Kind k, const void* a, const void* b) {
    switch (k) {
    case Kind::String:
        return same<std::string>(a, b);
    case Kind::Int:
    case Kind::Enum:
        return std::memcmp(a, b, sizeof(std::int32_t)) == 0;
    case Kind::Long:
        return same<std::int64_t>(a, b);
    case Kind::Short:
        return same<std::int16_t>(a, b);
    case Kind::UnsignedByte:
        return same<std::uint8_t>(a, b);
    case Kind::Double:
        return same<double>(a, b);
    case Kind::Boolean:
        return same<bool>(a, b);
    case Kind::DateTime:
        return sameObject<soap::TXSDateTime>(a, b);
    case Kind::Decimal:
        return sameObject<soap::TXSDecimal>(a, b);
    case Kind::AnyType:
        return same<soap::Variant>(a, b);
    case Kind::Bytes:
        return same<std::vector<std::uint8_t>>(a, b);
    default:
        return true;
    }
}

std::string diff(const TRemotable* a, const TRemotable* b, const std::string& path) {
    if (!a || !b) return a == b ? std::string() : path + ": null on one side only";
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

void fill(TRemotable& rec, int levels, int items) {
    Filler(items).record(rec, levels);
}

std::string difference(const TRemotable& a, const TRemotable& b) {
    return diff(&a, &b, std::string(a.soapClass().declaredName));
}

Census census(const TRemotable& rec) {
    Census c;
    count(&rec, 1, c);
    return c;
}

} // namespace soaptrees
