// What can come to Talvix's case store while a connection holds it open: another store under its
// name, the store renamed away, a journal of another user's beside it, or a link in the
// journal's place.
#pragma once

#include "tests/support/OtherUser.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

struct StoreFault {
    enum Kind { OtherStore, StoreGone, OthersJournal, JournalLink };
};

// Puts the fault in place in the folder holding CaseManage.mdb: the store renamed away goes to
// moved.mdb, a link leads to the file "elsewhere".
inline void PlantStoreFault(StoreFault::Kind kind, const std::filesystem::path& folder)
{
    const std::filesystem::path store = folder / "CaseManage.mdb";
    const std::filesystem::path journal = folder / "CaseManage.mdb-journal";
    const std::filesystem::path moved = folder / "moved.mdb";
    switch (kind) {
    case StoreFault::OtherStore:
        std::filesystem::rename(store, moved);
        std::filesystem::copy_file(moved, store);
        break;
    case StoreFault::StoreGone:
        std::filesystem::rename(store, moved);
        break;
    case StoreFault::OthersJournal:
        WriteFileBytes(journal, std::string(512, 'j'));
        EXPECT_EQ(::chown(journal.c_str(), OtherUser::kUid, OtherUser::kUid), 0);
        break;
    case StoreFault::JournalLink:
        WriteFileBytes(folder / "elsewhere", std::string(512, 'j'));
        std::filesystem::create_symlink(folder / "elsewhere", journal);
        break;
    }
}
