#pragma once
// From the styles part (styles.bin), the number format of each cell format: whether it shows a date, which decides
// whether a number is one, and its code, added to the book for what the cell shows.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/model/book_sink.h"
#include "engine/zip/zip_archive.h"

namespace tavrin::engine {

class XlsbDateStyles {
 public:
  // Throws ReadError when the part is damaged.
  static XlsbDateStyles Read(const ZipArchive& zip, std::string_view part, BookSink& sink);

  // Whether the cell format at this index of the cell XF list shows a date; unknown indexes show none.
  bool IsDate(uint32_t xf) const { return xf < dateByXf_.size() && dateByXf_[xf]; }
  // The book's id of its format code; General for unknown indexes.
  uint16_t Format(uint32_t xf) const { return xf < formatByXf_.size() ? formatByXf_[xf] : 0; }

 private:
  friend class StyleRecords;
  std::vector<bool> dateByXf_;
  std::vector<uint16_t> formatByXf_;
};

}  // namespace tavrin::engine
