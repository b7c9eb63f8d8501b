#include "xml_stream.h"

#include <expat.h>

#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "base/read_error.h"
#include "xml_parse.h"

namespace tavrin::engine {

// A handler may throw; expat is C and must not be unwound through, so the exception waits in the stream until
// expat has returned.
struct XmlCallbacks {
  static XmlStream& Of(void* user) { return *static_cast<XmlStream*>(user); }

  template <typename Call>
  static void Guard(XmlStream& s, Call call) {
    if (s.pending_) return;  // expat may still deliver what it had in hand after the stop
    try {
      call();
      // A stop ends expat's parse as an XmlDone thrown from the event would, which the caller takes as the end.
      if (s.handler_.Stopped()) throw XmlDone{};
    } catch (...) {
      if (!s.pending_) s.pending_ = std::current_exception();
      XML_StopParser(s.parser_, XML_FALSE);
    }
  }
  static void Start(void* user, const XML_Char* name, const XML_Char** attrs) {
    XmlStream& s = Of(user);
    Guard(s, [&] { s.handler_.StartElement(XmlStream::Split(name), attrs); });
  }
  static void End(void* user, const XML_Char* name) {
    XmlStream& s = Of(user);
    Guard(s, [&] { s.handler_.EndElement(XmlStream::Split(name)); });
  }
  static void Chars(void* user, const XML_Char* text, int len) {
    XmlStream& s = Of(user);
    Guard(s, [&] { s.handler_.CharacterData(std::string_view(text, static_cast<size_t>(len))); });
  }
  static void EntityDecl(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                         const XML_Char*, const XML_Char*) {
    XmlStream& s = Of(user);
    s.entityRefused_ = true;
    XML_StopParser(s.parser_, XML_FALSE);
  }
};

XmlStream::XmlStream(XmlHandler& handler) : handler_(handler) {
  parser_ = XML_ParserCreateNS(nullptr, kXmlNsSeparator);
  if (parser_ == nullptr) throw ReadError("out of memory for the XML parser", ReadFailure::TooLarge);
  XML_SetUserData(parser_, this);
  XML_SetElementHandler(parser_, &XmlCallbacks::Start, &XmlCallbacks::End);
  XML_SetCharacterDataHandler(parser_, &XmlCallbacks::Chars);
  XML_SetEntityDeclHandler(parser_, &XmlCallbacks::EntityDecl);
  XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlStream::~XmlStream() { XML_ParserFree(parser_); }

void XmlStream::Parse(const char* data, size_t size, bool last) {
  // expat takes int lengths: feed large chunks in pieces.
  XML_Status status = XML_STATUS_OK;
  do {
    const size_t piece = size > (1u << 30) ? (1u << 30) : size;
    status = XML_Parse(parser_, data, static_cast<int>(piece), (last && piece == size) ? XML_TRUE : XML_FALSE);
    data += piece;
    size -= piece;
  } while (status == XML_STATUS_OK && size > 0);
  if (pending_) {
    std::exception_ptr e = pending_;
    pending_ = nullptr;
    std::rethrow_exception(e);
  }
  if (entityRefused_) throw ReadError("XML entity declarations are not allowed");
  if (status != XML_STATUS_OK) {
    // expat out of memory says nothing of the XML, which is likely sound: thrown as the engine's own allocations are
    // (engine/zip), so that no reader adds its part's name to it.
    if (XML_GetErrorCode(parser_) == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
    throw ReadError(std::string("malformed XML: ") + XML_ErrorString(XML_GetErrorCode(parser_)) + " at line " +
                    std::to_string(XML_GetCurrentLineNumber(parser_)));
  }
}

void XmlStream::Feed(const char* data, size_t size) { Parse(data, size, false); }

void XmlStream::Finish() { Parse("", 0, true); }

XmlName XmlStream::Split(const char* name) {
  const char* sep = std::strchr(name, kXmlNsSeparator);
  if (sep == nullptr) return XmlName{{}, name};
  return XmlName{std::string_view(name, static_cast<size_t>(sep - name)), sep + 1};
}

const char* XmlStream::Attr(const char** attrs, std::string_view local) {
  for (const char** a = attrs; a[0] != nullptr; a += 2) {
    if (Split(a[0]).local == local) return a[1];
  }
  return nullptr;
}

const char* XmlStream::Attr(const char** attrs, std::string_view uri, std::string_view local) {
  for (const char** a = attrs; a[0] != nullptr; a += 2) {
    const XmlName n = Split(a[0]);
    if (n.local == local && n.uri == uri) return a[1];
  }
  return nullptr;
}

}  // namespace tavrin::engine
