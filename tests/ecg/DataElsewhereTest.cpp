// Talvix with its data folder moved to a bigger disk and linked back, the link the user's own:
// every flow over the data folder works through the link as it works on the folder itself,
// through the program's own steps (the device page's download from the scripted recorder, the
// case review page's view, its print button, its delete), and what it makes or removes lies
// in the folder the link leads to. The link stays as the user made it. The disk is another
// folder of the same file system, or a real other file system mounted below a folder of
// root's.
#include "common/files/Paths.h"
#include "common/store/CaseStore.h"
#include "common/store/CppSQLite3.h"
#include "ecg/device/DeviceCommands.h"
#include "ecg/device/WaitEvent.h"
#include "ecg/print/dialogs/ReportHooks.h"
#include "ecg/print/dialogs/ReportPrinter.h"
#include "ecg/review/dialogs/CaseReviewDlg.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Settings.h"
#include "ecg/shell/dialogs/ReportListCtrl.h"
#include "platform/dialogs/DialogFonts.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/dialogs/PrintDialog.h"
#include "tests/ecg/device/DeviceTestSupport.h"
#include "tests/support/CaseTestName.h"
#include "tests/support/DatabaseRows.h"
#include "tests/support/OtherUser.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Where the data folder was moved to: a folder of the same file system, or another file
// system (a tmpfs mounted on a folder below one of root's that others may pass but not write,
// as /mnt is).
enum class Disk { SameFileSystem, OtherFileSystem };

// Talvix's program folder as it is installed, its data folder moved to a disk elsewhere and
// linked back by the user; the application object over it, every message box answered with
// its first button and kept.
class LinkedDataWorld {
public:
    explicit LinkedDataWorld(Disk onDisk)
    {
        if (onDisk == Disk::OtherFileSystem) {
            ::chmod(disk.Path().c_str(), 0755);
            m_otherDisk.emplace(disk / "disk", 256u << 20);
            EXPECT_TRUE(m_otherDisk->Ready()) << "no file system of its own at " << disk / "disk";
        }
        TestApp();
        RegisterDialogFonts();
        fs::create_directories(folder / "language");
        fs::copy_file(SourceFolder() / "res/talvix/language/English.ini", folder / "language/English.ini");
        WriteFileBytes(folder / "Settings.ini",
                       "[SYSTEM]\r\nHANDSHAKEKEY=" + std::string(kTestKeyHex) + "\r\n[PAMA]\r\nLANGUAGE=English\r\n");
        app.m_strExeDir = Paths::ToWide(folder.Path()) + L"/";
        app.m_strDataDir = app.m_strExeDir + L"data/";
        app.m_nAnalyze = 1;
        fs::create_directories(Moved());
        fs::create_directory_symlink(Moved(), Data());
        CreateCaseStoreFile(folder / "CaseManage.mdb");
        Paths::SetProgramFolder(folder.Path());
        LoadSettings(app.m_strExeDir);
        LoadCurrentLanguage();
    }
    ~LinkedDataWorld()
    {
        m_page.reset();
        Paths::SetProgramFolder({});
        g_strLanguage = L"English";
    }
    LinkedDataWorld(const LinkedDataWorld&) = delete;
    LinkedDataWorld& operator=(const LinkedDataWorld&) = delete;

    fs::path Data() const { return folder / "data"; }
    fs::path Moved() const { return m_otherDisk ? m_otherDisk->Path() / "data" : disk / "data"; }

    // A stored case of ten seconds, its samples in its folder on the disk elsewhere.
    void StoreCase()
    {
        CppSQLite3DB db;
        db.Open((folder / "CaseManage.mdb").string().c_str());
        db.ExecuteUpdate("INSERT INTO CaseManage (CaseName, CaseSex, CaseAge, CaseSmpTime, CaseLength, CaseHR, "
                         "CaseType) VALUES ('Li', '0', 45, '2013-05-06 10:20:30', '2500', '72', 0)");
        db.Close();
        fs::create_directories(Moved() / "2013-05-06/1");
        std::vector<int16_t> samples(2500, 2048);
        for (size_t i = 0; i < samples.size(); i += 250) {
            samples[i] = 2148;
        }
        EXPECT_TRUE(WriteEcgSamples(Moved() / "2013-05-06/1/ecg.dat", samples));
    }

    // The case review page as the main window makes it, its print buttons attached.
    CCaseReviewDlg& Page()
    {
        if (!m_page) {
            EXPECT_TRUE(app.m_db.Open(MakeCaseStoreConnectionString(app.m_strExeDir)));
            m_page = std::make_unique<CCaseReviewDlg>();
            m_page->InitDialog();
            AttachReportPrinting(*m_page);
            m_page->resize(900, 620);
            m_page->show();
        }
        return *m_page;
    }

