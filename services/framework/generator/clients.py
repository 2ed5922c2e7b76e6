"""Writes the clients of a binding's port types: per port type a class that calls it at an endpoint
through the SOAP transport, and its factory."""

from .model import kind_of
from .naming import GENERATED, CppNames, cstr, ident


class ClientEmitter(CppNames):
    def value_info(self, t, name, cls=None):
        """A parameter or result described as a property at offset 0 (designated initializers);
        cls: the class a record result is read as."""
        k = kind_of(t)
        o = [".name = %s" % cstr(name), ".kind = soap::Kind::%s" % k, ".flags = 0"]  # flags: the registry's
        item = t[1] if k == "Array" else None
        if item:
            o.append(".itemKind = soap::Kind::%s" % kind_of(item))
        target = item or t
        if target[0] == "record":
            cls = cls if not item and cls else target[1].cls
            o.append(".recordClass = &%s::classInfo" % cls)
        if target[0] == "enum":
            o.append(".enumInfo = &%s" % self.info_name(target[1]))
        if item and t[2]:
            o.append(".arrayType = &%s" % self.info_name(t[2]))
        if k == "Record":
            o.append(".slot = &soap::detail::recordSlot<::services::%s::%s>" % (self.b, cls))
        elif k == "Array":
            o.append(".slot = &soap::detail::vectorSlot<%s>" % self.qualify(t))
        return "{%s}" % ", ".join(o)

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

    def client_source(self):
        o = [GENERATED, '#include "%s_client.h"' % self.b, "",
             '#include "soap/transport/invoker.h"', "", "namespace services::%s {" % self.b, "",
             "namespace {", ""]
        for pt in self.client_porttypes():
            methods = []
            for i, op in enumerate(pt.ops):
                tag = "%s_%s" % (pt.name, op.name)
                params = ", ".join("%s %s" % (self.param_cpp(p), ident(p.name)) for p in op.params)
                ret = self.result_cpp(op)
                if op.params:
                    o.append("constexpr soap::PropInfo %s_params[] = {" % tag)
                    o += ["    %s," % self.value_info(p.type, p.name) for p in op.params]
                    o.append("};")
                res = "nullptr"
                if op.result_type:
                    o.append("constexpr soap::PropInfo %s_result = %s;"
                             % (tag, self.value_info(op.result_type, "", self.result_class(op))))
                    res = "&%s_result" % tag
                args = ", ".join("&" + ident(p.name) for p in op.params)
                body = ["    %s %s(%s) override {" % (ret, ident(op.name), params)]
                if op.params:
                    body.append("        const void* args[] = {%s};" % args)
                if op.result_type:
                    body.append("        %s result{};" % ret)
                body.append("        m_invoker.invoke(%d, %s, %s, %s, %s);"
                            % (i, "%s_params" % tag if op.params else "{}", "args" if op.params else "{}", res,
                               "&result" if op.result_type else "nullptr"))
                if op.result_type:
                    body.append("        return result;")
                body.append("    }")
                methods += body
            o += ["", "class %sClient final : public %s {" % (pt.name, pt.name), "  public:",
                  "    %sClient(const std::string& url, const soap::transport::Settings& settings)" % pt.name,
                  "        : m_invoker(interfaceInfo(), url, settings) {}"]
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
