#include "xml_scanner.h"

#include "xml_chars.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace tavrin::engine {

namespace {

std::atomic<bool> gScannerEnabled{true};

constexpr std::string_view kXmlUri = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsUri = "http://www.w3.org/2000/xmlns/";
// A token still open after this many bytes is left to expat rather than gathered again with every chunk.
constexpr size_t kMaxPending = size_t{1} << 20;
constexpr size_t kMaxDeclaration = 1024;
// A child a direct reader would take but that runs on past this many bytes is read with events instead, so that
// it never waits in pending_ long enough to make the scanner give up.
constexpr size_t kMaxDirectWait = size_t{64} << 10;

using xml::ClassOf;
using xml::IsSpace;
using xml::kAttrSpecial;
using xml::kNameChar;
using xml::kNameStart;
using xml::kTextSpecial;
using xml::Utf8Length;

// The reference at p decoded onto out, as xml::ReferenceAt counts it.
int Reference(const char* p, const char* end, std::string& out) {
  uint32_t cp = 0;
  const int n = xml::ReferenceAt(p, end, cp);
  if (n > 0) xml::AppendUtf8CodePoint(out, cp);
  return n;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
         });
}

// The inside of "<?xml ... ?>": version 1.0, at most UTF-8 as the encoding, and standalone.
bool IsPlainDeclaration(std::string_view d) {
  size_t i = 0;
  auto pseudo = [&](std::string_view name, std::string_view& value) {
    size_t j = i;
    if (j >= d.size() || !IsSpace(d[j])) return false;
    while (j < d.size() && IsSpace(d[j])) ++j;
    if (d.substr(j, name.size()) != name) return false;
    j += name.size();
    while (j < d.size() && IsSpace(d[j])) ++j;
    if (j >= d.size() || d[j] != '=') return false;
    ++j;
    while (j < d.size() && IsSpace(d[j])) ++j;
    if (j >= d.size() || (d[j] != '"' && d[j] != '\'')) return false;
    const char quote = d[j++];
    const size_t close = d.find(quote, j);
    if (close == std::string_view::npos) return false;
    value = d.substr(j, close - j);
    i = close + 1;
    return true;
  };
  std::string_view v;
  if (!pseudo("version", v) || v != "1.0") return false;
  if (pseudo("encoding", v) && !EqualsIgnoringAsciiCase(v, "UTF-8")) return false;
  if (pseudo("standalone", v) && v != "yes" && v != "no") return false;
  while (i < d.size() && IsSpace(d[i])) ++i;
  return i == d.size();
}

// "p:local" -> "p" and "local"; false for a name that namespaces do not allow (a colon at either end, or two).
bool SplitQName(std::string_view name, std::string_view& prefix, std::string_view& local) {
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) {
    prefix = {};
    local = name;
    return true;
  }
  // Each part must be a name of its own: "p:2x" is a name of XML but none under namespaces.
  if (colon == 0 || colon + 1 == name.size() || name.find(':', colon + 1) != std::string_view::npos ||
      !(ClassOf(name[colon + 1]) & kNameStart))
    return false;
  prefix = name.substr(0, colon);
  local = name.substr(colon + 1);
  return true;
}

}  // namespace

void SetXmlScannerEnabled(bool on) { gScannerEnabled.store(on, std::memory_order_relaxed); }
bool XmlScannerEnabled() { return gScannerEnabled.load(std::memory_order_relaxed); }

XmlScanner::XmlScanner(XmlHandler& handler, XmlDirect* direct) : handler_(handler), direct_(direct) {}

bool XmlScanner::Bound(std::string_view prefix) const {
  return prefix == "xml" || (!prefix.empty() && prefix != "xmlns" && Lookup(prefix) >= 0);
}

bool XmlScanner::GiveUp() {
  failed_ = true;
  pending_.clear();
  return false;
}

bool XmlScanner::Feed(const char* data, size_t size) {
  if (failed_) return false;
  if (handler_.Stopped()) return true;  // the rest is passed over unparsed
  if (pending_.empty()) {
    const size_t used = Scan(data, data + size, false);
    if (used == kGiveUp) return GiveUp();
    done_ += used;
    pending_.assign(data + used, size - used);
  } else {
    pending_.append(data, size);
    const size_t used = Scan(pending_.data(), pending_.data() + pending_.size(), false);
    if (used == kGiveUp) return GiveUp();
    done_ += used;
    pending_.erase(0, used);
  }
  if (handler_.Stopped()) pending_.clear();
  if (pending_.size() > kMaxPending) return GiveUp();
  return true;
}

