// The live view's recording files on the manual clock, in a temporary program folder: the
// crash-safe copy written at 61 and 122 samples, every way out of stopping and saving
// (scripted user dialog), downloaded records and spot checks with their summary lines and
// the end of the run, a full disk (said once) and a folder without write rights, links another
// user planted under the crash-safe copy's next names, and the merge start.
#include "tests/spo2/live/LiveCoreFixture.h"

#include "common/text/CodePage.h"
#include "common/files/FileHandle.h"
#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "platform/dialogs/MessageBox.h"
#include "common/files/RecordFile.h"
#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Folders.h"
#include "spo2/recording/ReadFile.h"
#include "spo2/recording/ValidFileName.h"
#include "tests/support/DatabaseRows.h"
#include "tests/support/FakeLauncher.h"
#include "tests/support/FileRights.h"
#include "tests/support/FullDisk.h"
#include "tests/support/LogText.h"
#include "tests/support/OtherUser.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What a recording file holds, read back the way the review reads it.
struct ReadBack {
    // True only when the file opened and ReadRecording accepted it; a file that cannot be opened
    // leaves every field at its default, so it reads as zero samples.
    bool ok = false;
    int32_t count = 0;
    SpO2DateTime start;
    std::wstring name;
};

// Opens the file in binary read mode and parses it with the recording reader. Count, start time
// and name are taken from the reader even when the parse fails, so callers check ok before
// trusting them.
ReadBack ReadRecordingFile(const fs::path& path)
{
    ReadBack result;
    const FileHandle file = OpenFileHandle(path.wstring(), L"rb");
    // A missing or unopenable file is not an error here: tests that expect no file compare against
    // the default result.
    if (!file) {
        return result;
    }
    CReadFile reader;
    result.ok = ReadRecording(reader, file.get());
    result.count = reader.GetSampleCount();
    result.start = reader.GetStartTime();
    result.name = reader.GetUserInfo().GetNameText();
    return result;
}

// Fixture for the live view's file tests; every helper below shares the view, the manual clock and
// the recorded ui of LiveCoreTest, and the sample width set by StartOld.
class RecordingFilesTest : public LiveCoreTest {
protected:
    // Points the data folders at the temporary program folder, so everything the view writes lands
    // under program/Data and goes away with the folder.
    RecordingFilesTest() { SetDataFolders(program.Path()); }

    // An old-protocol session whose device sends 4-byte (or 2-byte) samples.
    void StartOld(bool fourByte = true)
    {
        ConnectDevice(3, false);
        Settle();
        // Mode 0 asks for four-byte samples and mode 1 for two-byte ones; m_fourByte keeps the
        // choice so Held and Seconds use the matching ring and packet form.
        Receive(OldPackets::PIMode(fourByte ? 0 : 1));
        m_fourByte = fourByte;
    }
    // Samples, one a second, until the ring holds n more.
    void Seconds(int n)
    {
        // The target is taken from the ring's current size, so the call adds n samples whatever
        // came before. The loop stops after 2n+2 tries, so a view that drops samples ends in a
        // failed assertion rather than an endless loop.
        const int target = Held() + n;
        for (int i = 0; Held() < target && i < 2 * n + 2; ++i) {
            // Values cycle so samples differ: SpO2 runs 90..97 and pulse 60..79. The last argument
            // picks the two-byte packet form when the session is not four-byte.
            Receive(OldLive(static_cast<uint8_t>(90 + i % 8), static_cast<uint8_t>(60 + i % 20), 500, !m_fourByte));
            // Each sample is followed by one simulated second, so 61 samples span 61 seconds of
            // the manual clock.
            Wait(1000);
        }
        ASSERT_EQ(Held(), target);
    }
    // Reads only the ring that matches the session's sample width; the other ring is never
    // consulted.
    int Held() { return m_fourByte ? View().GetLiveData().ring4->Size() : View().GetLiveData().ring2->Size(); }
    fs::path Data() const { return program / "Data"; }
    // The view keeps its path in the program's own backslash form (".\\Data\\" before any flush);
    // Resolve turns it into a native path under the program folder.
    fs::path CrashSafeFile() { return Paths::Resolve(View().GetRecordingPath()); }

    // The user dialog answers with these (button, file name) pairs, then Cancel.
    void ScriptDialog(std::vector<std::pair<int, std::wstring>> answers)
    {
        // Answers are consumed front first, one per dialog run.
        m_answers = std::move(answers);
        // The third argument, the dialog's mode, is not used here. Only IDOK fills in the person's
        // name and the typed file name; IDNO and IDCANCEL leave both untouched.
        ui.userInfoDialog = [this](SpO2UserInfo& user, std::wstring& name, int) -> int {
            if (m_answers.empty()) {
                // Once the script runs out every further run cancels, which ends any ask-again
                // loop in the view.
                return IDCANCEL;
            }
            auto [button, typed] = m_answers.front();
            m_answers.erase(m_answers.begin());
            if (button == IDOK) {
                user.SetName(std::wstring_view(L"Ann Example"));
                name = typed;
            }
            return button;
        };
    }

    // Owned by the fixture, so the program folder lives exactly as long as the test.
    TempProgramFolder program;

private:
    bool m_fourByte = true;
    // Read and emptied by the dialog lambda, which captures this; the lambda must not be called
    // after the fixture is gone.
    std::vector<std::pair<int, std::wstring>> m_answers;
};

TEST_F(RecordingFilesTest, TheCrashSafeFileIsWrittenAt61AndRewrittenAt122Samples)
{
    StartOld();
    Seconds(60);
    // Sixty samples are one short of the first flush, so the recording path is still the bare
    // folder.
    ASSERT_EQ(Held(), 60);
    EXPECT_EQ(View().GetRecordingPath(), L".\\Data\\");
    // Passes both when Data does not exist yet and when it exists but is empty.
    EXPECT_FALSE(fs::exists(Data()) && !FileNamesIn(Data()).empty());
    EXPECT_EQ(View().GetRecordingFileName(), L"") << "no file yet, so no name to leave out of a list";

    // The 61st sample triggers the first flush of the crash-safe copy.
    Seconds(1);
    const fs::path file = CrashSafeFile();
    // The 61st sample came a second ago (each sample is followed by a second's wait).
    const std::tm now = Clock::LocalTime(Clock::Now() - std::chrono::seconds(1));
    char name[32];
    // The name is an underscore, the local time down to seconds and .SpO2; a flush at 09:07:02 on
    // 5 March 2024 gives "_20240305090702.SpO2".
    std::strftime(name, sizeof name, "_%Y%m%d%H%M%S.SpO2", &now);
    EXPECT_EQ(file.filename().string(), name) << "named by the local time of the first flush";
    EXPECT_EQ(View().GetRecordingFileName(), Paths::ToWide(file.filename()));
    EXPECT_EQ(file.parent_path(), Data());
    ReadBack back = ReadRecordingFile(file);
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.count, 61);
    // A fixed part plus four bytes per four-byte sample: 1084 + 61 × 4 = 1328 bytes.
    EXPECT_EQ(fs::file_size(file), 1084u + 61u * 4u);
    EXPECT_EQ(View().GetLiveData().flushedCount, 61);
    const SpO2DateTime start = back.start;

    // 121 samples held; the second flush needs 122, i.e. 61 more after the first.
    Seconds(60);
    EXPECT_EQ(ReadRecordingFile(file).count, 61) << "no flush before 122";
    Seconds(1);
    back = ReadRecordingFile(file);
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.count, 122);
    // The whole file is rewritten at 122, but under the same name and with the start time of the
    // first flush.
    EXPECT_EQ(back.start, start) << "the header stays that of the first flush";
    EXPECT_EQ(View().GetLiveData().flushedCount, 122);
    EXPECT_EQ(CrashSafeFile(), file);
}

