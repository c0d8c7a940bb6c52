// The download into the case store on a data folder another user may write: the download
// buffer is the file the download made, whatever takes its name meanwhile, and the case
// folders are the user's own, never a link or another user's folder in their place. A day
// whose folder is refused keeps that day's records on the recorder and the others are
// stored; a data folder refused is named itself. The scripted recorder answers on the test's
// own thread; the case store is a real one.
#include "DeviceTestSupport.h"

#include "common/store/AdoDatabase.h"
#include "common/store/AdoRecordset.h"
#include "common/files/Log.h"
#include "common/store/CaseStore.h"
#include "ecg/device/DeviceCommands.h"

#include "ecg/shell/OwnWords.h"

#include "tests/support/DatabaseRows.h"
#include "tests/support/OtherUser.h"
#include "tests/support/ecg/StoreFaults.h"
#include "tests/support/SourceFolder.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A loop link that runs a step once a record is asked for (its number given), before the
// recorder's answer is read: what another user does while the download runs.
class HookedLink : public LoopLink {
public:
    using LoopLink::LoopLink;
    bool SendReport(const Report& report) override
    {
        const bool sent = LoopLink::SendReport(report);
        if (sent && report[1] == 0xA0 && afterRequest) {
            afterRequest(report[2] | report[3] << 7);
        }
        return sent;
    }

    std::function<void(int)> afterRequest;
};

// The record `number` of the recorder, started on the given day of December 2026.
FakeEcgRecorder::Record OnDay(int number, int day)
{
    FakeEcgRecorder::Record record = TheRecord();
    record.number = number;
    record.time = ReportTime{2026, 12, day, 9, 30, number};
    return record;
}

std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The download of the listed records from the scripted recorder into a real case store.
class RecorderDownload : public DeviceFolder {
protected:
    void SetUp() override
    {
        DeviceFolder::SetUp();
        CreateCaseStoreFile(m_folder / "CaseManage.mdb");
        m_link.Bind(m_context);
    }

    fs::path Data() const { return m_folder / "data"; }

    // A record on the recorder, and its row in the page's list.
    void Add(const FakeEcgRecorder::Record& record)
    {
        m_recorder.AddRecord(record);
        const ReportTime& t = record.time;
        wchar_t time[32];
        std::swprintf(time, 32, L"%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
        m_ui.rows.push_back(RecordRow{L"0", std::to_wstring(record.samples.size()), std::to_wstring(record.number), time,
                                      L"60", L"Normal"});
    }

    // The numbers of the records the download asked the recorder for.
    std::vector<int> Requested() const
    {
        std::vector<int> numbers;
        for (const Report& report : m_recorder.Received()) {
            if (report[1] == 0xA0) {
                numbers.push_back(report[2] | report[3] << 7);
            }
        }
        return numbers;
    }

    // The user's own file, which nothing of the download may reach.
    fs::path PrivateFile(const fs::path& path, const std::string& text)
    {
        WriteFileBytes(path, text);
        ::chmod(path.c_str(), 0600);
        return path;
    }

    int Upload()
    {
        std::atomic<bool> pending = false;
        CWaitEvent reconnected;
        DeviceCommandEnv env{m_context, m_ui, {}, m_app.m_strExeDir, m_app.m_strDataDir, pending, reconnected};
        return UploadSelected(env);
    }

    // ID and start of every stored case.
    std::vector<std::pair<int, std::wstring>> Cases()
    {
        CADODatabase db;
        EXPECT_TRUE(db.Open(MakeCaseStoreConnectionString(m_app.m_strExeDir)));
        CADORecordset rows(&db);
        EXPECT_TRUE(rows.Open(L"SELECT * FROM CaseManage ORDER BY ID", 1));
        std::vector<std::pair<int, std::wstring>> out;
        while (!rows.IsEOF()) {
            int id = 0;
            std::wstring time;
            rows.GetFieldValue(L"ID", id);
            rows.GetFieldValue(L"CaseSmpTime", time);
            out.emplace_back(id, time);
            rows.MoveNext();
        }
        return out;
    }

    FakeEcgRecorder m_recorder{FakeEcgRecorder::Kind::Wired};
    HookedLink m_link{m_recorder};
    DeviceContext m_context{m_state, m_lock, m_link, m_view};
    RowsUi m_ui;
};

// The same on a data folder shared with another user.
class Download : public RecorderDownload {
protected:
    void SetUp() override
    {
        RecorderDownload::SetUp();
        if (!OtherUser::Possible()) {
            GTEST_SKIP() << "another user's files need a test running as root";
        }
        // The data folder is shared with the other user's group, and the other user can reach it.
        ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0711), 0);
        ASSERT_TRUE(OtherUser::ShareWithGroup(Data()));
    }
};

