#pragma once
// Widths of the visible result rows, counted in bytes of the Japanese ANSI code page (CP932) whatever the system's
// locale, so that rows line up as they did on the systems the program is made for.
#include <cstdint>

#include "base/text.h"

namespace tavrin {

// Bytes of the text in CP932: ASCII and half-width katakana 1, other CP932 characters 2, and a character that CP932
// cannot encode 1, as its replacement "?" would.
int CP932Width(TextView text);

// Pads text with filler until it is at least width bytes long, then cuts it to its first width characters.
Text PadByte(const Text& text, int16_t width, const Text& filler);

}  // namespace tavrin
