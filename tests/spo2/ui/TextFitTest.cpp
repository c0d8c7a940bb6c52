// Every SpO2 dialog in every shipped language: each control's text, and the caption, fits
// its control with the dialog's font. A failure lists the offenders as a table. Shots of
// every dialog in English, Chinese and Russian go under build/shots/textfit/SpO2/.
#include "common/language/LngTable.h"
#include "common/language/dialogs/QtLanguage.h"
#include "platform/dialogs/DialogTemplate.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/app/dialogs/DlgLngInfo.h"
#include "spo2/app/dialogs/DlgPassword.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/dialogs/DlgSetDeviceInfo.h"
#include "spo2/live/dialogs/DlgAlarmSetting.h"
#include "spo2/live/dialogs/DlgProgress.h"
#include "spo2/live/dialogs/DlgSendSaveData.h"
#include "spo2/live/dialogs/DlgZ4WSaveData.h"
#include "spo2/recording/dialogs/DlgUserHisFile.h"
#include "spo2/recording/dialogs/DlgUserInfo.h"
#include "spo2/report/dialogs/DlgDeagnosticInfo.h"
#include "spo2/report/dialogs/DlgReportTitle.h"
#include "spo2/report/dialogs/DlgSetDistributionRange.h"
#include "spo2/report/dialogs/DlgWaitReport.h"
#include "spo2/report/dialogs/PrintAbortDlg.h"
#include "spo2/review/dialogs/DlgAnaParam.h"
#include "spo2/review/dialogs/DlgExData.h"
#include "spo2/ui/dialogs/AboutDlg.h"
#include "spo2/ui/dialogs/DlgChooseColorScheme.h"
#include "spo2/ui/dialogs/DlgDisParam.h"
#include "spo2/ui/dialogs/DlgInput.h"
#include "spo2/ui/dialogs/DlgScanCom.h"
#include "spo2/ui/dialogs/DlgUnitSet.h"
#include "tests/spo2/links/ScanFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/TempFolder.h"
#include "tests/support/dialogs/ProgramDialogs.h"
#include "tests/support/dialogs/TextFit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One state of one dialog worth checking: the template and the dialog as the program shows it.
struct DialogState {
    QString name;   // the template
    QString state;  // what the program shows in it
    std::function<std::unique_ptr<QWidget>()> make;
};

template <class T>
std::unique_ptr<QWidget> Initialised(std::unique_ptr<T> dialog)
{
    dialog->InitDialog();
    return dialog;
}

// A device's stored-data catalogue: two users, three records.
void FillStoredData(CDlgSendSaveData& dialog)
{
    const SpO2DateTime start(2024, 3, 5, 22, 41, 7);
    dialog.SetRecordIndices({{28800, 3600}, {600}});
    dialog.SetRecordInfos({{start, start}, {start}});
    dialog.SetUserNames({L"User 1", L"User 2"});
    dialog.SetUserInfos({{SpO2UserInfo{}, SpO2UserInfo{}}, {SpO2UserInfo{}}});
    dialog.SetFlag(1);
}

