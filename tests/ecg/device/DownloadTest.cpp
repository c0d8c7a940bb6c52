// The download into the case store on a data folder another user may write: the download
// buffer is the file the download made, whatever takes its name meanwhile, and the case
// folders are the user's own, never a link or another user's folder in their place. The
// scripted recorder answers on the test's own thread; the case store is a real one.
#include "DeviceTestSupport.h"

#include "common/store/AdoDatabase.h"
#include "common/store/AdoRecordset.h"
#include "common/store/CaseStore.h"
#include "ecg/device/DeviceCommands.h"

#include "tests/support/OtherUser.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A loop link that runs a step once the record is asked for, before the recorder's answer
// is read: what another user does while the download runs.
class HookedLink : public LoopLink {
public:
    using LoopLink::LoopLink;
    bool SendReport(const Report& report) override
    {
        const bool sent = LoopLink::SendReport(report);
        if (sent && report[1] == 0xA0 && afterRequest) {
            afterRequest();
        }
        return sent;
    }

    std::function<void()> afterRequest;
};

std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class Download : public DeviceFolder {
protected:
    void SetUp() override
    {
        DeviceFolder::SetUp();
        if (!OtherUser::Possible()) {
            GTEST_SKIP() << "another user's files need a test running as root";
        }
        CreateCaseStoreFile(m_folder / "CaseManage.mdb");
        m_recorder.AddRecord(TheRecord());
        m_link.Bind(m_context);
        m_ui.rows = {RecordRow{L"0", L"2500", L"1", L"2026-12-02 09:30:01", L"60", L"Normal"}};
        // The data folder is shared with the other user's group, and the other user can reach it.
        ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0711), 0);
        ASSERT_TRUE(OtherUser::ShareWithGroup(Data()));
    }

    fs::path Data() const { return m_folder / "data"; }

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

// The other user swaps tmp.dat for a link to a file of the user's own once the record is
// asked for. The samples still go into the buffer the download made, and the case is stored
// from it: the user's file never grows by the ECG, nor does the case hold its words.
TEST_F(Download, TheBufferSwappedForALinkMidwayStaysTheOneTheSamplesGoTo)
{
    const fs::path words = PrivateFile(m_folder / "home" / "words.txt", "the user's own words");
    const std::string tmpDat = TmpDat().string();
    m_link.afterRequest = [&] {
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

struct DayFolderCase {
    const char* name;
    bool link; // a link to the user's photos; else a folder the other user made
};

void PrintTo(const DayFolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class DayFolderInTheWay : public Download, public ::testing::WithParamInterface<DayFolderCase> {};

// Before the download the other user puts something of theirs where the record's day folder
// belongs. The download uses none of it: nothing is removed through it or written into it,
// the case is not kept, and the user is told which folder was refused and why.
TEST_P(DayFolderInTheWay, IsRefusedWithItsNameAndNothingGoesThroughIt)
{
    const DayFolderCase& c = GetParam();
    const fs::path photos = m_folder / "photos";
    const fs::path holiday = PrivateFile(photos / "1" / "holiday.jpg", "sunny");
    const std::string day = (Data() / "2026-12-02").string();
    const std::string target = photos.string();
    ASSERT_TRUE(OtherUser::Run([&] {
        return c.link ? ::symlink(target.c_str(), day.c_str()) == 0
                      : ::mkdir(day.c_str(), 0777) == 0 && ::chmod(day.c_str(), 0777) == 0;
    }));

    EXPECT_EQ(Upload(), 0);
    const std::wstring reason = c.link ? L"a link of another user's is in its place" : L"a folder of another user's is in its place";
    EXPECT_EQ(m_ui.messages, std::vector<std::wstring>{L"Record 1 failed, code:5\nThe folder " + Paths::ToWide(day) +
                                                       L" was not used: " + reason});
    EXPECT_EQ(ReadFileBytes(holiday), "sunny");
    EXPECT_EQ(FolderEntries(photos), std::vector<std::string>{"1"});
    EXPECT_EQ(FolderEntries(photos / "1"), std::vector<std::string>{"holiday.jpg"});
    if (!c.link) {
        EXPECT_TRUE(FolderEntries(day).empty());
    }
    EXPECT_TRUE(Cases().empty());
    EXPECT_FALSE(fs::exists(fs::symlink_status(TmpDat())));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DayFolderInTheWay,
                         ::testing::Values(DayFolderCase{"LinkToTheUsersPhotos", true},
                                           DayFolderCase{"AnotherUsersFolder", false}),
                         [](const ::testing::TestParamInfo<DayFolderCase>& info) { return info.param.name; });

} // namespace
