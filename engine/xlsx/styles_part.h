#pragma once
// The one thing the reader needs of styles.xml: which cell formats (the s attribute of a cell) show dates.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/zip/zip_archive.h"

namespace tavrin::engine {

class DateStyles {
 public:
  // Whether cell format index xf shows a date; unknown indexes do not.
  bool IsDate(uint32_t xf) const { return xf < dateByXf_.size() && dateByXf_[xf]; }

  // Streams the styles part; throws ReadError when it is malformed.
  static DateStyles Read(const ZipArchive& zip, std::string_view part);
  // The same from the part's bytes, for tests.
  static DateStyles Parse(std::string_view xml);

 private:
  std::vector<bool> dateByXf_;
  friend class StylesHandler;
};

}  // namespace tavrin::engine
