#pragma once
// A streaming XML parser on expat for the readers: namespace-aware, and hostile to entity declarations, which are
// refused rather than expanded (no billion laughs, no external entities).
#include <cstddef>
#include <exception>
#include <string_view>

typedef struct XML_ParserStruct* XML_Parser;

namespace tavrin::engine {

// An element's name split into its namespace URI and local part.
struct XmlName {
  std::string_view uri;
  std::string_view local;
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // attrs is expat's null-terminated array of name, value pairs; names are "uri\x01local" or just "local".
  virtual void StartElement(const XmlName& name, const char** attrs) = 0;
  virtual void EndElement(const XmlName& name) = 0;
  // Character data, possibly split into several calls.
  virtual void CharacterData(std::string_view data) { (void)data; }

  // Whether the handler has read all it needs of the document (Stop): the parser delivers no more events, as if the
  // document had ended there, and the rest of its bytes are taken from the source unparsed.
  bool Stopped() const { return stopped_; }

 protected:
  // The same end as throwing XmlDone (xml_parse.h) from an event, without the exception: a worksheet part ends its
  // read this way once per part, and on a folder of tiny workbooks the throw cost a sixth of reading the part.
  void Stop() { stopped_ = true; }

 private:
  bool stopped_ = false;
};

class XmlStream {
 public:
  // Throws ReadError when the parser cannot be made.
  explicit XmlStream(XmlHandler& handler);
  ~XmlStream();
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;

  // Feeds the next chunk; throws ReadError for malformed XML or an entity declaration. Exceptions thrown by the
  // handler pass through.
  void Feed(const char* data, size_t size);
  // Ends the document; throws ReadError when it is incomplete.
  void Finish();

  static XmlName Split(const char* name);
  // The value of an attribute by local name (any namespace), or nullptr.
  static const char* Attr(const char** attrs, std::string_view local);
  // The value of an attribute by namespace URI and local name, or nullptr.
  static const char* Attr(const char** attrs, std::string_view uri, std::string_view local);

 private:
  void Parse(const char* data, size_t size, bool last);

  XML_Parser parser_ = nullptr;
  XmlHandler& handler_;
  bool entityRefused_ = false;
  std::exception_ptr pending_;
  friend struct XmlCallbacks;
};

inline constexpr char kXmlNsSeparator = '\x01';

}  // namespace tavrin::engine
