#include "index_progress.h"

#include <QDir>
#include <QPushButton>
#include <algorithm>
#include <climits>

#include "base/native_path.h"
#include "gui/qt_text.h"
#include "gui/window_fonts.h"
#include "ui_index_progress.h"

namespace tavrin::ui {

IndexProgress::IndexProgress(const QString& folder, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::IndexProgress>()) {
  ui_->setupUi(this);
  setFont(WindowFont());
  // The width the design gave it: a long summary wraps instead of widening the dialog.
  setFixedWidth(width());
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  ui_->lblFolder->setText(QStringLiteral("フォルダ: ") +
                          QDir::toNativeSeparators(ToQString(ShownPath(ToText(folder)))));
  ui_->lblStep->setText(QStringLiteral("ファイルを調べています・・・"));
  // A long path is cut in the middle rather than widening the dialog past the screen.
  ui_->lblCurrent->setMinimumWidth(1);
  ui_->lblCurrent->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  ui_->cmdCancel->setText(QString::fromUtf16(kIndexCancel));
  connect(ui_->cmdCancel, &QPushButton::clicked, this, &IndexProgress::reject);
}

IndexProgress::~IndexProgress() = default;

void IndexProgress::Show(const engine::index::UpdateProgress& progress) {
  if (finished_ || cancelling_) return;
  QProgressBar* bar = ui_->barProgress;
  // First the files are checked against the index, then the changed ones read: the bar follows the phase that
  // runs, and stays busy while the number of files is not yet known.
  if (progress.toRead > 0) {
    bar->setRange(0, static_cast<int>(std::min<size_t>(progress.toRead, INT_MAX)));
    bar->setValue(static_cast<int>(std::min(progress.read, progress.toRead)));
    ui_->lblStep->setText(QStringLiteral("読み込み中: %1 / %2 ファイル").arg(progress.read).arg(progress.toRead));
  } else if (progress.total > 0) {
    bar->setRange(0, static_cast<int>(std::min<size_t>(progress.total, INT_MAX)));
    bar->setValue(static_cast<int>(std::min(progress.checked, progress.total)));
    ui_->lblStep->setText(QStringLiteral("確認中: %1 / %2 ファイル").arg(progress.checked).arg(progress.total));
  }
  if (!progress.current.empty()) {
    // A name that is not UTF-8 is shown as a person reads it, as the lists show it.
    const QString current = QDir::toNativeSeparators(ToQString(ShownPath(TextOfNativePath(progress.current))));
    ui_->lblCurrent->setText(
        ui_->lblCurrent->fontMetrics().elidedText(current, Qt::ElideMiddle, ui_->lblCurrent->width()));
    ui_->lblCurrent->setToolTip(current);
  }
}

QString UpdateSummary(const engine::index::UpdateResult& result) {
  QString text = QStringLiteral("更新が終わりました: %1 ファイルを読み込み、%2 ファイルは最新でした。")
                     .arg(result.stored)
                     .arg(result.fresh);
  if (result.failed > 0) text += QStringLiteral("（読み込めなかったファイル: %1）").arg(result.failed);
  return text;
}

void IndexProgress::Finish(const engine::index::UpdateResult& result) {
  finished_ = true;
  if (result.cancelled || cancelling_) {
    hide();
    deleteLater();
    return;
  }
  QProgressBar* bar = ui_->barProgress;
  bar->setRange(0, 1);
  bar->setValue(1);
  ui_->lblStep->setText(UpdateSummary(result));
  ui_->lblCurrent->clear();
  ui_->lblCurrent->setToolTip(QString());
  ui_->cmdCancel->setText(QString::fromUtf16(kIndexClose));
  ui_->cmdCancel->setAccessibleName(QString::fromUtf16(kIndexClose));
}

void IndexProgress::reject() {
  if (finished_) {
    QDialog::reject();
    deleteLater();
    return;
  }
  if (cancelling_) return;
  // The update stops after the workbook it is storing, which keeps that entry whole; until then the dialog stays,
  // so that the user sees the stop is under way.
  cancelling_ = true;
  ui_->lblStep->setText(QString::fromUtf16(kIndexCancelling));
  ui_->cmdCancel->setEnabled(false);
  emit cancelRequested();
}

}  // namespace tavrin::ui
