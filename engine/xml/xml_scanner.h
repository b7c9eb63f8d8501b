#pragma once
// A scanner of our own for the XML that spreadsheet writers produce, several times faster than expat on the large
// parts (worksheets, shared strings). It delivers the same events to the same handler as XmlStream, so what a part
// becomes is decided by one handler whichever parser ran. It knows only a subset of XML: elements, attributes,
// namespaces, character data, the five predefined entities, character references and an XML declaration for
// UTF-8. Anything else (a document type, CDATA, a comment, a processing instruction, another encoding) and
// anything not well-formed makes it give up, and the caller parses the part again with XmlStream, which stays the
// reference for every byte the scanner does not know.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xml_stream.h"

namespace tavrin::engine {

class XmlScanner;

// Where a direct reader stands: what it needs of the scanner's state to read children as the scanner would.
struct XmlDirectScope {
  std::string_view prefix;  // of the open element's name; its children in the shapes taken carry the same one
  uint64_t buffer;          // changes whenever the bytes around p may have changed
  uint64_t at;              // where p stands in the document, in bytes from its start
  const XmlScanner& scanner;
};

// A reader of its own for the content of one element in the shapes writers produce: the scanner lets it take the
// bytes between that element's children straight, without an event per tag, text and attribute. A worksheet's
// rows are most of the bytes of a workbook, and their shapes are few.
class XmlDirect {
 public:
  struct Taken {
    size_t bytes;    // whole children, and the white space between them, read and done with
    bool wantsMore;  // stopped at a child that may run past end, which it would take given more bytes
  };
  // Offered the bytes from p, a position between the children of the innermost open element, whenever `depth`
  // elements are open. It takes whole children only and stops at the first it does not take, or at the element's
  // end tag; the scanner reads that child with events, as the reference path, and offers the bytes after it again.
  // It must take nothing that the scanner would give up on.
  virtual Taken Read(const char* p, const char* end, bool final, const XmlDirectScope& scope) = 0;

  size_t depth = 0;  // the number of open elements at which it reads; 0 for none

 protected:
  ~XmlDirect() = default;
};

class XmlScanner {
 public:
  explicit XmlScanner(XmlHandler& handler, XmlDirect* direct = nullptr);

  // Whether a prefix may stand on an attribute's name where the scanner is: bound by a declaration in scope, or
  // "xml".
  bool Bound(std::string_view prefix) const;

  // False once the scanner has given up on the document; events may have reached the handler before that, so the
  // caller starts again with a fresh handler. Exceptions thrown by the handler pass through.
  bool Feed(const char* data, size_t size);
  // Ends the document; false when it is incomplete or the scanner has given up.
  bool Finish();

 private:
  // How far a scan got: all of it, up to an incomplete token that waits for more bytes, or nowhere.
  static constexpr size_t kGiveUp = SIZE_MAX;
  size_t Scan(const char* begin, const char* end, bool final);
  size_t Prolog(const char* begin, const char* end, bool final);
  size_t StartTag(const char* p, const char* end);
  size_t EndTag(const char* p, const char* end);
  size_t Content(const char* p, const char* end, bool final);
  // The binding of a prefix ("" for the default namespace) in bindings_, or -1.
  int Lookup(std::string_view prefix) const;
  // The same, remembered for the last prefix asked until the bindings change: elements all but always share one.
  int CachedLookup(std::string_view prefix);
  bool GiveUp();

  struct Binding {
    std::string prefix;  // "" for the default namespace
    std::string uri;
  };
  struct Open {
    size_t nameAt, nameSize;  // the qualified name in names_
    size_t localAt;           // where the local part starts in it
    size_t bindings;          // bindings_ in scope before the element's own declarations
    int binding;              // the binding of the element's namespace in bindings_, or -1 for none
  };

  XmlHandler& handler_;
  XmlDirect* direct_;
  uint64_t buffers_ = 0;  // counts the Scan calls, for XmlDirectScope::buffer
  uint64_t done_ = 0;     // the bytes of the document scanned and done with: where the bytes scanned next begin
  bool failed_ = false;
  bool prologDone_ = false;
  bool rootClosed_ = false;
  std::string pending_;  // the bytes of an incomplete token, kept until the next chunk
  std::string names_;
  std::vector<Open> open_;
  std::vector<Binding> bindings_;
  bool cacheValid_ = false;
  std::string cachedPrefix_;
  int cachedBinding_ = -1;
  // Reused per start tag: decoded attribute values and expanded names, null-terminated as expat gives them.
  struct RawAttr {
    std::string_view name;
    size_t valueAt;  // in attrStore_
  };
  std::vector<RawAttr> raw_;
  std::string attrStore_;
  std::vector<size_t> attrOffsets_;
  std::vector<const char*> attrs_;
  std::string text_;
};

// Whether the readers try the scanner before expat; off, every part goes to expat alone (to compare the two).
void SetXmlScannerEnabled(bool on);
bool XmlScannerEnabled();

}  // namespace tavrin::engine
