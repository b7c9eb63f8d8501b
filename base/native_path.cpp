#include "base/native_path.h"

#include <unicode/utf8.h>

namespace tavrin {

namespace {

// The lone surrogates that carry the bytes 0x80..0xFF of a name that is not UTF-8 (bytes below 0x80 are always
// well-formed).
constexpr char16_t kEscapeBase = 0xDC00;

bool IsEscape(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

}  // namespace

Text TextOfNativePath(std::string_view native) {
#ifdef _WIN32
  return FromUtf8(native);
#else
  Text out;
  out.reserve(native.size());
  const auto* s = reinterpret_cast<const uint8_t*>(native.data());
  const auto n = static_cast<int32_t>(native.size());
  for (int32_t i = 0; i < n;) {
    if (s[i] < 0x80) {
      // A run of ASCII, most of nearly every path, widened at once.
      int32_t end = i + 1;
      while (end < n && s[end] < 0x80) ++end;
      const size_t at = out.size();
      out.resize(at + static_cast<size_t>(end - i));
      for (char16_t* w = out.data() + at; i < end;) *w++ = static_cast<char16_t>(s[i++]);
      continue;
    }
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) {
      // Only the first byte is escaped: the next may begin a well-formed sequence, and byte by byte the way back
      // gives exactly the bytes that came.
      out.push_back(static_cast<char16_t>(kEscapeBase + s[start]));
      i = start + 1;
    } else {
      AppendCodePoint(out, static_cast<char32_t>(c));
    }
  }
  return out;
#endif
}

std::string NativePathOf(TextView path) {
#ifdef _WIN32
  return ToUtf8(path);
#else
  std::string out;
  out.reserve(path.size());
  char buffer[4];
  for (size_t i = 0; i < path.size();) {
    if (path[i] < 0x80) {
      out.push_back(static_cast<char>(path[i++]));  // ASCII, most of nearly every path
      continue;
    }
    // A low surrogate here is lone: the high one of a pair takes its low one with it below.
    if (IsEscape(path[i])) {
      out.push_back(static_cast<char>(path[i++] - kEscapeBase));
      continue;
    }
    char* end = PutUtf8(NextCodePoint(path, i), buffer);
    out.append(buffer, end);
  }
  return out;
#endif
}

std::filesystem::path PathOf(TextView path) {
#ifdef _WIN32
  return std::filesystem::path(std::wstring(path.begin(), path.end()));
#else
  return std::filesystem::path(NativePathOf(path));
#endif
}

std::filesystem::path PathOfNative(std::string_view native) {
#if defined(_WIN32)
  return PathOf(TextOfNativePath(native));
#else
  return std::filesystem::path(native);
#endif
}

Text TextOfPath(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::wstring& native = path.native();
  return Text(native.begin(), native.end());
#else
  return TextOfNativePath(path.native());
#endif
}

Text ShownPath(TextView path) {
  Text out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size();) AppendCodePoint(out, NextCodePoint(path, i));
  return out;
}

}  // namespace tavrin
