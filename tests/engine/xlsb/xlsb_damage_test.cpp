// Packages whose BIFF12 parts are cut short or have bytes changed: the reader reads them or refuses them with a
// ReadError, and never reads past a record (run under AddressSanitizer to see that).
#include <gtest/gtest.h>

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/model/book.h"
#include "engine/xlsb/xlsb_reader.h"
#include "engine/zip/zip_archive.h"

namespace tavrin::engine {
namespace {

namespace fs = std::filesystem;

struct Member {
  std::string name;
  std::string data;
};

std::vector<Member> Members(const std::string& bytes) {
  ZipArchive zip(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), Limits{});
  std::vector<Member> out;
  for (const std::string& name : zip.Names()) out.push_back({name, zip.ReadAll(name, 1 << 24)});
  return out;
}

// A new archive of the members, written by libzip into memory.
std::string Zip(const std::vector<Member>& members) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  for (const Member& m : members) {
    zip_source_t* s = zip_source_buffer(archive, m.data.data(), m.data.size(), 0);
    // Stored, not deflated: the test makes thousands of these, and the reader inflates either.
    const zip_int64_t index = zip_file_add(archive, m.name.c_str(), s, ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  zip_close(archive);
  std::string out;
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  out.resize(static_cast<size_t>(zip_source_tell(buffer)));
  zip_source_seek(buffer, 0, SEEK_SET);
  zip_source_read(buffer, out.data(), out.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return out;
}

// Reads or refuses; anything but a ReadError escaping is the fault.
void ReadsOrRefuses(const std::vector<Member>& members, const std::string& what) {
  const std::string bytes = Zip(members);
  Book book;
  try {
    ReadXlsb(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), book, Limits{});
    book.Finish();
  } catch (const ReadError&) {
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << ": " << e.what();
  }
}

TEST(XlsbDamage, CutAndChangedPartsAreReadOrRefused) {
  for (const char* fixture : {"xlsb_values_corpus", "xlsb_phonetic_corpus"}) {
    std::ifstream in(fs::path(TAVRIN_FIXTURES_DIR) / "cells" / fixture / "input.xlsb", std::ios::binary);
    const std::vector<Member> original = Members(std::string(std::istreambuf_iterator<char>(in), {}));
    std::mt19937 random(20240611);
    for (size_t i = 0; i < original.size(); ++i) {
      const std::string& name = original[i].name;
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".bin") != 0) continue;
      const size_t size = original[i].data.size();
      for (size_t cut = 0; cut < size; cut += std::max<size_t>(1, size / 97)) {
        std::vector<Member> damaged = original;
        damaged[i].data.resize(cut);
        ReadsOrRefuses(damaged, name + " cut at " + std::to_string(cut));
      }
      for (int round = 0; round < 200; ++round) {
        std::vector<Member> damaged = original;
        for (int k = 0; k < 1 + round % 4; ++k) {
          const size_t at = random() % size;
          // Bytes that make large counts and continuation bits, which is where a reader goes wrong.
          static const uint8_t kValues[] = {0x00, 0x7F, 0x80, 0xFF};
          damaged[i].data[at] = round % 2 ? kValues[random() % 4] : static_cast<char>(random());
        }
        ReadsOrRefuses(damaged, name + " changed, round " + std::to_string(round));
      }
    }
  }
}

}  // namespace
}  // namespace tavrin::engine
