/*
 * Performs one SOAP call from descriptors: the parameters to be sent are written into an envelope,
 * the envelope is posted, and the answer is parsed and stored through the caller's pointers.
 * Style, SOAP version and encoding are settled when the invoker is built and steer each request.
 * The answer is judged in a fixed order, first as XML, then for a fault, then by HTTP status, then
 * by the shape of its envelope, so that the most telling error is the one thrown. Values already
 * stored are released again if a later part fails.
 */
#include "soap/transport/invoker.h"

#include <cstring>
#include <optional>
#include <strings.h>
#include <vector>

#include <libxml/xmlwriter.h>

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

// Skips text and comments between elements. A null node gives null, so lookups can be chained
// without tests.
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
    // The slot's release knows how the value is held; without one, a date-time or decimal is a raw
    // owning pointer. It is nulled after the delete so the caller's variable does not dangle.
    // Values of other kinds manage their own memory and are left as read.
    if (p.slot && p.slot->release) {
        p.slot->release(value);
        return;
    }
    if (p.kind == Kind::DateTime) {
        auto*& v = *static_cast<TXSDateTime**>(value);
        delete v;
        v = nullptr;
    } else if (p.kind == Kind::Decimal) {
        auto*& v = *static_cast<TXSDecimal**>(value);
        delete v;
        v = nullptr;
    }
}

// Document style: the parts in the port type's namespace unless registered unqualified; RPC
// style: unqualified parts.
std::string_view elementNsOf(const PartDescriptor& part, bool document, const std::string& ns) {
    return document && !(part.prop.flags & pfUnqualified) ? std::string_view(ns) : std::string_view();
}

// An array's items: unqualified with an unqualified element, beside each other in the element's
// namespace when unbounded, else in their array type's or record's namespace (or the element's).
std::string_view itemNsOf(const PartDescriptor& part, std::string_view elementNs) {
    if (part.prop.flags & pfUnqualified) return {};
    if (part.prop.flags & pfUnbounded) return elementNs;
    return part.itemNs ? std::string_view(*part.itemNs) : elementNs;
}

// Joins the pieces with the namespace between neighbours: the pieces "" and "/Add" with the
// namespace "urn:x" give "urn:x/Add". A single piece stands alone, and no pieces give an empty
// action.
std::string soapAction(const OperationDescriptor& op, const std::string& ns) {
    std::string action;
    for (std::size_t i = 0; i < op.action.size(); ++i) {
        if (i) action += ns;
        action += op.action[i];
    }
    return action;
}

struct BufferWriter {
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlTextWriterPtr writer = buffer ? xmlNewTextWriterMemory(buffer, 0) : nullptr;
    BufferWriter() {
        // A constructor that throws gets no destructor call, so the buffer is freed here.
        if (!writer) {
            if (buffer) xmlBufferFree(buffer);
            throw std::bad_alloc();
        }
        xmlBufferSetAllocationScheme(buffer, XML_BUFFER_ALLOC_DOUBLEIT); // a whole file may pass
    }
    ~BufferWriter() {
        // The writer goes before the buffer it flushes into; after text() it is already null.
        if (writer) xmlFreeTextWriter(writer);
        xmlBufferFree(buffer);
    }
    void check(int rc) const {
        if (rc < 0) throw WriteError("XML writer failed");
    }
    // Flushes the writer and gives the text written.
    std::string_view text() {
        // Freeing the writer pushes its pending output into the buffer, so nothing can be written
        // afterwards. The view lasts only as long as this object.
        xmlFreeTextWriter(writer);
        writer = nullptr;
        return {C(xmlBufferContent(buffer)), std::size_t(xmlBufferLength(buffer))};
    }
};

} // namespace

// The port is pointed to, not owned, so its descriptor must outlive the invoker.
struct Invoker::State {
    const PortDescriptor* port;
    HttpClient http;
    bool document, soap12, encoded, utf8;
    std::string encoding;
};

