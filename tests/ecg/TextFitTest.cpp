// Every Talvix dialog in every shipped language: each control's text fits its control with
// the dialog's font (Talvix's own buttons draw their captions wrapped beside their icons,
// smaller where they must, inside their frames). A failure lists the offenders as a table.
// Shots of every dialog in every language go under build/shots/textfit/Talvix/.
#include "common/files/Paths.h"
#include "common/store/CaseStore.h"
#include "common/store/CppSQLite3.h"
#include "ecg/MainDlg.h"
#include "ecg/device/dialogs/BusyDlg.h"
#include "ecg/device/dialogs/DeviceDlg.h"
#include "ecg/device/dialogs/FirmwareDlg.h"
#include "ecg/device/dialogs/LoadingDlg.h"
#include "ecg/device/dialogs/WaitDlg.h"
#include "ecg/review/dialogs/CaseReviewDlg.h"
#include "ecg/review/dialogs/MeasureDlg.h"
#include "ecg/review/dialogs/PatientDlg.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Settings.h"
#include "ecg/shell/dialogs/AboutDlgs.h"
#include "ecg/shell/dialogs/ImageButton.h"
#include "ecg/shell/dialogs/SettingsDlg.h"
#include "platform/dialogs/DialogFonts.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/dialogs/TemplateDialog.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/dialogs/ProgramDialogs.h"
#include "tests/support/dialogs/TextFit.h"
#include "tests/support/painting/RecordingPaintDevice.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct DialogState {
    QString name;
    QString state;
    std::function<std::unique_ptr<QWidget>()> make;
};

template <class T>
std::unique_ptr<QWidget> Initialised(std::unique_ptr<T> dialog)
{
    dialog->InitDialog();
    return dialog;
}

// Talvix's buttons draw their caption themselves, centred and wrapped beside the icon: what
// they draw stays clear of the icon and inside their frame, a pixel off it (the skin's rounded
// edges are two pixels wide, a plain button's flat frame one).
std::optional<TextRoom> ImageButtonRoom(const QWidget& widget)
{
    const auto* button = dynamic_cast<const CImageButton*>(&widget);
    if (!button) {
        return std::nullopt;
    }
    const int clear = (dynamic_cast<const CSkinButton*>(button) ? 2 : 1) + 1;
    const QRect room = button->CaptionRect().intersected(button->rect().adjusted(clear, clear, -clear, -clear));
    RecordingPaintDevice device(button->width(), button->height());
    const_cast<CImageButton*>(button)->render(&device);
    QRectF drawn;
    QString lines;
    for (const RecordedText& text : device.Texts()) {
        if (!QString::fromStdWString(text.text).trimmed().isEmpty()) {
            drawn |= text.cell;
            lines += QString::fromStdWString(text.text);
        }
    }
    // A caption cut short is judged whole, as the button's font gives it.
    const auto letters = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); };
    if (drawn.isEmpty() || letters(lines) != letters(WithoutMnemonics(button->text()))) {
        return TextRoom{button->text(), room, true};
    }
    // Widths are measured in whole pixels where the text is placed and in fractions where it
    // is recorded: half a pixel either way is the same place.
    return TextRoom{button->text(), room, true, drawn.adjusted(0.5, 0.5, -0.5, -0.5).toAlignedRect()};
}