class SpO2TextFit : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        TestApp();
        ResetDeviceStateFlags();
        ClearScanOptions();
        GetSpO2Ini().Parse();
        GetCustomIni().Parse();
        SerialOnlyScanSettings();
        GetCustomIni().AddSection(IniName::SaveData);
        fs::create_directories(m_folder / "Data");
        fs::create_directories(m_folder / "colorscheme" / "Standard");
        fs::create_directories(m_folder / "colorscheme" / "Warm");
        const std::string& language = GetParam();
        // The password dialog loads the stored language: it finds this one, and asks nothing.
        GetSpO2Ini().SetValue(IniName::General, IniName::Language, std::wstring(language.begin(), language.end()) + L".lng",
                              true);
        UseShippedLanguage(m_folder.Path(), "spo2", language);
    }
    void TearDown() override
    {
        GetSpO2Ini().SetValue(IniName::General, IniName::Language, L"", true);
        LoadLanguage(L"");
        UseQtLanguage(LocaleForLanguage(L""));
        ClearScanOptions();
        ResetDeviceStateFlags();
        SaveScanSettings();
    }

    std::vector<DialogState> States()
    {
        std::vector<DialogState> states = {
            {"CAboutDlg", "", [] { return Initialised(std::make_unique<CAboutDlg>()); }},
            {"CZVRLogo", "", [] { return Initialised(std::make_unique<CZVRLogo>()); }},
            {"CDlgAlarmSetting", "", [] { return Initialised(std::make_unique<CDlgAlarmSetting>()); }},
            {"CDlgAnaParam", "", [] { return Initialised(std::make_unique<CDlgAnaParam>()); }},
            {"CDlgChooseColorScheme", "", [] { return Initialised(std::make_unique<CDlgChooseColorScheme>()); }},
            {"CDlgDeagnosticInfo", "", [] { return Initialised(std::make_unique<CDlgDeagnosticInfo>()); }},
            {"CDlgDisParam", "review", [] {
                 auto dialog = std::make_unique<CDlgDisParam>();
                 dialog->SetReviewMode(true);
                 return Initialised(std::move(dialog));
             }},
            {"CDlgDisParam", "live", [] { return Initialised(std::make_unique<CDlgDisParam>()); }},
            {"CDlgExData", "", [] {
                 auto dialog = std::make_unique<CDlgExData>();
                 dialog->SetLists({L"22:41:07 - 22:45:30", L"23:10:00 - 23:12:15"}, {0, 1000}, {263, 1135});
                 return Initialised(std::move(dialog));
             }},
            {"CDlgInput", "device unique id", [] {
                 std::unique_ptr<CDlgInput> dialog = MakeDeviceUniqueIdDialog(nullptr, L"123456789012");
                 return Initialised(std::move(dialog));
             }},
            {"CDlgLngInfo", "", [] {
                 auto dialog = std::make_unique<CDlgLngInfo>();
                 dialog->ScanLanguageFiles();
                 return Initialised(std::move(dialog));
             }},
            {"CDlgPassword", "", [] { return Initialised(std::make_unique<CDlgPassword>()); }},
            {"CDlgProgress", "stored data", [] {
                 auto dialog = std::make_unique<CDlgProgress>(std::wstring(), 0u);
                 dialog->InitDialog();
                 dialog->SetCaption(GetLngText(STR_ReceivingDeviceStoredData));
                 dialog->SetText(GetLngText(LIST_UserIndex) + L" : 1," + GetLngText(LIST_DataIndex) + L" : 2.");
                 return std::unique_ptr<QWidget>(std::move(dialog));
             }},
            {"CDlgReportTitle", "", [] { return Initialised(std::make_unique<CDlgReportTitle>()); }},
            {"CDlgReview", "", [] {
                 return std::unique_ptr<QWidget>(BuildDialog(*DialogTemplate::Load(QStringLiteral("CDlgReview")), nullptr));
             }},
            {"CDlgScanCom", "", [this] {
                 auto dialog = std::make_unique<CDlgScanCom>(nullptr, m_machine, m_memory);
                 return Initialised(std::move(dialog));
             }},
            {"CDlgSendSaveData", "", [] {
                 auto dialog = std::make_unique<CDlgSendSaveData>();
                 FillStoredData(*dialog);
                 return Initialised(std::move(dialog));
             }},
            {"CDlgSetDeviceInfo", "with type and company", [] {
                 auto dialog = std::make_unique<CDlgSetDeviceInfo>(nullptr, true);
                 dialog->SetShowStorageModel(1);
                 return Initialised(std::move(dialog));
             }},
            {"CDlgSetDistributionRange", "", [] { return Initialised(std::make_unique<CDlgSetDistributionRange>()); }},
            {"CDlgUnitSet", "", [] { return Initialised(std::make_unique<CDlgUnitSet>()); }},
            {"CDlgUserHisFile", "", [] { return Initialised(std::make_unique<CDlgUserHisFile>(std::wstring())); }},
            {"CDlgUserInfo", "user information", [] { return Initialised(std::make_unique<CDlgUserInfo>()); }},
            {"CDlgUserInfo", "save to file", [] {
                 auto dialog = std::make_unique<CDlgUserInfo>();
                 dialog->SetMode(1);
                 dialog->SetName(L"Anna Maria");
                 return Initialised(std::move(dialog));
             }},
            {"CDlgWaitReport", "", [this] {
                 return Initialised(std::make_unique<CDlgWaitReport>(nullptr, (m_folder / "base.pdf").wstring()));
             }},
            {"CDlgZ4WSaveData", "download", [] {
                 auto dialog = std::make_unique<CDlgZ4WSaveData>();
                 dialog->SetRecordCounts({{0, 1}, {1, 1}, {3, 1}, {6, 1}});
                 return Initialised(std::move(dialog));
             }},
            {"CDlgZ4WSaveData", "review", [] {
                 auto dialog = std::make_unique<CDlgZ4WSaveData>();
                 dialog->SetMode(1);
                 return Initialised(std::move(dialog));
             }},
            {"CPrintAbortDlg", "", [] { return Initialised(std::make_unique<CPrintAbortDlg>()); }},
        };
        return states;
    }

    TempProgramFolder m_folder;
    FakeScanMachine m_machine;
    ScanMemory m_memory;
    // Whatever a dialog asks while it opens is answered with its first button.
    ScopedMsgBoxResponder m_responder{[](const MsgBoxRequest&, QMessageBox&) { return 1; }};
};

TEST_P(SpO2TextFit, EveryTextFitsItsControl)
{
    const QString language = QString::fromStdString(GetParam());
    const bool shots = language == "English" || language == "Chinese_Simplified" || language == "Russian";
    MisfitTable table;
    std::set<QString> seen;
    for (const DialogState& state : States()) {
        std::unique_ptr<QWidget> dialog = state.make();
        ASSERT_NE(dialog, nullptr) << state.name.toStdString();
        dialog->show();
        QCoreApplication::processEvents();
        const QString name = state.state.isEmpty() ? state.name : state.name + QLatin1Char('/') + state.state;
        table.Add(name, language, FindTextMisfits(*dialog));
        if (shots) {
            SaveDialogShot(*dialog, QStringLiteral("textfit/SpO2/") + language, name);
        }
        dialog->close();
        seen.insert(state.name);
    }
    QStringList templates = SpO2DialogTemplates();
    templates.sort();
    EXPECT_EQ(QStringList(seen.begin(), seen.end()), templates) << "every SpO2 template is looked at";
    EXPECT_TRUE(table.Empty()) << table.Count() << " texts do not fit:\n" << table.Table().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, SpO2TextFit,
                         ::testing::ValuesIn(ShippedLanguages()), LanguageTestName);

} // namespace
