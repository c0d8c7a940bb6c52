// The colour-scheme chooser over generated scheme folders: the sorted list and the row
// chosen at start, every check's message in the order the checks run, and SpO2.ini written
// to disk only after a scheme passed.
#include "spo2/ui/dialogs/DlgChooseColorScheme.h"

#include "common/language/LngTable.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/ui/ColorSchemeChoice.h"
#include "tests/spo2/graphs/draw/SchemeFolder.h"
#include "tests/spo2/ui/DialogShots.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QListWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Dlg = CDlgChooseColorScheme;

// The program runs in its own folder: the chooser looks there.
class InFolder {
public:
    // Saves the current folder before switching into the given one, and the destructor switches
    // back, so each test's relative lookups land in its own temporary program folder.
    explicit InFolder(const fs::path& folder) : m_previous(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

class DlgChooseColorSchemeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        LoadLanguage(L"");
        // SpO2.ini is written to disk and then parsed into the shared settings object, so disk and
        // memory both start at "old". The tests compare the file's bytes before and after to tell
        // whether the dialog wrote anything.
        WriteFileBytes(m_folder / "SpO2.ini", "[General]\r\nColorScheme=old\r\n");
        GetSpO2Ini().Parse();
    }
    // Collects the list texts in display order, so one comparison checks both the names and their
    // sorting.
    static QStringList Rows(const Dlg& dialog)
    {
        QStringList rows;
        for (int i = 0; i < dialog.List()->count(); ++i) {
            rows << dialog.List()->item(i)->text();
        }
        return rows;
    }
    // Reads a fresh CUnicodeIniFile from the path instead of the shared GetSpO2Ini(), so the
    // result shows what reached the disk and not only what is held in memory.
    static std::wstring StoredOnDisk(const fs::path& ini)
    {
        CUnicodeIniFile file(ini.wstring());
        file.Parse();
        std::wstring value;
        file.GetValue(IniName::General, IniName::ColorScheme, value);
        return value;
    }

    // Members are built in declaration order and destroyed in reverse. The temporary folder
    // therefore exists before m_inFolder switches into it, and the previous folder is restored
    // before the temporary one is torn down.
    TempProgramFolder m_folder;
    InFolder m_inFolder{m_folder.Path()};
};

TEST_F(DlgChooseColorSchemeTest, FoldersSortedIgnoringCaseAndTheSavedOneChosen)
{
    // The names are in mixed case. Ordinal order would put "Alpha" and "Delta" before "beta", so
    // the expected Alpha, beta, Delta, gamma shows that the sort ignores case.
    for (const char* name : {"gamma", "beta", "Delta", "Alpha"}) {
        fs::create_directories(m_folder / "colorscheme" / name);
    }
    // A plain file inside colorscheme must not appear in the list, so only folders count as
    // schemes.
    std::ofstream(m_folder / "colorscheme" / "a-file.txt") << "not a scheme";
    EXPECT_EQ(ListColorSchemes(m_folder.Path()), (std::vector<std::wstring>{L"Alpha", L"beta", L"Delta", L"gamma"}));

    struct Case {
        const char* saved;
        int row;
    };
    // "beta" selects row 1 and "gamma" row 3. "BETA" gives row 0, just like an absent name or an
    // empty value, so matching the saved name is case-sensitive and any miss falls back to the
    // first row.
    const Case cases[] = {{"beta", 1}, {"gamma", 3}, {"BETA", 0}, {"gone", 0}, {"", 0}};
    for (const Case& c : cases) {
        // The saved value is set before each dialog is built, because InitDialog reads it to
        // choose the starting row.
        GetSpO2Ini().SetValue(IniName::General, IniName::ColorScheme, QString::fromUtf8(c.saved).toStdWString(), true);
        Dlg dialog;
        dialog.InitDialog();
        EXPECT_EQ(Rows(dialog), QStringList({"Alpha", "beta", "Delta", "gamma"}));
        EXPECT_EQ(dialog.List()->currentRow(), c.row) << c.saved;
        // The title check and the screenshot run only once, in the "beta" case.
        if (c.row == 1) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("color scheme"));
            dialog.show();
            SaveShot(dialog, QStringLiteral("ui_dlg_choose_color_scheme"));
            dialog.hide();
        }
    }
}