// While the data folder takes no file, every sample brings a flush that fails: the user and
// the log hear of it once, not once a second.
TEST_F(RecordingFilesTest, AFlushThatCannotCreateTheFileSaysSoOnceAndTheNextSampleTriesAgain)
{
    // Data and log exist up front so the folder's mode can be taken away before the first flush.
    fs::create_directories(Data());
    fs::create_directories(program / "log");
    StartOld();
    Seconds(60);
    // Owner may list and enter but not create: the flush at sample 61 cannot make its file.
    fs::permissions(Data(), fs::perms::owner_read | fs::perms::owner_exec);
    {
        OrdinaryFileRights rights;
        // Samples 61 to 65 each try a flush and each fail.
        Seconds(5);
    }
    fs::permissions(Data(), fs::perms::owner_all);
    const std::wstring log = LogText(program.Path());
    size_t logged = 0;
    // Counts every occurrence, searching on from one past the last hit so the same one is never
    // counted twice.
    for (size_t at = log.find(L"Creating the recording file failed"); at != std::wstring::npos;
         at = log.find(L"Creating the recording file failed", at + 1)) {
        ++logged;
    }
    EXPECT_EQ(logged, 1u) << "five flushes failed";
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].caption, L"Filename is error!");
    // The box shows the native path of the file that could not be made, a blank line, then the
    // system's reason with a period.
    EXPECT_EQ(ui.Boxes()[0].text, CrashSafeFile().wstring() + L"\n\nPermission denied.");
    // No sample counts as flushed while no flush succeeded.
    EXPECT_EQ(View().GetLiveData().flushedCount, 0);

    Seconds(1);
    // With write rights back, the very next sample, the 66th, flushes at once instead of waiting
    // for 122, and writes all 66.
    EXPECT_EQ(ReadRecordingFile(CrashSafeFile()).count, 66);
    EXPECT_EQ(View().GetLiveData().flushedCount, 66);
}

// The demo records as a session does: where its crash-safe copy cannot be made, the box names
// the folder or the file at fault and why, once, under a caption shown whole.
TEST_F(RecordingFilesTest, TheDemosBoxNamesTheFolderOrFileAtFaultAndWhy)
{
    // plant puts something at the data folder's place; folderAtFault picks whether the box is
    // expected to name Data itself or the crash-safe file; reason is the expected system text.
    struct Case {
        const char* what;
        std::function<void(const fs::path& data)> plant;
        bool folderAtFault;
        const wchar_t* reason;
    };
    const Case cases[] = {
        {"a plain file where the data folder goes",
         [](const fs::path& data) { WriteFileBytes(data, "in the data folder's place"); }, true, L"Not a directory"},
        {"a data folder without write right",
         [](const fs::path& data) {
             // The folder exists and can be entered, so the failure falls on the file inside it,
             // not on the folder.
             fs::create_directories(data);
             fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
         },
         false, L"Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case puts a plain file where Data should be, so the folder itself is at fault.
        c.plant(Data());
        ConnectDevice(ConnectCode::Demo, false);
        {
            OrdinaryFileRights rights;
            // Waits up to 90 simulated seconds, stopping at the first box; Pump lets the demo's
            // queued work run between ticks.
            for (int i = 0; i < 90 && ui.Boxes().empty(); ++i) {
                Wait(1000);
                Pump();
            }
        }
        ASSERT_EQ(ui.Boxes().size(), 1u);
        const auto& box = ui.Boxes()[0];
        EXPECT_EQ(box.caption, L"Filename is error!");
        const fs::path atFault = c.folderAtFault ? Data() : CrashSafeFile();
        EXPECT_EQ(box.text, atFault.wstring() + L"\n\n" + c.reason + L".");
        // Rebuilds the same box with an OK button and the hand icon only to save a screenshot
        // under a name that tells the two cases apart.
        const auto shown = BuildMsgBox({box.text, box.caption, {L"OK"}, nullptr, MsgBoxIcon::Hand});
        shown->show();
        SaveShot(*shown, QStringLiteral("SpO2_en_Demo_refused_%1").arg(c.folderAtFault ? "file_for_folder" : "no_write_right"));
        shown->hide();
        // Ends the demo and forgets its boxes so the next case starts with none.
        View().StopAndSaveRecording();
        ui.Clear();
        // Restores rights before removing Data, so the read-only folder of the second case can be
        // emptied; on the plain file of the first case both calls also work.
        fs::permissions(Data(), fs::perms::owner_all);
        fs::remove_all(Data());
    }
}

// Temporary files of the programs' own naming that a killed writer left in the data folder go
// at the recording's first write, as at every other writer's; those of a writer that still
// runs stay.
TEST_F(RecordingFilesTest, TheFirstFlushSweepsTheTemporariesOfKilledWriters)
{
    fs::create_directories(Data());
    // The child exits at once; once reaped its pid names a process that no longer runs.
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    ASSERT_GT(gone, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(gone, &status, 0), gone);
    // Temporaries are named "<name>.SpO2.tmp<pid>-<n>": this one carries the dead child's pid, the
    // next one the parent of the test, which is still running.
    const std::string stale = "alice.SpO2.tmp" + std::to_string(gone) + "-0";
    const std::string running = "bob.SpO2.tmp" + std::to_string(::getppid()) + "-3";
    WriteFileBytes(Data() / stale, "half a recording");
    WriteFileBytes(Data() / running, "being written");
    StartOld();
    Seconds(60);
    // Sixty samples are before the first flush, so the sweep has not run yet.
    EXPECT_TRUE(fs::exists(Data() / stale)) << "nothing is written before the first flush";
    Seconds(1);
    // After the first flush only the dead writer's temporary is gone; the running writer's stays.
    EXPECT_FALSE(fs::exists(Data() / stale));
    EXPECT_TRUE(fs::exists(Data() / running));
    EXPECT_EQ(ReadRecordingFile(CrashSafeFile()).count, 61);
}

// A full disk at the first flush: the file is there but nothing can be written into it. That
// is said once, however many flushes fail after it, and once there is room again the copy is
// written whole.
TEST_F(RecordingFilesTest, AFullDiskIsSaidOnceAndTheCopyIsWholeOnceThereIsRoom)
{
    // A small file system of its own mounted at Data, so filling it does not touch the real disk.
    const SmallDisk disk(Data(), 8192);
    if (!disk.Ready()) {
        GTEST_SKIP() << "a small file system of its own needs a test running as root";
    }
    // Leaves no free space: the file can be created but no sample written into it.
    ASSERT_TRUE(disk.FillLeaving(0));
    StartOld();
    // Seventy samples mean the first flush at 61 and nine retries at 62 to 70, all failing.
    Seconds(70);   // the first flush at 61 samples, and a try at each sample after it
    EXPECT_EQ(View().GetLiveData().flushedCount, 0);
    ASSERT_EQ(ui.Boxes().size(), 1u) << "said once, not once a flush";
    EXPECT_EQ(ui.Boxes()[0].caption, L"Filename is error!");
    // The reason shown is the system's text for a full device, after the file's native path.
    EXPECT_EQ(ui.Boxes()[0].text, CrashSafeFile().wstring() + L"\n\n" + SystemErrorText(ENOSPC) + L".");
    EXPECT_EQ(ui.Boxes()[0].type, static_cast<unsigned>(MB_ICONERROR));

    // Removing the filler frees the space taken by FillLeaving.
    fs::remove(disk / ".filler");
    // The 71st sample's flush succeeds and writes all 71 samples in one go, with no second box.
    Seconds(1);
    const ReadBack back = ReadRecordingFile(CrashSafeFile());
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.count, 71);
    EXPECT_EQ(View().GetLiveData().flushedCount, 71);
    EXPECT_EQ(ui.Boxes().size(), 1u);
}

