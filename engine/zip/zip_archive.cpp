#include "zip_archive.h"

#include <libdeflate.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "base/kept_buffer.h"
#include "base/read_error.h"
#include "base/thread_exit.h"

namespace tavrin::engine {

namespace {

// A name as parts are compared: ASCII case ignored, backslashes as slashes.
std::string NameKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    else if (c == '\\')
      c = '/';
  }
  return key;
}

// The streaming inflate's chunk, in a buffer each thread keeps from one member and one workbook to the next: a fresh
// zero-filled one per member cost more than inflating the small members of a small workbook.
constexpr size_t kChunk = size_t{1} << 18;

#ifndef _WIN32
// libzip converts every member's DOS time with mktime when a member is looked at, and with TZ unset glibc stats
// /etc/localtime on every call to see whether the zone changed. Naming the same file in TZ, before main and so
// before any thread, keeps the zone and makes the lookup once.
const bool kZoneFileNamed = [] {
  if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
  return true;
}();
#endif

// Members up to this size are inflated whole by libdeflate, about three times as fast as zlib's streaming inflate
// with its check of the bytes included; larger ones are streamed, so that a large sheet is parsed while it
// inflates and never held whole.
constexpr uint64_t kWholeMax = uint64_t{8} << 20;
// A thread keeps buffers up to this size from one member to the next; a larger one is given back at once.
constexpr size_t kKeepBuffer = size_t{2} << 20;

// The thread's decompressor, freed when the thread ends (base/thread_exit.h: a thread_local with a destructor could
// abort the process when memory is short).
struct Decompressor : ThreadExitEntry {
  libdeflate_decompressor* d = nullptr;
};
thread_local Decompressor tDecompressor;

libdeflate_decompressor* ThreadDecompressor() {
  if (!tDecompressor.d) {
    tDecompressor.d = libdeflate_alloc_decompressor();
    if (tDecompressor.d) {
      AtThreadExit(tDecompressor, [](ThreadExitEntry& e) {
        Decompressor& mine = static_cast<Decompressor&>(e);
        libdeflate_free_decompressor(mine.d);
        mine.d = nullptr;
      });
    }
  }
  return tDecompressor.d;
}

// A split archive, or one that needs what libzip lacks, is not damage: the user is told so.
ReadFailure KindOfZipError(int code) {
  switch (code) {
    case ZIP_ER_MULTIDISK:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_OPNOTSUPP: return ReadFailure::Unsupported;
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return ReadFailure::Encrypted;
    default: return ReadFailure::Damaged;
  }
}

// libzip tells some of its allocations failing while it reads the central directory (an entry it cannot allocate)
// as "Not a zip archive", the reason it starts from. So such a verdict is tried once more, and when that gives it
// again, a look at whether a megabyte could be had now tells a shortage of memory from a file that is no archive.
bool MaybeMemory(int code) { return code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS; }

bool MemoryShort() {
  void* probe = std::malloc(size_t{1} << 20);
  std::free(probe);
  return probe == nullptr;
}

// libzip out of memory (its own allocations, or zlib's) says nothing of the archive, which is likely sound: it is
// thrown as the allocations of the engine's own code are, std::bad_alloc, which the readers pass on unchanged where
// they add their part's name to a reason, so that the user is told "out of memory" and nothing else.
[[noreturn]] void ThrowZipError(zip_error_t* error, const std::string& reason) {
  if (error && zip_error_code_zip(error) == ZIP_ER_MEMORY) throw std::bad_alloc();
  // zlib's own allocations (the inflater's state and window, made as a member is opened) fail the same way.
  if (error && zip_error_code_zip(error) == ZIP_ER_ZLIB && zip_error_code_system(error) == Z_MEM_ERROR)
    throw std::bad_alloc();
  throw ReadError(reason);
}

}  // namespace

ZipArchive::ZipArchive(ByteView data, const Limits& limits) : data_(data), limits_(limits) { Open(); }

ZipArchive::ZipArchive(const ZipArchive& first, SecondReader)
    : data_(first.data_), limits_(first.limits_), inflation_(first.inflation_) {
  Open();
}