TEST_F(DlgChooseColorSchemeTest, NoSchemeFolderGivesAnEmptyListAndOkAsksForARow)
{
    std::vector<MsgBoxRequest> boxes;
    // Each box is recorded instead of being shown, and returning 1 takes the place of the user's
    // answer.
    const ScopedMsgBoxResponder responder([&boxes](const MsgBoxRequest& request, QMessageBox&) {
        boxes.push_back(request);
        return 1;
    });
    const std::string before = ReadFileBytes(m_folder / "SpO2.ini");
    Dlg dialog;
    dialog.InitDialog();
    EXPECT_EQ(dialog.List()->count(), 0);
    // OK with an empty list raises exactly one warning, leaves the result at 0 (neither IDOK nor
    // IDCANCEL) and leaves SpO2.ini byte for byte as it was.
    dialog.accept();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"please check color scheme");
    EXPECT_EQ(boxes[0].caption, L"WARRING!");
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(ReadFileBytes(m_folder / "SpO2.ini"), before);
}

// change edits a default SchemeFiles before it is written as the "Night" scheme. A null message
// means the scheme must pass.
struct SchemeCase {
    const char* name;
    void (*change)(SchemeFiles&);
    const wchar_t* message; // nullptr: the scheme passes
};

// The sizes accepted are not a range. For spo2map, 564x50 and 552x50 pass while 560x50, which lies
// between them, fails, and a height of 51 fails with the same "width" message. PImap 300x27 passes
// but 300x28 fails, and Decimal_point 9x28 passes but 10x28 fails.
const SchemeCase kSchemes[] = {
    {"complete", [](SchemeFiles&) {}, nullptr},
    {"no config.ini", [](SchemeFiles& f) { f.writeConfig = false; }, nullptr},
    {"spo2map 564x50", [](SchemeFiles& f) { f.bitmaps["spo2map.bmp"] = {564, 50}; }, nullptr},
    {"spo2map 552x50", [](SchemeFiles& f) { f.bitmaps["spo2map.bmp"] = {552, 50}; }, nullptr},
    {"spo2map 560x50", [](SchemeFiles& f) { f.bitmaps["spo2map.bmp"] = {560, 50}; }, L"Spo2 bitmap width uncurrent"},
    {"spo2map 564x51", [](SchemeFiles& f) { f.bitmaps["spo2map.bmp"] = {564, 51}; }, L"Spo2 bitmap width uncurrent"},
    {"pulsemap 570x50", [](SchemeFiles& f) { f.bitmaps["pulsemap.bmp"] = {570, 50}; }, L"Pulse bitmap width uncurrent"},
    {"PImap 300x27", [](SchemeFiles& f) { f.bitmaps["PImap.bmp"] = {300, 27}; }, nullptr},
    {"PImap 300x28", [](SchemeFiles& f) { f.bitmaps["PImap.bmp"] = {300, 28}; }, L"PI bitmap width uncurrent"},
    {"Decimal_point 9x28", [](SchemeFiles& f) { f.bitmaps["Decimal_point.bmp"] = {9, 28}; }, nullptr},
    {"Decimal_point 10x28", [](SchemeFiles& f) { f.bitmaps["Decimal_point.bmp"] = {10, 28}; },
     L"Decimal_pointmap size bitmap file is not valid!"},
    {"spo2_alarm 25x17", [](SchemeFiles& f) { f.bitmaps["spo2_alarm.bmp"] = {25, 17}; },
     L"Spo2alarmsize bitmap file is not valid!"},
    {"pulse_alarm 17x26", [](SchemeFiles& f) { f.bitmaps["pulse_alarm.bmp"] = {17, 26}; },
     L"Pulsealarmsize bitmap file is not valid!"},
    {"spo2map missing", [](SchemeFiles& f) { f.bitmaps["spo2map.bmp"] = {}; }, L"Spo2 bitmap file does not exist!"},
    {"pulse_alarm missing", [](SchemeFiles& f) { f.bitmaps["pulse_alarm.bmp"] = {}; },
     L"Pulsealarm bitmap file does not exist!"},
    {"Decimal_point missing", [](SchemeFiles& f) { f.bitmaps["Decimal_point.bmp"] = {}; },
     L"Decimal_pointmap bitmap file does not exist!"},
    // The order of the checks: colours, then every bitmap's presence, then the sizes.
    {"waveG 256 before a missing bitmap",
     [](SchemeFiles& f) {
         // A waveG of 256 is reported even though pulsemap is also missing, which shows that the
         // colour values are checked before any bitmap's presence.
         f.config["waveG"] = "256";
         f.bitmaps["pulsemap.bmp"] = {};
     },
     L"The profile data is not correct,please modified retry!"},
    {"waveG -1", [](SchemeFiles& f) { f.config["waveG"] = "-1"; },
     L"The profile data is not correct,please modified retry!"},
    {"a missing bitmap before a wrong size",
     [](SchemeFiles& f) {
         // A wrong spo2map size together with a missing pulse_alarm reports only the missing file,
         // so every presence check runs before any size check.
         f.bitmaps["spo2map.bmp"] = {560, 50};
         f.bitmaps["pulse_alarm.bmp"] = {};
     },
     L"Pulsealarm bitmap file does not exist!"},
};

