#pragma once
// The real-world corpus beside the repository (../shared/corpus) and its MANIFEST.tsv, one row a file, for the
// tests that sweep it; they skip when it is absent.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tavrin::testing {

struct CorpusEntry {
  std::string path;  // relative to the corpus folder
  std::string kind, subkind, encrypted, broken;
  bool Sound() const { return encrypted.empty() && broken.empty(); }
};

// Every row of the manifest; empty when the corpus is absent.
inline std::vector<CorpusEntry> ReadCorpusManifest(const std::filesystem::path& corpus) {
  std::vector<CorpusEntry> entries;
  std::ifstream in(corpus / "MANIFEST.tsv");
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) f.push_back(field);
    f.resize(10);
    entries.push_back(CorpusEntry{f[0], f[6], f[7], f[8], f[9]});
  }
  return entries;
}

}  // namespace tavrin::testing
