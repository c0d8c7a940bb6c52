// What can come to Talvix's case store while a connection holds it open: another store under its
// name, the store renamed away, a journal of another user's beside it, a journal of the user's
// that others may read (and may hold open), or a link in the journal's place; and what keeps it
// from being written from the open on: the store read-only, on a read-only file system, or in a
// folder in which no journal can be made.
#pragma once

#include "tests/support/FileRights.h"
#include "tests/support/OtherUser.h"
#include "tests/support/ReadOnlyFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct StoreFault {
    enum Kind { OtherStore, StoreGone, OthersJournal, ReadableJournal, JournalLink, ReadOnlyStore, ReadOnlyDisk, ShutFolder };
};

// Whether the fault is put in place before the store's connection opens (UnwritableStore): SQLite
// then opens a read-only store for reading only, and a store in a shut folder for writing but
// makes no journal beside it.
inline bool BeforeTheOpen(StoreFault::Kind kind)
{
    return kind == StoreFault::ReadOnlyStore || kind == StoreFault::ReadOnlyDisk || kind == StoreFault::ShutFolder;
}

// The store the fault leaves the cases in: one renamed away went to moved.mdb.
inline std::filesystem::path StoreKept(StoreFault::Kind kind, const std::filesystem::path& folder)
{
    return folder / (kind == StoreFault::OtherStore || kind == StoreFault::StoreGone ? "moved.mdb" : "CaseManage.mdb");
}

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
    case StoreFault::ReadableJournal:
        WriteFileBytes(journal, std::string(512, 'j'));
        EXPECT_EQ(::chmod(journal.c_str(), 0644), 0);
        break;
    case StoreFault::JournalLink:
        WriteFileBytes(folder / "elsewhere", std::string(512, 'j'));
        std::filesystem::create_symlink(folder / "elsewhere", journal);
        break;
    case StoreFault::ReadOnlyStore:
    case StoreFault::ReadOnlyDisk:
    case StoreFault::ShutFolder:
        ADD_FAILURE() << "a fault that comes before the open is an UnwritableStore";
        break;
    }
}

// The user's own store in the folder that holds CaseManage.mdb made unwritable, for the life of
// the object, before a connection opens it: the store of mode 0400, the store on a read-only
// file system (a read-only binding over it), or the folder of mode 0500, in which no journal
// can be made. Meanwhile the calling thread meets file modes as an ordinary owner does, and so
// do the threads it starts (tests run as root).
class UnwritableStore {
public:
    UnwritableStore(StoreFault::Kind kind, const std::filesystem::path& folder)
        : m_folder(folder), m_store(folder / "CaseManage.mdb")
    {
        struct stat st {};
        m_folderMode = ::stat(m_folder.c_str(), &st) == 0 ? st.st_mode & 07777 : 0700;
        ::chmod(m_store.c_str(), 0600);
        switch (kind) {
        case StoreFault::ReadOnlyStore:
            m_ready = ::chmod(m_store.c_str(), 0400) == 0;
            break;
        case StoreFault::ReadOnlyDisk:
            m_ready = m_disk.emplace(m_store).Ready();
            break;
        case StoreFault::ShutFolder:
            m_ready = ::chmod(m_folder.c_str(), 0500) == 0;
            break;
        default:
            ADD_FAILURE() << "a fault under an open connection is planted by PlantStoreFault";
            break;
        }
        m_rights.emplace();
    }
    ~UnwritableStore()
    {
        m_rights.reset();
        m_disk.reset();
        ::chmod(m_folder.c_str(), m_folderMode);
        ::chmod(m_store.c_str(), 0600);
    }
    UnwritableStore(const UnwritableStore&) = delete;
    UnwritableStore& operator=(const UnwritableStore&) = delete;

    bool Ready() const { return m_ready; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_store;
    mode_t m_folderMode = 0700;
    std::optional<ReadOnlyFile> m_disk;
    std::optional<OrdinaryFileRights> m_rights;
    bool m_ready = false;
};
