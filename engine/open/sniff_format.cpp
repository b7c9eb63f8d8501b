#include "sniff_format.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace tavrin::engine {

namespace {

bool StartsWith(ByteView b, std::string_view magic) {
  return b.size() >= magic.size() && std::memcmp(b.data(), magic.data(), magic.size()) == 0;
}

// The first bytes of a text file, lower-cased, without a byte-order mark and leading blanks.
std::string TextHead(ByteView head) {
  std::string_view s(reinterpret_cast<const char*>(head.data()), std::min<size_t>(head.size(), 4096));
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  std::string lower(s);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
  return lower;
}

}  // namespace

FileFormat SniffFormat(ByteView head) {
  if (head.empty()) return FileFormat::Empty;
  if (StartsWith(head, "PK\x03\x04") || StartsWith(head, "PK\x05\x06")) return FileFormat::Zip;
  if (StartsWith(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return FileFormat::Compound;
  // A bare BIFF2 to BIFF5/8 record stream starts with a BOF record: 0x0009, 0x0209, 0x0409 or 0x0809.
  if (head.size() >= 4 && head[0] == 0x09 && (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04 || head[1] == 0x08))
    return FileFormat::RawBiff;
  const std::string text = TextHead(head);
  if (text.starts_with("<?xml")) {
    if (text.find("<html") != std::string::npos) return FileFormat::Html;
    return FileFormat::Xml;
  }
  if (text.starts_with("<!doctype html") || text.starts_with("<html") || text.starts_with("<table") ||
      text.starts_with("<meta") || text.starts_with("<!--") || text.starts_with("<head") || text.starts_with("<body"))
    return FileFormat::Html;
  return FileFormat::Unknown;
}

}  // namespace tavrin::engine
