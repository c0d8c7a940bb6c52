// What another user can put under a name the programs make or reopen in a folder both may
// write, and the checks that the user's own files came to no harm: one row of the programs'
// shared-folder tables. Needs a test running as
// root (OtherUser::Possible); the user is root, the other user "nobody".
#pragma once

#include "common/files/FolderHandle.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

enum class Plant {
    SymbolicLink, // to the user's private file
    HardLink,     // a second name of the user's private file (what a system without
                  // protected hard links lets another user make)
    OpenFile,     // the other user's own file, mode 0666, that they can read and write
    Folder,       // the other user's own folder, mode 0777
    FolderLink,   // the other user's link to a folder of theirs (TheirFolderOf), mode 0777
    HardLinkToReadable, // a second name of a file of the user's that anyone may read (0644)
    OwnFolderLink,      // the user's own link to the user's private photos folder, made where both
                        // users may write and moved under the name by the other user (a rename
                        // keeps a link's owner)
    OwnLinkToSwappedFolder, // the user's own link, in a folder of the user's alone (the name's folder
                            // made so), to the user's folder "current" in a folder shared with the
                            // other user's group, who swapped it with the user's older copy beside
                            // it (a rename needs no write on the folders moved)
    OwnReadableHeldOpen,    // an empty file of the user's that anyone may read (0644), left in the
                            // folder while the other user could write it: they opened it for reading,
                            // renamed it under the name and hold it open in a process of theirs; then
                            // the folder was made the user's alone (0700), as a refusal advises
    OwnReadableInOpenFolder, // the user's own file under the name made readable by anyone (0644), what
                             // stood there or an empty one, in a folder others may read but not
                             // write (0755)
};

const char* PlantName(Plant plant);
inline const std::vector<Plant> kEveryPlant = {Plant::SymbolicLink, Plant::HardLink,           Plant::OpenFile,
                                               Plant::Folder,       Plant::FolderLink,         Plant::HardLinkToReadable,
                                               Plant::OwnFolderLink, Plant::OwnLinkToSwappedFolder};
// Where a folder of any owner is taken as found (Data, data: installed for everyone), another
// user's folder there is none of theirs to plant: every other plant.
inline const std::vector<Plant> kEveryPlantButAFolder = {Plant::SymbolicLink, Plant::HardLink,
                                                         Plant::OpenFile,     Plant::FolderLink,
                                                         Plant::HardLinkToReadable, Plant::OwnFolderLink,
                                                         Plant::OwnLinkToSwappedFolder};

// A file of the user's own that others may open under the name of a store or its journal: the
// rows where nothing of the user's may reach them, through a descriptor they kept or by the path.
inline const std::vector<Plant> kOwnReadablePlants = {Plant::OwnReadableHeldOpen, Plant::OwnReadableInOpenFolder};

// The folder of the other user's that a FolderLink planted under `path` leads to: beside it,
// "<name>.theirs".
std::filesystem::path TheirFolderOf(const std::filesystem::path& path);

// The user's private files (in a folder of the user's alone) that a planted link or hard
// link points at, and their bytes, to see afterwards that no byte of them changed; and the
// user's two copies of a data folder, the current one and an older one, each the user's alone,
// in a folder shared with the other user's group beside it, known by what they are whatever
// names they are swapped to.
class PrivateFiles {
public:
    explicit PrivateFiles(const std::filesystem::path& folder);
    // Notes of the user's alone (0600).
    const std::filesystem::path& Notes() const { return m_notes; }
    // A letter anyone may read (0644), though no other user may reach it in its folder.
    const std::filesystem::path& Readable() const { return m_readable; }
    // A folder of the user's photos, with a folder "1" in it as a case's folder would be.
    std::filesystem::path Photos() const { return m_folder / "photos"; }
    // True when the path is another name of the letter.
    bool IsReadable(const std::filesystem::path& path) const;
    // The folder shared with the other user's group (root's, mode 2770), and in it the user's
    // current copy "current" and the older one "current-backup", with a case's sample in it.
    std::filesystem::path Team() const { return m_folder.parent_path() / "team"; }
    std::filesystem::path Current() const { return Team() / "current"; }
    std::filesystem::path Backup() const { return Team() / "current-backup"; }
    const std::filesystem::path& Folder() const { return m_folder; }
    // The names of whatever changed since, empty when nothing did (bytes, mode or entries; not
    // the count of names a hard link adds).
    std::vector<std::string> Changed() const;

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_notes;
    std::filesystem::path m_readable;
    std::map<std::filesystem::path, std::string> m_before;
    // Each copy's identity (device and inode) and its entries, by their names inside it.
    std::map<std::pair<dev_t, ino_t>, std::map<std::filesystem::path, std::string>> m_copies;
};

