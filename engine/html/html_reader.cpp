#include "html_reader.h"

#include "engine/html/html_tables.h"
#include "engine/html/html_text.h"

namespace tavrin::engine {

void ReadHtmlTables(ByteView file, BookSink& sink, const Limits& limits) {
  const tavrin::Text page = DecodeHtml(file, SniffHtmlCharset(file));
  sink.SetRowCount(1048576);
  sink.SetColumnCount(16384);
  HtmlTables tables(sink, limits);
  tables.Read(page);
  if (tables.TableCount() == 0) throw ReadError("an HTML file that holds no table", ReadFailure::NotWorkbook);
}

}  // namespace tavrin::engine
