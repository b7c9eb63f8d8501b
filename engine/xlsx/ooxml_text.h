#pragma once
// Text as SpreadsheetML stores it: UTF-8 in the XML, with characters that XML cannot carry (control characters,
// and underscores that would be mistaken for such an escape) written as _xHHHH_.
#include <string_view>

#include "base/text.h"

namespace tavrin::engine {

// Appends the UTF-16 form of utf8 to out, decoding _xHHHH_ escapes left to right, as the application does.
void AppendOoxmlText(Text& out, std::string_view utf8);

// Decodes the _xHHHH_ escapes of the UTF-16 text [0, size) in place and returns the units left: for readers that
// decode the XML straight into UTF-16. The escapes are ASCII, so decoding them before or after the step from UTF-8
// gives the same text.
size_t DecodeOoxmlEscapes(char16_t* text, size_t size);

}  // namespace tavrin::engine
