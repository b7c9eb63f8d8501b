#include "biff_globals.h"

#include "engine/numfmt/number_format.h"

#include "engine/numfmt/date_formats.h"

namespace tavrin::engine::biff {

namespace {

// The Windows code page of a font's character set (the LOGFONT lfCharSet values), or 0 for none in particular.
uint16_t CodePageOfCharset(uint8_t charset) {
  switch (charset) {
    case 77: return 10000;  // MAC_CHARSET
    case 128: return 932;   // SHIFTJIS_CHARSET
    case 129: return 949;   // HANGEUL_CHARSET
    case 134: return 936;   // GB2312_CHARSET
    case 136: return 950;   // CHINESEBIG5_CHARSET
    case 161: return 1253;  // GREEK_CHARSET
    case 162: return 1254;  // TURKISH_CHARSET
    case 163: return 1258;  // VIETNAMESE_CHARSET
    case 177: return 1255;  // HEBREW_CHARSET
    case 178: return 1256;  // ARABIC_CHARSET
    case 186: return 1257;  // BALTIC_CHARSET
    case 204: return 1251;  // RUSSIAN_CHARSET
    case 222: return 874;   // THAI_CHARSET
    case 238: return 1250;  // EASTEUROPE_CHARSET
    default: return 0;
  }
}

}  // namespace

bool BiffGlobals::ByteString(ByteView data, size_t& pos, size_t countBytes, Text& out) {
  if (pos > data.size() || data.size() - pos < countBytes) return false;
  const size_t count = countBytes == 2 ? U16(data.data() + pos) : data[pos];
  pos += countBytes;
  if (data.size() - pos < count) return false;
  codePage.Decode(data.subspan(pos, count), out);
  pos += count;
  return true;
}

bool BiffGlobals::Handle(const Record& r, BookSink& sink) {
  const ByteView d = r.data;
  switch (r.type) {
    case kCodePage:
      if (d.size() >= 2) codePage.Set(U16(d.data()));
      codePageKnown_ = true;
      return true;
    case kFont:
      // An Excel 5/95 file without CODEPAGE was written in the code page of its writer's system, which its
      // first font's character set tells (a Russian or Japanese system writes 204 or 128 there).
      if (!codePageKnown_ && version == 5 && d.size() >= 13) {
        if (const uint16_t cp = CodePageOfCharset(d[12])) codePage.Set(cp);
      }
      codePageKnown_ = true;
      return false;
    case kDateMode:
      if (d.size() >= 2) sink.SetDate1904(U16(d.data()) == 1);
      return true;
    case kFormat:
    case kFormat2: {
      uint16_t id = 0;
      size_t pos = 0;
      scratch_.clear();
      bool ok;
      if (version >= 5) {
        if (d.size() < 2) return true;
        id = U16(d.data());
        pos = 2;
        ok = version == 8 ? ReadUnicodeString(d, pos, true, scratch_) : ByteString(d, pos, 1, scratch_);
      } else {
        // BIFF2-4 number formats are numbered by their order; BIFF4's record has two unused bytes first.
        id = nextFormat_++;
        pos = r.type == kFormat ? 2 : 0;
        ok = ByteString(d, pos, 1, scratch_);
      }
      if (ok) {
        formatDate_[id] = IsDateFormatCode(scratch_);
        formatCode_[id] = scratch_;
        formatId_.erase(id);
      }
      xfShown_.clear();
      return true;
    }
    case kXf:
      if (d.size() >= 4) xfFormat_.push_back(U16(d.data() + 2));
      xfShown_.clear();
      return true;
    case kXf2:
      if (d.size() >= 3) xfFormat_.push_back(d[2] & 0x3F);
      xfShown_.clear();
      return true;
    case kXf3:
    case kXf4:
      if (d.size() >= 2) xfFormat_.push_back(d[1]);
      xfShown_.clear();
      return true;
    default: return false;
  }
}

BiffGlobals::XfShown BiffGlobals::LearnXf(uint16_t xf, BookSink& sink) {
  if (xf >= xfFormat_.size()) return XfShown{};
  if (xfShown_.size() != xfFormat_.size()) xfShown_.assign(xfFormat_.size(), KnownXf{});
  KnownXf& entry = xfShown_[xf];
  entry.date = IsDateFormat(xfFormat_[xf]);
  entry.format = FormatId(xfFormat_[xf], sink);
  entry.known = true;
  return XfShown{entry.format, entry.date};
}

bool BiffGlobals::IsDateFormat(uint16_t format) const {
  const auto it = formatDate_.find(format);
  if (it != formatDate_.end()) return it->second;
  // BIFF2-4 spell out every format they use; from BIFF5 on the built-in ones are left out.
  return version >= 5 && IsBuiltInDateFormat(format);
}

uint16_t BiffGlobals::FormatId(uint16_t format, BookSink& sink) {
  if (const auto it = formatId_.find(format); it != formatId_.end()) return it->second;
  uint16_t id = 0;
  if (const auto code = formatCode_.find(format); code != formatCode_.end()) {
    id = sink.AddFormat(code->second);
  } else if (version >= 5) {
    id = sink.AddFormat(BuiltInFormatCode(format));
  }
  formatId_.emplace(format, id);
  return id;
}

}  // namespace tavrin::engine::biff
