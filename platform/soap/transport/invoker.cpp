#include "soap/transport/invoker.h"

#include <cstring>
#include <optional>
#include <strings.h>
#include <vector>

#include <libxml/xmlwriter.h>

#include "soap/attributes.h"
#include "soap/namespaces.h"
#include "soap/transport/http.h"
#include "soap/xml.h"
#include "soap/xsdatetime.h"
#include "soap/xsdecimal.h"

namespace soap::transport {

namespace {

const xmlChar* X(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}

const char* C(const xmlChar* s) {
    return reinterpret_cast<const char*>(s);
}

std::string_view nsOf(xmlNodePtr n) {
    return n->ns && n->ns->href ? C(n->ns->href) : "";
}

xmlNodePtr firstElement(xmlNodePtr n) {
    for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) return c;
    return nullptr;
}

bool isEnvelopeElement(xmlNodePtr n, const char* name) {
    return n && std::strcmp(C(n->name), name) == 0 &&
           (nsOf(n) == ns::Soap11Envelope || nsOf(n) == ns::Soap12Envelope);
}

// Frees what a value read from an answer holds (when a later part of the answer fails).
void releaseValue(const PropInfo& p, void* value) {
    switch (p.kind) {
    case Kind::Record:
    case Kind::Array:
        if (p.slot && p.slot->release) p.slot->release(value);
        break;
    case Kind::DateTime: {
        auto*& v = *static_cast<TXSDateTime**>(value);
        delete v;
        v = nullptr;
        break;
    }
    case Kind::Decimal: {
        auto*& v = *static_cast<TXSDecimal**>(value);
        delete v;
        v = nullptr;
        break;
    }
    default:
        break;
    }
}

struct BufferWriter {
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlTextWriterPtr writer = buffer ? xmlNewTextWriterMemory(buffer, 0) : nullptr;
    BufferWriter() {
        if (!writer) {
            if (buffer) xmlBufferFree(buffer);
            throw std::bad_alloc();
        }
        xmlBufferSetAllocationScheme(buffer, XML_BUFFER_ALLOC_DOUBLEIT); // a whole file may pass
    }
    ~BufferWriter() {
        if (writer) xmlFreeTextWriter(writer);
        xmlBufferFree(buffer);
    }
    void check(int rc) const {
        if (rc < 0) throw WriteError("XML writer failed");
    }
    // Flushes the writer and gives the text written.
    std::string_view text() {
        xmlFreeTextWriter(writer);
        writer = nullptr;
        return {C(xmlBufferContent(buffer)), std::size_t(xmlBufferLength(buffer))};
    }
};

} // namespace

struct Invoker::Plan {
    struct Part {
        PropInfo prop;
        std::string ns, itemName;
        ParamDecl::Mode mode = ParamDecl::Mode::In;
    };
    std::string operation, shown; // shown: "<port type>.<operation>"
    std::vector<Part> params;
    std::optional<Part> result;
    std::string resultName; // empty: the first element of the answer that is no out parameter
    std::vector<std::string> headers;
};

struct Invoker::State {
    const InterfaceInfo* port;
    InterfaceEntry entry;
    HttpClient http;
    std::vector<std::unique_ptr<Plan>> plans;
    bool document, soap12, encoded, utf8;
    std::string encoding;
};

Invoker::Invoker(const InterfaceInfo& port, std::string endpoint, Settings settings) {
    auto entry = InvRegistry().find(port.guid);
    if (!entry) throw std::invalid_argument("port type " + std::string(port.name) + " is not registered");
    m.reset(new State{&port, std::move(*entry), HttpClient(std::move(endpoint), std::move(settings)),
                      std::vector<std::unique_ptr<Plan>>(port.methods.size()), false, false, false, false,
                      ""});
    m->document = m->entry.options & ioDocument;
    m->soap12 = m->entry.options & ioSOAP12;
    m->encoded = !m->document && !(m->entry.options & ioLiteral);
    m->encoding = m->entry.encoding.empty() ? "UTF-8" : m->entry.encoding;
    m->utf8 = strcasecmp(m->encoding.c_str(), "utf-8") == 0;
}

Invoker::~Invoker() = default;

const std::string& Invoker::endpoint() const {
    return m->http.url();
}

