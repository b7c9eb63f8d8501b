#include "jump.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace tavrin {

namespace {

constexpr char16_t kNoRowSelected[] = u"結果の行が選択されていません。";
constexpr char16_t kNoApplication[] = u"ブックを表示するアプリケーションを起動できませんでした。";
constexpr char16_t kCannotShow[] = u"ブックを表示できませんでした。";
constexpr char16_t kShowOutOfMemory[] = u"メモリが足りないため、このブックを表示できませんでした。";
constexpr char16_t kShowFailed[] = u"エラーのため、このブックを表示できませんでした。";

Text Quoted(const Text& text) { return u"「" + text + u"」"; }

Text NumberText(int32_t n) {
  Text out;
  for (char c : std::to_string(n)) out.push_back(static_cast<char16_t>(c));
  return out;
}

// The instance of one jump or double-click. One that is never shown is quit on the way out, so that no hidden
// instance is left behind holding a workbook; one that was shown is only released and belongs to the user.
class Instance {
 public:
  explicit Instance(xl::ApplicationFactory& factory) : app_(factory.Create()) {}
  // Also on the way out of a throw, where a second throw would end the program: a Quit that fails then is let be.
  ~Instance() {
    if (!app_ || shown_) return;
    try {
      app_->Quit();
    } catch (const std::exception&) {
    }
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  xl::Application* operator->() { return app_.get(); }
  explicit operator bool() const { return app_ != nullptr; }
  bool Show() { return shown_ = app_->SetVisible(true); }

 private:
  std::unique_ptr<xl::Application> app_;
  bool shown_ = false;
};

// Workbooks.Open, with the reason in the message when it gives no workbook.
std::shared_ptr<xl::Workbook> OpenOrReport(xl::ApplicationFactory& factory, Instance& app, MessageService& messages,
                                           const Text& path) {
  xl::Workbooks* books = app->GetWorkbooks();
  std::shared_ptr<xl::Workbook> book = books ? books->Open(path) : nullptr;
  if (!book) {
    Text text = Quoted(path) + u"を開けませんでした。";
    const Text reason = OpenFailureText(factory.LastOpenFailure());
    if (!reason.empty()) text += u"\n" + reason;
    messages.Error(text);
  }
  return book;
}

}  // namespace

int32_t CellNumberOf(const Text& caption, int32_t max) {
  // Blanks around the number are allowed, as the conversion of a caption to a number allows them.
  size_t begin = 0, end = caption.size();
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\u3000'; };
  while (begin < end && blank(caption[begin])) ++begin;
  while (end > begin && blank(caption[end - 1])) --end;
  if (begin == end) return 0;
  int64_t n = 0;
  for (size_t i = begin; i < end; ++i) {
    const char16_t c = caption[i];
    if (c < u'0' || c > u'9') return 0;
    n = n * 10 + (c - u'0');
    if (n > max) return 0;
  }
  return static_cast<int32_t>(n);
}

namespace {

// Memory (or a thread) that runs short while the workbook is opened or shown, or any other failure the application
// throws, is one message naming the file and why; the instance not yet shown has quit on the way out, and the
// window that asked goes on.
template <typename Step>
void Reporting(MessageService& messages, const Text& path, Step step) {
  try {
    step();
  } catch (const std::exception& thrown) {
    // With no memory even for the box, the window that asked is still left to go on.
    try {
      messages.Error(Quoted(path) + u"を開けませんでした。\n" + ThrownReason(thrown, kShowOutOfMemory, kShowFailed));
    } catch (const std::exception&) {
    }
  }
}

void Jump(xl::ApplicationFactory& factory, MessageService& messages, const Text& path, const Text& sheetName,
          const Text& rowCaption, const Text& columnCaption) {
  // Enter on a list where nothing is selected leaves the path and the detail empty.
  if (path.empty()) {
    messages.Error(kNoRowSelected);
    return;
  }
  // Released in the reverse order of their declaration: worksheet, workbook, application.
  Instance app(factory);
  if (!app) {
    messages.Error(kNoApplication);
    return;
  }
  std::shared_ptr<xl::Workbook> book = OpenOrReport(factory, app, messages, path);
  if (!book) return;
  std::unique_ptr<xl::Worksheet> sheet = book->Worksheets(sheetName);
  if (!sheet) {
    messages.Error(u"シート" + Quoted(sheetName) +
                   u"が見つかりません。検索の後でシート名が変更されたか、シートが削除された可能性があります。");
    return;
  }
  std::unique_ptr<xl::Worksheet> again = book->Worksheets(sheetName);
  if (!again || !again->Activate()) {
    messages.Error(kCannotShow);
    return;
  }
  again.reset();
  const int32_t row = CellNumberOf(rowCaption, INT32_MAX);
  if (row == 0) {
    messages.Error(u"行番号" + Quoted(rowCaption) + u"が正しくありません。");
    return;
  }
  const int32_t column = CellNumberOf(columnCaption, INT32_MAX);
  if (column == 0) {
    messages.Error(u"列番号" + Quoted(columnCaption) + u"が正しくありません。");
    return;
  }
  std::unique_ptr<xl::Range> cell = sheet->Cells(row, column);
  if (!cell) {
    messages.Error(u"行" + NumberText(row) + u"、列" + NumberText(column) + u"のセルはシート" + Quoted(sheetName) +
                   u"の範囲外です。");
    return;
  }
  if (!cell->Select() || !app.Show()) messages.Error(kCannotShow);
}

void Show(xl::ApplicationFactory& factory, MessageService& messages, const Text& path) {
  Instance app(factory);
  if (!app) {
    messages.Error(kNoApplication);
    return;
  }
  std::shared_ptr<xl::Workbook> book = OpenOrReport(factory, app, messages, path);
  if (!book) return;
  if (!app.Show()) messages.Error(kCannotShow);
}

}  // namespace

void JumpToCell(xl::ApplicationFactory& factory, MessageService& messages, const Text& path, const Text& sheetName,
                const Text& rowCaption, const Text& columnCaption) {
  Reporting(messages, path, [&] { Jump(factory, messages, path, sheetName, rowCaption, columnCaption); });
}

void OpenVisible(xl::ApplicationFactory& factory, MessageService& messages, const Text& path) {
  Reporting(messages, path, [&] { Show(factory, messages, path); });
}

}  // namespace tavrin
