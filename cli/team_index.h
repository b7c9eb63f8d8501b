#pragma once
// The commands of tavrin-index that only an index on a database server has: migrate (create the tables or bring
// them to this program's schema version), worker (do the queue's jobs) and crawl (queue what changed in a share).
#include <optional>
#include <string>
#include <vector>

#include "cli/terminal.h"

namespace tavrin::cli {

// Runs `command` with its arguments (after the command's name) and gives its exit status: 0 done, 1 nothing to do
// for a crawl that waited out its time, 2 an error (said on stderr). Nullopt when `command` is none of these.
std::optional<int> TeamIndexCommand(const std::string& command, const std::vector<std::string>& args,
                                    const Console& console);

// The lines of tavrin-index's help that tell these commands.
const char* TeamIndexUsage();

// Refuses to keep a database URI that carries a password, for any settings file: true when it may be saved. The
// message, when it may not, says where the password goes instead.
bool MayKeepDatabaseUri(const std::string& db, std::string& why);

}  // namespace tavrin::cli
