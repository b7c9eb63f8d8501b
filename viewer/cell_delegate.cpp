#include "cell_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>
#include <algorithm>

#include "viewer/sheet_model.h"

namespace tavrin::viewer {

namespace {

constexpr int kPadding = 3;          // between a cell's left edge and its text
constexpr int kMeasuredChars = 400;  // a text longer than this runs over as far as kMaxRunColumns anyway

// A text as an unwrapped cell shows it: on one line.
QString OneLine(QString text) {
  if (text.size() > kMeasuredChars) text.truncate(kMeasuredChars);
  for (QChar& c : text) {
    if (c == u'\n' || c == u'\r' || c == u'\t') c = u' ';
  }
  return text;
}

}  // namespace

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* view = qobject_cast<const QTableView*>(option.widget);
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const bool hasText = !opt.text.isEmpty();
  const bool runs = hasText && model_->runsOver(index.row(), index.column());
  const QString text = opt.text;
  // Background, selection and focus as the style paints them; the text is ours.
  opt.text.clear();
  QStyle* style = view ? view->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, option.widget);

  const QRect cell = option.rect;
  const QFontMetrics& metrics = option.fontMetrics;
  const QColor textColor = option.palette.color(QPalette::Text);
  bool textGoesOn = false;  // the text painted in this cell continues into the right neighbour
  if (hasText && !runs) {
    // Numbers, dates, truth values and errors stay in their cell, in their alignment.
    painter->save();
    painter->setPen((option.state & QStyle::State_Selected) ? option.palette.color(QPalette::HighlightedText)
                                                            : textColor);
    painter->drawText(cell.adjusted(kPadding, 0, -kPadding, 0),
                      static_cast<int>(opt.displayAlignment) | Qt::TextSingleLine,
                      metrics.elidedText(OneLine(text), Qt::ElideRight, cell.width() - 2 * kPadding));
    painter->restore();
  } else if (view) {
    // The text that covers this cell: its own, or one from a cell to the left that runs over the empty cells
    // between. It is painted at its own cell's place and clipped to this cell, so that every cell it covers
    // paints its part, also when the cell it comes from is scrolled out of sight.
    int source = -1;
    if (runs) {
      source = index.column();
    } else {
      for (int c = index.column() - 1; c >= 0 && c >= index.column() - kMaxRunColumns; --c) {
        if (model_->hasCell(index.row(), c)) {
          if (model_->runsOver(index.row(), c)) source = c;
          break;
        }
      }
    }
    if (source >= 0) {
      const QString line = OneLine(model_->textAt(index.row(), source));
      const int left = view->columnViewportPosition(source) + kPadding;
      const int width = metrics.horizontalAdvance(line);
      const int lastColumn = std::min(source + kMaxRunColumns, model_->columnCount() - 1);
      const int end =
          std::min(left + width, view->columnViewportPosition(lastColumn) + view->columnWidth(lastColumn) - kPadding);
      if (left < cell.right() + 1 && end > cell.left()) {
        painter->save();
        painter->setClipRect(cell);
        painter->setPen((option.state & QStyle::State_Selected) && source == index.column()
                            ? option.palette.color(QPalette::HighlightedText)
                            : textColor);
        painter->drawText(QRect(left, cell.top(), end - left, cell.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        painter->restore();
      }
      textGoesOn = end > cell.right() + 1 && index.column() + 1 < model_->columnCount() &&
                   !model_->hasCell(index.row(), index.column() + 1) && index.column() < lastColumn;
    }
  }

  // The grid: the bottom line always, the right one unless the text goes on under it.
  painter->save();
  const int gridHint = style->styleHint(QStyle::SH_Table_GridLineColor, &option, option.widget);
  painter->setPen(QColor::fromRgba(static_cast<QRgb>(gridHint)));
  painter->drawLine(cell.bottomLeft(), cell.bottomRight());
  if (!textGoesOn) painter->drawLine(cell.topRight(), cell.bottomRight());
  painter->restore();
}

}  // namespace tavrin::viewer