Invoker::Invoker(const PortDescriptor& port, std::string endpoint, Settings settings) {
    // Options registered for the port's GUID take precedence over those in its descriptor.
    const TIntfInvokeOptions options = InvRegistry().invokeOptions(port.guid).value_or(port.options);
    m.reset(new State{&port, HttpClient(std::move(endpoint), std::move(settings)), false, false, false, false,
                      ""});
    m->document = options & ioDocument;
    m->soap12 = options & ioSOAP12;
    // Encoded form applies to RPC style alone, and there only when ioLiteral is not set.
    m->encoded = !m->document && !(options & ioLiteral);
    m->encoding = port.encoding.empty() ? "UTF-8" : std::string(port.encoding);
    m->utf8 = strcasecmp(m->encoding.c_str(), "utf-8") == 0;
}

Invoker::~Invoker() = default;

const std::string& Invoker::endpoint() const {
    return m->http.url();
}

// args runs parallel to op.params: entry i points to the value to send, to the caller's variable
// to fill, or to one that serves as both. resultValue is used only when the operation has a
// result.
void Invoker::invoke(const OperationDescriptor& op, std::span<const void* const> args, void* resultValue) {
    const std::string& ns = *m->port->ns;
    const std::string shownOp(op.shown);
    const std::string& shown = m->http.shownUrl();
    const std::string_view envNs = m->soap12 ? ns::Soap12Envelope : ns::Soap11Envelope;
    const std::string operation(op.name);
    const PartDescriptor* result = op.result;

    BufferWriter w;
    if (m->utf8) // written as it is: no conversion pass over the whole request
        w.check(xmlTextWriterWriteRaw(
            w.writer, X(("<?xml version=\"1.0\" encoding=\"" + m->encoding + "\"?>").c_str())));
    else
        w.check(xmlTextWriterStartDocument(w.writer, "1.0", m->encoding.c_str(), nullptr));
    w.check(xmlTextWriterStartElementNS(w.writer, X("soap"), X("Envelope"), X(std::string(envNs).c_str())));
    w.check(xmlTextWriterStartElementNS(w.writer, X("soap"), X("Body"), nullptr));
    // A prefixed operation element leaves no default namespace for unqualified parts to inherit.
    w.check(xmlTextWriterStartElementNS(w.writer, X("m"), X(operation.c_str()), X(ns.c_str())));
    if (m->encoded)
        w.check(xmlTextWriterWriteAttributeNS(w.writer, X("soap"), X("encodingStyle"), nullptr,
                                              X(ns::SoapEncoding.data())));
    HttpBody request;
    std::size_t split = 0;
    for (std::size_t i = 0; i < op.params.size(); ++i) {
        const PartDescriptor& part = op.params[i];
        if (part.mode == ParamDecl::Mode::Out) continue;
        const std::string_view elementNs = elementNsOf(part, m->document, ns);
        // HttpBody has a single gap for bytes, so a second byte array, or one in RPC style, goes
        // through writeValueElement instead.
        if (part.prop.kind == Kind::Bytes && m->document && !request.bytes) {
            // A byte stream (a whole file) is encoded while it is sent, not held here as text:
            // its element is written empty, and the request split where its text goes.
            request.bytes = static_cast<const std::vector<std::uint8_t>*>(args[i]);
            w.check(xmlTextWriterStartElement(w.writer, X(std::string(part.prop.name).c_str())));
            if (!elementNs.empty())
                w.check(xmlTextWriterWriteAttribute(w.writer, X("xmlns"), X(std::string(elementNs).c_str())));
            w.check(xmlTextWriterWriteRaw(w.writer, X(""))); // closes the start tag
            // Without the flush, text could still sit in the writer and split would come out
            // short. If the request through this start tag is 300 bytes long, split is 300, and
            // the tail begins with the end tag written next.
            w.check(xmlTextWriterFlush(w.writer));
            split = std::size_t(xmlBufferLength(w.buffer));
            w.check(xmlTextWriterEndElement(w.writer));
            continue;
        }
        writeValueElement(w.writer, part.prop, args[i], elementNs, itemNsOf(part, elementNs), m->encoded);
    }
    w.check(xmlTextWriterEndDocument(w.writer));
    const std::string_view text = w.text();
    // Both pieces are views into w's buffer, so w has to live until the post is done.
    request.head = request.bytes ? text.substr(0, split) : text;
    if (request.bytes) request.tail = text.substr(split);
    const std::string action = soapAction(op, ns);
    std::vector<std::string> headers;
    // SOAP 1.2 carries the action as a parameter of the media type; SOAP 1.1 has a header of its
    // own for it, sent here even when the action is empty.
    if (m->soap12) {
        std::string type = "Content-Type: application/soap+xml; charset=" + m->encoding;
        if (!action.empty()) type += "; action=\"" + action + "\"";
        headers.push_back(std::move(type));
    } else {
        headers.push_back("Content-Type: text/xml; charset=" + m->encoding);
        headers.push_back("SOAPAction: \"" + action + "\"");
    }
    headers.push_back("Expect:"); // no wait for a "100 Continue" before a large request
    const HttpAnswer answer = m->http.post(request, headers, shownOp);

    const bool ok = answer.status >= 200 && answer.status < 300;
    auto statusError = [&](const std::string& what) {
        return CallError(Failure::Status, shownOp, shown,
                         "HTTP status " + std::to_string(answer.status) + what, answer.status);
    };
    auto malformed = [&](const std::string& what) {
        return CallError(Failure::Malformed, shownOp, shown, what, answer.status);
    };
    DocPtr doc;
    try {
        ReadLimits limits;
        // An answer of this size has already been admitted by the HTTP limit, so the parser's
        // default must not turn it away.
        limits.maxDocumentBytes = std::max(limits.maxDocumentBytes, answer.body.size());
        doc = parseDocument(answer.body, limits);
    } catch (const ReadError& e) {
        // An error page that is not XML is reported by its status, which says more than a parse
        // failure.
        if (!ok) throw statusError(" without a SOAP answer");
        throw malformed(std::string("answer is not XML: ") + e.what());
    }
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    xmlNodePtr body = nullptr;
    if (isEnvelopeElement(root, "Envelope"))
        for (xmlNodePtr c = firstElement(root); c && !body; c = c->next)
            if (c->type == XML_ELEMENT_NODE && isEnvelopeElement(c, "Body")) body = c;
    xmlNodePtr wrapper = firstElement(body);
    // Looked at before the status, because a fault usually comes with an error status such as 500
    // and its details would be lost behind that.
    if (auto fault = faultOf(wrapper); fault && isEnvelopeElement(wrapper, "Fault"))
        throw SoapFault(std::move(*fault), shownOp, shown, answer.status);
    if (!ok) throw statusError(" without a SOAP Fault");
    if (!body) throw malformed("answer is no SOAP envelope with a Body");
    // For the operation "Add" the wrapper has to be "AddResponse", in the port's namespace.
    const std::string expected = operation + "Response";
    if (!wrapper || expected != C(wrapper->name) || nsOf(wrapper) != ns)
        throw malformed("answer without the element '" + expected + "' in " + ns);

    // The result and the out parameters, by name; nothing read stays behind when a part fails.
    std::vector<std::pair<const PropInfo*, void*>> read;
    try {
        // Starts true when the operation has no result, which also keeps the null result from
        // being dereferenced below.
        bool resultRead = !result;
        for (xmlNodePtr c = firstElement(wrapper); c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            const std::string_view name = C(c->name);
            const PartDescriptor* part = nullptr;
            void* target = nullptr;
            for (std::size_t i = 0; i < op.params.size() && !part; ++i)
                if (op.params[i].mode != ParamDecl::Mode::In && name == op.params[i].prop.name) {
                    part = &op.params[i];
                    target = const_cast<void*>(args[i]); // an out parameter: the caller's reference
                }
            // Out parameters have been tried first, so a result registered without a name takes
            // the first element that is none of them.
            if (!part && !resultRead && (result->prop.name.empty() || name == result->prop.name)) {
                part = result;
                target = resultValue;
                resultRead = true;
            }
            // Elements that match neither are passed over.
            if (!part) continue;
            readValueElement(c, part->prop, target, nsOf(c), itemNsOf(*part, nsOf(c)));
            // Noted only after the read has returned; the handlers below release the targets
            // listed here.
            read.emplace_back(&part->prop, target);
        }
        // This throw passes through a handler below as well, so out parameters already stored are
        // released.
        if (!resultRead)
            throw malformed("answer without the result element '" + std::string(result->prop.name) + "'");
    } catch (const ReadError& e) {
        for (auto& [prop, target] : read) releaseValue(*prop, target);
        throw malformed(std::string("answer does not match the operation: ") + e.what());
    } catch (...) {
        for (auto& [prop, target] : read) releaseValue(*prop, target);
        throw;
    }
}

} // namespace soap::transport
