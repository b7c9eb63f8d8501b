#include "open_failure.h"

#include <initializer_list>

namespace tavrin::engine {

namespace {

bool HasAny(std::string_view text, std::initializer_list<std::string_view> parts) {
  for (std::string_view p : parts) {
    if (text.find(p) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

xl::OpenFailure OpenFailureOf(std::string_view reason) {
  using xl::OpenFailure;
  if (reason.empty()) return OpenFailure::Unknown;
  // The file-system reasons come from OpenBook itself and are exact.
  if (reason == "no such file") return OpenFailure::NotFound;
  if (reason == "not a file") return OpenFailure::NotAFile;
  if (reason == "cannot open the file" || reason == "cannot read the file") return OpenFailure::Unreadable;
  // Tested before "damaged" and "not a workbook", whose wording a reader may add to these.
  if (HasAny(reason, {"encrypted", "password"})) return OpenFailure::Encrypted;
  if (HasAny(reason, {"too large", "out of memory", "too many", "too much", "inflates beyond"}))
    return OpenFailure::TooLarge;
  if (HasAny(reason, {"not supported"})) return OpenFailure::Unsupported;
  if (HasAny(reason, {"damaged"})) return OpenFailure::Damaged;
  if (reason.starts_with("not a workbook") || reason == "the file is empty" ||
      HasAny(reason, {"holds no workbook", "holds no spreadsheet", "holds no table", "without content.xml"}))
    return OpenFailure::NotWorkbook;
  return OpenFailure::Damaged;
}

}  // namespace tavrin::engine
