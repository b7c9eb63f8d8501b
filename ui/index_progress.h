#pragma once
// The progress of an index update, in a dialog of its own beside the main window (not modal: the window stays
// usable while the update runs on a thread of its own). It shows the folder, how far the update is, and the file
// read last; its button cancels the update, and once the update is over it says what was done and closes.
#include <QDialog>
#include <QString>
#include <memory>

#include "engine/index/index_update.h"

namespace Ui {
class IndexProgress;
}

namespace tavrin::ui {

// The window's texts about the index: its two menu items, the status line's note and the messages.
inline constexpr char16_t kMenuUseIndex[] = u"インデックスを使う";
inline constexpr char16_t kMenuUpdateIndex[] = u"インデックスを更新";
// While a search through the index checks its targets and reads the new and changed ones.
inline constexpr char16_t kStatusCheckingIndex[] = u"インデックスを確認しています・・・";
// After "N件 HITしました" when the search went through the index.
inline constexpr char16_t kStatusUsedIndex[] = u"（インデックスを使用）";
inline constexpr char16_t kMsgIndexUnusable[] =
    u"インデックスファイルを使えません。壊れているか、このプログラムのインデックスではありません。";
inline constexpr char16_t kMsgIndexNotMade[] = u"インデックスファイルを作れません。";
inline constexpr char16_t kMsgScanWithoutIndex[] = u"インデックスを使わずに検索しますか？";
inline constexpr char16_t kMsgIndexNotUpdated[] = u"インデックスを更新できませんでした。";
inline constexpr char16_t kIndexFailureListHeading[] = u"次のファイルは読み込めませんでした。";

inline constexpr char16_t kIndexCancel[] = u"キャンセル";
inline constexpr char16_t kIndexCancelling[] = u"中止しています・・・";
inline constexpr char16_t kIndexClose[] = u"閉じる";

class IndexProgress final : public QDialog {
  Q_OBJECT

 public:
  IndexProgress(const QString& folder, QWidget* parent);
  ~IndexProgress() override;

  Ui::IndexProgress* Controls() const { return ui_.get(); }

  void Show(const engine::index::UpdateProgress& progress);
  // The update is over: the dialog says so in its step line and its button closes it. A cancelled update closes
  // the dialog at once, since the user asked for that.
  void Finish(const engine::index::UpdateResult& result);
  bool Finished() const { return finished_; }

 signals:
  // The user asked to stop (the button, Esc or the title bar's close) while the update runs.
  void cancelRequested();

 protected:
  void reject() override;

 private:
  std::unique_ptr<Ui::IndexProgress> ui_;
  bool finished_ = false;
  bool cancelling_ = false;
};

// What the step line says of a finished update.
QString UpdateSummary(const engine::index::UpdateResult& result);

}  // namespace tavrin::ui
