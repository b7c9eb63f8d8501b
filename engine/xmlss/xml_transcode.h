#pragma once
// XML files in a legacy character set (a Japanese tool's 2003 XML written as Shift_JIS): the XML parser knows only
// UTF-8, UTF-16, ISO-8859-1 and US-ASCII, so such a file is turned into UTF-8 first.
#include <optional>
#include <string>

#include "base/bytes.h"

namespace tavrin::engine {

// The file as UTF-8 with its declaration saying so, when its XML declaration names another character set that
// ICU knows; nullopt when the parser can take the file as it is. Throws ReadError for a character set no one knows.
std::optional<std::string> TranscodeLegacyXml(ByteView file);

}  // namespace tavrin::engine
