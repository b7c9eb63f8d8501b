#include "zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <memory>

#include "engine/model/book_sink.h"

namespace tavrin::engine {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

ZipArchive::ZipArchive(ByteView data, const Limits& limits) : limits_(limits) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    throw ReadError("cannot read the archive");
  }
  zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (zip_ == nullptr) {
    std::string reason = std::string("damaged ZIP archive: ") + zip_error_strerror(&error);
    zip_source_free(source);
    zip_error_fini(&error);
    throw ReadError(reason);
  }
  zip_error_fini(&error);
}

ZipArchive::~ZipArchive() {
  if (zip_) zip_discard(zip_);
}

std::vector<std::string> ZipArchive::Names() const {
  std::vector<std::string> names;
  const zip_int64_t n = zip_get_num_entries(zip_, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    if (const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW)) names.emplace_back(name);
  }
  return names;
}

std::optional<std::string> ZipArchive::Find(std::string_view name) const {
  // Part names may be written with a leading slash or with backslashes by careless writers.
  while (!name.empty() && (name.front() == '/' || name.front() == '\\')) name.remove_prefix(1);
  std::string wanted(name);
  std::replace(wanted.begin(), wanted.end(), '\\', '/');
  const zip_int64_t n = zip_get_num_entries(zip_, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* raw = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (raw == nullptr) continue;
    std::string stored(raw);
    std::string_view cmp(stored);
    while (!cmp.empty() && cmp.front() == '/') cmp.remove_prefix(1);
    std::string normal(cmp);
    std::replace(normal.begin(), normal.end(), '\\', '/');
    if (SameIgnoringCase(normal, wanted)) return stored;
  }
  return std::nullopt;
}

std::optional<uint64_t> ZipArchive::StatedSize(std::string_view name) const {
  const std::optional<std::string> stored = Find(name);
  if (!stored) return std::nullopt;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(zip_, stored->c_str(), ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
  return st.size;
}

void ZipArchive::Stream(std::string_view name, const ChunkSink& sink) const {
  const std::optional<std::string> stored = Find(name);
  if (!stored) throw ReadError("missing part " + std::string(name));
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(zip_, stored->c_str(), ZIP_FL_ENC_RAW, &st) != 0) throw ReadError("damaged part " + *stored);
  const uint64_t compressed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;

  struct Closer {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
  };
  std::unique_ptr<zip_file_t, Closer> file(zip_fopen(zip_, stored->c_str(), ZIP_FL_ENC_RAW));
  if (!file) throw ReadError("cannot open part " + *stored);

  std::vector<char> buffer(1 << 18);
  uint64_t total = 0;
  while (true) {
    const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
    if (got < 0) throw ReadError("damaged part " + *stored);
    if (got == 0) break;
    total += static_cast<uint64_t>(got);
    inflatedTotal_ += static_cast<uint64_t>(got);
    if (inflatedTotal_ > limits_.maxInflatedTotal)
      throw ReadError(SizePassed("the archive inflates too far", limits_.maxInflatedTotal));
    if (total > limits_.maxInflatedMember)
      throw ReadError(SizePassed("part " + *stored + " inflates too far", limits_.maxInflatedMember));
    if (total > limits_.inflatedRatioFloor && total > compressed * limits_.maxInflateRatio) {
      // "(more than 256 MiB" + " and 100 times its packed size)"
      std::string floor = SizePassed("part " + *stored + " inflates too far", limits_.inflatedRatioFloor);
      floor.pop_back();
      throw ReadError(floor + " and " + std::to_string(limits_.maxInflateRatio) + " times its packed size)");
    }
    sink(buffer.data(), static_cast<size_t>(got));
  }
}

std::string ZipArchive::ReadAll(std::string_view name, size_t maxBytes) const {
  std::string out;
  Stream(name, [&](const char* data, size_t size) {
    if (out.size() + size > maxBytes) throw ReadError(SizePassed("part " + std::string(name) + " is too large", maxBytes));
    out.append(data, size);
  });
  return out;
}

}  // namespace tavrin::engine