// The Data folder is shared with another user's group, who has planted links named like the
// crash-safe copy of the next minutes, each leading to a file of the user's own. The demo
// records beside them under a name of its own; the user's file stays as it was.
TEST_F(RecordingFilesTest, LinksAnotherUserPlantedUnderTheNextNamesAreNeverFollowed)
{
    // Planting links as another user needs root to switch users; without it the test is skipped.
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's links need a test running as root";
    }
    ::chmod(program.Path().c_str(), 0711);
    // The notes sit in a 0700 folder as a 0600 file, readable only by their owner, while the
    // program folder is 0711 so others can pass through but not list it.
    const fs::path notes = program / "home/notes.txt";
    WriteFileBytes(notes, "the user's own notes, nobody else's");
    ::chmod(notes.c_str(), 0600);
    ::chmod(notes.parent_path().c_str(), 0700);
    const std::string notesBefore = ReadFileBytes(notes);
    fs::create_directories(Data());
    // Data's group becomes the other user's, and mode 0770 lets that group create entries in it.
    ASSERT_EQ(::chown(Data().c_str(), ::geteuid(), OtherUser::kUid), 0);
    ::chmod(Data().c_str(), 0770);

    std::vector<std::string> planted;
    const Clock::TimePoint now = Clock::Now();
    // One name for each local second of the next 400 seconds, covering any name the first flush
    // can choose within the 90-second wait below.
    for (int second = 0; second < 400; ++second) {
        const std::tm t = Clock::LocalTime(now + std::chrono::seconds(second));
        char name[32];
        std::strftime(name, sizeof name, "_%Y%m%d%H%M%S.SpO2", &t);
        planted.push_back(name);
    }
    // The links are made as the other user; any failing symlink makes Run report false and the
    // test stop.
    ASSERT_TRUE(OtherUser::Run([&] {
        for (const std::string& name : planted) {
            // Every planted link leads to the notes file.
            if (::symlink(notes.c_str(), (Data() / name).c_str()) != 0) {
                return false;
            }
        }
        return true;
    }));

    ConnectDevice(ConnectCode::Demo, false);
    // Waits up to 90 simulated seconds until flushedCount passes count, and returns whether it
    // did.
    const auto flushAfter = [&](int count) {
        for (int i = 0; i < 90 && View().GetLiveData().flushedCount <= count; ++i) {
            Wait(1000);
            Pump();
        }
        return View().GetLiveData().flushedCount > count;
    };
    // Returns true only after the first successful flush.
    ASSERT_TRUE(flushAfter(0));
    EXPECT_EQ(ReadFileBytes(notes), notesBefore);
    const fs::path file = CrashSafeFile();
    EXPECT_EQ(file.parent_path(), Data());
    // symlink_status does not follow links, so this holds only if the copy itself is a regular
    // file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    // The copy's name is none of the planted ones: the view chose a free name instead of writing
    // through a link.
    EXPECT_EQ(std::count(planted.begin(), planted.end(), file.filename().string()), 0) << file;
    struct stat st {};
    // lstat likewise reports the entry itself, not a link target.
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // Owned by the test's user and readable and writable by that user alone.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ReadBack back = ReadRecordingFile(file);
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.count, View().GetLiveData().flushedCount) << "the recording is whole under its own name";

    // The next flush writes into the file it made, never into a name.
    ASSERT_TRUE(flushAfter(View().GetLiveData().flushedCount));
    EXPECT_EQ(ReadFileBytes(notes), notesBefore);
    EXPECT_EQ(CrashSafeFile(), file);
    back = ReadRecordingFile(file);
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.count, View().GetLiveData().flushedCount);
    EXPECT_TRUE(ui.Boxes().empty());

    // The demo ends: its own file goes, the other user's links stay where they are.
    EXPECT_TRUE(View().StopAndSaveRecording());
    // The demo's own file is removed on stop; symlink_status lets this see even a dangling link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    for (const std::string& name : planted) {
        // Every planted link is still a link; none was removed or replaced.
        EXPECT_TRUE(fs::is_symlink(Data() / name)) << name;
    }
    EXPECT_EQ(ReadFileBytes(notes), notesBefore);
}

// One way through StopAndSaveRecording: samples is how many are taken first, answers the scripted
// dialog, existing files planted beforehand, result the call's return, dialogRuns how often the
// dialog opens; crashSafeStays and ringKept say whether the crash-safe copy and the held samples
// survive.
struct StopCase {
    const char* name;
    int samples;
    std::vector<std::pair<int, std::wstring>> answers;
    std::vector<std::string> existing;   // files in the data folder beforehand
    bool result;
    int dialogRuns;
    int boxes;                           // "Filename is error!" boxes
    std::string saved;                   // stem of the saved recording, or empty
    bool crashSafeStays;
    bool ringKept;
};

