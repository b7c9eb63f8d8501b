#pragma once
// The state that the window's handlers and the search share for the life of the window. One object, owned by the
// window and passed to whoever needs it, so that nothing hides in globals and every test starts from a clean one.
#include <cstdint>

#include "base/text.h"

namespace tavrin {

struct ModuleState {
  Text gFileName;      // file-name part of the current target
  Text gFolder;        // folder part; ends with the separator whenever gTarget is built from it
  Text gTarget;        // full path of the current target (outside a run: whatever the path box holds)
  int16_t gAbort = 0;  // 1 once a workbook failed to open or no sheet was chosen
  int16_t gStop = 0;   // 1 once the stop button was pressed
  int64_t gHit = 0;    // hits of the current run: a folder of large workbooks passes 32,767 and more
};

// The folder separator where the Windows tool wrote "\".
#ifdef _WIN32
inline constexpr char16_t kPathSep = u'\\';
#else
inline constexpr char16_t kPathSep = u'/';
#endif

}  // namespace tavrin