// Plants the thing under path as the other user (the hard link as root: see above). The
// parent folder must let the other user in and write. False when it could not be planted, and
// always for OwnReadableHeldOpen, whose file needs a holder (HeldByOtherUser).
bool PlantAsOtherUser(Plant plant, const std::filesystem::path& path, const PrivateFiles& victim);

// A process of the other user's holding a file open for reading from the moment they could
// open it, to read it through that descriptor later, whatever became of its name and bits
// since. Ended with the object.
class HeldByOtherUser {
public:
    HeldByOtherUser() = default;
    ~HeldByOtherUser();
    HeldByOtherUser(const HeldByOtherUser&) = delete;
    HeldByOtherUser& operator=(const HeldByOtherUser&) = delete;

    // As the other user: opens `file` for reading, renames it to `name` and keeps it open. False
    // when either failed.
    bool Take(const std::filesystem::path& file, const std::filesystem::path& name);
    // What the file holds now, read through the descriptor kept; none when nothing is held. The
    // process ends.
    std::optional<std::string> Read();

private:
    void End();

    pid_t m_pid = -1;
    int m_ask = -1;    // a byte written here asks for the read
    int m_answer = -1; // the bytes read come back here
};

// What the other user reads of the file by its path; none when they cannot open it.
std::optional<std::string> ReadAsOtherUser(const std::filesystem::path& path);

// Makes a folder both users may write, as a shared Data folder or export folder is (mode
// 1777 with sticky set, else 0777), reachable by the other user through its parents.
bool MakeFolderBothMayWrite(const std::filesystem::path& folder, bool sticky);

// The user's files below the folder (not the other user's own, not links) that the other
// user can open for reading or writing; empty when none.
std::vector<std::filesystem::path> OpenToOtherUser(const std::filesystem::path& folder);
// The same, but for a second name of the victim's letter anyone may read that still stands
// where it was planted: the other user could read that before any step.
std::vector<std::filesystem::path> OpenToOtherUser(const std::filesystem::path& folder, const PrivateFiles& victim);

// What a program's step did with a name the other user planted under: the folder both users
// may write, the name, and what the user was told.
struct PlantedStep {
    std::filesystem::path shared;
    std::filesystem::path name;
    std::vector<std::wstring> told;
    bool folder = false;  // the name is a folder the program makes
    bool passing = false; // a file of the step's own that goes once the step is done
    // Where the step's own file went in place of the name, a name taken by another user being
    // left as it was planted (a set of names that moves on to the next free one); empty when
    // the step made nothing elsewhere.
    std::filesystem::path instead;    // The other user wrote bytes of their own into the file they planted once it was planted
    // (a recording or store of theirs the user opens): what it holds is theirs, not "theirs".
    bool theirsRewritten = false;
};

// No byte of the user's private files (the two copies of a data folder too) changed, nothing
// of the user's in the shared folder is open to the other user, nothing went into a folder of
// the other user's a planted link leads to, and the step either made its own file elsewhere
// (instead), told the user of the name (the name itself, not a file inside it) and why it was
// refused, or left the user's own alone under the name (or nothing, once a passing file went).
// `openBefore` is a file of the user's the other user could open before the step (the planted
// OwnReadableInOpenFolder), not counted as open to them while it is that very file.
void ExpectNothingOfTheUsersHarmed(const PlantedStep& step, const PrivateFiles& victim,
                                   const std::optional<FileIdentity>& openBefore = std::nullopt);

// Whether one of the texts told names the path itself (not a path inside it) with the reason.
bool ToldNaming(const std::vector<std::wstring>& told, const std::filesystem::path& name, const std::wstring& reason);

// One row of a program's shared-folder table: a step of the program and what the other user
// planted under the name it makes or reopens; every step under every plant.
template <class Step>
struct PlantedRow {
    Step step;
    Plant plant;
};

template <class Step>
std::vector<PlantedRow<Step>> EveryPlantedRow(const std::vector<Step>& steps, const std::vector<Plant>& plants = kEveryPlant)
{
    std::vector<PlantedRow<Step>> rows;
    for (const Step step : steps) {
        for (const Plant plant : plants) {
            rows.push_back({step, plant});
        }
    }
    return rows;
}

// "<step>Over<plant>", the row's name in the test list, by the program's own StepName.
template <class Step>
std::string PlantedRowName(const PlantedRow<Step>& row)
{
    return std::string(StepName(row.step)) + "Over" + PlantName(row.plant);
}

