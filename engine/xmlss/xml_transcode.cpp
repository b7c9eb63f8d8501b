#include "xml_transcode.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <string_view>

#include "engine/model/book_sink.h"

namespace tavrin::engine {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

}  // namespace

std::optional<std::string> TranscodeLegacyXml(ByteView file) {
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  if (!text.starts_with("<?xml")) return std::nullopt;  // a BOM or no declaration: UTF-8 or UTF-16
  const size_t declEnd = text.find("?>");
  if (declEnd == std::string_view::npos || declEnd > 512) return std::nullopt;
  const std::string_view decl = text.substr(0, declEnd);
  const size_t key = decl.find("encoding");
  if (key == std::string_view::npos) return std::nullopt;
  size_t open = decl.find_first_of("\"'", key);
  if (open == std::string_view::npos) return std::nullopt;
  const size_t close = decl.find(decl[open], open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string name(decl.substr(open + 1, close - open - 1));
  const std::string lower = Lower(name);
  if (lower == "utf-8" || lower == "utf8" || lower.starts_with("utf-16") || lower == "iso-8859-1" ||
      lower == "us-ascii" || lower == "latin1")
    return std::nullopt;

  UErrorCode status = U_ZERO_ERROR;
  UConverter* probe = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status)) throw ReadError("an XML file in an unknown character set (" + name.substr(0, 40) + ")");
  ucnv_close(probe);
  if (file.size() > static_cast<size_t>(INT32_MAX / 4)) throw ReadError("the file is too large", ReadFailure::TooLarge);

  // Each byte becomes at most three bytes of UTF-8 in the character sets such files use (and four for the rare
  // characters beyond the BMP, which take at least two bytes there).
  const auto srcLength = static_cast<int32_t>(file.size());
  std::string out(file.size() * 3 + 16, '\0');
  status = U_ZERO_ERROR;
  const int32_t n = ucnv_convert("UTF-8", name.c_str(), out.data(), static_cast<int32_t>(out.size()),
                                 reinterpret_cast<const char*>(file.data()), srcLength, &status);
  if (U_FAILURE(status)) throw ReadError("the XML file's text cannot be decoded as " + name.substr(0, 40));
  out.resize(static_cast<size_t>(n));
  // The declaration is ASCII in every such character set: say UTF-8 in it now.
  const size_t at = out.find(name);
  if (at != std::string::npos && at < 512) out.replace(at, name.size(), "UTF-8");
  return out;
}

}  // namespace tavrin::engine