struct LengthCase {
    const char* name;
    size_t samples; // the middle record's
    bool stored;
};

void PrintTo(const LengthCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordLength : public RecorderDownload, public ::testing::WithParamInterface<LengthCase> {};

// Three records, the middle one as long as a case may hold or one sample longer. The longest
// is stored as any other; one past it is not asked for and stays on the recorder, the box that
// ends the download names it with why, once, and the record after it is downloaded.
TEST_P(RecordLength, OnePastTheLongestStaysOnTheRecorderAndTheRestDownload)
{
    const LengthCase& c = GetParam();
    FakeEcgRecorder::Record longRecord = OnDay(2, 2);
    longRecord.samples.assign(c.samples, 16384 + 300);
    Add(OnDay(1, 2));
    Add(longRecord);
    Add(OnDay(3, 2));

    EXPECT_EQ(Upload(), c.stored ? 1 : 2);
    EXPECT_EQ(m_ui.messages, c.stored ? std::vector<std::wstring>{}
                                      : std::vector<std::wstring>{L"Upload finished.\n\nLonger than 16383 samples, kept "
                                                                  L"on the recorder: 2"});
    EXPECT_EQ(Requested(), (c.stored ? std::vector<int>{1, 2, 3} : std::vector<int>{1, 3}));
    const auto cases = Cases();
    std::vector<std::wstring> starts;
    for (const auto& [id, time] : cases) {
        starts.push_back(time);
        const bool isLong = time == L"2026-12-02 09:30:02";
        EXPECT_EQ(ReadFileBytes(*CaseFolderPath(m_app.m_strDataDir, time, id) / "ecg.dat"),
                  Stored(isLong ? longRecord.samples : TheRecord().samples));
    }
    EXPECT_EQ(starts, (c.stored ? std::vector<std::wstring>{L"2026-12-02 09:30:01", L"2026-12-02 09:30:02",
                                                            L"2026-12-02 09:30:03"}
                                : std::vector<std::wstring>{L"2026-12-02 09:30:01", L"2026-12-02 09:30:03"}));
    EXPECT_EQ(m_recorder.Records().size(), 3u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(TmpDat())));
}

