#pragma once
// The results of the last few small parts parsed on this thread, by their exact bytes. The workbooks of one folder
// mostly come from one writer or template, whose package relationships and styles are the same bytes in every book,
// and on a folder of tiny workbooks parsing those cost as much as the cells. Only a part of the very same bytes,
// read by the same parser choice, is given a result again, so what a book reads as cannot change; a part whose
// parse throws is never kept, so its error comes again every time.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "xml_scanner.h"

namespace tavrin::engine {

template <typename T, size_t N>
class RecentParses {
 public:
  // Parts larger than maxBytes are parsed every time: they are rarely shared, and each kept one holds its bytes.
  explicit RecentParses(size_t maxBytes) : maxBytes_(maxBytes) {}

  // parse(xml) unless a part of the same bytes was parsed lately; returns a copy of the result either way.
  template <typename Parse>
  T Get(std::string_view xml, const Parse& parse) {
    if (xml.size() > maxBytes_) return parse(xml);
    const bool scanner = XmlScannerEnabled();
    for (const Entry& e : entries_) {
      if (e.kept && e.scanner == scanner && e.xml == xml) return e.value;
    }
    T value = parse(xml);
    Entry& e = entries_[next_];
    next_ = (next_ + 1) % N;
    e.kept = false;  // until the copies are made: out of memory leaves no half-kept entry
    e.xml.assign(xml);
    e.value = value;
    e.scanner = scanner;
    e.kept = true;
    return value;
  }

 private:
  struct Entry {
    bool kept = false;
    bool scanner = false;
    std::string xml;
    T value{};
  };
  size_t maxBytes_;
  std::array<Entry, N> entries_{};
  size_t next_ = 0;  // the entry replaced next: the oldest
};

}  // namespace tavrin::engine