// Test names print the case name, not the bytes.
void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class StopAndSaveTest : public RecordingFilesTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopAndSaveTest, EachAnswerOfTheUserDialog)
{
    const StopCase& c = GetParam();
    fs::create_directories(Data());
    // Each planted file holds "someone else's " and its name, so any overwrite shows.
    for (const std::string& name : c.existing) {
        WriteFileBytes(Data() / name, "someone else's " + name);
    }
    StartOld();
    Seconds(c.samples);
    // The crash-safe copy only exists from sample 61 on, so its fate is checked only then.
    const bool flushed = c.samples > 60;
    const fs::path crashSafe = CrashSafeFile();
    // Set after the samples so no dialog can open while they are taken.
    ScriptDialog(c.answers);

    EXPECT_EQ(View().StopAndSaveRecording(), c.result);
    EXPECT_EQ(static_cast<int>(ui.UserDialogModes().size()), c.dialogRuns);
    int boxes = 0;
    for (const auto& box : ui.Boxes()) {
        boxes += box.caption == L"Filename is error!" ? 1 : 0;
    }
    EXPECT_EQ(boxes, c.boxes);
    for (const std::string& name : c.existing) {
        EXPECT_EQ(ReadFileBytes(Data() / name), "someone else's " + name) << "an existing file is never touched";
    }
    if (flushed) {
        EXPECT_EQ(fs::exists(crashSafe), c.crashSafeStays);
    }
    // A kept ring still holds every sample; otherwise it is empty.
    EXPECT_EQ(Held(), c.ringKept ? c.samples : 0);
    // The session keeps running exactly when the call returns false.
    EXPECT_EQ(View().IsSessionActive(), !c.result);
    if (!c.saved.empty()) {
        const ReadBack back = ReadRecordingFile(Data() / (c.saved + ".SpO2"));
        EXPECT_TRUE(back.ok);
        EXPECT_EQ(back.count, c.samples);
        EXPECT_EQ(back.name, L"Ann Example");
        // A saved recording comes with four side files of the same stem.
        for (const char* side : {".txt", ".csv", "_60.csv", "_wave.csv"}) {
            EXPECT_TRUE(fs::exists(Data() / (c.saved + side))) << side;
        }
        const std::string csv = ReadFileBytes(Data() / (c.saved + ".csv"));
        // One line per sample plus a header line, each ended by CR LF: 130 samples give 131 of
        // each.
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), c.samples + 1);
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\r'), c.samples + 1);
    }
}

