"""Writes a binding's header (records, enumerations, arrays, port-type interfaces) and the sources of
its type descriptions: property tables, not code per property, by groups of whole namespaces."""

from .description import ArrayDecl, DescError, EnumDecl, RecordDecl, TextDecl
from .model import kind_of, owned, prop_item
from .naming import GENERATED, CppNames, cstr, ident

# Fields (weighted with records, values and arrays) per generated source of type descriptions:
# sources of this size compile in a few seconds here, and fewer of them parse the header less often.
SOURCE_BUDGET = 600


class RecordEmitter(CppNames):
    """The header and the sources of type descriptions, by groups of namespaces."""

    def __init__(self, model):
        super().__init__(model)
        labels = []
        for x in self.m.decls:
            if x.label not in labels:
                labels.append(x.label)
        self.groups, weight = [], 0
        for label in labels:
            w = sum(len(x.fields) + 5 if isinstance(x, RecordDecl) else
                    len(x.values) // 4 + 1 if isinstance(x, EnumDecl) else 1
                    for x in self.m.decls if x.label == label)
            if not self.groups or weight + w > SOURCE_BUDGET:
                self.groups.append([])
                weight = 0
            self.groups[-1].append(label)
            weight += w

    def source_names(self):
        return ["%s_types%d.cpp" % (self.b, i + 1) for i in range(len(self.groups))]

    # ------------------------------------------------------------ header

    def header(self):
        d, m = self.d, self.m
        o = [GENERATED, "// Setters of records, dates, decimals and arrays of records take ownership of what they",
             "// are given and free the objects they displace.", "#pragma once", "",
             "#include <cstdint>", "#include <memory>", "#include <string>", "#include <vector>", "",
             '#include "soap/registry.h"', '#include "soap/remotable.h"', '#include "soap/variant.h"',
             '#include "soap/xmldocument.h"', '#include "soap/xsdatetime.h"', '#include "soap/xsdecimal.h"', "",
             "namespace services::%s {" % self.b, ""]
        for r in m.records():
            o.append("class %s;" % r.cls)
            if r.element:
                o.append("class %s;" % r.element)
        o.append("")
        for x in m.decls:
            if isinstance(x, EnumDecl):
                o.append("enum class %s : std::int32_t { %s };" % (x.decl, ", ".join(ident(v) for v in x.values)))
                o.append("extern const soap::EnumInfo %s;" % self.info_name(x))
            elif isinstance(x, TextDecl):
                o.append("using %s = std::string;" % x.decl)
                o.append("extern const soap::AliasInfo %s;" % self.info_name(x))
        for x in m.decls:
            if isinstance(x, ArrayDecl):
                o.append("using %s = %s;" % (x.decl, self.qualify(("array", x.item_type, x))))
                o.append("extern const soap::ArrayInfo %s;" % self.info_name(x))
        o.append("")
        late = []
        for r in self.ordered_records():
            o += self.record_decl(r, late)
        o += late + [""]
        o += self.namespaces_decl()
        for pt in d.porttypes:
            o += self.porttype_decl(pt)
        o += ["// Registers the binding with the SOAP runtime; runs once, later calls do nothing.",
              "void registerBinding();", "", "} // namespace services::%s" % self.b, ""]
        return "\n".join(o)

    def namespaces_decl(self):
        """The URIs of the description's namespace labels, which the clients' descriptors point at."""
        members = [ident(label) for label in self.d.namespaces]
        if len(set(members)) != len(members):
            raise DescError("namespace labels %s make the same C++ name" % ", ".join(self.d.namespaces))
        return (["// The URIs of the namespace labels as the binding registered them (set by registerBinding).",
                 "struct NamespaceUris {"] + ["    std::string %s;" % n for n in members]
                + ["};", "extern NamespaceUris namespaceUris;", ""])

    def ordered_records(self):
        """Base records before the records that extend them."""
        out, done = [], set()

        def visit(r):
            if id(r) in done:
                return
            if r.base:
                visit(r.base)
            done.add(id(r))
            out.append(r)

        for r in self.m.records():
            visit(r)
        return out

    def has_destructor(self, r):
        return any(owned(f.type) or (f.type[0] == "array" and owned(f.type[1])) for f in r.fields)

    def record_decl(self, r, late):
        """The record class and its element class; setters that free a record are defined after
        every class is complete (appended to late)."""
        base = r.base.cls if r.base else "soap::TRemotable"
        o = ["class %s : public %s {" % (r.cls, base), "public:"]
        if self.has_destructor(r):
            o.append("    ~%s() override;" % r.cls)
        o += ["    static const soap::ClassInfo& classInfo();", "    const soap::ClassInfo& soapClass() const override;"]
        members = []
        for f in r.fields:
            g, t = self.member(r, f), self.qualify(f.type)
            mark = " F%s_Specified = true;" % f.name if f.flags & 1 else ""
            k = kind_of(f.type)
            if k in ("Int", "Long", "Short", "UnsignedByte", "Double", "Boolean", "Enum"):
                o.append("    %s %s() const { return F%s; }" % (t, g, f.name))
                o.append("    void set_%s(%s v) { F%s = v;%s }" % (f.name, t, f.name, mark))
            elif k in ("DateTime", "Decimal"):
                o.append("    %s %s() const { return F%s; }" % (t, g, f.name))
                o.append("    void set_%s(%s v) { soap::detail::replaceOwned(F%s, v);%s }" % (f.name, t, f.name, mark))
            elif k == "Record":
                o.append("    %s %s() const { return F%s; }" % (t, g, f.name))
                o.append("    void set_%s(%s v);" % (f.name, t))
                late.append("inline void %s::set_%s(%s v) { soap::detail::replaceOwned(F%s, v);%s }"
                            % (r.cls, f.name, t, f.name, mark))
            elif k == "Array" and owned(f.type[1]):
                o.append("    const %s& %s() const { return F%s; }" % (t, g, f.name))
                setter = "soap::detail::replaceOwnedItems(F%s, std::move(v));%s" % (f.name, mark)
                if f.type[1][0] == "record":
                    o.append("    void set_%s(%s v);" % (f.name, t))
                    late.append("inline void %s::set_%s(%s v) { %s }" % (r.cls, f.name, t, setter))
                else:
                    o.append("    void set_%s(%s v) { %s }" % (f.name, t, setter))
            else:
                o.append("    const %s& %s() const { return F%s; }" % (t, g, f.name))
                o.append("    void set_%s(%s v) { F%s = std::move(v);%s }" % (f.name, t, f.name, mark))
            if f.flags & 1:
                o.append("    bool %s_Specified() const { return F%s_Specified; }" % (f.name, f.name))
            init = "{nullptr}" if k in ("Record", "DateTime", "Decimal") else "{}"
            members.append("    %s F%s%s;" % (t, f.name, init))
            if f.flags & 1:
                members.append("    bool F%s_Specified{false};" % f.name)
        if members:
            o += ["", "private:"] + members
        o += ["};", ""]
        if r.element:
            o += ["class %s : public %s {" % (r.element, r.cls), "public:",
                  "    static const soap::ClassInfo& classInfo();",
                  "    const soap::ClassInfo& soapClass() const override;", "};", ""]
        return o

    def porttype_decl(self, pt):
        o = ["// Port type %s {%s}" % (pt.name, pt.guid),
             "class %s : public soap::IInvokable {" % pt.name, "public:",
             "    static const soap::InterfaceInfo& interfaceInfo();"]
        for op in pt.ops:
            ret = self.result_cpp(op)
            params = ", ".join("%s %s" % (self.param_cpp(p), ident(p.name)) for p in op.params)
            o.append("    virtual %s %s(%s) = 0;" % (ret, ident(op.name), params))
        o += ["};", ""]
        return o

    # ------------------------------------------------------------ type descriptions of namespaces

    def types_source(self, labels):
        m = self.m
        decls = [x for x in m.decls if x.label in labels]
        o = [GENERATED, '#include "%s.h"' % self.b, "", "#include <cstddef>", "",
             "// The property tables locate fields with offsetof. Records are not standard-layout (they",
             "// have a virtual destructor) but derive from TRemotable alone, which the compiler supports.",
             '#pragma GCC diagnostic ignored "-Winvalid-offsetof"', "",
             "namespace services::%s {" % self.b, "", "namespace {", "using K = soap::Kind;",
             "constexpr auto kClass = soap::TypeInfo::Category::Class;", "} // namespace", ""]
        for x in decls:
            if isinstance(x, EnumDecl):
                o.append("static constexpr std::string_view %s_values[] = {%s};"
                         % (x.decl, ", ".join(cstr(v) for v in x.values)))
                o.append("constexpr soap::EnumInfo %s{{soap::TypeInfo::Category::Enumeration, %s}, %s_values};"
                         % (self.info_name(x), cstr(x.decl), x.decl))
            elif isinstance(x, TextDecl):
                o.append("constexpr soap::AliasInfo %s{{soap::TypeInfo::Category::Alias, %s}, K::String};"
                         % (self.info_name(x), cstr(x.decl)))
            elif isinstance(x, ArrayDecl):
                it = x.item_type
                cls = "&%s::classInfo" % it[1].cls if it[0] == "record" else "nullptr"
                en = "&%s" % self.info_name(it[1]) if it[0] == "enum" else "nullptr"
                o.append("constexpr soap::ArrayInfo %s{{soap::TypeInfo::Category::Array, %s}, K::%s, %s, %s};"
                         % (self.info_name(x), cstr(x.decl), kind_of(it), cls, en))
        o.append("")
        for r in decls:
            if isinstance(r, RecordDecl):
                o += self.record_def(r)
        o += ["} // namespace services::%s" % self.b, ""]
        return "\n".join(o)

    def record_def(self, r):
        c = r.cls
        o = []
        if self.has_destructor(r):
            o.append("%s::~%s() { soap::releaseOwned(this, classInfo()); }" % (c, c))
        o += ["const soap::ClassInfo& %s::soapClass() const { return classInfo(); }" % c,
              "const soap::ClassInfo& %s::classInfo() {" % c]
        if r.fields:
            o.append("    static constexpr soap::PropInfo props[] = {")
            o += ["        %s," % self.prop_row(r, f) for f in r.fields]
            o.append("    };")
        base = "&soap::detail::classOf<%s>" % self.class_ref(r, r.base.cls) if r.base else "nullptr"
        o += ["    static constexpr soap::ClassInfo info{{kClass, %s}, %s, %s, &soap::detail::create<%s>, nullptr};"
              % (cstr(c), base, "props" if r.fields else "{}", c), "    return info;", "}"]
        if r.element:
            e = r.element
            o += ["const soap::ClassInfo& %s::soapClass() const { return classInfo(); }" % e,
                  "const soap::ClassInfo& %s::classInfo() {" % e,
                  "    static constexpr soap::ClassInfo info{{kClass, %s}, &soap::detail::classOf<%s>, {}, "
                  "&soap::detail::create<%s>, &%s::classInfo};" % (cstr(e), c, e, c),
                  "    return info;", "}"]
        o.append("")
        return o

    def class_ref(self, r, cls):
        """A class named inside r's own functions: qualified where one of r's accessors (of its
        chain) has that name and would hide it (a field ReturnDataset of type ReturnDataset)."""
        b = r
        while b is not None:
            if any(self.member(b, f) == cls for f in b.fields):
                return "::services::%s::%s" % (self.b, cls)
            b = b.base
        return cls

    def prop_row(self, r, f):
        t = f.type
        k = kind_of(t)
        item_kind, rec, en, arr, slot = "None", "nullptr", "nullptr", "nullptr", "nullptr"
        if k == "Array":
            it = t[1]
            item_kind = kind_of(it)
            if it[0] == "record":
                rec = "&%s::classInfo" % self.class_ref(r, it[1].cls)
            if it[0] == "enum":
                en = "&%s" % self.info_name(it[1])
            if t[2]:
                arr = "&%s" % self.info_name(t[2])
            slot = "&soap::detail::vectorSlot<%s>" % self.qualify(t)
        elif t[0] == "record":
            rec = "&%s::classInfo" % self.class_ref(r, t[1].cls)
            slot = "&soap::detail::recordSlot<%s>" % self.class_ref(r, t[1].cls)
        elif t[0] == "enum":
            en = "&%s" % self.info_name(t[1])
        has_value = "offsetof(%s, F%s_Specified)" % (r.cls, f.name) if f.flags & 1 else "-1"
        item = prop_item(f)
        return ("{%s, K::%s, %d, K::%s, %s, %s, %s, offsetof(%s, F%s), %s, %s%s}"
                % (cstr(f.name), k, f.flags, item_kind, rec, en, arr, r.cls, f.name, has_value, slot,
                   ", " + cstr(item) if item else ""))

    # ------------------------------------------------------------ port types and registration
