// The files of one save (a recording and its side files; a generated report's bundles and
// PDF), put in place together in one held folder: each is first written under a temporary name beside its
// final one and synced, and only when every one of them was written are they renamed into
// place. A recording is saved only when it then reads back whole; until then the older files
// they replace are kept aside, and they come back when the save fails or is taken back.
// Every step (the temporaries, the renames aside and back, the removals) happens in the
// folder held when the set was made, never through a path again; a removal takes only the
// file the set put there.
#pragma once

#include "common/files/FolderHandle.h"
#include "common/files/RecordFile.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SaveFileSet {
public:
    // The files go into this folder; an empty handle fails the commit at its first file.
    explicit SaveFileSet(FolderHandle folder);
    // Keeps what was placed.
    ~SaveFileSet();
    SaveFileSet(const SaveFileSet&) = delete;
    SaveFileSet& operator=(const SaveFileSet&) = delete;

    // What an existing file of a final name means.
    enum class Existing {
        Replace,   // the new file takes its place; a link there is refused (ELOOP), not replaced
        Refuse,    // the save fails and the existing file stays
    };

    // Takes a file's bytes piece by piece; false when they could not be written.
    using PieceSink = std::function<bool(std::string_view)>;
    // Hands a file's bytes to the sink as it makes them; false when the sink refused one.
    using FileWriter = std::function<bool(const PieceSink&)>;

    // A file of the set by its name in the folder, given as its pieces, written one after the
    // other. The views must stay valid until Commit returns.
    void Add(std::filesystem::path name, std::vector<std::string_view> pieces);
    void Add(std::filesystem::path name, std::string bytes);
    // A file whose bytes are made while it is written (a large export never stands in
    // memory whole). What the writer reads must stay valid until Commit returns.
    void Add(std::filesystem::path name, FileWriter writer);

    // True when any final name of the set is taken.
    bool AnyExists() const;
    // The first final name of the set that is taken; none when all are free.
    std::optional<std::filesystem::path> FirstTaken() const;

    // Writes, syncs and renames every file. False when any step failed: then no temporary
    // file is left, no file of the set was left in place by this call and every older file
    // it replaced is back (with Refuse, existing files are never touched). The error names
    // the file that failed. Older files replaced stay aside until Keep or Undo.
    bool Commit(Existing existing);
    const std::wstring& FailedFile() const { return m_failedFile; }

    // The folder the files go into.
    const FolderHandle& Folder() const { return m_folder; }
    // The file the last Commit placed under the name; none when it placed none there.
    std::optional<FileIdentity> Placed(const std::filesystem::path& name) const;

    // The placed files are good (the recording read back): the older ones go.
    void Keep();
    // Takes the placed files back and puts the older files they replaced back in place
    // (a recording that did not read back).
    void Undo();

private:
    // A name of the folder and the file it was seen to hold.
    struct Held {
        std::filesystem::path name;
        FileIdentity identity;
    };
    // An older file moved aside: its final name, and its waiting name and identity.
    struct Aside {
        std::filesystem::path name;
        Held waiting;
    };

    FolderHandle m_folder;
    std::vector<std::filesystem::path> m_names;
    std::vector<FileWriter> m_writers;
    std::deque<std::string> m_owned;   // files given as whole strings (never moved)
    std::vector<Held> m_placed;
    std::vector<Aside> m_aside;
    std::wstring m_failedFile;
};

// True when the recording file `name` in the folder (never through a link; with an identity,
// only that very file) reads back through the recording reader with exactly these header
// blocks, this many samples and these sample bytes.
bool RecordingReadsBack(const FolderHandle& folder, const std::filesystem::path& name,
                        const std::optional<FileIdentity>& identity, const SpO2UserInfo& user, const SpO2DeviceInfo& device,
                        const SpO2DateTime& start, int32_t count, std::string_view sampleBytes);

// The first 1084 bytes of a recording file: the three blocks and the sample count.
std::string RecordingHeader(const SpO2UserInfo& user, const SpO2DeviceInfo& device, const SpO2DateTime& start, int32_t count);
