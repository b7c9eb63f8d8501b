#pragma once
// The search run: everything the start button does, from the click to the final status line, and the stop
// button that the workbook search watches.
#include <cstdint>

#include "book_search.h"

namespace tavrin {

// A millisecond tick counter that may wrap around at 2^32; injected so that tests need not wait a real second.
class TickClock {
 public:
  virtual ~TickClock() = default;
  virtual uint32_t Milliseconds() = 0;
};

class SteadyTickClock final : public TickClock {
 public:
  uint32_t Milliseconds() override;
};

// The Click of Command2: validates the conditions, searches the targets and writes the status line.
void Command2Click(SearchContext& ctx, TickClock& clock);

// The Click of Command1: raises the stop flag and nothing else.
void Command1Click(ModuleState& state);

// Waits for the span ("HH:MM:SS") while keeping the window's events processed.
void WaitTime(const Text& span, SearchWindow& window, TickClock& clock);

// The span of "HH:MM:SS" in milliseconds, read as a time of day; 0 for a text that is not one.
int64_t SpanMilliseconds(const Text& span);

// The start column must not be to the right of the end column; letters compare by code, without folding case.
bool ColumnRangeInOrder(const Text& first, const Text& last);

// The folder with the separator at its end, added unless it is there. An empty folder becomes the separator
// alone: it is what a path split at a leading separator leaves, the root. The window, the run and the command
// line's folders all end this way.
Text WithSeparator(Text folder);

// Splits a path at its last separator: gFileName the part after it, gFolder the part before it with the separator,
// gTarget their join. A path without a separator changes none of the three. The run, the drop and the settings
// restore all take a path apart this way.
void SplitFolderAndName(const Text& path, ModuleState& state);

// A name counts as a workbook when, lower-cased, it contains ".xls" anywhere.
bool IsWorkbookName(const Text& name);

inline constexpr char16_t kStatusChecking[] = u"検索条件チェック中・・・";
inline constexpr char16_t kStatusHitsSuffix[] = u"件 HITしました";
inline constexpr char16_t kStatusStopped[] = u"検索が中止されました";
inline constexpr char16_t kWaitSpan[] = u"00:00:01";

inline constexpr char16_t kMsgRangeOrder[] =
    u"入力範囲の左右を確認して下さい\r\n"
    u"入力範囲の条件は\r\n"
    u"　開始列のアルファベット = 終了列のアルファベット\r\n"
    u"　開始列のアルファベット < 終了列のアルファベット";
inline constexpr char16_t kMsgNoKeyword[] = u"検索文字（メイン）を入力して下さい";
inline constexpr char16_t kMsgNoWorkbookInFolder[] = u"指定されたフォルダ内にExcelファイルが存在しませんでした";
// Beyond the design: a subfolder of a subfolder search that could not be read; the reason follows.
inline constexpr char16_t kMsgFolderUnreadable[] = u"\r\nこのフォルダを読み込めませんでした: ";
// Beyond the design: a run that cannot go on (memory short outside any one workbook's search).
inline constexpr char16_t kMsgRunOutOfMemory[] = u"メモリが足りないため、検索を続けられませんでした。";
inline constexpr char16_t kMsgRunFailed[] = u"エラーのため、検索を続けられませんでした。";
inline constexpr char16_t kMsgNoPath[] = u"対象となるExcelファイルのパスが入力されていません";
inline constexpr char16_t kMsgNotWorkbook[] = u"はExcelファイルではありません";
inline constexpr char16_t kMsgNotProcessed[] = u"処理されませんでした";
inline constexpr char16_t kMsgConfirmPath[] =
    u"検索対象ファイルのパス欄にあるファイル名(パス)と\r\n"
    u"一覧より選択されているファイル名(パス)が一致しません\r\n"
    u"\r\n"
    u"検索対象ファイルのパス欄にあるファイル名(パス)を検索対象ファイルとしますが\r\n"
    u"よろしいですか？";

}  // namespace tavrin
