#pragma once
// The record framing of BIFF12 parts: each record is a type (1-2 bytes) and a body size (1-4 bytes), both in
// 7-bit groups with a continuation bit, then the body. Parts arrive from the archive in chunks, and a record may
// straddle two of them, so the framing is kept across chunks; bodies that nobody reads are skipped, not buffered.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "engine/zip/zip_archive.h"

namespace tavrin::engine {

class RecordHandler {
 public:
  virtual ~RecordHandler() = default;
  // Whether the body of a record of this type is needed; the others are skipped.
  virtual bool Wants(uint32_t type) const = 0;
  // A wanted record, whole. Returns false when the rest of the part is not needed.
  virtual bool OnRecord(uint32_t type, ByteView body) = 0;
};

class RecordStream {
 public:
  explicit RecordStream(RecordHandler& handler, uint32_t maxBody = Limits{}.maxRecordBody)
      : handler_(handler), maxBody_(maxBody) {}

  // Frames the next bytes of the part. Returns false once the handler has asked to stop. Throws ReadError for a
  // header that is no BIFF12 header or a wanted record too large to be one the application wrote.
  bool Feed(const uint8_t* data, size_t size);
  // Throws ReadError when the part ended inside a record.
  void Finish() const;

 private:
  bool StartRecord(uint32_t type, uint32_t size, const uint8_t*& data, size_t& left);

  RecordHandler& handler_;
  uint32_t maxBody_;
  bool stopped_ = false;
  uint8_t header_[6] = {};
  size_t headerLength_ = 0;  // bytes of a header that straddles two chunks
  uint32_t skip_ = 0;        // bytes left of a body that is skipped
  bool collecting_ = false;  // a wanted body that straddles chunks is gathered in body_
  uint32_t type_ = 0;
  uint32_t need_ = 0;
  std::vector<uint8_t> body_;
};

// Streams one part of the archive through handler until its end or until the handler stops. Throws ReadError
// naming the part when it is damaged.
void ReadRecords(const ZipArchive& zip, std::string_view part, RecordHandler& handler);

}  // namespace tavrin::engine
