#include "result_views.h"

#include <QKeyEvent>

#include "base/native_path.h"
#include "gui/qt_text.h"

namespace tavrin::ui {

int ResultListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  if (!index.isValid() || index.row() < 0 || index.row() >= shown_) return {};
  // A path's bytes that are not UTF-8 are carried as lone surrogates (base/native_path.h): shown as U+FFFD, as the
  // file and folder lists show them, while the list keeps them for the jump.
  return ToQString(ShownPath(Entries()[static_cast<size_t>(index.row())]));
}

void ResultListModel::Sync() {
  const int now = static_cast<int>(std::min<size_t>(Entries().size(), INT_MAX));
  if (now == shown_) return;
  if (now < shown_) {
    Reset();
    return;
  }
  beginInsertRows(QModelIndex(), shown_, now - 1);
  shown_ = now;
  endInsertRows();
}

void ResultListModel::Reset() {
  beginResetModel();
  shown_ = static_cast<int>(std::min<size_t>(Entries().size(), INT_MAX));
  endResetModel();
}

void WindowHits::Clear() {
  lists_.Clear();
  for (ResultListModel* m : models_) m->Reset();
  published_ = 0;
  sincePublished_.invalidate();
}

void WindowHits::Sync() {
  const size_t now = lists_.Count();
  if (now == published_) return;
  const bool doubled = now - published_ >= published_;
  if (!doubled && sincePublished_.isValid() && sincePublished_.elapsed() < kPaceMs) return;
  Flush();
}

void WindowHits::Flush() {
  for (ResultListModel* m : models_) m->Sync();
  published_ = lists_.Count();
  sincePublished_.start();
}

ResultListView::ResultListView(QWidget* parent) : QListView(parent) {
  // Every row is one line of the same font: with uniform sizes the view places a row by arithmetic, where it would
  // otherwise measure every row again on each batch of new ones.
  setUniformItemSizes(true);
}

void ResultListView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    emit enterPressed();
    return;
  }
  QListView::keyPressEvent(event);
}

void ResultListView::focusInEvent(QFocusEvent* event) {
  QListView::focusInEvent(event);
  if (selectionModel() && !selectionModel()->hasSelection()) selectionModel()->clearCurrentIndex();
}

}  // namespace tavrin::ui
