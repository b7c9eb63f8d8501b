#include "file_failures.h"

#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "book_search.h"

namespace tavrin {

Text OpenFailureText(xl::OpenFailure failure) {
  using xl::OpenFailure;
  switch (failure) {
    case OpenFailure::Unknown: return {};
    case OpenFailure::NotFound: return u"ファイルが見つかりません。移動、名前の変更または削除された可能性があります。";
    case OpenFailure::NotAFile: return u"ファイルではありません。";
    case OpenFailure::Unreadable: return u"ファイルを読み込めません。アクセス権を確認してください。";
    case OpenFailure::Encrypted: return u"パスワードで保護されているため開けません。";
    case OpenFailure::Empty: return u"ファイルが空です（0バイト）。";
    case OpenFailure::NotWorkbook: return u"Excelのブックではありません。";
    case OpenFailure::Unsupported: return u"この種類のブックには対応していません。";
    case OpenFailure::Damaged: return u"ファイルが壊れています。";
    case OpenFailure::TooLarge: return u"ブックが大きすぎるため読み込めません。";
  }
  return {};
}

Text SearchFailureReason(xl::OpenFailure failure) {
  if (failure == xl::OpenFailure::NotFound || failure == xl::OpenFailure::Unknown) return kMsgNoFile;
  return OpenFailureText(failure);
}

bool IsOutOfMemory(const std::exception& thrown) {
  if (dynamic_cast<const std::bad_alloc*>(&thrown) || dynamic_cast<const std::length_error*>(&thrown)) return true;
  // A thread that cannot be started is memory too: its stack is what the system could not give.
  if (const auto* system = dynamic_cast<const std::system_error*>(&thrown)) {
    const std::error_code code = system->code();
    return code == std::errc::resource_unavailable_try_again || code == std::errc::not_enough_memory;
  }
  return false;
}

Text ThrownReason(const std::exception& thrown, const Text& outOfMemory, const Text& failed) {
  if (IsOutOfMemory(thrown)) return outOfMemory;
  const char* what = thrown.what();
  if (!what || !*what) return failed;
  return failed + u"（" + FromUtf8(what) + u"）";
}

Text ThrownReason(const std::exception& thrown) {
  return ThrownReason(thrown, kReasonOutOfMemory, kReasonSearchFailed);
}

void FileFailures::Report(const Text& boxText, const Text& path, const Text& reason) {
  failures_.push_back({path, reason});
  if (quiet_) {
    ++held_;
    return;
  }
  if (!several_) {
    messages_.Error(boxText);
    return;
  }
  quiet_ = messages_.FileError(boxText);
}

void FileFailures::Finish() {
  if (held_ == 0) return;
  const std::string count = std::to_string(failures_.size());
  messages_.FileErrors(Text(kFailureListHeading) + u"（" + Text(count.begin(), count.end()) + u"件）", failures_);
  held_ = 0;
}

}  // namespace tavrin
