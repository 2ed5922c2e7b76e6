/*
 * Parses XML text with libxml2 and turns XPath results into a string or a number, throwing
 * std::runtime_error on malformed XML or a failed expression.
 */
#include "support/xpath_view.h"

#include <stdexcept>

#include <libxml/parser.h>

namespace soaptrees {

XPathView::XPathView(const std::string& xml)
    : m_doc(xmlReadMemory(xml.data(), int(xml.size()), nullptr, nullptr, XML_PARSE_NONET)) {
    // The destructor does not run after this throw, but m_doc is null and m_ctx not yet made.
    if (!m_doc) throw std::runtime_error("not well-formed: " + xml.substr(0, 200));
    m_ctx = xmlXPathNewContext(m_doc);
}

XPathView::~XPathView() {
    // The context refers to the document, so it is freed first.
    xmlXPathFreeContext(m_ctx);
    xmlFreeDoc(m_doc);
}

xmlXPathObjectPtr XPathView::eval(const std::string& xpath) const {
    xmlXPathObjectPtr o = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), m_ctx);
    if (!o) throw std::runtime_error("bad xpath " + xpath);
    return o;
}

std::string XPathView::text(const std::string& xpath) const {
    xmlXPathObjectPtr o = eval(xpath);
    // libxml2 allocates this string; a node set gives its first node's text, an empty one "".
    xmlChar* s = xmlXPathCastToString(o);
    std::string r = reinterpret_cast<const char*>(s);
    xmlFree(s);
    xmlXPathFreeObject(o);
    return r;
}

double XPathView::number(const std::string& xpath) const {
    xmlXPathObjectPtr o = eval(xpath);
    double v = xmlXPathCastToNumber(o);
    xmlXPathFreeObject(o);
    return v;
}

std::string el(const std::string& name) {
    return "*[local-name()='" + name + "']";
}

} // namespace soaptrees
