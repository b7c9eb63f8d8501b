#pragma once
// The seven result lists as the window shows them: each list box is a view over one list of the run's results, so
// that a hit is stored once and a run of a hundred thousand hits costs no widget per row.
#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QListView>
#include <functional>
#include <vector>

#include "results/result_lists.h"

namespace tavrin::ui {

// One of the seven lists. Rows appended to the list reach the view when Sync() is called, once per batch, so that a
// view is told of new rows only when the window can paint them.
class ResultListModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  using Source = const ResultList& (ResultLists::*)() const;
  ResultListModel(const ResultLists& lists, Source source, QObject* parent = nullptr)
      : QAbstractListModel(parent), lists_(lists), source_(source) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  void Sync();
  void Reset();

 private:
  const ResultList& Entries() const { return (lists_.*source_)(); }
  const ResultLists& lists_;
  Source source_;
  int shown_ = 0;
};

// The run's hits, into the lists and on to their views.
class WindowHits final : public HitSink {
 public:
  explicit WindowHits(ModuleState& state) : lists_(state) {}
  void AddHit(TextView cellText, int32_t column, int32_t row, const Text& sheetName) override {
    lists_.AddHit(cellText, column, row, sheetName);
  }
  void Clear() override;
  // Hands the new rows to the views, paced: a list view lays out all its rows again for each batch it is told of,
  // so batches told every few milliseconds would cost the square of a large result. The first rows go at once;
  // after them a batch waits until it holds as many rows as are shown or kPaceMs have passed.
  void Sync();
  // Hands every new row to the views now (the run's end, its wait before the count).
  void Flush();
  void AddModel(ResultListModel* model) { models_.push_back(model); }
  const ResultLists& Lists() const { return lists_; }

  static constexpr qint64 kPaceMs = 100;

 private:
  ResultLists lists_;
  std::vector<ResultListModel*> models_;
  size_t published_ = 0;
  QElapsedTimer sincePublished_;
};

// The visible result list: Enter in any shift state asks for the jump; a focus that arrives with nothing selected
// leaves no current row, so that the first Down selects the first row.
class ResultListView final : public QListView {
  Q_OBJECT

 public:
  explicit ResultListView(QWidget* parent = nullptr);

 signals:
  void enterPressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
};

}  // namespace tavrin::ui