INSTANTIATE_TEST_SUITE_P(Lengths, RecordLength,
                         ::testing::Values(LengthCase{"TheLongest", kMaxEcgSamples, true},
                                           LengthCase{"OnePastTheLongest", kMaxEcgSamples + 1, false}),
                         [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

// Many records too long for a case: the box names the first of them and cuts the rest short.
TEST_F(RecorderDownload, ManyLongRecordsAreNamedUpToALineAndCutShort)
{
    for (int number = 1; number <= 14; ++number) {
        FakeEcgRecorder::Record record = OnDay(number, 2);
        record.samples.assign(kMaxEcgSamples + 1, 16384);
        Add(record);
    }
    EXPECT_EQ(Upload(), 2);
    EXPECT_EQ(m_ui.messages, std::vector<std::wstring>{L"Upload finished.\n\nLonger than 16383 samples, kept on the "
                                                       L"recorder: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, \u2026"});
    EXPECT_TRUE(Requested().empty());
    EXPECT_TRUE(Cases().empty());
}

// What stands at the case store's name, or at its journal's, once the download's connection
// to the store is open; or what keeps the store from being written when the download opens it.
struct StoreFileCase {
    using Kind = StoreFault::Kind;
    const char* name;
    Kind kind;
    const wchar_t* reasonKey; // the words of why, in the language's table
    bool journal;             // the journal is the file at fault, else the store
    const wchar_t* language;
    const wchar_t* wordsKey = L"FileRefused"; // the words that name the file with why
};

void PrintTo(const StoreFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class StoreFileAtFault : public RecorderDownload, public ::testing::WithParamInterface<StoreFileCase> {
protected:
    void TearDown() override
    {
        SetOwnErrorWords({});
        RecorderDownload::TearDown();
    }

    fs::path Store() const { return m_folder / "CaseManage.mdb"; }
    fs::path Journal() const { return m_folder / "CaseManage.mdb-journal"; }
};

// The first record is stored; once the second is asked for, the store is renamed away (and
// perhaps a copy put under its name), or a journal of another user's or a link stands beside
// it. The second record is not stored, and the box names the file at fault by the path the user
// knows, and why, in the user's language; the first record's case stays in the store it went to.
// A store that cannot be written from the start (read-only, on a read-only file system, or in a
// folder that takes no journal) stores neither record, and the first one's box says why.
TEST_P(StoreFileAtFault, TheBoxNamesTheFileAndWhy)
{
    const StoreFileCase& c = GetParam();
    if ((c.kind == StoreFault::OthersJournal || c.kind == StoreFault::ReadOnlyDisk) && !OtherUser::Possible()) {
        GTEST_SKIP() << "another user's files and read-only file systems need a test running as root";
    }
    SetLanguageFolder(Paths::ToWide(SourceFolder() / "res" / "talvix" / "language"));
    ScanLanguages();
    GetLanguageTable().Load(c.language);
    UseTalvixWordsForFileRefusals();
    Add(OnDay(1, 2));
    Add(OnDay(2, 2));
    const bool fromTheStart = BeforeTheOpen(c.kind);
    std::optional<UnwritableStore> unwritable;
    if (fromTheStart) {
        unwritable.emplace(c.kind, m_folder.Path());
        ASSERT_TRUE(unwritable->Ready());
    } else {
        m_link.afterRequest = [&](int number) {
            if (number == 2) {
                PlantStoreFault(c.kind, m_folder.Path());
            }
        };
    }

    EXPECT_EQ(Upload(), 0);
    const fs::path atFault = c.journal ? Journal() : Store();
    const wchar_t* const refused = fromTheStart ? L"1" : L"2";
    EXPECT_EQ(m_ui.messages, std::vector<std::wstring>{FormatText(GetLanguageText(L"IDC_TXT_0010"), {refused}) + L"5\n" +
                                                       FormatText(GetLanguageText(c.wordsKey),
                                                                  {Paths::ToWide(atFault), GetLanguageText(c.reasonKey)})});
    for (const std::wstring& message : m_ui.messages) {
        EXPECT_EQ(message.find(L"readonly database"), std::wstring::npos) << CodePage::WideToUtf8(message);
    }
    EXPECT_EQ(Requested(), (fromTheStart ? std::vector<int>{1} : std::vector<int>{1, 2}));
    if (c.journal && !fromTheStart) {
        EXPECT_EQ(ReadFileBytes(Journal()), std::string(512, 'j'));
        fs::remove(Journal());
    }
    EXPECT_FALSE(fromTheStart && fs::exists(fs::symlink_status(Journal())));
    EXPECT_EQ(DatabaseRows(StoreKept(c.kind, m_folder.Path()), "SELECT CaseID FROM CaseManage"), fromTheStart ? "" : "1\n");
    EXPECT_EQ(m_recorder.Records().size(), 2u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(TmpDat())));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StoreFileAtFault,
    ::testing::Values(
        StoreFileCase{"AnotherStoreUnderItsName", StoreFault::OtherStore, L"OtherFileInPlace", false, L"English"},
        StoreFileCase{"AnotherStoreUnderItsNameInGerman", StoreFault::OtherStore, L"OtherFileInPlace", false, L"German"},
        StoreFileCase{"TheStoreRenamedAway", StoreFault::StoreGone, L"ErrNoSuchFile", false, L"English"},
        StoreFileCase{"TheStoreRenamedAwayInFrench", StoreFault::StoreGone, L"ErrNoSuchFile", false, L"French"},
        StoreFileCase{"AnotherUsersJournal", StoreFault::OthersJournal, L"ErrOthersFile", true, L"English"},
        StoreFileCase{"AnotherUsersJournalInGerman", StoreFault::OthersJournal, L"ErrOthersFile", true, L"German"},
        StoreFileCase{"AJournalOthersMayRead", StoreFault::ReadableJournal, L"OthersMayRead", true, L"English"},
        StoreFileCase{"AJournalOthersMayReadInDutch", StoreFault::ReadableJournal, L"OthersMayRead", true, L"Dutch"},
        StoreFileCase{"ALinkInTheJournalsPlace", StoreFault::JournalLink, L"LinkInPlace", true, L"English"},
        StoreFileCase{"ALinkInTheJournalsPlaceInSpanish", StoreFault::JournalLink, L"LinkInPlace", true, L"Spanish"},
        StoreFileCase{"AReadOnlyStore", StoreFault::ReadOnlyStore, L"ErrNoPermission", false, L"English", L"StoreReadOnly"},
        StoreFileCase{"AReadOnlyStoreInGerman", StoreFault::ReadOnlyStore, L"ErrNoPermission", false, L"German",
                      L"StoreReadOnly"},
        StoreFileCase{"AStoreOnAReadOnlyDisk", StoreFault::ReadOnlyDisk, L"ErrReadOnlyDisk", false, L"English",
                      L"StoreReadOnly"},
        StoreFileCase{"AStoreOnAReadOnlyDiskInGerman", StoreFault::ReadOnlyDisk, L"ErrReadOnlyDisk", false, L"German",
                      L"StoreReadOnly"},
        StoreFileCase{"AFolderThatTakesNoJournal", StoreFault::ShutFolder, L"ErrNoPermission", true, L"English",
                      L"JournalNotMade"},
        StoreFileCase{"AFolderThatTakesNoJournalInGerman", StoreFault::ShutFolder, L"ErrNoPermission", true, L"German",
                      L"JournalNotMade"}),
    [](const ::testing::TestParamInfo<StoreFileCase>& info) { return info.param.name; });

// The other user swaps tmp.dat for a link to a file of the user's own once the record is
// asked for. The samples still go into the buffer the download made, and the case is stored
// from it: the user's file never grows by the ECG, nor does the case hold its words.
TEST_F(Download, TheBufferSwappedForALinkMidwayStaysTheOneTheSamplesGoTo)
{
    Add(TheRecord());
    const fs::path words = PrivateFile(m_folder / "home" / "words.txt", "the user's own words");
    const std::string tmpDat = TmpDat().string();
    m_link.afterRequest = [&](int) {
        EXPECT_TRUE(OtherUser::Run([&] { return ::unlink(tmpDat.c_str()) == 0 && ::symlink(words.c_str(), tmpDat.c_str()) == 0; }));
    };
    EXPECT_EQ(Upload(), 1);
    EXPECT_TRUE(m_ui.messages.empty()) << (m_ui.messages.empty() ? "" : CodePage::WideToUtf8(m_ui.messages[0]));
    EXPECT_EQ(fs::file_size(words), std::string("the user's own words").size()) << "the user's file grew";
    const auto cases = Cases();
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(ReadFileBytes(*CaseFolderPath(m_app.m_strDataDir, cases[0].second, cases[0].first) / "ecg.dat"),
              Stored(TheRecord().samples));
    // The other user's link is no buffer of the download's: it stays as it was put.
    EXPECT_TRUE(fs::is_symlink(TmpDat()));
}

// What the other user puts where a day's folder belongs.
enum class DayPlant {
    Folder,       // a folder of theirs anyone may write
    LinkToPhotos, // a link to a folder of the user's photos
    File,         // a file of theirs
};

struct DayFolderCase {
    const char* name;
    DayPlant plant;
    int error;   // why the day's folder is refused
    bool midway; // put there once the day's first record is asked for, not before the download
};

void PrintTo(const DayFolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class DayFolderInTheWay : public Download, public ::testing::WithParamInterface<DayFolderCase> {};

// Records over three days, the middle day's folder refused. The day before and the day after
// are stored as usual; the middle day's two records stay on the recorder (the first asked for
// only when its day was found refused after the look), one box at the end names the day's
// folder and why, and nothing goes through what the other user put there.
TEST_P(DayFolderInTheWay, KeepsThatDaysRecordsOnTheRecorderAndStoresTheOthers)
{
    const DayFolderCase& c = GetParam();
    const fs::path photos = m_folder / "photos";
    const fs::path holiday = PrivateFile(photos / "1" / "holiday.jpg", "sunny");
    const std::string day = (Data() / "2026-12-02").string();
    const std::string target = photos.string();
    const auto plant = [&] {
        return OtherUser::Run([&] {
            switch (c.plant) {
            case DayPlant::Folder:
                return ::mkdir(day.c_str(), 0777) == 0 && ::chmod(day.c_str(), 0777) == 0;
            case DayPlant::LinkToPhotos:
                return ::symlink(target.c_str(), day.c_str()) == 0;
            case DayPlant::File: {
                const int fd = ::open(day.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
                return fd >= 0 && ::write(fd, "theirs", 6) == 6 && ::close(fd) == 0;
            }
            }
            return false;
        });
    };
    Add(OnDay(1, 1));
    Add(OnDay(2, 2));
    Add(OnDay(3, 2));
    Add(OnDay(4, 3));
    if (c.midway) {
        m_link.afterRequest = [&](int number) {
            if (number == 2) {
                EXPECT_TRUE(plant());
            }
        };
    } else {
        ASSERT_TRUE(plant());
    }

    EXPECT_EQ(Upload(), 2);
    EXPECT_EQ(m_ui.messages, std::vector<std::wstring>{L"Upload finished.\n\nThe folder " + Paths::ToWide(day) +
                                                       L" was not used: " + SystemErrorText(c.error) +
                                                       L"\nKept on the recorder: 2"});
    EXPECT_EQ(Requested(), (c.midway ? std::vector<int>{1, 2, 4} : std::vector<int>{1, 4}));
    const auto cases = Cases();
    ASSERT_EQ(cases.size(), 2u);
    EXPECT_EQ(cases[0].second, L"2026-12-01 09:30:01");
    EXPECT_EQ(cases[1].second, L"2026-12-03 09:30:04");
    for (const auto& [id, time] : cases) {
        EXPECT_EQ(ReadFileBytes(*CaseFolderPath(m_app.m_strDataDir, time, id) / "ecg.dat"), Stored(TheRecord().samples));
    }
    // The records stay on the recorder (a wired download takes none off it).
    EXPECT_EQ(m_recorder.Records().size(), 4u);
    EXPECT_EQ(ReadFileBytes(holiday), "sunny");
    EXPECT_EQ(FolderEntries(photos), std::vector<std::string>{"1"});
    EXPECT_EQ(FolderEntries(photos / "1"), std::vector<std::string>{"holiday.jpg"});
    if (c.plant == DayPlant::Folder) {
        EXPECT_TRUE(FolderEntries(day).empty());
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(TmpDat())));
}

INSTANTIATE_TEST_SUITE_P(
    Plants, DayFolderInTheWay,
    ::testing::Values(DayFolderCase{"AnotherUsersFolder", DayPlant::Folder, kOthersFolderError, false},
                      DayFolderCase{"AnotherUsersLink", DayPlant::LinkToPhotos, kOthersLinkError, false},
                      DayFolderCase{"AFile", DayPlant::File, ENOTDIR, false},
                      DayFolderCase{"AnotherUsersFolderOnceTheDayIsAskedFor", DayPlant::Folder, kOthersFolderError, true}),
    [](const ::testing::TestParamInfo<DayFolderCase>& info) { return info.param.name; });

// More refused days than a box can name one by one: the first are named, the rest counted.
TEST_F(Download, ManyRefusedDaysAreNamedUpToABoxfulAndTheRestCounted)
{
    for (int day = 1; day <= 9; ++day) {
        Add(OnDay(day, day));
        const std::string folder = (Data() / ("2026-12-0" + std::to_string(day))).string();
        ASSERT_TRUE(OtherUser::Run([&] { return ::mkdir(folder.c_str(), 0777) == 0; }));
    }
    EXPECT_EQ(Upload(), 2);
    ASSERT_EQ(m_ui.messages.size(), 1u);
    const std::wstring& told = m_ui.messages[0];
    for (int day = 1; day <= 9; ++day) {
        const bool named = told.find(Paths::ToWide(Data() / ("2026-12-0" + std::to_string(day)))) != std::wstring::npos;
        EXPECT_EQ(named, day <= 6) << day;
    }
    EXPECT_NE(told.find(L"\n\n3 more days kept"), std::wstring::npos) << CodePage::WideToUtf8(told);
    EXPECT_TRUE(Requested().empty());
    EXPECT_TRUE(Cases().empty());
}

// What the other user puts in the data folder's own place.
struct DataFolderCase {
    const char* name;
    bool link; // a link to a folder of the user's; else a file of theirs
    int error;
};

void PrintTo(const DataFolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class DataFolderInTheWay : public Download, public ::testing::WithParamInterface<DataFolderCase> {};

// The data folder itself refused: the download stops at the first record, and the box names
// the data folder, the thing at fault, not the buffer that would have been made in it.
TEST_P(DataFolderInTheWay, IsNamedItselfWithWhy)
{
    const DataFolderCase& c = GetParam();
    Add(TheRecord());
    const fs::path own = m_folder / "own";
    fs::create_directories(own);
    // The program folder is one the other user may write, as data's is.
    fs::remove_all(Data());
    ASSERT_TRUE(OtherUser::ShareWithGroup(m_folder.Path()));
    const std::string data = Data().string();
    const std::string target = own.string();
    ASSERT_TRUE(OtherUser::Run([&] {
        if (c.link) {
            return ::symlink(target.c_str(), data.c_str()) == 0;
        }
        const int fd = ::open(data.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
        return fd >= 0 && ::close(fd) == 0;
    }));
    // The user then keeps others out, as the case store needs: what they put there stays.
    ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0700), 0);

    EXPECT_EQ(Upload(), 0);
    EXPECT_EQ(m_ui.messages, std::vector<std::wstring>{L"Record 1 failed, code:1\nThe folder " + Paths::ToWide(Data()) +
                                                       L" was not used: " + SystemErrorText(c.error)});
    EXPECT_TRUE(Requested().empty());
    EXPECT_TRUE(FolderEntries(own).empty());
    EXPECT_TRUE(Cases().empty());
}

INSTANTIATE_TEST_SUITE_P(Plants, DataFolderInTheWay,
                         ::testing::Values(DataFolderCase{"AnotherUsersLink", true, kOthersLinkError},
                                           DataFolderCase{"AFile", false, ENOTDIR}),
                         [](const ::testing::TestParamInfo<DataFolderCase>& info) { return info.param.name; });

} // namespace
