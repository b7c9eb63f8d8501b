#pragma once
// The result rows written out: to a file as tavrin-find writes them (CSV or JSON Lines, the same bytes), and to
// the clipboard as tab-separated rows that a spreadsheet takes as cells.
#include <QString>
#include <string>
#include <vector>

#include "results/hit_formats.h"
#include "results/result_lists.h"

namespace tavrin::ui {

// Every row of lists in the format, header included: what `tavrin-find --format csv|json` prints for the same
// hits.
std::string ResultsInFormat(const ResultLists& lists, Format format);

// Writes bytes to path whole or not at all: into a temporary file beside it, renamed into place once complete, so
// that a full disk or a lost share leaves any earlier file as it was. False with *error (the path and the reason).
bool WriteWholeFile(const QString& path, const std::string& bytes, QString* error);

// The rows (indexes into lists, in the order given) as lines of path, sheet, column letters, row and text, tab
// between them. A field holding a tab, a line break or a quote is quoted with its quotes doubled, as spreadsheet
// applications put cells on the clipboard, so that pasting gives one cell per field.
QString RowsAsTabText(const ResultLists& lists, const std::vector<int>& rows);

// The column number of row i (the list keeps it as decimal text), 0 when there is none.
int32_t ColumnOfRow(const ResultLists& lists, size_t i);

}  // namespace tavrin::ui