void ZipArchive::Open() {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data_.data(), data_.size(), 0, &error);
  if (source == nullptr) {
    const bool memory = zip_error_code_zip(&error) == ZIP_ER_MEMORY;
    zip_error_fini(&error);
    if (memory) throw std::bad_alloc();
    throw ReadError("cannot read the archive");
  }
  zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (zip_ == nullptr && MaybeMemory(zip_error_code_zip(&error))) {
    zip_error_fini(&error);
    zip_error_init(&error);
    zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (zip_ == nullptr && MaybeMemory(zip_error_code_zip(&error)) && MemoryShort())
      zip_error_set(&error, ZIP_ER_MEMORY, 0);
  }
  if (zip_ == nullptr) {
    const bool memory = zip_error_code_zip(&error) == ZIP_ER_MEMORY;
    const ReadFailure kind = KindOfZipError(zip_error_code_zip(&error));
    const std::string reason = std::string("damaged ZIP archive: ") + zip_error_strerror(&error);
    zip_source_free(source);
    zip_error_fini(&error);
    if (memory) throw std::bad_alloc();
    throw ReadError(reason, kind);
  }
  zip_error_fini(&error);
  // Every lookup of a part by name would otherwise walk the whole directory.
  const zip_int64_t n = zip_get_num_entries(zip_, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* raw = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (raw == nullptr) continue;
    std::string_view stored(raw);
    while (!stored.empty() && stored.front() == '/') stored.remove_prefix(1);
    byName_.emplace(NameKey(stored), raw);  // the first of two names that differ only in case wins
  }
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
  const auto found = byName_.find(NameKey(name));
  if (found == byName_.end()) return std::nullopt;
  return found->second;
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
  if (zip_stat(zip_, stored->c_str(), ZIP_FL_ENC_RAW, &st) != 0)
    ThrowZipError(zip_get_error(zip_), "damaged part " + *stored);
  const uint64_t compressed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
  // A member whose directory states a size past the bounds is refused before it is inflated, as it would be once
  // inflated that far; and one that inflates past what it states is held to the ratio from its first megabyte on,
  // so that a bomb that understates its size is refused as soon as one that states it.
  const uint64_t stated = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
  if (stated > limits_.maxInflatedMember)
    throw ReadError(SizePassed("part " + *stored + " inflates too far", limits_.maxInflatedMember),
                    ReadFailure::TooLarge);
  const auto ratioPassed = [&] {
    std::string floor = SizePassed("part " + *stored + " inflates too far", limits_.inflatedRatioFloor);
    floor.pop_back();  // "(more than 256 MiB" + " and 100 times its packed size)"
    return ReadError(floor + " and " + std::to_string(limits_.maxInflateRatio) + " times its packed size)",
                     ReadFailure::TooLarge);
  };
  if (stated > limits_.inflatedRatioFloor && stated > compressed * limits_.maxInflateRatio) throw ratioPassed();
  constexpr uint64_t kUnderstatedFloor = uint64_t{1} << 20;

  if (StreamWhole(*stored, st, sink)) return;

  struct Closer {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
  };
  std::unique_ptr<zip_file_t, Closer> file(zip_fopen(zip_, stored->c_str(), ZIP_FL_ENC_RAW));
  if (!file) ThrowZipError(zip_get_error(zip_), "cannot open part " + *stored);

  const KeptBuffer<struct Chunk, char> kept(kChunk, kChunk);
  char* const buffer = kept.data();
  uint64_t total = 0;
  const uint64_t reached = Reached(*stored);
  struct Note {
    const ZipArchive& zip;
    const std::string& stored;
    const uint64_t& total;
    ~Note() {
      try {
        zip.NoteReached(stored, total);
      } catch (...) {  // out of memory for the note: the member counts again if it is read again
      }
    }
  } note{*this, *stored, total};
  while (true) {
    const zip_int64_t got = zip_fread(file.get(), buffer, kChunk);
    if (got < 0) ThrowZipError(zip_file_get_error(file.get()), "damaged part " + *stored);
    if (got == 0) break;
    total += static_cast<uint64_t>(got);
    CountInflated(static_cast<uint64_t>(got), total, reached);
    if (total > limits_.maxInflatedMember)
      throw ReadError(SizePassed("part " + *stored + " inflates too far", limits_.maxInflatedMember),
                      ReadFailure::TooLarge);
    if (total > compressed * limits_.maxInflateRatio &&
        (total > limits_.inflatedRatioFloor || (total > stated && total > kUnderstatedFloor)))
      throw ratioPassed();
    sink(buffer, static_cast<size_t>(got));
  }
}

