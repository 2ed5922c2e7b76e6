"""Writes the source of a binding's port types and its registration, and the listing of what it
registers (for tests)."""

from .description import WELL_KNOWN_NS, ArrayDecl, EnumDecl, TextDecl
from .model import kind_of, op_registrations, prop_item, type_name
from .naming import GENERATED, CppNames, cstr, guid_literal, ident


def uri_expr(ns):
    """The C++ expression of a namespace's URI."""
    if ns.kind == "literal":
        return "std::string(%s)" % cstr(ns.value)
    if ns.kind == "wcf":
        return "services::framework::dataContractNamespace(%s)" % cstr(ns.value)
    if ns.kind == "known":
        return "std::string(%s)" % WELL_KNOWN_NS[ns.value]
    setting = "services::framework::setting(%s, %s)" % (cstr(ns.value), cstr(ns.default))
    if ns.kind == "wcf-config":
        return "services::framework::dataContractNamespace(%s)" % setting
    return setting


class RegistrationEmitter(CppNames):
    def binding_source(self):
        o = [GENERATED, '#include "%s.h"' % self.b, "", "#include <mutex>", "",
             '#include "services/framework/registration.h"', '#include "services/framework/settings.h"',
             '#include "soap/namespaces.h"', "", "namespace services::%s {" % self.b, ""]
        for pt in self.d.porttypes:
            o += self.porttype_def(pt)
        o += self.registration()
        o += ["} // namespace services::%s" % self.b, ""]
        return "\n".join(o)

    def porttype_def(self, pt):
        o = []
        for op in pt.ops:
            if op.params:
                o.append("static constexpr soap::ParamDecl %s_%s_params[] = {" % (pt.name, op.name))
                for p in op.params:
                    o.append("    {%s, soap::Kind::%s, %s, soap::ParamDecl::Mode::%s},"
                             % (cstr(p.name), kind_of(p.type), cstr(type_name(p.type)), p.mode))
                o.append("};")
        o.append("static constexpr soap::MethodDecl %s_methods[] = {" % pt.name)
        for op in pt.ops:
            params = "%s_%s_params" % (pt.name, op.name) if op.params else "{}"
            rk = kind_of(op.result_type) if op.result_type else "None"
            rt = cstr(type_name(op.result_type)) if op.result_type else '""'
            cls = self.result_class(op)
            o.append("    {%s, %s, soap::Kind::%s, %s%s}," % (cstr(op.name), params, rk, rt,
                                                             ", &%s::classInfo" % cls if cls else ""))
        o.append("};")
        o += ["const soap::InterfaceInfo& %s::interfaceInfo() {" % pt.name,
              "    static constexpr soap::InterfaceInfo info{%s, %s, %s_methods};"
              % (cstr(pt.name), guid_literal(pt.guid), pt.name),
              "    return info;", "}", ""]
        return o

    # What step 5 registers, in order: array types, enumerations and aliases; record classes, each
    # before its element class; the item element names of array properties that have one.
    def type_registrations(self):
        return [x for x in self.m.decls if isinstance(x, (ArrayDecl, EnumDecl, TextDecl))]

    def class_registrations(self):
        return [(r, c) for r in self.m.records() for c in filter(None, (r.cls, r.element))]

    def prop_registrations(self):
        return [(r, f, prop_item(f)) for r in self.m.records() for f in r.fields if prop_item(f)]

    def listing(self):
        """The registrations and port-type signatures as text, one entry a line, in the order the
        generated code makes them; namespaces by label."""
        o = []
        for pt in self.d.porttypes:
            o.append("interface %s ns=%s encoding=%s" % (pt.name, pt.ns, pt.encoding))
            if pt.action is not None:
                o.append("action %s %s" % (pt.name, cstr(pt.action)))
            if pt.options == "document":
                o.append("options %s document" % pt.name)
            for op in pt.ops:
                method, regs = op_registrations(pt, op)
                if method:
                    o.append("method %s.%s return=%s flags=%d" % (pt.name, op.name, method[0] or "-", method[1]))
                for name, label, item, flags in regs:
                    o.append("param %s.%s.%s ns=%s item=%s flags=%d" % (pt.name, op.name, name, label or "-",
                                                                     item or "-", flags))
        for x in self.type_registrations():
            o.append("type %s ns=%s xml=%s" % (x.decl, x.label, x.name))
        for r, c in self.class_registrations():
            o.append("class %s ns=%s xml=%s" % (c, r.label, r.name))
        for r, f, item in self.prop_registrations():
            o.append("propname %s.%s item=%s" % (r.cls, f.name, item))
        for r in self.m.records():
            for f in r.fields:
                t = f.type[1] if f.type[0] == "array" else f.type
                held = t[1].cls if t[0] == "record" else kind_of(t)
                o.append("field %s.%s %s flags=%d %s" % (r.cls, f.name, kind_of(f.type), f.flags, held))
        for pt in self.d.porttypes:
            for op in pt.ops:
                o.append("signature %s.%s -> %s" % (pt.name, op.name, self.result_shape(op)))
        return "\n".join(o) + "\n"

    def registration(self):
        d, m = self.d, self.m
        labels = []

        def ns(label):
            if label is None:
                return -1
            if label not in labels:
                labels.append(label)
            return labels.index(label)

        body = []
        for pt in d.porttypes:
            i = "%s::interfaceInfo()" % pt.name
            body.append("    inv.RegisterInterface(%s, ns[%d], %s);" % (i, ns(pt.ns), cstr(pt.encoding)))
            if pt.action is not None:
                parts = pt.action.split("{ns}")
                pieces = ([cstr(parts[0])] if parts[0] else []) + sum(
                    [["ns[%d]" % ns(pt.ns)] + ([cstr(s)] if s else []) for s in parts[1:]], [])
                expr = " + ".join(pieces) or '""'
                body.append("    inv.RegisterDefaultSOAPAction(%s, %s);" % (i, expr))
            if pt.options == "document":
                body.append("    inv.RegisterInvokeOptions(%s, soap::ioDocument);" % i)
            rows, params = [], []
            for op in pt.ops:
                method, regs = op_registrations(pt, op)
                if not method and not regs:
                    continue
                if regs:
                    pname = "%s_params" % op.name
                    params.append("    static constexpr framework::ParamReg %s[] = {%s};" % (pname, ", ".join(
                        "{%s, %d, %s, %d}" % (cstr(n), ns(label), cstr(item or ""), flags) for n, label, item, flags in regs)))
                rows.append("        {%s, %s, %s, %d, %s}," % (
                    cstr(op.name), "true" if method else "false", cstr(method[0] or "" if method else ""),
                    method[1] if method else 0, "%s_params" % op.name if regs else "{}"))
            if rows:
                body += params + ["    static constexpr framework::OperationReg %s_ops[] = {" % pt.name] + rows + ["    };"]
                body.append("    framework::registerOperations(%s, %s_ops, ns);" % (i, pt.name))
        types = ["        {&%s, %d, %s, %s}," % (self.info_name(x), ns(x.label), cstr(x.decl),
                                                  cstr(x.name if x.decl != x.name else ""))
                 for x in self.type_registrations()]
        classes = ["        {&%s::classInfo, %d, %s, %s}," % (c, ns(r.label), cstr(c), cstr(r.name if c != r.name else ""))
                   for r, c in self.class_registrations()]
        props = ["        {&%s::classInfo, %s, %s}," % (r.cls, cstr(f.name), cstr(item))
                 for r, f, item in self.prop_registrations()]
        tables = []
        for name, kind, rows in (("types", "TypeReg", types), ("classes", "ClassReg", classes),
                                 ("props", "PropNameReg", props)):
            if rows:
                tables += ["    static constexpr framework::%s %s[] = {" % (kind, name)] + rows + ["    };"]
        if types or classes or props:
            body += tables
            body.append("    framework::registerTypes(%s, %s, %s, ns);" % tuple(
                n if rows else "{}" for n, rows in (("types", types), ("classes", classes), ("props", props))))
        o = ["void registerBinding() {", "    static std::mutex mutex;", "    static int runs = 0;",
             "    std::lock_guard lock(mutex);", "    if (runs++ > 0) return;", ""]
        if labels:
            o.append("    const std::string ns[] = {")
            o += ["        %s, // %s" % (uri_expr(d.namespaces[label]), label) for label in labels]
            o += ["    };"]
            o += ["    namespaceUris.%s = ns[%d];" % (ident(label), i) for i, label in enumerate(labels)]
            o += [""]
        o += ["    [[maybe_unused]] auto& inv = soap::InvRegistry();"] + body + ["}", ""]
        # Constructed before any load routine of a library runs: registerBinding() may be called
        # from one (a shared library's constructor), and a later construction would wipe the URIs.
        return ["NamespaceUris namespaceUris __attribute__((init_priority(101)));", ""] + o
