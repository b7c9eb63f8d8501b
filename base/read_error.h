#pragma once
// The one error that the readers raise for a file they cannot read.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tavrin {

// What kind of file a reader refused, as the user is told it: the window says each kind in its own words, whatever
// the English reason says, so that rewording a reason never changes what the window tells.
enum class ReadFailure : uint8_t {
  Damaged,      // a workbook whose content breaks its format's rules
  NotWorkbook,  // content of no workbook format at all, or an empty file
  Encrypted,    // protected by a password other than the default one
  Unsupported,  // a workbook of a kind that is not read
  TooLarge,     // past a bound of Limits, or out of memory
};

// A file that cannot be read as a workbook; what() is a reason a user can read, in English. Most reasons are damage,
// so that is the kind unless the thrower names another.
class ReadError : public std::runtime_error {
 public:
  explicit ReadError(const std::string& reason, ReadFailure kind = ReadFailure::Damaged)
      : std::runtime_error(reason), kind_(kind) {}
  explicit ReadError(const char* reason, ReadFailure kind = ReadFailure::Damaged)
      : std::runtime_error(reason), kind_(kind) {}

  ReadFailure Kind() const noexcept { return kind_; }

 private:
  ReadFailure kind_;
};

}  // namespace tavrin