template <class Step>
void PrintTo(const PlantedRow<Step>& row, std::ostream* os)
{
    *os << PlantedRowName(row);
}

// Plants under the name the step is about to make or reopen.
using PlantAt = std::function<void(const std::filesystem::path& name)>;
// Looks at what a step did while its folders are still there.
using PlantedCheck = std::function<void(const PlantedStep& done)>;

// The day's log of the program folder, in its log folder made one the other user may write too:
// what the row plants stands under today's name. The name.
std::filesystem::path PlantedDayLog(const std::filesystem::path& programFolder, const PlantAt& plant);

// Runs one row: the step plants through PlantAt and hands what it did to PlantedCheck, which
// checks it against the user's private files in home (ExpectNothingOfTheUsersHarmed), that a
// step that went elsewhere left the very thing planted under the name, that a file of the
// other user's planted, held open from the moment it was planted, took no byte of the user's,
// that a file of the user's others may open, planted under the name, gave the other user no
// byte more than it held when planted (through the descriptor they kept, or by its path), and
// that a folder's refusal under the user's link to the swapped folder names the shared folder,
// the link and why.
void RunPlantedRow(Plant plant, const std::filesystem::path& home,
                   const std::function<void(const PlantAt&, const PlantedCheck&)>& step);

// The fixture of a program's shared-folder table, one test a row: skipped where another user's
// plants cannot be made.
template <class Step>
class PlantedRows : public ::testing::TestWithParam<PlantedRow<Step>> {
protected:
    void SetUp() override
    {
        if (!OtherUser::Possible()) {
            GTEST_SKIP() << "another user's plants need a test running as root";
        }
    }

    // The row's step, by the program's runStep, under the row's plant, with a home of the
    // user's own.
    template <class RunStep>
    void RunRow(RunStep runStep)
    {
        const PlantedRow<Step>& row = this->GetParam();
        RunPlantedRow(row.plant, m_home / "home",
                      [&](const PlantAt& plant, const PlantedCheck& check) { runStep(row.step, plant, check); });
    }

    TempFolder m_home;
};

// Names a row's test "<step>Over<plant>".
struct PlantedRowTestName {
    template <class Step>
    std::string operator()(const ::testing::TestParamInfo<PlantedRow<Step>>& info) const
    {
        return PlantedRowName(info.param);
    }
};

// The program folder swapped with its copy while the program runs: the two copies side by side
// in a folder shared with the other user's group, who swaps their names (a rename needs no
// write on the folders moved). The programs' temporary folders, their program folders among
// them, are made in that shared folder while this lives.
// Who swaps: the other user, or the user's own rename (a program folder whose way no one else
// may rename, as a store's must be).
enum class Swapper { OtherUser, User };

class SwappedProgramFolder {
public:
    // The shared folder in `home`, a folder of the user's own that the other user may pass; the
    // user's own folder there when the user swaps.
    SwappedProgramFolder(const std::filesystem::path& home, Swapper swapper);
    ~SwappedProgramFolder();
    SwappedProgramFolder(const SwappedProgramFolder&) = delete;
    SwappedProgramFolder& operator=(const SwappedProgramFolder&) = delete;

    // Copies the program folder in force (Paths::ProgramFolder) beside it, as "<name> copy", and
    // the other user swaps the two; `plant` changes the copy first (what the other user put in
    // theirs). False when either could not be done.
    bool Swap(const std::function<void(const std::filesystem::path& copy)>& plant = {});
    // Where the folder the program started in lies now: under the copy's name.
    std::filesystem::path Started() const;
    // Where a path below the program folder, as the program names it, lies in the started
    // folder now.
    std::filesystem::path InStarted(const std::filesystem::path& path) const;
    // No entry of the copy changed (bytes, mode, entries), under the program folder's name now.
    void ExpectCopyUntouched() const;

private:
    std::filesystem::path m_shared;
    std::filesystem::path m_program;
    std::map<std::filesystem::path, std::string> m_copy;
    std::string m_previousTemporary;
    bool m_hadTemporary = false;
    Swapper m_swapper;
};

// Runs one swapped row: `step` swaps the program folder with its copy through the PlantAt it is
// handed (the name it would plant under is not used), and the check that follows finds that the
// copy stayed as it was and that the step's file went into the folder the program started in
// (a passing name, as a deleted one, went from it).
void RunSwappedRow(const std::filesystem::path& home, Swapper swapper,
                   const std::function<void(const PlantAt&, const PlantedCheck&)>& step);
