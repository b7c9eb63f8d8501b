#pragma once
// What the reader tests of the ODS, XML and HTML readers share: files as bytes, a reader's dump, and the corpus
// manifest's rows of one kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/book.h"
#include "engine/model/cell_dump.h"

namespace tavrin::engine::testing {

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline ByteView View(const std::string& bytes) {
  return ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

using Reader = std::function<void(ByteView, BookSink&, const Limits&)>;

// The cell dump of `bytes` read by `reader`, or "error: <reason>".
inline std::string DumpOf(const Reader& reader, const std::string& bytes, const Limits& limits = Limits{}) {
  Book book(limits);
  try {
    reader(View(bytes), book, limits);
  } catch (const ReadError& e) {
    return std::string("error: ") + e.what();
  }
  book.Finish();
  return DumpCells(book);
}

struct ManifestRow {
  std::string path, kind, subkind, encrypted, broken;
};

// Rows of the corpus manifest whose subkind passes `keep`; empty when the corpus is absent.
inline std::vector<ManifestRow> ManifestRows(const std::filesystem::path& corpus,
                                             const std::function<bool(const ManifestRow&)>& keep) {
  std::vector<ManifestRow> rows;
  std::ifstream in(corpus / "MANIFEST.tsv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, '\t')) f.push_back(field);
    while (f.size() < 10) f.emplace_back();
    ManifestRow row{f[0], f[6], f[7], f[8], f[9]};
    if (keep(row)) rows.push_back(row);
  }
  return rows;
}

}  // namespace tavrin::engine::testing
