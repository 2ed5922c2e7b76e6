#pragma once
// An independent view of XML that the runtime wrote: libxml2's own parser and XPath, not our reader.

#include <string>

#include <libxml/tree.h>
#include <libxml/xpath.h>

namespace soaptrees {

class XPathView {
  public:
    explicit XPathView(const std::string& xml); // throws std::runtime_error when not well-formed
    XPathView(const XPathView&) = delete;
    XPathView& operator=(const XPathView&) = delete;
    ~XPathView();

    std::string text(const std::string& xpath) const;
    double number(const std::string& xpath) const;

  private:
    xmlXPathObjectPtr eval(const std::string& xpath) const;
    xmlDocPtr m_doc;
    xmlXPathContextPtr m_ctx;
};

// "*[local-name()='name']": an element step whatever its namespace.
std::string el(const std::string& name);

} // namespace soaptrees
