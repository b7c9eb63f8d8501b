#pragma once
// What the reader needs of styles.xml: the number format of each cell format (the s attribute of a cell), and
// whether it shows dates.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/model/book_sink.h"
#include "engine/zip/zip_archive.h"

namespace tavrin::engine {

// How a cell shows its value: whether its number is a date serial, and its format's id in the book.
struct CellStyle {
  bool isDate = false;
  uint16_t format = 0;
};

class DateStyles {
 public:
  // Whether cell format index xf shows a date; unknown indexes do not.
  bool IsDate(uint32_t xf) const { return xf < dateByXf_.size() && dateByXf_[xf]; }

  // The one choice of a cell's format, for every way of parsing a sheet part: unknown indexes show General.
  CellStyle Of(uint32_t xf) const {
    if (xf >= dateByXf_.size()) return CellStyle{};
    return CellStyle{static_cast<bool>(dateByXf_[xf]), xf < formatByXf_.size() ? formatByXf_[xf] : uint16_t{0}};
  }

  // Adds the format codes that the cell formats use to the book, once, before any cell names them.
  void AddFormatsTo(BookSink& sink);

  // Reads the styles part, a small one parsed once for every book of the same styles on this thread; throws
  // ReadError when it is malformed.
  static DateStyles Read(const ZipArchive& zip, std::string_view part);
  // The same from the part's bytes, parsed every time.
  static DateStyles Parse(std::string_view xml);

 private:
  std::vector<bool> dateByXf_;
  std::vector<Text> codeByXf_;        // empty for General
  std::vector<uint16_t> formatByXf_;  // after AddFormatsTo
  friend class StylesHandler;
};

}  // namespace tavrin::engine
