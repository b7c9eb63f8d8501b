#include "record_stream.h"

#include <algorithm>

#include "engine/model/book_sink.h"

namespace tavrin::engine {

namespace {

struct StopReading {};

// Decodes a record header from the first bytes of p: the number of bytes it takes, or 0 when more are needed.
size_t DecodeHeader(const uint8_t* p, size_t n, uint32_t& type, uint32_t& size) {
  size_t i = 0;
  if (i == n) return 0;
  type = p[i] & 0x7F;
  if (p[i++] & 0x80) {
    if (i == n) return 0;
    if (p[i] & 0x80) throw ReadError("a record type longer than two bytes");
    type |= uint32_t{p[i++]} << 7;
  }
  size = 0;
  for (int group = 0;; ++group) {
    if (i == n) return 0;
    const uint8_t b = p[i++];
    size |= uint32_t{b & 0x7Fu} << (7 * group);
    if (!(b & 0x80)) break;
    if (group == 3) throw ReadError("a record size longer than four bytes");
  }
  return i;
}

}  // namespace

bool RecordStream::StartRecord(uint32_t type, uint32_t size, const uint8_t*& data, size_t& left) {
  if (!handler_.Wants(type)) {
    skip_ = size;
    return true;
  }
  if (size > maxBody_) throw ReadError(SizePassed("a record larger than any the application writes", maxBody_));
  if (size <= left) {
    const ByteView body(data, size);
    data += size;
    left -= size;
    return handler_.OnRecord(type, body);
  }
  collecting_ = true;
  type_ = type;
  need_ = size;
  body_.assign(data, data + left);
  data += left;
  left = 0;
  return true;
}

bool RecordStream::Feed(const uint8_t* data, size_t size) {
  size_t left = size;
  while (left > 0 && !stopped_) {
    if (skip_ > 0) {
      const size_t k = std::min<size_t>(skip_, left);
      skip_ -= static_cast<uint32_t>(k);
      data += k;
      left -= k;
      continue;
    }
    if (collecting_) {
      const size_t k = std::min<size_t>(need_ - body_.size(), left);
      body_.insert(body_.end(), data, data + k);
      data += k;
      left -= k;
      if (body_.size() == need_) {
        collecting_ = false;
        stopped_ = !handler_.OnRecord(type_, ByteView(body_.data(), body_.size()));
      }
      continue;
    }
    uint32_t type = 0, bodySize = 0;
    if (headerLength_ == 0) {
      const size_t used = DecodeHeader(data, left, type, bodySize);
      if (used == 0) {
        // The header runs into the next chunk; it is at most six bytes, so what is left here fits.
        std::copy(data, data + left, header_);
        headerLength_ = left;
        return true;
      }
      data += used;
      left -= used;
    } else {
      // Complete a header begun in the previous chunk, a byte at a time.
      header_[headerLength_++] = *data++;
      --left;
      const size_t used = DecodeHeader(header_, headerLength_, type, bodySize);
      if (used == 0) continue;
      headerLength_ = 0;
    }
    stopped_ = !StartRecord(type, bodySize, data, left);
  }
  return !stopped_;
}

void RecordStream::Finish() const {
  if (stopped_) return;
  if (headerLength_ > 0 || collecting_ || skip_ > 0) throw ReadError("the part ends inside a record");
}

void ReadRecords(const ZipArchive& zip, std::string_view part, RecordHandler& handler) {
  RecordStream stream(handler, zip.GetLimits().maxRecordBody);
  auto named = [&](const ReadError& e) { return ReadError(std::string(part) + ": " + e.what(), e.Kind()); };
  try {
    zip.Stream(part, [&](const char* data, size_t size) {
      bool more;
      try {
        more = stream.Feed(reinterpret_cast<const uint8_t*>(data), size);
      } catch (const ReadError& e) {
        throw named(e);
      }
      if (!more) throw StopReading{};
    });
  } catch (const StopReading&) {
    return;
  }
  try {
    stream.Finish();
  } catch (const ReadError& e) {
    throw named(e);
  }
}

}  // namespace tavrin::engine
