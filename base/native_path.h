#pragma once
// Paths as the program carries them, in Text, and as the system names them. On Linux a name is any bytes, and a
// name that is not UTF-8 must still be listed, searched and opened: each byte that is not part of a well-formed
// UTF-8 sequence is carried as the lone surrogate U+DC80..U+DCFF (never the text of a well-formed name, since UTF-8
// cannot encode a surrogate), and given back as that byte when the file is opened. The round trip keeps every byte;
// a lone surrogate is shown as U+FFFD wherever the text is written out (ToUtf8 does so). On Windows a path is UTF-16
// already and passes through as it is.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/text.h"

namespace tavrin {

// A path's native string (on Linux its bytes; on Windows UTF-8, as the command line is taken there) as Text.
Text TextOfNativePath(std::string_view native);
// The native string of a path carried as Text: TextOfNativePath reversed, byte for byte.
std::string NativePathOf(TextView path);

// The same between Text and std::filesystem::path, which is how a file is opened or a folder listed.
std::filesystem::path PathOf(TextView path);
// A native string (as NativePathOf gives it) as a path: where the native string is the path's own bytes it is
// taken as it is, without the way through Text and back, which gives the same bytes.
std::filesystem::path PathOfNative(std::string_view native);
Text TextOfPath(const std::filesystem::path& path);

// A path as a person reads it: each lone surrogate (a byte of a name that is not UTF-8) as U+FFFD.
Text ShownPath(TextView path);

}  // namespace tavrin