const Invoker::Plan& Invoker::plan(std::size_t method, std::span<const PropInfo> params,
                                   const PropInfo* result) {
    std::unique_ptr<Plan>& slot = m->plans.at(method);
    if (slot) return *slot;
    const MethodDecl& decl = m->port->methods[method];
    const MethodEntry* registered = m->entry.method(decl.name);
    auto plan = std::make_unique<Plan>();
    plan->operation = decl.name;
    plan->shown = std::string(m->port->name) + "." + plan->operation;
    // Document style: the parts in the port type's namespace unless registered unqualified; RPC
    // style: unqualified parts.
    auto part = [&](const PropInfo& p, std::string_view name, std::uint32_t fallbackFlags) {
        Plan::Part out{p, {}, {}, ParamDecl::Mode::In};
        const ParamEntry* reg = registered ? registered->param(name) : nullptr;
        out.prop.flags = reg ? reg->flags : fallbackFlags;
        if (reg)
            if (auto item = attributeValue(reg->attributes, "ArrayItemName")) out.itemName = *item;
        if (m->document && !(out.prop.flags & pfUnqualified)) out.ns = m->entry.ns;
        return out;
    };
    for (std::size_t i = 0; i < params.size(); ++i) {
        plan->params.push_back(part(params[i], params[i].name, 0));
        plan->params.back().mode = decl.params[i].mode;
    }
    if (result) {
        if (registered)
            if (auto r = attributeValue(registered->attributes, "ReturnName")) plan->resultName = *r;
        if (plan->resultName.empty() && m->document) plan->resultName = plan->operation + "Result";
        // An answer may hold a null result unless the registration says otherwise.
        plan->result = part(*result, plan->resultName, pfNillable);
        plan->result->prop.name = plan->resultName;
    }
    const std::string action = InvRegistry().soapActionFor(m->entry.guid, plan->operation);
    if (m->soap12) {
        std::string type = "Content-Type: application/soap+xml; charset=" + m->encoding;
        if (!action.empty()) type += "; action=\"" + action + "\"";
        plan->headers.push_back(type);
    } else {
        plan->headers.push_back("Content-Type: text/xml; charset=" + m->encoding);
        plan->headers.push_back("SOAPAction: \"" + action + "\"");
    }
    plan->headers.push_back("Expect:"); // no wait for a "100 Continue" before a large request
    slot = std::move(plan);
    return *slot;
}

