#include "file_failures.h"

#include <string>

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
