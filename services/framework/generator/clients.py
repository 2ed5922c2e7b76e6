"""Writes the clients of a binding's port types: per port type a class that calls it at an endpoint
through the SOAP transport, and its factory; and the descriptors of its operations, constants that
hold all the transport needs of a call."""

from .model import kind_of, op_registrations, owned
from .naming import GENERATED, CppNames, cstr, guid_literal, ident

# The runtime's names of plain kinds (soap::kindName): an array's items where none is registered.
KIND_NAMES = {"String": "string", "Int": "int", "Long": "long", "Short": "short", "UnsignedByte": "unsignedByte",
              "Double": "double", "Boolean": "boolean", "DateTime": "dateTime", "Decimal": "decimal",
              "AnyType": "anyType", "XmlDocument": "XML document"}


class ClientEmitter(CppNames):
    def item_name(self, t, registered):
        """The element name of an array's items: the registered one, else the item type's."""
        if registered:
            return registered
        item = t[1]
        if item[0] in ("record", "enum"):
            return item[1].name
        return KIND_NAMES[kind_of(item)]

    def item_ns(self, t):
        """The namespace of an array's items: its array type's, else its records'; none: the element's."""
        label = t[2].label if t[2] else t[1][1].label if t[1][0] == "record" else None
        return "&namespaceUris.%s" % ident(label) if label else "nullptr"

    def part(self, t, name, flags, item, mode="In", cls=None, given=False):
        """A parameter or the result as its call writes and reads it. given: the value passes to the
        caller (a result, an out parameter), held by std::unique_ptr where it is owned; cls: the
        class a record result is read as."""
        k = kind_of(t)
        o = [".name = %s" % cstr(name), ".kind = soap::Kind::%s" % k, ".flags = %d" % flags]
        arr = t if k == "Array" else None
        if arr:
            o.append(".itemKind = soap::Kind::%s" % kind_of(arr[1]))
        target = arr[1] if arr else t
        if target[0] == "record":
            cls = cls if not arr and cls else target[1].cls
            o.append(".recordClass = &%s::classInfo" % cls)
        if target[0] == "enum":
            o.append(".enumInfo = &%s" % self.info_name(target[1]))
        if arr and arr[2]:
            o.append(".arrayType = &%s" % self.info_name(arr[2]))
        if given and (owned(t) or arr and owned(arr[1])):
            slot = "vectorSlot" if arr else "uniqueSlot"
            o.append(".slot = &soap::detail::%s<%s>" % (slot, self.given_cpp(t) if arr else self.element_cpp(t, cls)))
        elif k == "Record":
            o.append(".slot = &soap::detail::recordSlot<::services::%s::%s>" % (self.b, cls))
        elif k == "Array":
            o.append(".slot = &soap::detail::vectorSlot<%s>" % self.qualify(t))
        if arr:
            o.append(".itemName = %s" % cstr(self.item_name(t, item)))
        fields = "{.prop = {%s}" % ", ".join(o)
        if mode != "In":
            fields += ", .mode = soap::ParamDecl::Mode::%s" % mode
        if arr:
            fields += ", .itemNs = %s" % self.item_ns(t)
        return fields + "}"

    def op_parts(self, pt, op):
        """The descriptors of an operation's parameters and result, with its registrations' names,
        flags and item names. A parameter without registration has no flags; a result without one
        may be nil; a document-style result is <operation>Result unless registered otherwise."""
        method, regs = op_registrations(pt, op)
        reg = {name: (item, flags) for name, _, item, flags in regs}
        params = []
        for p in op.params:
            item, flags = reg.get(p.name, (None, 0))
            params.append(self.part(p.type, p.name, flags, item, p.mode, given=p.mode != "In"))
        result = None
        if op.result_type:
            name = method[0] if method and method[0] else op.name + "Result" if pt.options == "document" else ""
            item, flags = reg.get(name, (None, 4)) if name else (None, 4)
            result = self.part(op.result_type, name, flags, item, cls=self.result_class(op), given=True)
        return params, result

    def action_pieces(self, pt, op):
        """The SOAP action of an operation in pieces, the target namespace between each two."""
        if pt.action is None:
            return []
        return pt.action.replace("%operationName%", op.name).split("{ns}")

    def client_porttypes(self):
        return [pt for pt in self.d.porttypes if pt.accessor]

    def client_header(self):
        o = [GENERATED, "// Clients of the binding's port types over HTTP. A call writes the request with the",
             "// registered names and flags and reads the answer with the runtime's reader; the caller",
             "// keeps its parameters and owns the result it gets (a record, or the records of an array).",
             "// Failures throw soap::transport::CallError (soap::transport::Fault for a SOAP Fault).",
             "// One client is for one thread at a time.", "#pragma once", "",
             "#include <memory>", "#include <string>", "",
             '#include "%s.h"' % self.b, '#include "soap/transport/settings.h"', "",
             "namespace services::%s {" % self.b, ""]
        for pt in self.client_porttypes():
            o += ["// %s at the endpoint address url." % pt.name,
                  "std::unique_ptr<%s> new%sClient(const std::string& url, const soap::transport::Settings& settings = {});"
                  % (pt.name, pt.name), ""]
        o += ["} // namespace services::%s" % self.b, ""]
        return "\n".join(o)

    def descriptors(self, pt):
        """The constants of a port type and its operations."""
        o = ["constexpr soap::PortDescriptor %s_port{%s, %s, &namespaceUris.%s, %s, %s};" % (
            pt.name, cstr(pt.name), guid_literal(pt.guid), ident(pt.ns), cstr(pt.encoding),
            "soap::ioDocument" if pt.options == "document" else "soap::ioDefault")]
        for op in pt.ops:
            tag = "%s_%s" % (pt.name, op.name)
            params, result = self.op_parts(pt, op)
            if params:
                o.append("constexpr soap::PartDescriptor %s_params[] = {" % tag)
                o += ["    %s," % p for p in params]
                o.append("};")
            if result:
                o.append("constexpr soap::PartDescriptor %s_result = %s;" % (tag, result))
            action = self.action_pieces(pt, op)
            if action:
                o.append("constexpr std::string_view %s_action[] = {%s};" % (tag, ", ".join(cstr(a) for a in action)))
            o.append("constexpr soap::OperationDescriptor %s{%s, %s, %s, %s, %s};" % (
                tag, cstr(op.name), cstr("%s.%s" % (pt.name, op.name)), "%s_action" % tag if action else "{}",
                "%s_params" % tag if params else "{}", "&%s_result" % tag if result else "nullptr"))
        return o

    def client_source(self):
        o = [GENERATED, '#include "%s_client.h"' % self.b, "",
             '#include "soap/operation.h"', '#include "soap/transport/invoker.h"', "",
             "namespace services::%s {" % self.b, "", "namespace {", ""]
        for pt in self.client_porttypes():
            o += self.descriptors(pt)
            methods = []
            for op in pt.ops:
                tag = "%s_%s" % (pt.name, op.name)
                params = ", ".join("%s %s" % (self.param_cpp(p), ident(p.name)) for p in op.params)
                ret = self.result_cpp(op)
                body = ["    %s %s(%s) override {" % (ret, ident(op.name), params)]
                if op.params:
                    body.append("        const void* args[] = {%s};" % ", ".join("&" + ident(p.name) for p in op.params))
                if op.result_type:
                    body.append("        %s result{};" % ret)
                body.append("        m_invoker.invoke(%s, %s, %s);" % (
                    tag, "args" if op.params else "{}", "&result" if op.result_type else "nullptr"))
                if op.result_type:
                    body.append("        return result;")
                body.append("    }")
                methods += body
            o += ["", "class %sClient final : public %s {" % (pt.name, pt.name), "  public:",
                  "    %sClient(const std::string& url, const soap::transport::Settings& settings)" % pt.name,
                  "        : m_invoker(%s_port, url, settings) {}" % pt.name]
            o += methods
            o += ["", "  private:", "    soap::transport::Invoker m_invoker;", "};", ""]
        o += ["} // namespace", ""]
        for pt in self.client_porttypes():
            o += ["std::unique_ptr<%s> new%sClient(const std::string& url, const soap::transport::Settings& settings) {"
                  % (pt.name, pt.name),
                  "    registerBinding();",
                  "    return std::make_unique<%sClient>(url, settings);" % pt.name, "}", ""]
        o += ["} // namespace services::%s" % self.b, ""]
        return "\n".join(o)

    def client_files(self):
        return {self.b + "_client.h": self.client_header(), self.b + "_client.cpp": self.client_source()}