void Invoker::invoke(std::size_t method, std::span<const PropInfo> params, std::span<const void* const> args,
                     const PropInfo* result, void* resultValue) {
    const Plan& p = plan(method, params, result);
    const std::string& shown = m->http.shownUrl();
    const std::string_view envNs = m->soap12 ? ns::Soap12Envelope : ns::Soap11Envelope;

    BufferWriter w;
    if (m->utf8) // written as it is: no conversion pass over the whole request
        w.check(xmlTextWriterWriteRaw(
            w.writer, X(("<?xml version=\"1.0\" encoding=\"" + m->encoding + "\"?>").c_str())));
    else
        w.check(xmlTextWriterStartDocument(w.writer, "1.0", m->encoding.c_str(), nullptr));
    w.check(xmlTextWriterStartElementNS(w.writer, X("soap"), X("Envelope"), X(std::string(envNs).c_str())));
    w.check(xmlTextWriterStartElementNS(w.writer, X("soap"), X("Body"), nullptr));
    // A prefixed operation element leaves no default namespace for unqualified parts to inherit.
    w.check(xmlTextWriterStartElementNS(w.writer, X("m"), X(p.operation.c_str()), X(m->entry.ns.c_str())));
    if (m->encoded)
        w.check(xmlTextWriterWriteAttributeNS(w.writer, X("soap"), X("encodingStyle"), nullptr,
                                              X(ns::SoapEncoding.data())));
    HttpBody request;
    std::size_t split = 0;
    for (std::size_t i = 0; i < p.params.size(); ++i) {
        const Plan::Part& part = p.params[i];
        if (part.mode == ParamDecl::Mode::Out) continue;
        if (part.prop.kind == Kind::Bytes && m->document && !request.bytes) {
            // A byte stream (a whole file) is encoded while it is sent, not held here as text:
            // its element is written empty, and the request split where its text goes.
            request.bytes = static_cast<const std::vector<std::uint8_t>*>(args[i]);
            w.check(xmlTextWriterStartElement(w.writer, X(std::string(part.prop.name).c_str())));
            if (!part.ns.empty())
                w.check(xmlTextWriterWriteAttribute(w.writer, X("xmlns"), X(part.ns.c_str())));
            w.check(xmlTextWriterWriteRaw(w.writer, X(""))); // closes the start tag
            w.check(xmlTextWriterFlush(w.writer));
            split = std::size_t(xmlBufferLength(w.buffer));
            w.check(xmlTextWriterEndElement(w.writer));
            continue;
        }
        writeValueElement(w.writer, part.prop, args[i], part.ns, part.itemName, m->encoded);
    }
    w.check(xmlTextWriterEndDocument(w.writer));
    const std::string_view text = w.text();
    request.head = request.bytes ? text.substr(0, split) : text;
    if (request.bytes) request.tail = text.substr(split);
    const HttpAnswer answer = m->http.post(request, p.headers, p.shown);

    const bool ok = answer.status >= 200 && answer.status < 300;
    auto statusError = [&](const std::string& what) {
        return CallError(Failure::Status, p.shown, shown,
                         "HTTP status " + std::to_string(answer.status) + what, answer.status);
    };
    auto malformed = [&](const std::string& what) {
        return CallError(Failure::Malformed, p.shown, shown, what, answer.status);
    };
    DocPtr doc;
    try {
        ReadLimits limits;
        limits.maxDocumentBytes = std::max(limits.maxDocumentBytes, answer.body.size());
        doc = parseDocument(answer.body, limits);
    } catch (const ReadError& e) {
        if (!ok) throw statusError(" without a SOAP answer");
        throw malformed(std::string("answer is not XML: ") + e.what());
    }
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    xmlNodePtr body = nullptr;
    if (isEnvelopeElement(root, "Envelope"))
        for (xmlNodePtr c = firstElement(root); c && !body; c = c->next)
            if (c->type == XML_ELEMENT_NODE && isEnvelopeElement(c, "Body")) body = c;
    xmlNodePtr wrapper = firstElement(body);
    if (auto fault = faultOf(wrapper); fault && isEnvelopeElement(wrapper, "Fault"))
        throw SoapFault(std::move(*fault), p.shown, shown, answer.status);
    if (!ok) throw statusError(" without a SOAP Fault");
    if (!body) throw malformed("answer is no SOAP envelope with a Body");
    const std::string expected = p.operation + "Response";
    if (!wrapper || expected != C(wrapper->name) || nsOf(wrapper) != m->entry.ns)
        throw malformed("answer without the element '" + expected + "' in " + m->entry.ns);

    // The result and the out parameters, by name; nothing read stays behind when a part fails.
    std::vector<std::pair<const PropInfo*, void*>> read;
    try {
        bool resultRead = !p.result;
        for (xmlNodePtr c = firstElement(wrapper); c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            const std::string_view name = C(c->name);
            const Plan::Part* part = nullptr;
            void* target = nullptr;
            for (std::size_t i = 0; i < p.params.size() && !part; ++i)
                if (p.params[i].mode != ParamDecl::Mode::In && name == p.params[i].prop.name) {
                    part = &p.params[i];
                    target = const_cast<void*>(args[i]); // an out parameter: the caller's reference
                }
            if (!part && !resultRead && (p.resultName.empty() || name == p.resultName)) {
                part = &*p.result;
                target = resultValue;
                resultRead = true;
            }
            if (!part) continue;
            readValueElement(c, part->prop, target, nsOf(c), part->itemName);
            read.emplace_back(&part->prop, target);
        }
        if (!resultRead) throw malformed("answer without the result element '" + p.resultName + "'");
    } catch (const ReadError& e) {
        for (auto& [prop, target] : read) releaseValue(*prop, target);
        throw malformed(std::string("answer does not match the operation: ") + e.what());
    } catch (...) {
        for (auto& [prop, target] : read) releaseValue(*prop, target);
        throw;
    }
}

} // namespace soap::transport
