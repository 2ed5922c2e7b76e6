#pragma once
// Writing records to XML and reading them back (libxml2).
//
// Writing follows the stored rule: an optional property is written only when its stored
// predicate is true, a non-optional one always. Reading creates the records and writes every
// element it finds through the property's write accessor, so the has-value fields mark what was
// present. The reader refuses document type declarations (and with them external entities and
// entity expansion) and never touches the network.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include "soap/remotable.h"

namespace soap {

class ReadError : public std::runtime_error {
public:
    ReadError(std::string element, std::string problem);
    // Element path from the document root, e.g. "requestTO/fields/key".
    const std::string& element() const { return m_element; }
    const std::string& problem() const { return m_problem; }
    void prepend(std::string_view parent);

private:
    std::string m_element, m_problem;
};

class WriteError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct WriteOptions {
    std::string encoding = "UTF-8";
    bool indent = false;
};

// Writes rec as the root element elementName (namespace: elementNs, or the record's registered
// namespace when elementNs is null).
std::string writeRecord(const TRemotable& rec, std::string_view elementName, const WriteOptions& options = {},
                        const std::string* elementNs = nullptr);
// Writes rec as one element into an open writer (for a transport that builds an envelope).
void writeRecordElement(xmlTextWriterPtr writer, const TRemotable& rec, std::string_view elementName,
                        std::string_view elementNs);

struct DocDeleter {
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

// Parses a document safely: no DTD, no entities, no network. Throws ReadError.
DocPtr parseDocument(std::string_view xml);

// Reads the element as a record of class cls (or of a registered class derived from it named
// by xsi:type). Throws ReadError; nothing read so far is left behind.
std::unique_ptr<TRemotable> readRecordElement(xmlNodePtr element, const ClassInfo& cls);
std::unique_ptr<TRemotable> readRecord(std::string_view xml, const ClassInfo& cls);

template <class T> std::unique_ptr<T> readRecord(std::string_view xml) {
    auto r = readRecord(xml, T::classInfo());
    return std::unique_ptr<T>(static_cast<T*>(r.release()));
}

} // namespace soap