bool ZipArchive::StreamWhole(const std::string& stored, const struct zip_stat& st, const ChunkSink& sink) const {
  constexpr zip_uint64_t kNeeded =
      ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
  if ((st.valid & kNeeded) != kNeeded || st.comp_method != ZIP_CM_DEFLATE || st.encryption_method != ZIP_EM_NONE)
    return false;
  // The stated sizes are only believed within the bounds; anything else, and any member that does not inflate to
  // exactly what the directory states with the stated check, is streamed, which gives the exact error if any.
  const uint64_t grown = inflation_->grown.load() + st.size;
  if (st.size == 0 || st.size > kWholeMax || st.comp_size > kWholeMax ||
      inflation_->total.load() + st.size > limits_.maxInflatedTotal || st.size > limits_.maxInflatedMember ||
      (st.size > limits_.inflatedRatioFloor && st.size > st.comp_size * limits_.maxInflateRatio) ||
      (grown > limits_.inflatedRatioFloor && grown > data_.size() * limits_.maxInflateRatio))
    return false;
  struct Closer {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
  };
  std::unique_ptr<zip_file_t, Closer> file(zip_fopen(zip_, stored.c_str(), ZIP_FL_ENC_RAW | ZIP_FL_COMPRESSED));
  if (!file) return false;
  const auto packedSize = static_cast<size_t>(st.comp_size), size = static_cast<size_t>(st.size);
  const KeptBuffer<struct Packed, char> packed(packedSize, kKeepBuffer);
  const KeptBuffer<struct Inflated, char> inflated(size, kKeepBuffer);
  if (zip_fread(file.get(), packed.data(), st.comp_size) != static_cast<zip_int64_t>(st.comp_size)) return false;
  libdeflate_decompressor* const decompressor = ThreadDecompressor();
  if (!decompressor) return false;  // out of memory: the streaming inflate says so if it lasts
  // Without a count of the bytes made, the data must inflate to exactly the size given.
  if (libdeflate_deflate_decompress(decompressor, packed.data(), packedSize, inflated.data(), size, nullptr) !=
      LIBDEFLATE_SUCCESS)
    return false;
  if (libdeflate_crc32(0, inflated.data(), size) != st.crc) return false;
  CountInflated(st.size, st.size, Reached(stored));
  NoteReached(stored, st.size);
  sink(inflated.data(), size);
  return true;
}

void ZipArchive::CountInflated(uint64_t got, uint64_t total, uint64_t reached) const {
  if (inflation_->total.fetch_add(got) + got > limits_.maxInflatedTotal)
    throw ReadError(SizePassed("the archive inflates too far", limits_.maxInflatedTotal), ReadFailure::TooLarge);
  if (total <= reached) return;
  const uint64_t fresh = std::min(got, total - reached);
  const uint64_t grown = inflation_->grown.fetch_add(fresh) + fresh;
  // The bound of a member's ratio, over the whole package: many members each below the floor can still make a bomb.
  if (grown > limits_.inflatedRatioFloor && grown > data_.size() * limits_.maxInflateRatio) {
    std::string floor = SizePassed("the archive inflates too far", limits_.inflatedRatioFloor);
    floor.pop_back();
    throw ReadError(floor + " and " + std::to_string(limits_.maxInflateRatio) + " times its packed size)",
                    ReadFailure::TooLarge);
  }
}

uint64_t ZipArchive::Reached(const std::string& stored) const {
  std::lock_guard lock(inflation_->mutex);
  const auto found = inflation_->reached.find(stored);
  return found == inflation_->reached.end() ? 0 : found->second;
}

void ZipArchive::NoteReached(const std::string& stored, uint64_t total) const {
  std::lock_guard lock(inflation_->mutex);
  uint64_t& reached = inflation_->reached[stored];
  reached = std::max(reached, total);
}

std::string ZipArchive::ReadAll(std::string_view name, size_t maxBytes) const {
  std::string out;
  Stream(name, [&](const char* data, size_t size) {
    if (out.size() + size > maxBytes)
      throw ReadError(SizePassed("part " + std::string(name) + " is too large", maxBytes), ReadFailure::TooLarge);
    out.append(data, size);
  });
  return out;
}

std::string ZipArchive::Head(std::string_view name, size_t maxBytes) const {
  const std::optional<std::string> stored = Find(name);
  if (!stored) return std::string();
  struct Closer {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
  };
  std::unique_ptr<zip_file_t, Closer> file(zip_fopen(zip_, stored->c_str(), ZIP_FL_ENC_RAW));
  if (!file) return std::string();
  std::string head(maxBytes, '\0');
  size_t have = 0;
  while (have < maxBytes) {
    const zip_int64_t got = zip_fread(file.get(), head.data() + have, maxBytes - have);
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  head.resize(have);
  return head;
}

}  // namespace tavrin::engine
