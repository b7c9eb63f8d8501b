#pragma once
// One way to read a part: the scanner first, for its speed, and expat when the scanner gives up, as the reference
// for every byte the scanner does not know and for the exact error of a broken part.
#include <algorithm>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "xml_scanner.h"
#include "xml_stream.h"

namespace tavrin::engine {

// Thrown by a handler that has read all it needs of a document: the parse ends there as if the document had. The
// rest of the bytes are still taken from the source, unparsed, so that its own checks (an archive entry's
// checksum at its end) still run and a damaged part does not pass for a good one.
struct XmlDone {};

// A source of a document held whole, for ParseXml: fed in one piece, or in pieces of `chunk` bytes (for tests).
struct XmlBytes {
  std::string_view xml;
  size_t chunk = 0;

  template <typename Feed>
  void operator()(const Feed& feed) const {
    if (chunk == 0) {
      feed(xml.data(), xml.size());
      return;
    }
    for (size_t at = 0; at < xml.size(); at += chunk) feed(xml.data() + at, std::min(chunk, xml.size() - at));
  }
};

// Reads a document into a fresh Handler(args...) and returns take(handler). The scanner reads it first (and
// offers its bytes to the handler when the handler is also an XmlDirect); when it gives up, expat reads it again
// from the start into another fresh handler, so that whatever the first one made is dropped (what it wrote to a
// sink is written again, the same). source(feed) calls feed(data, size) with the document's bytes in order, once
// per parser. Errors are expat's (ReadError); exceptions from a handler pass through.
template <typename Handler, typename Source, typename Take, typename... Args>
auto ParseXml(const Source& source, const Take& take, Args&&... args) {
  if (XmlScannerEnabled()) {
    Handler handler(args...);
    XmlDirect* direct = nullptr;
    if constexpr (std::is_base_of_v<XmlDirect, Handler>) direct = &handler;
    // The feed captures one reference: a source may hold it in a std::function, which then needs no heap.
    struct {
      XmlScanner scanner;
      bool done = false, gaveUp = false;
    } s{XmlScanner(handler, direct)};
    source([&s](const char* data, size_t size) {
      if (s.done || s.gaveUp) return;
      try {
        s.gaveUp = !s.scanner.Feed(data, size);
      } catch (const XmlDone&) {
        s.done = true;
      }
    });
    if (!s.done && !s.gaveUp) {
      try {
        s.gaveUp = !s.scanner.Finish();
      } catch (const XmlDone&) {
      }
    }
    if (!s.gaveUp) return take(handler);
  }
  Handler handler(args...);
  struct {
    XmlStream stream;
    bool done = false;
  } s{XmlStream(handler)};
  source([&s](const char* data, size_t size) {
    if (s.done) return;
    try {
      s.stream.Feed(data, size);
    } catch (const XmlDone&) {
      s.done = true;
    }
  });
  if (!s.done) {
    try {
      s.stream.Finish();
    } catch (const XmlDone&) {
    }
  }
  return take(handler);
}

}  // namespace tavrin::engine
