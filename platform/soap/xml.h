#pragma once
// Writing records to XML and reading them back (libxml2).
//
// Writing follows the stored rule: an optional property is written only when its stored
// predicate is true, a non-optional one always. Reading creates the records and writes every
// element it finds through the property's write accessor, so the has-value fields mark what was
// present. The reader refuses document type declarations (and with them external entities and
// entity expansion), never touches the network, and accepts only what the binding declares: the
// expected root element, one element per single-valued property, xsi:nil only where nillable,
// values in their XML Schema forms and, inside an array, only its items.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include "soap/errors.h"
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

// One value outside a record, an operation's parameter or result, described as a property would
// be (name, kind, flags, classes, slot, an array's item name; offset 0, no has-value field); value
// is its address. Its element is in elementNs, an array's items in itemNs. typed: every simple
// value names its xsi:type (SOAP encoding). A transport builds its messages with these.
void writeValueElement(xmlTextWriterPtr writer, const PropInfo& p, const void* value,
                       std::string_view elementNs, std::string_view itemNs, bool typed = false);

// Writes the base64 form of n bytes to out (4 characters per 3 bytes, rounded up; the last group
// padded) and returns how many characters it wrote.
std::size_t encodeBase64(const std::uint8_t* in, std::size_t n, char* out);
inline std::size_t base64Length(std::size_t n) {
    return (n + 2) / 3 * 4;
}
namespace detail {
// The same without the vector instructions of processors that have them (what others run).
std::size_t encodeBase64Portable(const std::uint8_t* in, std::size_t n, char* out);
} // namespace detail

// A byte stream (StreamBody: a whole file) as one element, base64 on the wire, in elementNs; never
// nil. A transport writes the parameter element with the second form inside its request.
std::string writeBytes(const std::vector<std::uint8_t>& bytes, std::string_view elementName,
                       std::string_view elementNs, const WriteOptions& options = {});
void writeBytesElement(xmlTextWriterPtr writer, const std::vector<std::uint8_t>& bytes,
                       std::string_view elementName, std::string_view elementNs);

struct DocDeleter {
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

// Bounds on what a document may hold, checked in one pass before parsing, so that every input is
// read in time linear in its size: libxml2 compares each attribute of an element with all earlier
// ones, and looks each prefix up through every namespace declaration in scope. The depth also
// bounds the reader's recursion: at most kMaxReadDepth.
struct ReadLimits {
    std::size_t maxDocumentBytes = 64u << 20;
    int maxDepth = 256;
    int maxAttributesPerElement = 256; // namespace declarations count as attributes
    int maxNamespacesInScope = 128;    // declarations on an element and its ancestors
};
inline constexpr int kMaxReadDepth = 4096;

// The SOAP 1.1 or 1.2 Fault that element is, or nothing when it is no Fault.
std::optional<SoapFault> faultOf(xmlNodePtr element);

// Parses a document safely: no DTD, no entities, no network, within the limits. Throws ReadError.
DocPtr parseDocument(std::string_view xml, const ReadLimits& limits = {});

// Reads the element as a record of class cls (or of a registered class derived from it named
// by xsi:type). Throws ReadError; nothing read so far is left behind.
std::unique_ptr<TRemotable> readRecordElement(xmlNodePtr element, const ClassInfo& cls);

// Reads a value written by writeValueElement into the value at value (which takes ownership of
// what it reads, as a property's write accessor does). Throws ReadError.
void readValueElement(xmlNodePtr element, const PropInfo& p, void* value, std::string_view elementNs,
                      std::string_view itemNs);

// Reads a document whose root is the record's element, or a SOAP 1.1 envelope whose body holds it:
// elementName in elementNs, by default the class's registered XML name and namespace. Any other
// root or body element is refused (ReadError); a Fault in the body raises SoapFault.
std::unique_ptr<TRemotable> readRecord(std::string_view xml, const ClassInfo& cls,
                                       const ReadLimits& limits = {});
std::unique_ptr<TRemotable> readRecord(std::string_view xml, const ClassInfo& cls,
                                       std::string_view elementName, std::string_view elementNs,
                                       const ReadLimits& limits = {});

// Reads a byte stream written by writeBytes (or a SOAP envelope whose body holds it). Malformed
// base64 or nil is a ReadError naming the element.
std::vector<std::uint8_t> readBytes(std::string_view xml, std::string_view elementName,
                                    std::string_view elementNs, const ReadLimits& limits = {});

template <class T> std::unique_ptr<T> readRecord(std::string_view xml, const ReadLimits& limits = {}) {
    auto r = readRecord(xml, T::classInfo(), limits);
    return std::unique_ptr<T>(static_cast<T*>(r.release()));
}
template <class T>
std::unique_ptr<T> readRecord(std::string_view xml, std::string_view elementName, std::string_view elementNs,
                              const ReadLimits& limits = {}) {
    auto r = readRecord(xml, T::classInfo(), elementName, elementNs, limits);
    return std::unique_ptr<T>(static_cast<T*>(r.release()));
}

} // namespace soap
