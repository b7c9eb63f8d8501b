#pragma once
// The index's store on a PostgreSQL server, shared by a team: the same records as the embedded store, the cells as
// bytea kept out of line, each sheet's grams as a text[] under a GIN index, so that `grams @> ...` finds the
// candidate sheets of a keyword of any length from the index.
//
// How a program uses it decides what it writes:
// - a search (Use::Search) writes no entry: a file it finds new or changed is read from disk by the search itself
//   and its path queued for the workers, as is the path of an entry whose file it finds deleted from a folder it
//   searches (the worker drops that entry). A search reads in one snapshot (from its first lookup to its last sheet),
//   so that a worker replacing an entry meanwhile is seen whole or not at all.
// - an update (Use::Update, tavrin-index update) writes each entry itself, as with the embedded store.
// - a worker (Use::Worker) writes the entries of the jobs it holds, each in the transaction that takes its job off
//   the queue, and writes nothing for a job whose lease another worker has taken over.
// Whatever the use, a file that the user cannot read now is never answered from the store: its entry is not
// looked up, and the search reads the file and says what a scan says.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/index/index_store.h"
#include "engine/pgindex/pg_connection.h"

namespace tavrin::pgindex {

enum class Use { Search, Update, Worker };

// The text of a gram in a text[]: its code units as characters, a unit that is no character alone (a surrogate
// or NUL, which PostgreSQL's text cannot hold) mapped one to one into the supplementary private use planes, where
// no unit of a text can be (they come as surrogate pairs).
std::string GramText(uint64_t gram);

// The entries stored at `path` or below it as a folder (without their headers, sheets and grams), as the crawler
// compares them with the files.
std::vector<engine::index::WorkbookEntry> EntriesAt(PgConnection& db, const std::string& path);

// Opens the store on the server the URI names, checking its schema version (PgError when it cannot be used).
// `worker` names the worker whose jobs Use::Worker finishes, and `written` hears of each entry once it is committed.
std::unique_ptr<engine::index::IndexStore> OpenPgStore(const std::string& uri, Use use, std::string worker = {},
                                                       std::function<void(const std::string&)> written = {});

}  // namespace tavrin::pgindex