bool XmlScanner::Finish() {
  if (failed_) return false;
  if (handler_.Stopped()) return true;
  const size_t used = Scan(pending_.data(), pending_.data() + pending_.size(), true);
  if (used != pending_.size() || !rootClosed_) return GiveUp();
  pending_.clear();
  return true;
}

int XmlScanner::Lookup(std::string_view prefix) const {
  for (size_t i = bindings_.size(); i-- > 0;) {
    if (bindings_[i].prefix == prefix) return bindings_[i].uri.empty() ? -1 : static_cast<int>(i);
  }
  return -1;
}

int XmlScanner::CachedLookup(std::string_view prefix) {
  if (!cacheValid_ || prefix != cachedPrefix_) {
    cachedPrefix_.assign(prefix);
    cachedBinding_ = Lookup(prefix);
    cacheValid_ = true;
  }
  return cachedBinding_;
}

size_t XmlScanner::Prolog(const char* begin, const char* end, bool final) {
  if (!final && end - begin < 8) return 0;
  const char* p = begin;
  if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
  if (!final && end - p < 6) return 0;
  if (end - p >= 6 && std::memcmp(p, "<?xml", 5) == 0 && IsSpace(p[5])) {
    const std::string_view rest(p, std::min(static_cast<size_t>(end - p), kMaxDeclaration));
    const size_t close = rest.find("?>");
    if (close == std::string_view::npos) return !final && rest.size() < kMaxDeclaration ? 0 : kGiveUp;
    if (!IsPlainDeclaration(rest.substr(5, close - 5))) return kGiveUp;
    p += close + 2;
  }
  prologDone_ = true;
  return static_cast<size_t>(p - begin);
}

size_t XmlScanner::Scan(const char* begin, const char* end, bool final) {
  const char* p = begin;
  if (!prologDone_) {
    const size_t n = Prolog(begin, end, final);
    if (n == kGiveUp) return kGiveUp;
    if (!prologDone_) return 0;
    p += n;
  }
  ++buffers_;
  while (p < end) {
    if (direct_ != nullptr && direct_->depth != 0 && direct_->depth == open_.size()) {
      const Open& o = open_.back();
      const XmlDirectScope scope{std::string_view(names_).substr(o.nameAt, o.localAt == 0 ? 0 : o.localAt - 1),
                                 buffers_, done_ + static_cast<uint64_t>(p - begin), *this};
      const XmlDirect::Taken taken = direct_->Read(p, end, final, scope);
      p += taken.bytes;
      if (p == end) break;
      if (taken.wantsMore && !final && static_cast<size_t>(end - p) < kMaxDirectWait)
        return static_cast<size_t>(p - begin);
      // Else the child where it stopped is read with events.
    }
    if (open_.empty()) {
      // Outside the root element only white space may stand, and after it nothing else.
      if (IsSpace(*p)) {
        ++p;
        continue;
      }
      if (*p != '<' || rootClosed_) return kGiveUp;
    }
    size_t n = 0;
    if (*p == '<') {
      if (end - p < 2) return final ? kGiveUp : static_cast<size_t>(p - begin);
      if (p[1] == '!' || p[1] == '?') return kGiveUp;  // comments, CDATA, document types, instructions
      n = p[1] == '/' ? EndTag(p, end) : StartTag(p, end);
      if (n == kGiveUp) return kGiveUp;
      if (n == 0) return final ? kGiveUp : static_cast<size_t>(p - begin);
    } else {
      n = Content(p, end, final);
      if (n == kGiveUp) return kGiveUp;
      if (n == 0) return static_cast<size_t>(p - begin);
    }
    p += n;
    if (handler_.Stopped()) break;
  }
  return static_cast<size_t>(p - begin);
}

