// SQLite's journals (the rollback journal, the write-ahead log) lie beside their database, in
// folders other users may write, and SQLite opens an existing one for writing in place, or
// rolls a database back from it. A journal under the name is taken only when it is the user's
// own with no other name (Below::InPlaceRefusal): another user's would read what the user's
// transactions write, or write the user's database through a rollback.
#pragma once

#include <optional>
#include <string>

// Puts the check in front of SQLite's own file opening, for every connection of the process
// from then on; once is enough, and more calls do nothing.
void CheckJournalFiles();

// The journal the calling thread's last SQLite step refused, with why ("<path>: <reason>"),
// taken once; none when nothing was refused since.
std::optional<std::string> TakeJournalRefusal();
