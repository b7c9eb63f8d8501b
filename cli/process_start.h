#pragma once
// What each command-line program does first, before it opens any workbook or writes a line.
#include <string>

namespace tavrin::cli {

// A standard stream that the caller closed is opened on /dev/null, so that no workbook opened later takes its
// descriptor: a closed stdout then fails every write (read-only), which is reported, rather than writing into
// whatever file was opened next.
void KeepStandardStreams();

// The running program's own file (for the message catalogue beside it), or argv[0] where the system cannot tell.
std::string ExecutablePath(const char* argv0);

}  // namespace tavrin::cli
