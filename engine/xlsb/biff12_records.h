#pragma once
// The BIFF12 record types that the reader looks at.
#include <cstdint>

namespace tavrin::engine::biff12 {

// Worksheet
inline constexpr uint32_t kRowHdr = 0x0000;
inline constexpr uint32_t kCellBlank = 0x0001;
inline constexpr uint32_t kCellRk = 0x0002;
inline constexpr uint32_t kCellError = 0x0003;
inline constexpr uint32_t kCellBool = 0x0004;
inline constexpr uint32_t kCellReal = 0x0005;
inline constexpr uint32_t kCellSt = 0x0006;
inline constexpr uint32_t kCellIsst = 0x0007;
inline constexpr uint32_t kFmlaString = 0x0008;
inline constexpr uint32_t kFmlaNum = 0x0009;
inline constexpr uint32_t kFmlaBool = 0x000A;
inline constexpr uint32_t kFmlaError = 0x000B;
inline constexpr uint32_t kCellRString = 0x003E;
inline constexpr uint32_t kBeginSheetData = 0x0091;
inline constexpr uint32_t kEndSheetData = 0x0092;

// Shared strings
inline constexpr uint32_t kSstItem = 0x0013;

// Styles
inline constexpr uint32_t kFmt = 0x002C;
inline constexpr uint32_t kXf = 0x002F;
inline constexpr uint32_t kBeginCellXfs = 0x0269;
inline constexpr uint32_t kEndCellXfs = 0x026A;

// Workbook
inline constexpr uint32_t kEndBundleShs = 0x0090;
inline constexpr uint32_t kWbProp = 0x0099;
inline constexpr uint32_t kBundleSh = 0x009C;

}  // namespace tavrin::engine::biff12
