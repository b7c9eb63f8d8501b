#include "result_export.h"

#include <QSaveFile>
#include <utility>

#include "base/native_path.h"
#include "gui/qt_text.h"
#include "search/columns.h"

namespace tavrin::ui {

namespace {

int32_t Number(const Text& decimal) {
  int32_t n = 0;
  for (const char16_t c : decimal) {
    if (c < u'0' || c > u'9') return 0;
    n = n * 10 + (c - u'0');
  }
  return n;
}

// As the saved file writes them (ToUtf8): U+FFFD for the bytes of a name that are not UTF-8, which no other
// program could read as they are carried.
QString TabField(const Text& text) {
  QString field = ToQString(ShownPath(text));
  if (!field.contains(QLatin1Char('\t')) && !field.contains(QLatin1Char('\n')) && !field.contains(QLatin1Char('\r')) &&
      !field.contains(QLatin1Char('"')))
    return field;
  field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + field + QLatin1Char('"');
}

}  // namespace

int32_t ColumnOfRow(const ResultLists& lists, size_t i) { return Number(lists.lstKekka4()[i]); }

std::string ResultsInFormat(const ResultLists& lists, Format format) {
  HitFormatter formatter(format);
  std::string out = formatter.Header();
  Text book;
  for (size_t i = 0; i < lists.Count(); ++i) {
    // The command line begins a workbook once and writes all its hits; the rows of one workbook stand together
    // here too, so a change of path is a new workbook.
    Text path = lists.List2()[i];
    if (i == 0 || book != path) {
      book = std::move(path);
      formatter.BeginBook(book);
    }
    formatter.Hit(lists.lstKekka3()[i], ColumnOfRow(lists, i), Number(lists.lstKekka5()[i]), lists.lstKekka1()[i], out);
  }
  return out;
}

bool WriteWholeFile(const QString& path, const std::string& bytes, QString* error) {
  QSaveFile file(path);
  const auto fail = [&] {
    if (error) *error = path + QStringLiteral(": ") + file.errorString();
    file.cancelWriting();
    return false;
  };
  if (!file.open(QIODevice::WriteOnly)) return fail();
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) return fail();
  if (!file.commit()) {
    if (error) *error = path + QStringLiteral(": ") + file.errorString();
    return false;
  }
  return true;
}

QString RowsAsTabText(const ResultLists& lists, const std::vector<int>& rows) {
  QString out;
  for (const int r : rows) {
    if (r < 0 || static_cast<size_t>(r) >= lists.Count()) continue;
    const size_t i = static_cast<size_t>(r);
    const int32_t column = ColumnOfRow(lists, i);
    const Text letters = column >= 1 && column <= 32767 ? ColAlpha(static_cast<int16_t>(column)) : Text();
    out += TabField(lists.List2()[i]) + QLatin1Char('\t') + TabField(lists.lstKekka3()[i]) + QLatin1Char('\t') +
           ToQString(letters) + QLatin1Char('\t') + ToQString(lists.lstKekka5()[i]) + QLatin1Char('\t') +
           TabField(lists.lstKekka1()[i]) + QLatin1Char('\n');
  }
  return out;
}

}  // namespace tavrin::ui
