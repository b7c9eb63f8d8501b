#pragma once
// The files of a run that could not be searched, told to the user as the run meets them: one box per file, each
// naming the file and why, until the user asks not to be shown more; the rest are then kept and shown together,
// as one list, when the run ends. A folder on a shared drive may hold hundreds of such files.
#include <exception>
#include <vector>

#include "messages.h"
#include "xlapp.h"

namespace tavrin {

// The Japanese sentence that tells why a workbook could not be opened; empty when the reason is unknown.
Text OpenFailureText(xl::OpenFailure failure);

// The reason a run's box gives for a workbook that could not be opened: the design's own words for a file that is
// not there (or for a reason the application did not tell), the kind's sentence otherwise.
Text SearchFailureReason(xl::OpenFailure failure);

// Why the search of a workbook that did open ended early, from what the application threw: memory (or a thread)
// that could not be had, or another failure, whose own words follow the sentence.
Text ThrownReason(const std::exception& thrown);
bool IsOutOfMemory(const std::exception& thrown);
// The same reason for a step other than the search (listing a workbook's sheets, showing it): outOfMemory is the
// sentence for memory or a thread that could not be had, failed the one that the application's own words follow.
Text ThrownReason(const std::exception& thrown, const Text& outOfMemory, const Text& failed);

inline constexpr char16_t kReasonOutOfMemory[] = u"メモリが足りないため、このブックを最後まで検索できませんでした。";
inline constexpr char16_t kReasonSearchFailed[] = u"エラーのため、このブックを最後まで検索できませんでした。";
// A workbook read past its damage: its hits stand and count, and the user is told that some cells may be missing.
inline constexpr char16_t kReasonDamagedPartly[] = u"ファイルが壊れています。読み取れたセルだけを検索しました。";
inline constexpr char16_t kReasonNotWorkbookName[] = u"Excelファイルではないため、処理されませんでした";
inline constexpr char16_t kFailureListHeading[] = u"次のファイルは検索できませんでした。";

class FileFailures {
 public:
  // several: the run has more than one file, so that its boxes offer to show no more of them.
  FileFailures(MessageService& messages, bool several) : messages_(messages), several_(several) {}

  // One file that could not be searched. boxText is what its box says; path and reason go into the list.
  void Report(const Text& boxText, const Text& path, const Text& reason);

  // At the run's end: every failure of the run in one list, when the user chose to see no more boxes and some
  // were not shown.
  void Finish();

  size_t Count() const { return failures_.size(); }

 private:
  MessageService& messages_;
  bool several_;
  bool quiet_ = false;  // the user ticked "show no more"
  size_t held_ = 0;     // failures met since then, not shown
  std::vector<FileFailure> failures_;
};

}  // namespace tavrin