class TalvixTextFit : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        TestApp();
        RegisterDialogFonts();
        // The title picture and the icons as the program folder holds them.
        Paths::SetProgramFolder(SourceFolder() / "res" / "talvix");
        SetLanguageFolder(Paths::ToWide(SourceFolder() / "res/talvix/language"));
        ScanLanguages();
        const std::string& language = GetParam();
        g_strLanguage = std::wstring(language.begin(), language.end());
        LoadCurrentLanguage();
        m_app.m_strExeDir = Paths::ToWide(m_folder.Path()) + L"/";
        m_app.m_strDataDir = m_app.m_strExeDir + L"data/";
        m_app.m_nAnalyze = 1;
        CreateCaseStoreFile(m_folder / "CaseManage.mdb");
        ASSERT_TRUE(m_app.m_db.Open(MakeCaseStoreConnectionString(m_app.m_strExeDir)));
        AddCase();
    }
    void TearDown() override
    {
        g_strLanguage = L"English";
        LoadCurrentLanguage();
        Paths::SetProgramFolder({});
    }

    // One case of each sex, as the recorder stores them.
    void AddCase()
    {
        CppSQLite3DB db;
        db.Open((m_folder / "CaseManage.mdb").string().c_str());
        db.ExecuteUpdate("INSERT INTO CaseManage (CaseName, CaseSex, CaseAge, CaseSmpTime, CaseLength, CaseRemark, Doctor, "
                   "CaseType) VALUES ('Anna Maria Petrova', '1', '47', '2024-03-05 22:41:07', '7500', "
                   "'Sinus rhythm', 'Dr Ivanov', 0)");
        db.Close();
    }

    std::vector<DialogState> States()
    {
        const std::wstring exeDir = m_app.m_strExeDir;
        return {
            {"CAboutBoxDlg", "", [] { return Initialised(std::make_unique<CAboutBoxDlg>()); }},
            {"CMakerAboutDlg", "", [] { return Initialised(std::make_unique<CMakerAboutDlg>()); }},
            {"CBusyDlg", "", [] { return Initialised(std::make_unique<CBusyDlg>()); }},
            {"CFirmwareDlg", "", [] { return Initialised(std::make_unique<CFirmwareDlg>(L"")); }},
            {"CLoadingDlg", "", [exeDir] { return Initialised(std::make_unique<CLoadingDlg>(exeDir)); }},
            {"CWaitDlg", "", [] { return Initialised(std::make_unique<CWaitDlg>()); }},
            {"CMeasureDlg", "", [] { return Initialised(std::make_unique<CMeasureDlg>()); }},
            {"CPatientDlg", "", [] { return Initialised(std::make_unique<CPatientDlg>()); }},
            {"CSettingsDlg", "", [exeDir] { return Initialised(std::make_unique<CSettingsDlg>(exeDir)); }},
            {"CDeviceDlg", "", [] { return Initialised(std::make_unique<CDeviceDlg>()); }},
            {"CMainDlg", "", [] {
                 auto dialog = std::make_unique<CMainDlg>();
                 dialog->InitDialog();
                 dialog->resize(1000, 680);
                 return std::unique_ptr<QWidget>(std::move(dialog));
             }},
            {"CCaseReviewDlg", "list", [] { return Initialised(std::make_unique<CCaseReviewDlg>()); }},
            {"CCaseReviewDlg", "trace", [] {
                 auto page = std::make_unique<CCaseReviewDlg>();
                 page->InitDialog();
                 page->SetWaveMode(true);
                 return std::unique_ptr<QWidget>(std::move(page));
             }},
        };
    }

    TempFolder m_folder;
    CEcgAppState m_app;
    ScopedMsgBoxResponder m_responder{[](const MsgBoxRequest&, QMessageBox&) { return 1; }};
};

TEST_P(TalvixTextFit, EveryTextFitsItsControl)
{
    const QString language = QString::fromStdString(GetParam());
    MisfitTable table;
    std::set<QString> seen;
    for (const DialogState& state : States()) {
        std::unique_ptr<QWidget> dialog = state.make();
        dialog->show();
        QCoreApplication::processEvents();
        const QString name = state.state.isEmpty() ? state.name : state.name + QLatin1Char('/') + state.state;
        table.Add(name, language, FindTextMisfits(*dialog, {ImageButtonRoom}));
        SaveDialogShot(*dialog, QStringLiteral("textfit/Talvix/") + language, name);
        dialog->close();
        seen.insert(state.name);
    }
    QStringList templates = TalvixDialogTemplates();
    templates.sort();
    EXPECT_EQ(QStringList(seen.begin(), seen.end()), templates) << "every Talvix template is looked at";
    EXPECT_TRUE(table.Empty()) << table.Count() << " texts do not fit:\n" << table.Table().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, TalvixTextFit,
                         ::testing::Values("English", "Chinese", "Dutch", "French", "German", "Italian", "Spanish",
                                           "Russian"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