size_t XmlScanner::StartTag(const char* p, const char* end) {
  const char* q = p + 1;
  if (!(ClassOf(*q) & kNameStart)) return kGiveUp;
  const char* colon = nullptr;
  for (; q < end && (ClassOf(*q) & kNameChar); ++q) {
    if (*q == ':') {
      if (colon != nullptr) return kGiveUp;  // namespaces allow one colon in a name
      colon = q;
    }
  }
  if (q == end) return 0;
  const std::string_view qname(p + 1, static_cast<size_t>(q - p - 1));
  attrStore_.clear();
  raw_.clear();
  bool empty = false;
  bool anyColon = false;  // a declaration or a prefixed name among the attributes
  while (true) {
    if (q == end) return 0;
    if (*q == '>') {
      ++q;
      break;
    }
    if (*q == '/') {
      if (q + 1 == end) return 0;
      if (q[1] != '>') return kGiveUp;
      q += 2;
      empty = true;
      break;
    }
    if (!IsSpace(*q)) return kGiveUp;  // attributes stand apart by white space
    while (q < end && IsSpace(*q)) ++q;
    if (q == end) return 0;
    if (*q == '>' || *q == '/') continue;
    const char* name = q;
    if (!(ClassOf(*q) & kNameStart)) return kGiveUp;
    bool attrColon = false;
    for (; q < end && (ClassOf(*q) & kNameChar); ++q) attrColon |= *q == ':';
    const std::string_view attrName(name, static_cast<size_t>(q - name));
    while (q < end && IsSpace(*q)) ++q;
    if (q == end) return 0;
    if (*q != '=') return kGiveUp;
    ++q;
    while (q < end && IsSpace(*q)) ++q;
    if (q == end) return 0;
    const char quote = *q;
    if (quote != '"' && quote != '\'') return kGiveUp;
    ++q;
    const size_t valueAt = attrStore_.size();
    const char* run = q;
    while (true) {
      if (q == end) return 0;
      const char c = *q;
      if (c == quote) break;
      if (!(ClassOf(c) & kAttrSpecial)) {
        ++q;
        continue;
      }
      if (static_cast<unsigned char>(c) >= 0x80) {
        const int n = Utf8Length(q, end);
        if (n < 0) return 0;
        if (n == 0) return kGiveUp;
        q += n;
        continue;
      }
      attrStore_.append(run, q);
      if (c == '&') {
        const int n = Reference(q, end, attrStore_);
        if (n < 0) return 0;
        if (n == 0) return kGiveUp;
        q += n;
      } else if (c == '\t' || c == '\n') {
        attrStore_ += ' ';
        ++q;
      } else if (c == '\r') {
        if (q + 1 == end) return 0;
        attrStore_ += ' ';
        q += q[1] == '\n' ? 2 : 1;
      } else {
        return kGiveUp;  // '<' or a control character
      }
      run = q;
    }
    attrStore_.append(run, q);
    attrStore_ += '\0';
    ++q;
    for (const RawAttr& other : raw_) {
      if (other.name == attrName) return kGiveUp;
    }
    anyColon |= attrColon || attrName == "xmlns";
    raw_.push_back(RawAttr{attrName, valueAt});
  }

  // Namespace declarations take effect on the element that makes them, its name and attributes included.
  const size_t bindingsBefore = bindings_.size();
  bool anyPrefixed = false;
  if (anyColon) {
    for (const RawAttr& a : raw_) {
      const std::string_view value(attrStore_.data() + a.valueAt);
      if (a.name == "xmlns") {
        if (value == kXmlUri || value == kXmlnsUri) return kGiveUp;
        bindings_.push_back(Binding{std::string(), std::string(value)});
      } else if (a.name.substr(0, 6) == "xmlns:") {
        const std::string_view prefix = a.name.substr(6);
        if (prefix.empty() || !(ClassOf(prefix[0]) & kNameStart) || prefix.find(':') != std::string_view::npos ||
            prefix == "xml" || prefix == "xmlns" || value.empty() || value == kXmlUri || value == kXmlnsUri)
          return kGiveUp;
        bindings_.push_back(Binding{std::string(prefix), std::string(value)});
      } else if (a.name.find(':') != std::string_view::npos) {
        anyPrefixed = true;
      }
    }
    if (bindings_.size() != bindingsBefore) cacheValid_ = false;
  }

  std::string_view prefix, local = qname;
  if (colon != nullptr) {
    prefix = qname.substr(0, static_cast<size_t>(colon - qname.data()));
    local = qname.substr(prefix.size() + 1);
    if (prefix.empty() || local.empty() || !(ClassOf(local[0]) & kNameStart) || prefix == "xml" || prefix == "xmlns")
      return kGiveUp;
  }
  const int binding = CachedLookup(prefix);
  if (!prefix.empty() && binding < 0) return kGiveUp;

  // The attributes as expat gives them: declarations left out, a prefixed name as "uri\x01local", a plain one bare.
  attrOffsets_.clear();
  for (const RawAttr& a : raw_) {
    const size_t nameAt = attrStore_.size();
    if (anyColon) {
      if (a.name == "xmlns" || a.name.substr(0, 6) == "xmlns:") continue;
      std::string_view attrPrefix, attrLocal;
      if (!SplitQName(a.name, attrPrefix, attrLocal)) return kGiveUp;
      if (!attrPrefix.empty()) {
        std::string_view uri = kXmlUri;
        if (attrPrefix != "xml") {
          const int b = Lookup(attrPrefix);
          if (b < 0) return kGiveUp;
          uri = bindings_[static_cast<size_t>(b)].uri;
        }
        attrStore_.append(uri);
        attrStore_ += kXmlNsSeparator;
      }
      attrStore_.append(attrLocal);
    } else {
      attrStore_.append(a.name);
    }
    attrStore_ += '\0';
    attrOffsets_.push_back(nameAt);
    attrOffsets_.push_back(a.valueAt);
  }
  attrs_.clear();
  for (const size_t at : attrOffsets_) attrs_.push_back(attrStore_.data() + at);
  attrs_.push_back(nullptr);
  if (anyPrefixed) {
    // Two prefixes for one namespace can make two attributes one name.
    for (size_t i = 0; i + 1 < attrs_.size(); i += 2) {
      for (size_t j = i + 2; j + 1 < attrs_.size(); j += 2) {
        if (std::strcmp(attrs_[i], attrs_[j]) == 0) return kGiveUp;
      }
    }
  }

  const std::string_view uri = binding >= 0 ? std::string_view(bindings_[static_cast<size_t>(binding)].uri) : "";
  const XmlName element{uri, local};
  handler_.StartElement(element, attrs_.data());
  if (empty) {
    if (!handler_.Stopped()) handler_.EndElement(element);
    if (bindings_.size() != bindingsBefore) {
      bindings_.resize(bindingsBefore);
      cacheValid_ = false;
    }
    if (open_.empty()) rootClosed_ = true;
  } else {
    open_.push_back(
        Open{names_.size(), qname.size(), static_cast<size_t>(local.data() - qname.data()), bindingsBefore, binding});
    names_.append(qname);
  }
  return static_cast<size_t>(q - p);
}

