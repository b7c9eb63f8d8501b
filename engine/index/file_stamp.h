#pragma once
// When a stored entry stands for a file as it is now. The stamp (size, modification and change times in
// nanoseconds, device and inode) must be equal; and an entry stored so soon after the file's last change that a
// second write could have left every figure of the stamp the same (coarse clocks of file systems and shares)
// is checked by the file's fingerprint too, as a version control system checks its racily clean files.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/index/index_store.h"

namespace tavrin::engine::index {

// (Paths are native path strings, base/native_path.h: a search stamps every target, and a path object parses
// its string into parts.)
// The stamp of a regular file; nullopt for anything else or when it cannot be asked (the scan then reads the path
// and says what it says of it).
std::optional<FileStamp> StampOf(const std::string& path);

// The stamps of many files, asked of the file system from several threads: on a file share each is a round trip,
// and even on a local disk a search of thousands of workbooks through the index spends most of its time on them.
std::vector<std::optional<FileStamp>> StampsOf(const std::vector<std::string>& paths);

// The time now, in the stamps' clock (nanoseconds since the epoch).
int64_t NowNs();

// A cheap fingerprint of the content: for a ZIP package its central directory (every member's name, sizes and CRC)
// hashed, read from the file's end; for any other file a hash (SHA-256) of all its bytes. Empty when unreadable.
std::string Fingerprint(const std::string& path);

// Within this much of the stored time a change may leave the stamp as it was.
inline constexpr int64_t kRacyNs = 3'000'000'000;

// Whether `entry` stands for the file as stamped now: equal stamps, and for a racy entry (the file changed less
// than kRacyNs before the entry was stored) an equal fingerprint as well.
bool IsFresh(const WorkbookRecord& entry, const FileStamp& now, const std::string& path);

// Whether an entry is racy: stored within kRacyNs of its file's last change, so that its freshness needs the
// fingerprint.
bool IsRacy(const WorkbookRecord& entry);

// The fresh entries that were racy and whose fingerprint, checked from `checkedNs` on (taken before the check),
// was checked long enough after the file's last change: their stored time can move to checkedNs, and they are no
// longer racy (a later write would change the stamp). Gathers the paths to mark with IndexStore::MarkChecked.
struct Restamps {
  int64_t checkedNs = NowNs();
  std::vector<std::string> paths;
  void Note(const WorkbookRecord& entry) {
    if (IsRacy(entry) && checkedNs - std::max(entry.stamp.modifiedNs, entry.stamp.changedNs) >= kRacyNs)
      paths.push_back(entry.path);
  }
};

}  // namespace tavrin::engine::index
