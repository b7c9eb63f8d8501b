#pragma once
// The one error that the readers raise for a file they cannot read.
#include <stdexcept>

namespace tavrin {

// A file that cannot be read as a workbook; what() is a reason a user can read, in English.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tavrin