size_t XmlScanner::EndTag(const char* p, const char* end) {
  if (open_.empty()) return kGiveUp;
  const char* q = p + 2;
  if (q == end) return 0;
  if (!(ClassOf(*q) & kNameStart)) return kGiveUp;
  while (q < end && (ClassOf(*q) & kNameChar)) ++q;
  const std::string_view qname(p + 2, static_cast<size_t>(q - p - 2));
  while (q < end && IsSpace(*q)) ++q;
  if (q == end) return 0;
  if (*q != '>') return kGiveUp;
  ++q;
  const Open o = open_.back();
  const std::string_view opened = std::string_view(names_).substr(o.nameAt, o.nameSize);
  if (qname != opened) return kGiveUp;
  const std::string_view uri = o.binding >= 0 ? std::string_view(bindings_[static_cast<size_t>(o.binding)].uri) : "";
  handler_.EndElement(XmlName{uri, opened.substr(o.localAt)});
  if (bindings_.size() != o.bindings) {
    bindings_.resize(o.bindings);
    cacheValid_ = false;
  }
  names_.resize(o.nameAt);
  open_.pop_back();
  if (open_.empty()) rootClosed_ = true;
  return static_cast<size_t>(q - p);
}

size_t XmlScanner::Content(const char* p, const char* end, bool final) {
  text_.clear();
  const char* run = p;
  const char* q = p;
  bool partial = false;
  while (q < end) {
    const char c = *q;
    if (!(ClassOf(c) & kTextSpecial)) {
      ++q;
      continue;
    }
    if (c == '<') break;
    if (static_cast<unsigned char>(c) >= 0x80) {
      const int n = Utf8Length(q, end);
      if (n == 0) return kGiveUp;
      if (n < 0) {
        partial = true;
        break;
      }
      q += n;
    } else if (c == '&') {
      const size_t before = text_.size();
      text_.append(run, q);
      const int n = Reference(q, end, text_);
      if (n == 0) return kGiveUp;
      if (n < 0) {
        text_.resize(before);
        partial = true;
        break;
      }
      q += n;
      run = q;
    } else if (c == '\r') {
      // Line ends reach the handler as "\n", as XML has them read.
      if (q + 1 == end) {
        partial = true;
        break;
      }
      text_.append(run, q);
      text_ += '\n';
      q += q[1] == '\n' ? 2 : 1;
      run = q;
    } else if (c == ']') {
      // "]]>" may not stand in character data.
      if (end - q >= 3) {
        if (q[1] == ']' && q[2] == '>') return kGiveUp;
      } else if (!(end - q == 2 && q[1] != ']')) {
        partial = true;
        break;
      }
      ++q;
    } else {
      return kGiveUp;  // a control character
    }
  }
  if (partial && final) return kGiveUp;
  std::string_view text;
  if (text_.empty()) {
    text = std::string_view(run, static_cast<size_t>(q - run));
  } else {
    text_.append(run, q);
    text = text_;
  }
  if (!text.empty()) handler_.CharacterData(text);
  return static_cast<size_t>(q - p);
}

}  // namespace tavrin::engine
