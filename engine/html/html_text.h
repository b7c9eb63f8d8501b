#pragma once
// The text layer of HTML files: the bytes decoded by their declared or sniffed character set, and character
// references (&amp;, &#12354;, &#x3042;) decoded as a browser shows them.
#include <cstddef>
#include <string>

#include "base/bytes.h"
#include "base/text.h"

namespace tavrin::engine {

// The character set of an HTML file: a byte-order mark, else the charset of a <meta> or of an XML declaration in
// the first bytes, else UTF-8 when the bytes are valid UTF-8, else Shift_JIS (the Japanese system's code page,
// which the application assumes for an undeclared file). A name ICU knows, such as "UTF-8" or "Shift_JIS".
std::string SniffHtmlCharset(ByteView file);

// The file's text as UTF-16 in the given character set (an unknown name falls back to UTF-8); a byte-order mark is
// dropped, bytes that do not decode become U+FFFD.
tavrin::Text DecodeHtml(ByteView file, const std::string& charset);

// Decodes the character reference that starts at text[at] (which is '&') and appends it to out. Returns how many
// code units it took; 0 when it is no reference known here, so that the '&' stays as written.
size_t AppendCharacterReference(TextView text, size_t at, tavrin::Text& out);

}  // namespace tavrin::engine
