#pragma once
// What a workbook reader tells the document model. Readers know file formats and nothing of the model; the model
// knows cells and nothing of formats. Rows and columns are 1-based.
#include <cstdint>
#include <string>

#include "base/read_error.h"
#include "base/text.h"

namespace tavrin::engine {

enum class SheetKind : uint8_t { Worksheet, Chart, Dialog, Macro };

class BookSink {
 public:
  virtual ~BookSink() = default;

  // Rows of every worksheet: 65536 for a BIFF workbook, 1048576 for the newer formats.
  virtual void SetRowCount(int32_t rows) = 0;
  // Maximum column of every worksheet: 256 for BIFF, 16384 for the newer formats.
  virtual void SetColumnCount(int32_t columns) = 0;
  // Date serials count from 1904-01-01 instead of 1900-01-01.
  virtual void SetDate1904(bool on) = 0;

  // Sheets in tab order; the returned index names the sheet in the cell calls below.
  virtual int32_t AddSheet(const Text& name, SheetKind kind) = 0;
  // The sheet that was active when the workbook was saved, which the window opens at. Formats that do not say
  // leave the first worksheet active.
  virtual void SetActiveSheet(int32_t sheet) { (void)sheet; }

  // Before a sheet's cells, what the file states of their extent: up to `rows` cells in each of up to `columns`
  // columns. The model may make room for them ahead, at a column's first cell, instead of growing a column cell by
  // cell; the cells themselves may still fall anywhere. Readers bound the figures by what the file could hold.
  virtual void ReserveCells(int32_t sheet, int32_t rows, int32_t columns) { (void)sheet, (void)rows, (void)columns; }

  // A string in the workbook's string pool, for cells that share it; ids count from 0 in the order of adding.
  virtual uint32_t AddString(TextView text) = 0;

  // A number format code (the file's own or a built-in one spelled out); the id goes with the cells shown through
  // it. Equal codes share an id. 0 is General, also for every code past the model's table.
  virtual uint16_t AddFormat(TextView code) = 0;

  // Cells. A cell written twice keeps the last value. Cells outside the sheet's rows or columns are dropped.
  // `format` is an id from AddFormat: what the cell shows of its number, or around its text.
  virtual void SetString(int32_t sheet, int32_t row, int32_t column, uint32_t stringId, uint16_t format = 0) = 0;
  // A NaN or an infinity is no value a cell holds: the model keeps it as the error #NUM!.
  virtual void SetNumber(int32_t sheet, int32_t row, int32_t column, double value, bool isDate,
                         uint16_t format = 0) = 0;
  virtual void SetBoolean(int32_t sheet, int32_t row, int32_t column, bool value) = 0;
  virtual void SetError(int32_t sheet, int32_t row, int32_t column, uint16_t code) = 0;

  // Formulas, for a book shown to the user: whether the sink keeps them, asked once per sheet by readers, which
  // read no formula at all when it does not (a search needs only values); and a cell's formula as the file holds
  // it, without the leading "=". A cell's value still comes through the calls above.
  virtual bool KeepsFormulas() const { return false; }
  virtual void SetFormula(int32_t sheet, int32_t row, int32_t column, TextView formula) {
    (void)sheet, (void)row, (void)column, (void)formula;
  }
  // The cells of a shared formula (.xlsx): the group's first cell gives the formula's text, each other cell of the
  // group none; once the book is read, the model gives those the first cell's text with its relative references
  // moved to them, as the application shows them.
  virtual void SetSharedFormula(int32_t sheet, int32_t row, int32_t column, uint32_t group, TextView formula) {
    (void)sheet, (void)row, (void)column, (void)group, (void)formula;
  }
  // An array formula over first..last (row, column of each): every cell of the range shows it, braced.
  virtual void SetArrayFormula(int32_t sheet, int32_t firstRow, int32_t firstColumn, int32_t lastRow,
                               int32_t lastColumn, TextView formula) {
    (void)sheet, (void)firstRow, (void)firstColumn, (void)lastRow, (void)lastColumn, (void)formula;
  }

  // The file is damaged where its reader cannot mend it, yet the rest of it reads (a sheet that is not where the
  // file says, a sheet cut short): the reader goes on, so that the cells it could read are still searched, and says
  // why the book may lack cells, in English as a ReadError's reason. The first reason is the one kept.
  virtual void NoteDamage(const std::string& reason) { (void)reason; }

  // A text cell that shares nothing (inline strings, formula results).
  void SetText(int32_t sheet, int32_t row, int32_t column, TextView text, uint16_t format = 0) {
    SetString(sheet, row, column, AddString(text), format);
  }
};

}  // namespace tavrin::engine
