#pragma once
// A large shared-string table read on a thread of its own while the workbook's first large sheet is read in pieces
// beside it. Inflating each part is serial, so reading the two one after the other cost both inflates in a row. The
// sheet's workers see the table's indices as the strings' ids (a table of indices, sized by the count the table
// states); its replayer waits until the strings it names are in the pool and then writes each cell with the id the
// index holds, or drops the cell as the read after the table would have. The pool gets the same strings in the
// same order: the sheet's own strings wait until the whole table is in.
#include <condition_variable>
#include <mutex>

#include "shared_strings_part.h"

namespace tavrin::engine {

struct LateStrings {
  std::mutex mutex;               // held by whichever reader writes into the book, and over the fields below
  std::condition_variable grown;  // ids grew, or the read ended
  SharedStrings ids;              // the model's id of each index read so far
  bool done = false;              // every index is in ids
  bool failed = false;            // the read in pieces gave up or threw: the sheet is read again after the table
};

}  // namespace tavrin::engine