// No samples means no dialog and true. IDNO discards the recording and the crash-safe copy. A stem
// whose side file "alice_60.csv" exists, or a name with a slash, is refused with one box and asked
// again. Cancel while the session runs returns false and keeps both the ring and the copy.
INSTANTIATE_TEST_SUITE_P(
    Branches, StopAndSaveTest,
    ::testing::Values(StopCase{"NothingRecorded", 0, {}, {}, true, 0, 0, "", false, false},
                      StopCase{"ThirtySamplesNoDeletesNothing", 30, {{IDNO, L""}}, {"other.SpO2"}, true, 1, 0, "", false, true},
                      StopCase{"NoDeletesTheCrashSafeFile", 130, {{IDNO, L""}}, {}, true, 1, 0, "", false, true},
                      StopCase{"SaveUnderANewName", 130, {{IDOK, L"alice"}}, {}, true, 1, 0, "alice", false, false},
                      StopCase{"ANameInUseIsRefusedAndAskedAgain", 130, {{IDOK, L"alice"}, {IDOK, L"bob"}}, {"alice_60.csv"}, true, 2, 1,
                               "bob", false, false},
                      StopCase{"ANameWithASlashIsRefused", 130, {{IDOK, L"a/b"}, {IDOK, L"ab"}}, {}, true, 2, 1, "ab", false, false},
                      StopCase{"CancelWhileTheSessionRunsStays", 130, {{IDCANCEL, L""}}, {}, false, 1, 0, "", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordingFilesTest, TheDemoEndsWithoutAskingAndDropsItsCrashSafeFile)
{
    ConnectDevice(ConnectCode::Demo, false);
    ASSERT_EQ(View().GetSessionState(), SessionState::Demo);
    // Up to 90 simulated seconds for the demo's first flush.
    for (int i = 0; i < 90 && View().GetLiveData().flushedCount == 0; ++i) {
        Wait(1000);
        Pump();
    }
    ASSERT_GT(View().GetLiveData().flushedCount, 0) << "the demo records like a device";
    const fs::path crashSafe = CrashSafeFile();
    ASSERT_TRUE(fs::exists(crashSafe));
    // Scripted only to show the dialog is never used: a demo ends without asking.
    ScriptDialog({{IDOK, L"never"}});
    EXPECT_TRUE(View().StopAndSaveRecording());
    EXPECT_TRUE(ui.UserDialogModes().empty());
    EXPECT_FALSE(fs::exists(crashSafe));
    // Only the demo's crash-safe file is removed; the folder it sat in stays.
    EXPECT_TRUE(fs::exists(Data())) << "only the named file goes";
    EXPECT_FALSE(View().IsSessionActive());
}

TEST_F(RecordingFilesTest, AFullRingIsNoLongerFlushedButSavedWithItsLastSamples)
{
    // The two-byte session's ring holds 100 samples here, as Held shows below.
    smallRings = RingSizes{100, 20000, 20000};
    StartOld(false);
    Seconds(61);
    const SpO2DateTime first = ReadRecordingFile(CrashSafeFile()).start;
    EXPECT_EQ(ReadRecordingFile(CrashSafeFile()).count, 61);
    // 61 taken, 89 more: 150 in all, so the ring holds its last 100.
    for (int i = 0; i < 89; ++i) {   // 150 samples taken in all
        Receive(OldLive(97, 70, 500, true));
        Wait(1000);
    }
    ASSERT_EQ(Held(), 100);
    // The ring never gets 60 samples past the last flush once full, so the copy stays at the 61
    // written at the first flush.
    EXPECT_EQ(ReadRecordingFile(CrashSafeFile()).count, 61) << "a full ring never holds 60 more";

    ScriptDialog({{IDOK, L"week"}});
    ASSERT_TRUE(View().StopAndSaveRecording());
    const ReadBack back = ReadRecordingFile(Data() / "week.SpO2");
    EXPECT_EQ(back.count, 100);
    // 150 samples taken and 100 kept means the first 50 were dropped, so the oldest kept sample is
    // 50 seconds after the first.
    SpO2DateTime expected = first;
    for (int i = 0; i < 50; ++i) {
        expected.AddOneSecond();
    }
    EXPECT_EQ(back.start, expected) << "the ring's oldest sample: 150 taken, 50 dropped";
}

// codePage is the ANSI code page used to read deviceUser; u and d are zero-based user and record
// indices; stem is the expected result.
struct StemCase {
    const char* name;
    const char* codePage;
    std::wstring person;
    std::string deviceUser;   // as the device sends it
    int u, d;
    SpO2DateTime start;
    int count;
    std::wstring stem;
};

void PrintTo(const StemCase& c, std::ostream* os)
{
    *os << c.name;
}

class SegmentStemTest : public RecordingFilesTest, public ::testing::WithParamInterface<StemCase> {};

TEST_P(SegmentStemTest, NamesAreCleanedAndJoined)
{
    const StemCase& c = GetParam();
    const std::string before = CodePage::AnsiCodePage();
    // The device's bytes are read in this code page; the previous one is restored right after the
    // call, before any expectation.
    CodePage::SetAnsiCodePage(c.codePage);
    SpO2UserInfo person;
    person.SetName(c.person);
    const std::wstring stem = View().MakeUniqueSegmentName(person, c.deviceUser, c.u, c.d, c.start, c.count);
    CodePage::SetAnsiCodePage(before);
    EXPECT_EQ(stem, c.stem);
    // Every expected stem must also pass the program's own file-name check.
    EXPECT_TRUE(IsValidFileName(stem));
}

// The stem is person_device_(u+1)_(d+1)_start_count: indices 2 and 9 appear as 3 and 10. Each
// character a file name may not hold, and the control byte, becomes '-'. A person's ".." becomes
// "--" while the device's "../.." only loses its slash.
INSTANTIATE_TEST_SUITE_P(
    Stems, SegmentStemTest,
    ::testing::Values(StemCase{"Plain", "WINDOWS-1252", L"Ann", "JOHN", 0, 0, SpO2DateTime(2024, 3, 5, 9, 7, 2), 125,
                               L"Ann_JOHN_1_1_20240305090702_125"},
                      StemCase{"EveryForbiddenCharacter", "WINDOWS-1252", L"a\\b/c:d*e?f\"g<h>i|j", "x\x01y\"z", 2, 9,
                               SpO2DateTime(2023, 12, 31, 23, 59, 59), 7, L"a-b-c-d-e-f-g-h-i-j_x-y-z_3_10_20231231235959_7"},
                      StemCase{"DeviceNameInTheChineseCodePage", "GBK", L"", "\xd5\xc5\xc8\xfd", 0, 1,
                               SpO2DateTime(2024, 1, 2, 3, 4, 5), 604800, L"_\u5f20\u4e09_1_2_20240102030405_604800"},
                      StemCase{"DeviceNameWithAPathInIt", "WINDOWS-1252", L"..", "../..", 0, 0, SpO2DateTime(2024, 1, 2, 3, 4, 5), 1,
                               L"--_..-.._1_1_20240102030405_1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordingFilesTest, TheUserDialogIsInModeTwoOnceTheSessionEndedByItself)
{
    StartOld();
    Seconds(3);
    // The first dialog run cancels; the second answers No.
    ScriptDialog({{IDCANCEL, L""}, {IDNO, L""}});
    // Cancelled while the session runs: false, with the dialog in mode 1.
    EXPECT_FALSE(View().StopAndSaveRecording());
    // The port goes away: the session ended by itself.
    View().OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_PORT, L"COM3");
    Pump();
    // Removing the port ends the session by itself, which the view marks as 2.
    ASSERT_EQ(View().GetEndMark(), 2);
    EXPECT_TRUE(View().StopAndSaveRecording());
    // The same call now opens the dialog in mode 2; No discards and returns true.
    EXPECT_EQ(ui.UserDialogModes(), (std::vector<int>{1, 2}));
}

struct FailureCase {
    const char* name;
    // True fills the disk; false takes write rights from the data folder.
    bool fullDisk;   // else the data folder loses its write rights
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class LiveSaveFailureTest : public RecordingFilesTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LiveSaveFailureTest, AFailedSaveReturnsFalseAndLosesNothing)
{
    StartOld();
    // 130 samples, so the crash-safe copy holds 122 from the second flush.
    Seconds(130);
    const fs::path crashSafe = CrashSafeFile();
    // The copy's bytes beforehand, to show the failed save did not touch it.
    const std::string before = ReadFileBytes(crashSafe);
    ScriptDialog({{IDOK, L"alice"}});
    bool result = true;
    if (GetParam().fullDisk) {
        // The disk stays full only for the save inside this scope.
        FullDisk disk(4096);
        result = View().StopAndSaveRecording();
    } else {
        fs::permissions(Data(), fs::perms::owner_read | fs::perms::owner_exec);
        {
            OrdinaryFileRights rights;
            result = View().StopAndSaveRecording();
        }
        fs::permissions(Data(), fs::perms::owner_all);
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(Held(), 130) << "the recording stays in memory";
    EXPECT_TRUE(View().IsSessionActive());
    EXPECT_EQ(ReadFileBytes(crashSafe), before) << "the crash-safe copy stays";
    // Data holds nothing but the crash-safe copy: the failed save removed what it started.
    EXPECT_EQ(FileNamesIn(Data()), std::vector<std::string>{crashSafe.filename().string()}) << "no partial file is left";
    ASSERT_FALSE(ui.Boxes().empty());
    EXPECT_EQ(ui.Boxes().back().caption, L"Filename is error!");
    // The file that could not be written, then the system's reason.
    const std::wstring& told = ui.Boxes().back().text;
    // rfind at 0 is a starts-with check: the path of a file with stem "alice" and any extension,
    // then the reason.
    EXPECT_EQ(told.rfind(Paths::ToWide(Data() / "alice."), 0), 0u) << QString::fromStdWString(told).toStdString();
    EXPECT_NE(told.find(L"\n\n"), std::wstring::npos) << QString::fromStdWString(told).toStdString();

    // Once the disk has room again the same recording is saved whole.
    ScriptDialog({{IDOK, L"alice"}});
    // The same dialog answer now succeeds, and the crash-safe copy goes once the named recording
    // exists.
    EXPECT_TRUE(View().StopAndSaveRecording());
    EXPECT_EQ(ReadRecordingFile(Data() / "alice.SpO2").count, 130);
    EXPECT_FALSE(fs::exists(crashSafe));
}

INSTANTIATE_TEST_SUITE_P(Failures, LiveSaveFailureTest,
                         ::testing::Values(FailureCase{"FullDisk", true}, FailureCase{"UnwritableFolder", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Downloaded records ----

std::vector<SpO2Sample4> FourByteSamples(int n)
{
    // Every fifth sample (0, 5, 10, ...) has no PI; the others cycle PI 200..229, SpO2 92..97 and
    // pulse 55..94.
    std::vector<SpO2Sample4> samples;
    for (int i = 0; i < n; ++i) {
        samples.push_back({static_cast<int16_t>(i % 5 == 0 ? MissingPI : 200 + i % 30), static_cast<uint8_t>(92 + i % 6),
                           static_cast<uint8_t>(55 + i % 40)});
    }
    return samples;
}

// folder is the segment folder in backslash form; status is the status posted with WM_CMD_DONE, -1
// when none is posted.
struct DownloadCase {
    const char* name;
    std::wstring folder;
    bool fourByte;
    int count;
    bool moreRecords;         // another checked record waits
    bool unwritable;
    std::string file;         // expected file under Data, empty: none
    int status;               // WM_CMD_DONE status posted, -1 none
};

void PrintTo(const DownloadCase& c, std::ostream* os)
{
    *os << c.name;
}

class DownloadSaveTest : public RecordingFilesTest, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(DownloadSaveTest, TheRecordIsSavedAndTheRunEndsOnlyAfterItsLastRecord)
{
    const DownloadCase& c = GetParam();
    // Makes the segment folder with native separators, so its saves have somewhere to go.
    fs::create_directories(Data() / fs::path(Paths::ToNativeSeparators(c.folder)));
    View();
    StoredDataState& stored = View().StoredData();
    SpO2UserInfo person;
    person.SetName(std::wstring_view(L"Ann/B"));
    // A device name with a path separator and a control character.
    stored.users = {StoredUser{"x", {}}, StoredUser{"dev\\\x01u", {StoredSegment{}, StoredSegment{SpO2DateTime(2024, 3, 5, 9, 7, 2), c.count, person}}}};
    stored.currentUser = 1;
    stored.currentSegment = 1;
    stored.segmentFolder = c.folder;
    stored.downloadSummary = L"The device stored data:";
    if (c.moreRecords) {
        // A checked record still waits, so this save is not the run's last.
        stored.checkedRecords = {{2, 3}};
    }
    const std::vector<SpO2Sample4> four = FourByteSamples(c.count);
    if (c.fourByte) {
        stored.samples4 = four;
    } else {
        for (const SpO2Sample4& s : four) {
            // Two-byte records keep SpO2 and pulse only, dropping PI.
            stored.samples2.push_back({s.spo2, s.pulse});
        }
    }
    std::wstring path;
    if (c.unwritable) {
        fs::permissions(Data(), fs::perms::owner_read | fs::perms::owner_exec);
        OrdinaryFileRights rights;
        // Saved while the folder takes no new file.
        path = View().SaveRecording(true);
    } else {
        path = View().SaveRecording(true);
    }
    // Restores the folder's rights in every case, so later checks and cleanup can read and remove
    // it.
    fs::permissions(Data(), fs::perms::owner_all);
    // The run's end takes the summary and the failure mark along (the summary box); they are
    // read as the save left them.
    const std::wstring summary = stored.downloadSummary;
    const bool runFailed = stored.runFailed;
    Pump();

    // The sample lists are emptied whether the save succeeded or failed.
    EXPECT_TRUE(stored.samples4.empty() && stored.samples2.empty()) << "the next record starts from empty lists";
    const auto done = host.MessagesOf(WM_CMD_DONE);
    if (c.status < 0) {
        EXPECT_TRUE(done.empty());
    } else {
        ASSERT_EQ(done.size(), 1u);
        // The posted status for every case that posts one is 0 after success and 4 after failure.
        EXPECT_EQ(done[0].wParam, 0xA6u);
        EXPECT_EQ(done[0].lParam, c.status);
    }
    if (c.file.empty()) {
        EXPECT_EQ(path, L"");
        EXPECT_TRUE(runFailed);
        // The failure line uses ", Data Index: ... failed!", unlike the success line's "," and
        // ".Filename:".
        EXPECT_NE(summary.find(L"User Index: 2, Data Index: 2 failed!"), std::wstring::npos);
        // A record past the longest recording is said to be so.
        EXPECT_EQ(summary.find(FormatLngText(GetLngText(STR_RecordingTooLong), {kMostRecordingDays})) != std::wstring::npos,
                  IsBeyondLongestRecording(c.count));
        EXPECT_TRUE(stored.downloadedFiles.empty());
        // A failed record leaves Data without any file of it.
        EXPECT_TRUE(FileNamesIn(Data()).empty()) << "a file was written";
        return;
    }
    // The returned path is in the program's form under .\\Data\\, including the segment folder
    // when one is set.
    EXPECT_EQ(path, L".\\Data\\" + std::wstring(c.file.begin(), c.file.end()));
    EXPECT_EQ(stored.downloadedFiles, std::vector<std::wstring>{path});
    EXPECT_FALSE(runFailed);
    const fs::path native = Paths::Resolve(path);
    const ReadBack back = ReadRecordingFile(native);
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.count, c.count);
    EXPECT_EQ(back.start, SpO2DateTime(2024, 3, 5, 9, 7, 2));
    const std::string recording = ReadFileBytes(native);
    // A fixed part plus four or two bytes per sample, as the record's width decides.
    EXPECT_EQ(recording.size(), 1084u + static_cast<size_t>(c.count) * (c.fourByte ? 4u : 2u));
    int32_t piType = -1;
    // The 32-bit value at offset 856 must be 0 for four-byte and 1 for two-byte samples.
    std::memcpy(&piType, recording.data() + 856, 4);
    EXPECT_EQ(piType, c.fourByte ? 0 : 1);

    const std::string stem = native.stem().string();
    const fs::path folder = native.parent_path();
    const std::string text = ReadFileBytes(folder / (stem + ".txt"));
    // The .txt keeps the person's name as given, slash and all; only the file name has it
    // replaced.
    EXPECT_NE(text.find("name=Ann/B\r\n"), std::string::npos);
    EXPECT_NE(text.find(std::string("PIType=") + (c.fourByte ? "0" : "1") + "\r\nstartTime=2024-03-05 09:07:02\r\nlength=" +
                        std::to_string(c.count) + "\r\n"),
              std::string::npos);
    const std::string csv = ReadFileBytes(folder / (stem + ".csv"));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), c.count + 1);
    const std::string reduced = ReadFileBytes(folder / (stem + "_60.csv"));
    // One line per started minute plus a header: 125 samples give 3 + 1 = 4 lines, 61 give 3, 60
    // give 2.
    EXPECT_EQ(std::count(reduced.begin(), reduced.end(), '\n'), (c.count + 59) / 60 + 1);
    // Downloaded records get no wave file, unlike live saves.
    EXPECT_FALSE(fs::exists(folder / (stem + "_wave.csv")));
    const std::wstring line = L"User Index: 2,Data Index: 2.Filename:" + std::wstring(c.file.begin(), c.file.end());
    EXPECT_NE(summary.find(line), std::wstring::npos) << std::string(summary.begin(), summary.end());
    // The run's finish line ends the summary only when the run finished, i.e. status 0.
    EXPECT_EQ(summary.ends_with(L"Finish receiving the data!"), c.status == 0);
}

// "Ann/B" and "dev\\\x01u" become "Ann-B" and "dev--u". A segment folder gives a .part file inside
// it. No samples, a record past kMostRecordingSamples, or a read-only folder fail with status 4; a
// failure with records still to come posts nothing.
INSTANTIATE_TEST_SUITE_P(
    Records, DownloadSaveTest,
    ::testing::Values(DownloadCase{"LastRecordOfTheRun", L"", true, 125, false, false, "Ann-B_dev--u_2_2_20240305090702_125.SpO2", 0},
                      DownloadCase{"MoreRecordsToCome", L"", true, 60, true, false, "Ann-B_dev--u_2_2_20240305090702_60.SpO2", -1},
                      DownloadCase{"SegmentToJoin", L"20240305100000\\", false, 61, false, false,
                                   "20240305100000\\Ann-B_dev--u_2_2_20240305090702_61.part", 0},
                      DownloadCase{"NoSamples", L"", true, 0, false, false, "", 4},
                      DownloadCase{"PastTheLongestRecording", L"", true, kMostRecordingSamples + 1, false, false, "", 4},
                      DownloadCase{"UnwritableFolder", L"", true, 125, false, true, "", 4},
                      DownloadCase{"FailureBeforeMoreRecords", L"", false, 30, true, true, "", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// A link under a downloaded record's name, or under one of its side files' names, is refused
// with its name and why, never replaced: no file of the record is placed, the link and the
// file it leads to stay as they were, and the record counts as failed.
struct LinkedNameCase {
    // Each case puts the link under a different one of the record's names, so the refusal is
    // checked for the recording and for its side files.
    const char* name;
    const char* linked; // the name in Data that holds the link
};

void PrintTo(const LinkedNameCase& c, std::ostream* os)
{
    *os << c.name;
}

class DownloadOverALinkTest : public RecordingFilesTest, public ::testing::WithParamInterface<LinkedNameCase> {};

TEST_P(DownloadOverALinkTest, IsRefusedWithItsNameAndTheLinkStays)
{
    const LinkedNameCase& c = GetParam();
    const fs::path notes = program / "notes.txt";
    WriteFileBytes(notes, "the user's notes");
    fs::create_directories(Data());
    // The link leads to a readable file, so following it would succeed; the view must refuse
    // instead.
    fs::create_symlink(notes, Data() / c.linked);
    View();
    StoredDataState& stored = View().StoredData();
    SpO2UserInfo person;
    person.SetName(std::wstring_view(L"Ann"));
    // One user "dev" with one 60-sample record of "Ann": the record's stem is
    // Ann_dev_1_1_20240305090702_60.
    stored.users = {StoredUser{"dev", {StoredSegment{SpO2DateTime(2024, 3, 5, 9, 7, 2), 60, person}}}};
    stored.currentUser = 0;
    stored.currentSegment = 0;
    stored.downloadSummary = L"The device stored data:";
    stored.samples4 = FourByteSamples(60);

    // Refused: no path comes back.
    EXPECT_EQ(View().SaveRecording(true), L"");
    const bool runFailed = stored.runFailed;
    Pump();
    EXPECT_TRUE(runFailed);
    EXPECT_TRUE(stored.downloadedFiles.empty());
    // Nothing of the record was placed beside the link, not even the files whose names were free.
    EXPECT_EQ(FileNamesIn(Data()), std::vector<std::string>{c.linked}) << "a file of the record was placed";
    EXPECT_TRUE(fs::is_symlink(Data() / c.linked));
    EXPECT_EQ(ReadFileBytes(notes), "the user's notes");
    // The expected box names the link's native path with the system's text for too many levels of
    // links, under the file-name error caption and the error icon.
    const RecordingLiveViewUi::Box told{(Data() / c.linked).wstring() + L"\n\n" + SystemErrorText(ELOOP) + L".",
                                        GetLngText(STR_FilenameError), MB_ICONERROR};
    // Any box equal to it will do; other boxes may come before or after.
    EXPECT_NE(std::find(ui.Boxes().begin(), ui.Boxes().end(), told), ui.Boxes().end()) << CodePage::WideToUtf8(told.text);
}

INSTANTIATE_TEST_SUITE_P(LinkedNames, DownloadOverALinkTest,
                         ::testing::Values(LinkedNameCase{"TheRecording", "Ann_dev_1_1_20240305090702_60.SpO2"},
                                           LinkedNameCase{"ItsText", "Ann_dev_1_1_20240305090702_60.txt"},
                                           LinkedNameCase{"ItsMinutes", "Ann_dev_1_1_20240305090702_60_60.csv"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SummaryCase {
    const char* name;
    std::wstring folder;
    bool shortened;
};

void PrintTo(const SummaryCase& c, std::ostream* os)
{
    *os << c.name;
}

class LongSummaryTest : public RecordingFilesTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(LongSummaryTest, ALongSummaryOfJoinedSegmentsBecomesTheFolderAlone)
{
    const SummaryCase& c = GetParam();
    fs::create_directories(Data() / fs::path(Paths::ToNativeSeparators(c.folder)));
    View();
    StoredDataState& stored = View().StoredData();
    stored.users = {StoredUser{"u", {StoredSegment{SpO2DateTime(2024, 3, 5, 9, 0, 0), 10, {}}}}};
    stored.currentUser = 0;
    stored.currentSegment = 0;
    stored.segmentFolder = c.folder;
    stored.samples2.assign(10, SpO2Sample2{97, 70});
    // A summary of 2950 characters, which the save's lines push past the length the view shortens.
    stored.downloadSummary = std::wstring(2950, L'x');
    ASSERT_NE(View().SaveRecording(true), L"");
    if (c.shortened) {
        // With a segment folder the whole summary gives way to a fixed text that names the folder.
        EXPECT_EQ(stored.downloadSummary, L"Device Stored DataFinish receiving the data!\nFile storage directory:" + c.folder);
    } else {
        // Without a folder nothing is shortened: the summary grows past 3000 characters and ends
        // with the finish line.
        EXPECT_GT(stored.downloadSummary.size(), 3000u);
        EXPECT_TRUE(stored.downloadSummary.ends_with(L"\nFinish receiving the data!"));
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, LongSummaryTest,
                         ::testing::Values(SummaryCase{"SegmentFolder", L"20240305100000\\", true}, SummaryCase{"NoFolder", L"", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordingFilesTest, AFailedRecordMakesTheRunEndInFailureAfterALaterSuccess)
{
    View();
    StoredDataState& stored = View().StoredData();
    // One user with two 10-sample records, saved one after the other.
    stored.users = {StoredUser{"u", {StoredSegment{SpO2DateTime(2024, 3, 5, 9, 0, 0), 10, {}}, StoredSegment{SpO2DateTime(2024, 3, 5, 10, 0, 0), 10, {}}}}};
    stored.currentUser = 0;
    stored.currentSegment = 0;
    // A checked record remains, so the failed first save does not end the run.
    stored.checkedRecords = {{1, 2}};
    // No samples are set, so the first record fails.
    EXPECT_EQ(View().SaveRecording(true), L"") << "no samples";
    // With nothing checked any more, the second save is the run's last.
    stored.checkedRecords.clear();
    stored.currentSegment = 1;
    stored.samples4 = FourByteSamples(10);
    EXPECT_NE(View().SaveRecording(true), L"");
    const std::wstring summary = stored.downloadSummary;
    Pump();
    const auto done = host.MessagesOf(WM_CMD_DONE);
    ASSERT_EQ(done.size(), 1u);
    // One failed record is enough: the run ends with status 4 although its last record was saved.
    EXPECT_EQ(done[0].lParam, 4) << "nothing may be deleted after a run with a failed record";
    EXPECT_NE(summary.find(L"User Index: 1, Data Index: 1 failed!"), std::wstring::npos);
    // The second record succeeds under user 1, record 2.
    EXPECT_NE(summary.find(L"User Index: 1,Data Index: 2.Filename:"), std::wstring::npos);
}

TEST_F(RecordingFilesTest, SpotChecksGoToTheStoreAndThePointFile)
{
    // The spot-check folder must exist before the save writes its database there.
    fs::create_directories(Paths::FromWide(GetSpo2SingleFolder()));
    View();
    *GetNewProtocolFlag() = 1;
    StoredDataState& stored = View().StoredData();
    stored.catalogueSource = 0;
    stored.users = {StoredUser{"", {StoredSegment{}}}};
    stored.currentUser = 0;
    stored.currentSegment = 0;
    // Two spot checks, each with its two indices, SpO2, pulse and time.
    stored.records.spotChecks = {{0, 0, 98, 61, SpO2DateTime(2024, 1, 2, 3, 4, 5)}, {1, 1, 95, 70, SpO2DateTime(2024, 1, 2, 13, 0, 0)}};
    // The save returns the path of the point file.
    const std::wstring path = View().SaveRecording(true);
    Pump();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(path.ends_with(L"_point.csv"));
    // substr(7) drops the ".\\Data\\" prefix; the name starts with two empty names, indices 1 and
    // 1, then the year.
    EXPECT_EQ(fs::path(path.substr(7)).filename().string().substr(0, 10), "__1_1_2024") << "empty names, then the local time";
    // A header then one CR LF line per spot check: date, time, SpO2, pulse, each after ", ".
    EXPECT_EQ(ReadFileBytes(Paths::Resolve(path)),
              "DATE,TIME,SPO2,PULSE\r\n2024-01-02, 03:04:05, 98, 61\r\n2024-01-02, 13:00:00, 95, 70\r\n");
    // At least one row lands in the spot-check database.
    EXPECT_EQ(DatabaseRows(fs::path(Paths::FromWide(GetSpo2SingleFolder())) / "spo2.db", "SELECT * FROM Spo2Info ORDER BY 1").empty(), false);
    // The spot checks are consumed by the save.
    EXPECT_TRUE(stored.records.spotChecks.empty());
    EXPECT_EQ(stored.downloadedFiles, std::vector<std::wstring>{path});
    const auto done = host.MessagesOf(WM_CMD_DONE);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].lParam, 0);
}

TEST(SegmentFileNameTest, FolderDecidesTheExtension)
{
    // Without a folder the name is a .SpO2 directly under .\\Data\\; with one it is a .part inside
    // that folder.
    EXPECT_EQ(CDlgManager::MakeSegmentFileName(L"", L"a_b_1_1_20240305090702_5"), L".\\Data\\a_b_1_1_20240305090702_5.SpO2");
    EXPECT_EQ(CDlgManager::MakeSegmentFileName(L"20240305100000\\", L"s"), L".\\Data\\20240305100000\\s.part");
}

// Fixture without a live session: a temporary program folder whose run folder is
// Data/20240305100000, with the built-in English texts.
class MergeToolTest : public ::testing::Test {
protected:
    MergeToolTest()
    {
        SetDataFolders(program.Path());
        fs::create_directories(Data());
        LoadLanguage(L""); // the built-in English texts
    }
    fs::path Data() const { return program / "Data" / "20240305100000"; }
    // The merge program's stand-in: it writes what it was handed and where it runs, one a line,
    // into args.txt: the folder its first argument leads to, the language, its working folder.
    void PlaceMergeProgram() const
    {
        fs::create_directories(program / "Joint");
        WriteFileBytes(program / "Joint" / "Merlix",
                       "#!/bin/sh\nprintf '%s\\n' \"$(cd \"$1\" && pwd -P)\" \"$2\" \"$(pwd)\" > args.txt\n");
        // owner_all makes the script executable.
        fs::permissions(program / "Joint" / "Merlix", fs::perms::owner_all);
    }
    TempProgramFolder program;
};

TEST_F(MergeToolTest, AMissingProgramIsSaidAndAStartedOneGetsTheFolderHeldAndTheLanguage)
{
    // The folder is handed both as a path and as a handle held on the real folder.
    const MergeFolder folder{L".\\Data\\20240305100000\\", Below::OpenRoot(Data())};
    // The message names the merge program's native path, then the system's reason for a missing
    // file.
    const std::wstring missing = L"The program " + (program / "Joint" / "Merlix").wstring() +
                                 L" could not be started.\n\nNo such file or directory.";
    // Both values of the flag report the same missing program.
    EXPECT_EQ(CDlgManager::StartMergeTool(folder, true), missing);
    EXPECT_EQ(CDlgManager::StartMergeTool(folder, false), missing);

    PlaceMergeProgram();
    GetSpO2Ini().AddSection(IniName::General);
    // The language set in the ini is what the program passes on as the second argument.
    GetSpO2Ini().SetValue(IniName::General, IniName::Language, L"English.lng", true);
    EXPECT_EQ(CDlgManager::StartMergeTool(folder, true), L"");
    // The language is cleared again so later tests start without one.
    GetSpO2Ini().SetValue(IniName::General, IniName::Language, L"", false);
    const fs::path joint = fs::canonical(program / "Joint");
    // Three lines: the folder the first argument resolves to, the language, and the working
    // folder, which is Joint.
    EXPECT_EQ(ReadFileBytes(program / "Joint" / "args.txt"),
              fs::canonical(Data()).string() + "\nEnglish.lng\n" + joint.string() + "\n");
}

TEST_F(MergeToolTest, AWholeRunOfSegmentsIsJoinedAndAFailedOneIsNot)
{
    // Device flags are reset before and after, and the segment flag set, so the run counts as one
    // of segments.
    ResetDeviceStateFlags();
    *GetSegmentDataFlag() = 1;
    PlaceMergeProgram();
    // status is the run's end status; launches the expected launcher calls; afterClose the folder
    // left for the main window to join after the view closes.
    const struct {
        const char* what;
        bool storedDataOnly;
        int status;
        size_t launches;
        std::wstring afterClose;
    } cases[] = {
        {"a failed run", false, 4, 0, L""},
        {"a whole run beside the live view", false, 0, 1, L""},
        // The view closes next: its question first, then the main window joins the folder.
        {"a whole run of a view that closes", true, 0, 0, L".\\Data\\20240305100000\\"},
    };
    for (const auto& c : cases) {
        // A fake launcher is put in force for each case, so nothing is really started and each
        // case counts its own launches.
        FakeLauncher launcher;
        ScopedLauncher inForce(launcher);
        CDlgManager view(nullptr, WM_LIVE_NOTIFY);
        view.SetStoredDataOnly(c.storedDataOnly);
        // Each case starts with a merge wanted and the run's folder held.
        view.StoredData().mergeWanted = true;
        view.StoredData().datedFolder = L"20240305100000\\";
        view.StoredData().datedFolderHeld = Below::OpenRoot(Data());
        // The run ends with the given status.
        view.OnCommandDone(0xA6, c.status);
        // A failed run keeps the merge request pending; a finished one takes it.
        EXPECT_EQ(view.GetStoredData().mergeWanted, c.status != 0) << c.what;
        ASSERT_EQ(launcher.Launches().size(), c.launches) << c.what;
        if (c.launches == 1) {
            // The merge program is started without waiting for it.
            EXPECT_FALSE(launcher.Launches()[0].waited) << c.what;
            // The run's folder as it was made, handed held.
            EXPECT_EQ(launcher.Launches()[0].request.arguments.at(0), Paths::ToWide(fs::canonical(Data())));
            // The last handle kept for the launch is on the run's folder itself.
            EXPECT_EQ(launcher.Launches()[0].kept.back(), fs::canonical(Data()));
        }
        // Only a stored-data-only view leaves the folder, with a held handle, for after it closes.
        MergeFolder after = view.TakeMergeAfterClose();
        EXPECT_EQ(after.path, c.afterClose) << c.what;
        EXPECT_EQ(static_cast<bool>(after.held), !c.afterClose.empty()) << c.what;
        // The second take finds nothing.
        EXPECT_EQ(view.TakeMergeAfterClose().path, L"") << c.what << ": taken once";
    }
    // Flags are reset so later tests see none of this run's state.
    ResetDeviceStateFlags();
}

} // namespace
