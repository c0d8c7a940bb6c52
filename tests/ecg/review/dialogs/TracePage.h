// A case review page for the trace view's tests: the trace panel's controls (and the list
// and query group the layout measures by) as the page template places them, the view on
// it, language texts and a data folder with a case database that SpO2's live view fills.
// Header only.
#pragma once

#include "common/files/Paths.h"
#include "common/language/LngTable.h"
#include "common/store/AdoRecordset.h"
#include "common/store/CaseStore.h"
#include "ecg/review/dialogs/TraceView.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Settings.h"
#include "platform/PrivateMessages.h"
#include "platform/dialogs/DialogTemplate.h"
#include "spo2/app/Folders.h"
#include "spo2/live/DlgManager.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

inline const char* kTracePageTemplate = R"(
DIALOG 0 0 560 300 "" child
CONTROL 1507 listview 4 4 404 276 ""
CONTROL 1560 groupbox 414 4 140 118 ""
CONTROL 1586 static 420 18 40 10 ""
CONTROL 1587 edit 464 16 84 13 "" border
CONTROL 1546 combobox 464 34 84 60 "" dropdownlist
CONTROL 1531 button 420 100 60 16 ""
CONTROL 1547 button 486 100 62 16 ""
CONTROL 1563 groupbox 700 4 140 118 ""
CONTROL 1564 edit 706 16 128 100 "" multiline border
CONTROL 1558 custom 600 4 10 276 ""
CONTROL 1571 static 700 132 34 10 ""
CONTROL 1550 combobox 738 130 96 60 "" dropdownlist
CONTROL 1572 static 700 150 34 10 ""
CONTROL 1551 combobox 738 148 96 60 "" dropdownlist
CONTROL 1573 static 700 168 34 10 ""
CONTROL 1552 combobox 738 166 96 60 "" dropdownlist
CONTROL 1614 static 700 186 34 10 ""
CONTROL 1613 edit 738 184 96 13 "" border
CONTROL 1553 button 700 206 64 16 ""
CONTROL 1548 button 770 206 64 16 ""
CONTROL 1549 button 700 226 64 16 ""
)";

class TracePage {
public:
    explicit TracePage(const std::string& language = "English")
    {
        TestApp();
        namespace fs = std::filesystem;
        fs::create_directories(m_folder / "language");
        fs::copy_file(SourceFolder() / "res/talvix/language" / (language + ".ini"),
                      m_folder / "language" / (language + ".ini"));
        SetLanguageFolder(Paths::ToWide(m_folder / "language"));
        ScanLanguages();
        g_strLanguage = std::wstring(language.begin(), language.end());
        LoadCurrentLanguage();

        m_app.m_strExeDir = Paths::ToWide(m_folder.Path()) + L"/";
        m_app.m_strDataDir = m_app.m_strExeDir + L"data/";
        CreateCaseStoreFile(m_folder / "CaseManage.mdb");
        m_app.m_db.Open(MakeCaseStoreConnectionString(m_app.m_strExeDir));

        const auto parsed = DialogTemplate::Parse(QString::fromUtf8(kTracePageTemplate));
        page = std::make_unique<QDialog>();
        BuildDialog(*parsed, *page);
        page->resize(page->width() + 40, page->height());
        view = new CTraceView(page.get());
        view->LayoutTracePanel();
        view->ApplyTexts();
        view->InitTrace(2);
    }

    // The page's switch to the trace panel (the list side hidden, the trace side shown).
    void ShowTrace()
    {
        for (const int id : {1507, 1560, 1586, 1587, 1546, 1531, 1547}) {
            FindControl(page.get(), id)->hide();
        }
        view->SetWaveMode(true);
        view->UpdateScrollRange(view->TraceWidth());
    }

    // A case stored by SpO2's own ECG store, as when a recorder's strip has been fetched:
    // the row (start, length, "HR:" remark, heart rate, findings, type 0), then ecg.dat in the
    // folder the one builder names. Talvix's program folder is SpO2's HX37 folder.
    TraceCase StoreCase(const std::vector<int16_t>& samples, int heartRate = 72,
                        const std::array<uint8_t, 6>& findings = {},
                        const SpO2DateTime& start = SpO2DateTime(2026, 12, 13, 8, 15, 30))
    {
        if (!m_spo2) {
            LoadLanguage(L""); // SpO2's built-in finding texts
            m_spo2 = std::make_unique<CDlgManager>(nullptr, WM_LIVE_NOTIFY);
        }
        GetHX37Folder() = m_app.m_strExeDir;
        std::vector<EcgRecord>& strips = m_spo2->StoredData().records.ecg;
        strips.push_back(EcgRecord{start, heartRate, findings, static_cast<int>(samples.size()), samples});
        EXPECT_TRUE(m_spo2->StoreEcgRecord(static_cast<int>(strips.size()) - 1));
        GetHX37Folder().clear();

        std::wstring id;
        std::wstring time;
        CADORecordset last(&m_app.m_db);
        last.Open(L"Select * From [CaseManage] Order By ID Desc", 1);
        last.GetFieldValue(L"ID", id);
        last.GetFieldValue(L"CaseSmpTime", time);
        last.Close();
        return TraceCase{id, time, TracePatient{L"Li Wei", L"Male", L"52"}};
    }
    std::filesystem::path CaseFolder(const TraceCase& c) const
    {
        return *CaseFolderPath(m_app.m_strDataDir, c.checkTime, c.id);
    }

    TempProgramFolder m_folder; // SpO2's settings file goes here too, not beside the sources
    CEcgAppState m_app;
    std::unique_ptr<CDlgManager> m_spo2; // made on the first case stored
    std::unique_ptr<QDialog> page;
    CTraceView* view = nullptr;
};
