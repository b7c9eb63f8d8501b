#include "engine/opc/package_rels.h"

#include "engine/xml/recent_parses.h"
#include "engine/xml/xml_parse.h"
#include "engine/xml/xml_stream.h"

namespace tavrin::engine {

namespace {

// The package's and the workbook's relationships of a few sheets are a few hundred bytes each.
constexpr size_t kRecentRelsBytes = 8 << 10;

class RelsHandler final : public XmlHandler {
 public:
  std::vector<Relationship> Take() { return std::move(out_); }
  void StartElement(const XmlName& name, const char** attrs) override {
    if (name.local != "Relationship") return;
    const char* id = XmlStream::Attr(attrs, "Id");
    const char* type = XmlStream::Attr(attrs, "Type");
    const char* target = XmlStream::Attr(attrs, "Target");
    if (type == nullptr || target == nullptr) return;
    const char* mode = XmlStream::Attr(attrs, "TargetMode");
    out_.push_back(Relationship{id ? id : "", type, target, mode != nullptr && std::string_view(mode) == "External"});
  }
  void EndElement(const XmlName&) override {}

 private:
  std::vector<Relationship> out_;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // An escape needs two characters after the percent sign; a cut-off or non-hex one such as "%4"
    // or "%zz" is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = HexValue(s[i + 1]);
      const int lo = HexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

std::vector<Relationship> ParseRelationships(std::string_view xml) {
  // A small part, but two or three of them per workbook: on a folder of small workbooks expat's set-up shows, and
  // then the scanner's; the books of one template share them byte for byte.
  thread_local RecentParses<std::vector<Relationship>, 4> recent(kRecentRelsBytes);
  return recent.Get(xml, [](std::string_view bytes) {
    return ParseXml<RelsHandler>(XmlBytes{bytes}, [](RelsHandler& h) { return h.Take(); });
  });
}

std::string_view RelationshipKind(std::string_view type) {
  const size_t slash = type.find_last_of('/');
  return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

std::string RelsPartOf(std::string_view part) {
  const size_t slash = part.find_last_of('/');
  if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
  return std::string(part.substr(0, slash + 1)) + "_rels/" + std::string(part.substr(slash + 1)) + ".rels";
}

std::string ResolveTarget(std::string_view sourcePart, std::string_view target) {
  std::string path = PercentDecoded(target);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // The segments are views into path and sourcePart, so path must not change once it is pushed.
  // From "xl/workbook.xml", the target "../docProps/app.xml" pushes "xl", pops it again and gives
  // "docProps/app.xml".
  std::vector<std::string_view> segments;
  auto push = [&](std::string_view p) {
    while (!p.empty()) {
      const size_t slash = p.find('/');
      const std::string_view seg = p.substr(0, slash);
      if (seg == "..") {
        if (!segments.empty()) segments.pop_back();
      } else if (!seg.empty() && seg != ".") {
        segments.push_back(seg);
      }
      if (slash == std::string_view::npos) break;
      p.remove_prefix(slash + 1);
    }
  };
  if (path.empty() || path.front() != '/') {
    const size_t slash = sourcePart.find_last_of('/');
    if (slash != std::string_view::npos) push(sourcePart.substr(0, slash));
  }
  push(path);
  std::string out;
  for (const std::string_view seg : segments) {
    if (!out.empty()) out.push_back('/');
    out.append(seg);
  }
  return out;
}

}  // namespace tavrin::engine
