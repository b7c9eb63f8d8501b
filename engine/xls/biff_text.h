#pragma once
// Strings as BIFF stores them: 8-bit text in the workbook's code page (BIFF2 to BIFF5), and BIFF8's strings of
// one- or two-byte characters that may run on into CONTINUE records.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "base/text.h"

struct UConverter;

namespace tavrin::engine::biff {

// Turns 8-bit text of a Windows or Mac code page (the CODEPAGE record's number) into UTF-16.
class CodePage {
 public:
  CodePage();  // Windows-1252 until told otherwise
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  void Set(uint16_t number);
  // Appends the decoded bytes to out.
  void Decode(ByteView bytes, Text& out);

 private:
  UConverter* converter_ = nullptr;
  bool latin1_ = false;
};

// Bytes of a record followed by its CONTINUE records, read as one sequence. Only characters of a string know the
// record boundaries: a string that runs on into the next record starts there with a new flags byte, so its width
// may change in the middle.
class ContinuedReader {
 public:
  explicit ContinuedReader(std::span<const ByteView> segments) : segments_(segments) {}

  bool U8(uint8_t& v);
  bool U16(uint16_t& v);
  bool U32(uint32_t& v);
  bool Skip(uint64_t n);
  // Appends count characters, one byte each (Latin-1) or two (UTF-16LE) as highByte says at first.
  bool Chars(uint32_t count, bool highByte, Text& out);
  // The BIFF8 string forms: a 16- or 8-bit count, a flags byte, then rich-text runs and phonetic data (in the
  // extended form that SST uses) that are skipped.
  bool UnicodeString(bool wideCount, bool extended, Text& out);
  // The extended form (as SST holds its strings), decoded into room the reader keeps: `out` stays valid until the
  // next call. False when the records end first, with what was read of the string in `out`.
  bool ExtendedString(TextView& out);

 private:
  bool NextSegment();
  size_t Available() const { return segments_[seg_].size() - pos_; }

  std::span<const ByteView> segments_;
  size_t seg_ = 0;
  size_t pos_ = 0;
  // For ExtendedString: a string within one record is decoded into `room_`, one that runs on into the next record
  // goes the general way through `runOn_`. The room grows with the longest string met, not to the longest count a
  // string may have: 128 KiB made and dropped per workbook cost a tiny one more than its strings (the memory's
  // pages taken and given back each time).
  std::unique_ptr<char16_t[]> room_;
  size_t roomSize_ = 0;
  Text runOn_;
};

// The BIFF8 string forms within one record (no CONTINUE): the characters after the count and flags bytes.
// Returns false when the record ends first.
bool ReadUnicodeString(ByteView data, size_t& pos, bool wideCount, Text& out);

}  // namespace tavrin::engine::biff
