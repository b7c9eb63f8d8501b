#pragma once
// The format of a workbook file, told by its first bytes, not its name.
#include "base/bytes.h"

namespace tavrin::engine {

enum class FileFormat { Unknown, Zip, Compound, RawBiff, Xml, Html, Empty };

FileFormat SniffFormat(ByteView head);

}  // namespace tavrin::engine