    // The stored case opened on the page, as a click on its row and Review do.
    void ViewCase()
    {
        CCaseReviewDlg& page = Page();
        CReportListCtrl& list = page.List();
        list.selectionModel()->select(list.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        page.OnCaseReview();
    }

    std::string Rows() const
    {
        return DatabaseRows(folder / "CaseManage.mdb", "SELECT ID, CaseName, CaseSmpTime FROM CaseManage ORDER BY ID");
    }

    TempFolder folder;
    TempFolder disk;
    CEcgAppState app;
    std::vector<std::wstring> told;

private:
    // Unmounted before its folder goes.
    std::optional<SmallDisk> m_otherDisk;
    ScopedMsgBoxResponder m_boxes{[this](const MsgBoxRequest& request, QMessageBox&) {
        told.push_back(request.text);
        return 1;
    }};
    std::unique_ptr<CCaseReviewDlg> m_page;
};

std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The device page's download of one record from the scripted recorder into the case store.
void Download(LinkedDataWorld& world)
{
    EXPECT_EQ(DownloadTheRecord(world.app.m_strExeDir, world.app.m_strDataDir, world.told), 1);
    EXPECT_EQ(world.Rows(), "1|NULL|2026-12-02 09:30:01\n");
    EXPECT_EQ(ReadFileBytes(world.Moved() / "2026-12-02/1/ecg.dat"), Stored(TheRecord().samples));
    // The download's buffer went once the case was stored.
    EXPECT_EQ(Entries(world.Moved()), std::vector<std::string>{"2026-12-02"});
}

void ViewCase(LinkedDataWorld& world)
{
    world.StoreCase();
    world.ViewCase();
    EXPECT_TRUE(world.Page().IsWaveMode());
    // The samples a second of the trace, derived the first time the case is viewed.
    EXPECT_EQ(Entries(world.Moved() / "2013-05-06/1"), (std::vector<std::string>{"ecg.dat", "ecg1k.dat", "tmpecg.dat"}));
}

void PrintCase(LinkedDataWorld& world)
{
    world.StoreCase();
    world.ViewCase();
    ASSERT_TRUE(world.Page().IsWaveMode());
    const ScopedPrintersPresent printers(true);
    const fs::path pdf = world.folder / "ECG Report.pdf";
    const ScopedPrintDialogResponder dialog([&](QPrintDialog&, QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        return true;
    });
    world.Page().GetDlgItem<QAbstractButton>(1549)->click();
    EXPECT_GT(fs::file_size(pdf), 1000u);
}

void DeleteCase(LinkedDataWorld& world)
{
    world.StoreCase();
    CCaseReviewDlg& page = world.Page();
    CReportListCtrl& list = page.List();
    list.selectionModel()->select(list.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    page.OnCommand(CCaseReviewDlg::kDeleteCommand);
    // Only the question before the delete.
    ASSERT_EQ(world.told, std::vector<std::wstring>{GetLanguageText(L"IDC_TXT_0006")});
    world.told.clear();
    EXPECT_EQ(world.Rows(), "");
    EXPECT_TRUE(Entries(world.Moved()).empty());
}

struct Flow {
    const char* name;
    std::function<void(LinkedDataWorld&)> run;
};

void PrintTo(const Flow& flow, std::ostream* os)
{
    *os << flow.name;
}

// The flow over the data folder moved to the disk: nothing told, the link as the user made it.
void RunFlow(const Flow& flow, Disk onDisk)
{
    LinkedDataWorld world(onDisk);
    flow.run(world);
    std::string told;
    for (const std::wstring& text : world.told) {
        told += "\n  " + Paths::FromWide(text).string();
    }
    EXPECT_TRUE(world.told.empty()) << "told:" << told;
    EXPECT_TRUE(fs::is_symlink(world.Data()));
    EXPECT_EQ(fs::read_symlink(world.Data()), world.Moved());
}

const Flow kFlows[] = {
    {"download a record", Download},
    {"view a stored case", ViewCase},
    {"print a stored case", PrintCase},
    {"delete a stored case", DeleteCase},
};

class DataElsewhere : public ::testing::TestWithParam<Flow> {};

TEST_P(DataElsewhere, WorksThroughTheUsersOwnLink)
{
    RunFlow(GetParam(), Disk::SameFileSystem);
}

INSTANTIATE_TEST_SUITE_P(Flows, DataElsewhere, ::testing::ValuesIn(kFlows), CaseTestName<Flow>);

// The same flows with the data folder on a real other file system, below a folder of root's.
using DataOnAnotherDisk = DataElsewhere;

TEST_P(DataOnAnotherDisk, WorksThroughTheUsersOwnLink)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "a file system of its own needs a test running as root";
    }
    RunFlow(GetParam(), Disk::OtherFileSystem);
}

INSTANTIATE_TEST_SUITE_P(Flows, DataOnAnotherDisk, ::testing::ValuesIn(kFlows), CaseTestName<Flow>);

} // namespace
