/*
 * Stores what the bindings register about port types and data types, and answers lookups on it.
 * Registrations go through a private entry function that finds or creates the record, then
 * overwrite just the fields they carry, so different kinds of registration for one key add up.
 * Port types are keyed by GUID, data types by the address of their TypeInfo, which must therefore
 * outlive the registry's use of it. Each public registry method takes the mutex itself or calls
 * one that does.
 */
#include "soap/registry.h"

#include <algorithm>

namespace soap {

// The pointer leads into the params vector: it lasts only as long as this entry, and adding a
// parameter may invalidate it.
const ParamEntry* MethodEntry::param(std::string_view n) const {
    for (const auto& p : params)
        if (p.name == n) return &p;
    return nullptr;
}

const MethodEntry* InterfaceEntry::method(std::string_view n) const {
    for (const auto& m : methods)
        if (m.name == n) return &m;
    return nullptr;
}

// Does not lock, since the callers already hold the mutex, which is not recursive. The first
// InterfaceInfo seen for a GUID supplies info and name; later ones leave both as they are.
InterfaceEntry& TInvokableClassRegistry::entry(const InterfaceInfo& info) {
    auto& e = m_entries[info.guid];
    if (!e.info) {
        e.info = &info;
        e.guid = info.guid;
        e.name = std::string(info.name);
    }
    return e;
}

// Options, SOAP action and methods registered earlier are kept, so these calls may come in either
// order.
void TInvokableClassRegistry::RegisterInterface(const InterfaceInfo& info, std::string_view ns,
                                                std::string_view enc, std::string_view doc,
                                                std::string_view extName) {
    std::lock_guard lock(m_mutex);
    auto& e = entry(info);
    e.ns = ns;
    e.encoding = enc;
    e.documentation = doc;
    e.externalName = extName;
}

void TInvokableClassRegistry::RegisterDefaultSOAPAction(const InterfaceInfo& info, std::string_view action) {
    std::lock_guard lock(m_mutex);
    auto& e = entry(info);
    e.hasSoapAction = true;
    e.soapAction = action;
}

void TInvokableClassRegistry::RegisterInvokeOptions(const InterfaceInfo& info, TIntfInvokeOptions options) {
    std::lock_guard lock(m_mutex);
    entry(info).options = options;
}

void TInvokableClassRegistry::RegisterMethodInfo(const InterfaceInfo& info, std::string_view method,
                                                 std::string_view extName, std::string_view attributes,
                                                 std::uint32_t flags) {
    std::lock_guard lock(m_mutex);
    auto& e = entry(info);
    auto it = std::find_if(e.methods.begin(), e.methods.end(), [&](auto& m) { return m.name == method; });
    // insert returns the position of the new element, which is needed because growth may move the
    // vector and invalidate the old iterator.
    if (it == e.methods.end())
        it = e.methods.insert(e.methods.end(), MethodEntry{std::string(method), {}, {}, 0, {}});
    it->externalName = extName;
    it->attributes = attributes;
    it->resultFlags = flags;
}

void TInvokableClassRegistry::RegisterParamInfo(const InterfaceInfo& info, std::string_view method,
                                                std::string_view param, std::string_view extName,
                                                std::string_view attributes, std::uint32_t flags) {
    std::lock_guard lock(m_mutex);
    auto& e = entry(info);
    auto it = std::find_if(e.methods.begin(), e.methods.end(), [&](auto& m) { return m.name == method; });
    // A parameter may arrive before its method: the method is created here with empty texts, and
    // RegisterMethodInfo later fills them in without touching params.
    if (it == e.methods.end())
        it = e.methods.insert(e.methods.end(), MethodEntry{std::string(method), {}, {}, 0, {}});
    auto pit = std::find_if(it->params.begin(), it->params.end(), [&](auto& p) { return p.name == param; });
    if (pit == it->params.end())
        pit = it->params.insert(it->params.end(), ParamEntry{std::string(param), {}, {}, 0});
    pit->externalName = extName;
    pit->attributes = attributes;
    pit->flags = flags;
}

// Returns a copy made under the lock, so the caller can read it while other threads register.
std::optional<InterfaceEntry> TInvokableClassRegistry::find(const Guid& guid) const {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(guid);
    if (it == m_entries.end()) return std::nullopt;
    return it->second;
}

// Compares the declared name, not the external one. If several entries share a name, the lowest
// GUID wins, as the map is walked in key order.
std::optional<InterfaceEntry> TInvokableClassRegistry::findByName(std::string_view name) const {
    std::lock_guard lock(m_mutex);
    for (auto& [g, e] : m_entries)
        if (e.name == name) return e;
    return std::nullopt;
}

std::optional<TIntfInvokeOptions> TInvokableClassRegistry::invokeOptions(const Guid& guid) const {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(guid);
    if (it == m_entries.end()) return std::nullopt;
    return it->second.options;
}

std::string TInvokableClassRegistry::soapActionFor(const Guid& guid, std::string_view op) const {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(guid);
    if (it == m_entries.end() || !it->second.hasSoapAction) return {};
    std::string a = it->second.soapAction;
    static constexpr std::string_view ph = "%operationName%";
    // The search resumes behind the inserted text, so a placeholder inside op itself is not
    // expanded again. With "urn:x/%operationName%" and "Get", the match at 6 gives "urn:x/Get" and
    // the search goes on from 9.
    for (std::size_t p = a.find(ph); p != std::string::npos; p = a.find(ph, p + op.size()))
        a.replace(p, ph.size(), op);
    return a;
}

std::size_t TInvokableClassRegistry::count() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

// m_order gets a type only on its first registration, so registering it again keeps its place in
// the lookup order of typeOf.
TypeEntry& TRemotableTypeRegistry::entry(const TypeInfo& type) {
    auto [it, inserted] = m_entries.try_emplace(&type);
    if (inserted) {
        it->second.type = &type;
        m_order.push_back(&type);
    }
    // Counted before the caller fills in the fields, but under the same lock, so no other thread
    // sees the new number with half-written fields.
    ++m_generation;
    return it->second;
}

void TRemotableTypeRegistry::RegisterXSInfo(const TypeInfo& type, std::string_view ns, std::string_view name,
                                            std::string_view xmlName) {
    std::lock_guard lock(m_mutex);
    auto& e = entry(type);
    e.ns = ns;
    e.declaredName = name;
    e.xmlName = xmlName.empty() ? name : xmlName;
}

void TRemotableTypeRegistry::RegisterXSClass(const ClassInfo& cls, std::string_view ns, std::string_view name,
                                             std::string_view xmlName, bool isScalar, bool multiRef) {
    std::lock_guard lock(m_mutex);
    auto& e = entry(cls);
    e.ns = ns;
    e.declaredName = name.empty() ? cls.declaredName : name;
    // Falls back in two steps: with name and xmlName both empty, a class declared as TOrder gets
    // TOrder for both.
    e.xmlName = xmlName.empty() ? e.declaredName : std::string(xmlName);
    e.isScalar = isScalar;
    e.multiRef = multiRef;
}

void TRemotableTypeRegistry::RegisterExternalPropName(const TypeInfo& type, std::string_view internalName,
                                                      std::string_view externalName) {
    std::lock_guard lock(m_mutex);
    auto& e = entry(type);
    // When this is the first registration of the type, its declared name stands in for both names
    // and the namespace stays empty. A later RegisterXSInfo or RegisterXSClass replaces these but
    // keeps the external names.
    if (e.declaredName.empty()) e.declaredName = e.xmlName = type.declaredName;
    for (auto& [k, v] : e.externalProps)
        if (k == internalName) {
            v = externalName;
            return;
        }
    e.externalProps.emplace_back(internalName, externalName);
}

std::optional<TypeEntry> TRemotableTypeRegistry::find(const TypeInfo& type) const {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(&type);
    if (it == m_entries.end()) return std::nullopt;
    return it->second;
}

bool TRemotableTypeRegistry::isRegistered(const TypeInfo& type) const {
    std::lock_guard lock(m_mutex);
    return m_entries.count(&type) != 0;
}

// ns and xmlName are written only on success; build in the plan code relies on this for its own
// fallback.
bool TRemotableTypeRegistry::typeToXml(const TypeInfo& type, std::string& ns, std::string& xmlName) const {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(&type);
    if (it == m_entries.end()) return false;
    ns = it->second.ns;
    xmlName = it->second.xmlName;
    return true;
}

// Takes no lock of its own: typeOf locks, and locking the mutex twice in one thread is not
// allowed. The category check is what makes the downcast valid.
const ClassInfo* TRemotableTypeRegistry::classOf(std::string_view ns, std::string_view xmlName) const {
    const TypeInfo* t = typeOf(ns, xmlName);
    return t && t->category == TypeInfo::Category::Class ? static_cast<const ClassInfo*>(t) : nullptr;
}

const TypeInfo* TRemotableTypeRegistry::typeOf(std::string_view ns, std::string_view xmlName) const {
    std::lock_guard lock(m_mutex);
    // Walks registration order rather than the map, whose order follows addresses, so that the
    // earliest registration wins when two types share a name.
    for (const TypeInfo* t : m_order) {
        const auto& e = m_entries.at(t);
        if (e.ns == ns && e.xmlName == xmlName) return t;
    }
    return nullptr;
}

// An empty result stands for an unknown type as well as for a property without an external name.
std::string TRemotableTypeRegistry::externalPropName(const TypeInfo& type, std::string_view prop) const {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(&type);
    if (it == m_entries.end()) return {};
    for (auto& [k, v] : it->second.externalProps)
        if (k == prop) return v;
    return {};
}

std::size_t TRemotableTypeRegistry::count() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::uint64_t TRemotableTypeRegistry::generation() const {
    std::lock_guard lock(m_mutex);
    return m_generation;
}

// Constructed on first use, so static initialisers in other source files can register whatever
// order they run in.
TInvokableClassRegistry& InvRegistry() {
    static TInvokableClassRegistry r;
    return r;
}

TRemotableTypeRegistry& RemTypeRegistry() {
    static TRemotableTypeRegistry r;
    return r;
}

} // namespace soap
