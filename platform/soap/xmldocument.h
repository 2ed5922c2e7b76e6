#pragma once
// Reference-counted XML document held by records (a data-set schema, for example); the
// document goes when its last holder releases it.

#include <memory>
#include <string>

#include <libxml/tree.h>

namespace soap {

class XmlDocument {
  public:
    explicit XmlDocument(xmlDocPtr doc) : m_doc(doc) {}
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;
    ~XmlDocument() {
        if (m_doc) xmlFreeDoc(m_doc);
    }

    xmlDocPtr doc() const { return m_doc; }
    xmlNodePtr root() const { return m_doc ? xmlDocGetRootElement(m_doc) : nullptr; }

    // A new document holding a deep copy of node.
    static std::shared_ptr<XmlDocument> copyOf(xmlNodePtr node);

  private:
    xmlDocPtr m_doc;
};

using XmlDocumentRef = std::shared_ptr<XmlDocument>;

} // namespace soap
