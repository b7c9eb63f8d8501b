#pragma once
// Showing a workbook to the user in a visible instance of the spreadsheet application: the jump of a result row to
// its hit cell, and the file list's double-click. The instance shown belongs to the user; none is kept here.
#include "base/text.h"
#include "search/file_failures.h"
#include "search/messages.h"
#include "search/xlapp.h"

namespace tavrin {

// The jump of a result row: a new application, open, the sheet by name, activate, select the cell, then visible.
// Each failure gives a message titled "エラー" through messages and shows nothing; an application that was
// created but never shown is released.
void JumpToCell(xl::ApplicationFactory& factory, MessageService& messages, const Text& path, const Text& sheetName,
                const Text& rowCaption, const Text& columnCaption);

// The file list's double-click once the name passed its ".xls" check: the workbook shown at its active sheet.
void OpenVisible(xl::ApplicationFactory& factory, MessageService& messages, const Text& path);

// A row or column caption as the cell number it names: decimal digits with optional blanks around them, from 1 to
// max; 0 when the caption names no such number.
int32_t CellNumberOf(const Text& caption, int32_t max);

}  // namespace tavrin