TEST_F(DlgChooseColorSchemeTest, ChecksInOrderAndStoresOnlyAPassingScheme)
{
    for (const SchemeCase& c : kSchemes) {
        // The scheme folder is removed so each case lists only "Night", which the count of 1 below
        // relies on.
        fs::remove_all(m_folder / "colorscheme");
        // The ini is reset on disk and reparsed for every case, so each case starts from "old"
        // whatever the previous case stored.
        WriteFileBytes(m_folder / "SpO2.ini", "[General]\r\nColorScheme=old\r\n");
        GetSpO2Ini().Parse();
        SchemeFiles files;
        c.change(files);
        WriteScheme(m_folder / "colorscheme" / "Night", files);
        const std::string before = ReadFileBytes(m_folder / "SpO2.ini");

        std::vector<MsgBoxRequest> boxes;
        Dlg dialog;
        dialog.InitDialog();
        dialog.show();
        // Installed after show, so it records only the boxes raised by accept. Every box is
        // captured, but only the "spo2map 560x50" case saves its image.
        const ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox& box) {
            boxes.push_back(request);
            if (std::string(c.name) == "spo2map 560x50") {
                SaveImageShot(DialogWithMessage(dialog, box), QStringLiteral("ui_dlg_choose_color_scheme_message"));
            }
            return 1;
        });
        dialog.accept();
        if (!c.message) {
            EXPECT_TRUE(boxes.empty()) << c.name;
            EXPECT_EQ(dialog.result(), IDOK) << c.name;
            // A passing scheme is read back from disk at once, not merely from memory.
            EXPECT_EQ(StoredOnDisk(m_folder / "SpO2.ini"), L"Night") << c.name << ": saved at once";
        } else {
            ASSERT_EQ(boxes.size(), 1u) << c.name;
            EXPECT_EQ(boxes[0].text, c.message) << c.name;
            EXPECT_EQ(boxes[0].caption, L"SCHEME ERROR!") << c.name;
            // On a failed check the dialog stays open with its list intact, the file's bytes are
            // unchanged and the in-memory value is still "old".
            EXPECT_TRUE(dialog.isVisible()) << c.name << ": the dialog stays open";
            EXPECT_EQ(dialog.List()->count(), 1) << c.name;
            EXPECT_EQ(ReadFileBytes(m_folder / "SpO2.ini"), before) << c.name;
            std::wstring value;
            GetSpO2Ini().GetValue(IniName::General, IniName::ColorScheme, value);
            EXPECT_EQ(value, L"old") << c.name;
        }
        dialog.hide();
    }
}

TEST_F(DlgChooseColorSchemeTest, CancelStoresNothing)
{
    WriteScheme(m_folder / "colorscheme" / "Night", SchemeFiles{});
    const std::string before = ReadFileBytes(m_folder / "SpO2.ini");
    Dlg dialog;
    dialog.InitDialog();
    // Cancel gives IDCANCEL and writes nothing, even though a complete "Night" scheme exists and
    // would pass.
    dialog.reject();
    EXPECT_EQ(dialog.result(), IDCANCEL);
    EXPECT_EQ(ReadFileBytes(m_folder / "SpO2.ini"), before);
}

} // namespace
