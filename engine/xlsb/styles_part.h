#pragma once
// From the styles part (styles.bin), only which cell formats show a date: that decides whether a number is one.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/zip/zip_archive.h"

namespace tavrin::engine {

class XlsbDateStyles {
 public:
  // Throws ReadError when the part is damaged.
  static XlsbDateStyles Read(const ZipArchive& zip, std::string_view part);

  // Whether the cell format at this index of the cell XF list shows a date; unknown indexes show none.
  bool IsDate(uint32_t xf) const { return xf < dateByXf_.size() && dateByXf_[xf]; }

 private:
  friend class StyleRecords;
  std::vector<bool> dateByXf_;
};

}  // namespace tavrin::engine
