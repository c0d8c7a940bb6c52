// Merlix in process, offscreen: its command line, the merge window with its lists, every
// message it shows (answered by the scripted responder) and the About box, with shots in
// English and Chinese.
#include "merge/dialogs/MergeApp.h"
#include "merge/dialogs/MergeAboutDlg.h"
#include "merge/dialogs/MergeDlg.h"

#include "common/base/Clock.h"
#include "common/text/CodePage.h"
#include "common/language/LngTable.h"
#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "merge/MergeDataFolder.h"
#include "merge/MergeKeys.h"
#include "platform/dialogs/MessageBox.h"
#include "tests/support/FileRights.h"
#include "tests/support/FullDisk.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SegmentBuilder.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLocale>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <random>
#include <set>

namespace fs = std::filesystem;

namespace {

struct Box {
    std::wstring text;
    std::wstring caption;
    std::vector<std::wstring> buttons;
    MsgBoxIcon icon;
    QString key; // the language key whose text the box shows
};

class MergeDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        fs::create_directories(m_program.Path() / "log");
        fs::copy(SourceFolder() / "res" / "merge" / "Language", m_program.Path() / "Language",
                 fs::copy_options::recursive);
        fs::create_directories(DataFolder());
        GetMergeDataFolder() = Paths::ToWide(DataFolder());
        LoadLanguage(L"");
        CodePage::SetAnsiCodePage("WINDOWS-1252");
        const auto now = Clock::Now();
        Clock::SetNowSource([now] { return now; });
    }
    void TearDown() override
    {
        Clock::SetNowSource({});
        LoadLanguage(L"");
        CodePage::SetAnsiCodePage("WINDOWS-1252");
        GetMergeDataFolder().clear();
    }

    fs::path DataFolder() const { return m_root.Path() / "A" / "Seg"; }

    // Answers every box with its first button, keeps it, and saves a shot of it under the
    // name of its language key when a shot name prefix is set.
    ScopedMsgBoxResponder Recorder()
    {
        return ScopedMsgBoxResponder([this](const MsgBoxRequest& request, QMessageBox& box) {
            m_boxes.push_back({request.text, request.caption, request.buttons, request.icon, KeyOf(request.text)});
            if (!m_shotPrefix.isEmpty()) {
                box.show();
                SaveShot(box, m_shotPrefix + KeyOf(request.text));
                box.hide();
            }
            return 1;
        });
    }

    static QString KeyOf(const std::wstring& text)
    {
        const std::pair<int, const char*> keys[] = {
            {STR_ArgNumErr, "STR_ArgNumErr"}, {STR_NoFileMerge, "STR_NoFileMerge"},
            {STR_SelectUserFirst, "STR_SelectUserFirst"}, {STR_SelectStartTimeFirst, "STR_SelectStartTimeFirst"},
            {STR_SelectLengthFirst, "STR_SelectLengthFirst"}, {STR_mergeFailed, "STR_mergeFailed"}};
        for (const auto& [key, name] : keys)
            if (text.starts_with(GetLngText(key)))
                return QLatin1String(name);
        // The set-aside box starts with a segment's name, the cause's text after it.
        const std::wstring setAside = GetLngText(STR_SetAsideData);
        if (text.find(setAside.substr(setAside.find(L"%s") + 2)) != std::wstring::npos)
            return QStringLiteral("SetAside");
        return QStringLiteral("STR_mergeSuccess");
    }

    // Users 1 (Ann, two days), 2 (Bob) and 10 (Cy).
    void WriteThreeUsers()
    {
        const std::tuple<const wchar_t*, int, SpO2DateTime> segments[] = {
            {L"Ann", 1, {2021, 6, 1, 22, 0, 0}}, {L"Ann", 1, {2021, 6, 2, 1, 0, 0}},
            {L"Bob", 2, {2021, 7, 4, 23, 0, 0}}, {L"Cy", 10, {2021, 8, 9, 21, 30, 0}}};
        int data = 0;
        for (const auto& [name, user, start] : segments) {
            Segment segment = Segment::FourByte(120, start, ++data);
            segment.userName = name;
            segment.userIndex = user;
            segment.dataIndex = data;
            segment.Write(DataFolder());
        }
    }

    // The first choice of the joint recording's name, at the test's fixed clock.
    fs::path FirstJoint(const std::string& userPart) const
    {
        const std::tm now = Clock::LocalTime(Clock::Now());
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &now);
        return m_root.Path() / "A" / (userPart + "-" + stamp + "joint.SpO2");
    }

    static QStringList Items(const QComboBox* combo)
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }

    TempProgramFolder m_program;
    TempFolder m_root;
    std::vector<Box> m_boxes;
    QString m_shotPrefix;
};

TEST_F(MergeDlgTest, FewerThanTwoParametersShowTheEnglishErrorAndEnd)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"Merlix"}, std::vector<std::string>{"Merlix", "/some/folder"}}) {
        LoadLanguage(L"Chinese_Simplified.lng"); // what an earlier start left means nothing
        m_boxes.clear();
        auto recorder = Recorder();
        CMergeApp app(arguments);
        EXPECT_FALSE(app.InitInstance());
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, L"The number of command line arguments is incorrect!");
        EXPECT_EQ(m_boxes[0].caption, L"Merlix");
        EXPECT_EQ(m_boxes[0].buttons, std::vector<std::wstring>{L"Ok"});
        EXPECT_EQ(m_boxes[0].icon, MsgBoxIcon::Hand);
    }
}

TEST_F(MergeDlgTest, TheCommandLineGivesFolderAndLanguageAndIgnoresTheRest)
{
    auto recorder = Recorder();
    EXPECT_TRUE(ParseMergeCommandLine({"Merlix", "/x/Seg", "Chinese_Simplified.lng", "third"}));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(GetMergeDataFolder(), L"/x/Seg");
    EXPECT_EQ(GetLngText(STR_Merlix), L"Merlix");
    EXPECT_EQ(GetLngText(BTN_Merge), L"合并");
    EXPECT_EQ(CodePage::AnsiCodePage(), CodePage::AnsiCodePageForLanguage(L"Chinese_Simplified.lng"));
    // The dialogs Qt draws and the dates speak the language too.
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    // A language file that cannot be read leaves the English texts.
    EXPECT_TRUE(ParseMergeCommandLine({"Merlix", "/x/Seg", "Klingon.lng"}));
    EXPECT_EQ(GetLngText(BTN_Merge), L"Merge");
    EXPECT_EQ(QLocale().language(), QLocale::English);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

// A folder name is bytes: one that is no UTF-8 (here Latin-1 "Seg\xE9") reaches every open
// as it came, for the scan, the joint recording beside the folder and the joint list in it.
TEST_F(MergeDlgTest, ADataFolderWhoseNameIsNoUtf8IsMergedFrom)
{
    const fs::path folder = m_root.Path() / "A" / "Seg\xE9";
    fs::create_directories(folder);
    Segment segment = Segment::FourByte(120, {2021, 6, 1, 22, 0, 0}, 1);
    segment.userName = L"Ann";
    segment.Write(folder);

    auto recorder = Recorder();
    ASSERT_TRUE(ParseMergeCommandLine({"Merlix", folder.string(), "English.lng"}));
    CMergeDlg dialog;
    dialog.InitDialog();
    ASSERT_TRUE(m_boxes.empty()) << QString::fromStdWString(m_boxes[0].text).toStdString();
    dialog.show();
    dialog.MergeButton()->click();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].key, QStringLiteral("STR_mergeSuccess"));
    const std::tm now = Clock::LocalTime(Clock::Now());
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &now);
    const fs::path joint = m_root.Path() / "A" / ("Ann_1_0_Seg\xE9-" + std::string(stamp) + "joint.SpO2");
    EXPECT_EQ(ReadFileBytes(joint).size(), 1084u + 4u * 120u);
    EXPECT_TRUE(fs::exists(folder / "Seg\xE9.ini"));
}

TEST_F(MergeDlgTest, AnEmptyDataFolderEndsMerlixWithoutAWindow)
{
    auto recorder = Recorder();
    CMergeApp app({"Merlix", DataFolder().string(), "English.lng"});
    EXPECT_FALSE(app.InitInstance());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, L"No files found to be merged!");
    EXPECT_EQ(m_boxes[0].caption, L"Merlix");
    EXPECT_EQ(m_boxes[0].icon, MsgBoxIcon::None);
    EXPECT_EQ(QApplication::topLevelWidgets().count(), 0) << "no window stayed behind";
}

TEST_F(MergeDlgTest, ListsUsersByTextWithTheirIndexAndTheirOwnDates)
{
    WriteThreeUsers();
    auto recorder = Recorder();
    CMergeDlg dialog;
    dialog.InitDialog();
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Merlix"));
    EXPECT_EQ(dialog.MergeButton()->text(), QStringLiteral("Merge"));
    EXPECT_EQ(dialog.GetDlgItem<QLabel>(CMergeDlg::IDC_STATIC_DAY)->text(), QStringLiteral("Day"));
    // User 10 between users 1 and 2, each entry with its own index.
    EXPECT_EQ(Items(dialog.UserList()), (QStringList{"1_Ann", "10_Cy", "2_Bob"}));
    for (const auto& [row, index] : {std::pair{0, 1}, std::pair{1, 10}, std::pair{2, 2}})
        EXPECT_EQ(dialog.UserList()->itemData(row).toInt(), index);
    EXPECT_EQ(dialog.UserList()->currentIndex(), 0);
    EXPECT_EQ(Items(dialog.StartList()), (QStringList{"2021-06-01", "2021-06-02"}));
    EXPECT_EQ(dialog.StartList()->currentText(), QStringLiteral("2021-06-01"));
    EXPECT_EQ(Items(dialog.LengthList()), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(dialog.LengthList()->currentText(), QStringLiteral("2"));
    dialog.show();
    SaveShot(dialog, QStringLiteral("Merlix_en_CMergeDlg"));

    // Picking another user replaces the dates with that user's only.
    dialog.UserList()->setCurrentIndex(2);
    emit dialog.UserList()->activated(2);
    EXPECT_EQ(Items(dialog.StartList()), (QStringList{"2021-07-04"}));
    EXPECT_EQ(dialog.StartList()->currentIndex(), 0);
}

TEST_F(MergeDlgTest, ChineseWindowAndAboutBox)
{
    WriteThreeUsers();
    ASSERT_GT(LoadLanguage(L"Chinese_Simplified.lng"), 0);
    CMergeDlg dialog;
    dialog.InitDialog();
    EXPECT_EQ(dialog.MergeButton()->text(), QStringLiteral("合并"));
    EXPECT_EQ(dialog.GetDlgItem<QLabel>(CMergeDlg::IDC_STATIC_USER)->text(), QStringLiteral("选择用户"));
    dialog.show();
    SaveShot(dialog, QStringLiteral("Merlix_zh_CMergeDlg"));

    CMergeAboutDlg about;
    about.InitDialog();
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于 Merlix"));
    EXPECT_EQ(about.GetDlgItem<QLabel>(CMergeAboutDlg::IDC_STATIC_VERSION)->text(), QStringLiteral("Merlix 版本1.0.0.0"));
    about.show();
    SaveShot(about, QStringLiteral("Merlix_zh_CMergeAboutDlg"));
}

TEST_F(MergeDlgTest, TheAboutEntryOpensTheAboutBoxOnlyWhenItHasAText)
{
    WriteThreeUsers();
    {
        CMergeDlg dialog;
        dialog.InitDialog();
        auto* entry = dialog.findChild<QAction*>(QStringLiteral("AboutMenuEntry"));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->text(), QStringLiteral("&About"));
        CMergeAboutDlg* opened = nullptr;
        QTimer::singleShot(0, &dialog, [&opened] {
            opened = qobject_cast<CMergeAboutDlg*>(QApplication::activeModalWidget());
            if (opened) {
                EXPECT_EQ(opened->windowTitle(), QStringLiteral("About Merlix"));
                EXPECT_EQ(opened->GetDlgItem<QLabel>(CMergeAboutDlg::IDC_STATIC_VERSION)->text(),
                          QStringLiteral("Merlix Version1.0.0.0"));
                EXPECT_EQ(opened->GetDlgItem<QPushButton>(IDOK)->text(), QStringLiteral("Ok"));
                EXPECT_FALSE(opened->GetDlgItem<QLabel>(CMergeAboutDlg::IDC_STATIC_ICON)->pixmap().isNull());
                SaveShot(*opened, QStringLiteral("Merlix_en_CMergeAboutDlg"));
                opened->GetDlgItem<QPushButton>(IDOK)->click();
            }
        });
        entry->trigger();
        EXPECT_NE(opened, nullptr);
    }
    // A language that leaves "MENU_About" empty: no entry.
    WriteFileBytes(m_program.Path() / "Language" / "NoAbout.lng",
                   std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(L"MENU_About<==>\r\nBTN_Merge<==>Join\r\n"));
    ASSERT_EQ(LoadLanguage(L"NoAbout.lng"), 2);
    CMergeDlg dialog;
    dialog.InitDialog();
    EXPECT_EQ(dialog.findChild<QAction*>(QStringLiteral("AboutMenuEntry")), nullptr);
    EXPECT_EQ(dialog.MergeButton()->text(), QStringLiteral("Join"));
}

// Every segment set aside: one box that names each file as it is now called with why it was
// set aside (and why one kept its name), every user listed without dates, and Merge asks for a
// start date and leaves the window open.
TEST_F(MergeDlgTest, AllSegmentsSetAside)
{
    Segment empty = Segment::FourByte(0, {2021, 6, 1, 22, 0, 0});
    empty.userName = L"Ann";
    const fs::path emptyPath = empty.Write(DataFolder());
    Segment leap = Segment::FourByte(5, {2021, 2, 29, 22, 0, 0});
    leap.userIndex = 2;
    const fs::path leapPath = leap.Write(DataFolder());
    WriteFileBytes(DataFolder() / "noindex_20210601_1.part", "x");
    // A name the cut segment cannot take: it keeps its own.
    Segment cut = Segment::FourByte(5, {2021, 6, 1, 23, 0, 0});
    cut.userIndex = 3;
    const fs::path cutPath = DataFolder() / Paths::FromWide(cut.FileName());
    WriteFileBytes(cutPath, cut.Bytes().substr(0, 1100));
    fs::create_directory(cutPath.string() + ".data_err");

    auto recorder = Recorder();
    CMergeDlg dialog;
    dialog.InitDialog();
    ASSERT_EQ(m_boxes.size(), 1u);
    // In the order of the names.
    const std::wstring expected =
        Paths::ToWide(emptyPath.filename()) + L".data_err: the file is not a recording, or it is damaged, so it was "
        L"set aside and is not merged.\n\n" + Paths::ToWide(leapPath.filename()) + L".starttime_err: the start time in "
        L"the file is not a valid date and time, so the file was set aside and is not merged.\n\n"
        + Paths::ToWide(cutPath.filename()) + L": the file is not a recording, or it is damaged, so it was set aside "
        L"and is not merged.\nIt keeps its name, as it could not be renamed to " + Paths::ToWide(cutPath) + L".data_err: "
        L"File exists.\n\nnoindex_20210601_1.part.filename_err: the file name does not give the user and the record "
        L"number, so the file was set aside and is not merged.";
    EXPECT_EQ(m_boxes[0].text, expected);
    EXPECT_EQ(m_boxes[0].icon, MsgBoxIcon::None);
    EXPECT_EQ(Items(dialog.UserList()), (QStringList{"1_Ann", "2_Bob", "3_Bob"}));
    EXPECT_EQ(dialog.StartList()->count(), 0);

    dialog.show();
    dialog.MergeButton()->click();
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1].text, L"Please select the start time of the data you want to merge!");
    EXPECT_TRUE(dialog.isVisible());
}

// Each segment the scan sets aside is named with its own cause, in every shipped language: a
// recording one sample past four weeks, bytes of no recording, a recording cut short, a link
// in a segment's place and a file that cannot be opened. All keep the suffix of a file that
// cannot be read. Shots in English, German and Chinese.
TEST_F(MergeDlgTest, EachSegmentSetAsideIsNamedWithItsOwnCause)
{
    auto recorder = Recorder();
    {
        CMergeApp start({"Merlix"}); // Merlix's start sets its words for refusals
        start.InitInstance();
    }
    const SpO2DateTime start{2021, 6, 1, 22, 0, 0};
    const auto segment = [&](const wchar_t* user, int dataIndex, int count) {
        Segment made = Segment::FourByte(count, start);
        made.userName = user;
        made.dataIndex = dataIndex;
        return made;
    };
    const fs::path elsewhere = m_root.Path() / "elsewhere";
    for (const std::string& language : ShippedLanguages()) {
        SCOPED_TRACE(language);
        m_boxes.clear();
        ASSERT_GT(LoadLanguage(std::wstring(language.begin(), language.end()) + L".lng"), 0);
        m_shotPrefix = language == "English" || language == "German" || language == "Chinese_Simplified"
                           ? QStringLiteral("Merlix_EachCause_%1_").arg(QString::fromStdString(language))
                           : QString();
        fs::remove_all(DataFolder());
        fs::remove_all(elsewhere);
        fs::create_directories(DataFolder());
        fs::create_directories(elsewhere);

        // One sample past four weeks: the samples a hole in the file, of the length they ask for.
        Segment tooLong = segment(L"Long", 1, 1);
        tooLong.countOverride = kMostRecordingSamples + 1LL;
        const fs::path tooLongPath = tooLong.Write(DataFolder());
        fs::resize_file(tooLongPath, 1084 + 4 * static_cast<std::uintmax_t>(kMostRecordingSamples + 1LL));
        std::string random(2000, '\0');
        std::mt19937 generator(5);
        for (char& byte : random)
            byte = static_cast<char>(generator());
        random[0] = 'R'; // no size mark
        const fs::path randomPath = DataFolder() / Paths::FromWide(segment(L"Random", 2, 10).FileName());
        WriteFileBytes(randomPath, random);
        const Segment cut = segment(L"Cut", 3, 10);
        const fs::path cutPath = DataFolder() / Paths::FromWide(cut.FileName());
        WriteFileBytes(cutPath, cut.Bytes().substr(0, 1084 + 4 * 9 + 1));
        const fs::path linkPath = DataFolder() / Paths::FromWide(segment(L"Link", 4, 10).FileName());
        fs::create_symlink(segment(L"Link", 4, 10).Write(elsewhere), linkPath);
        const fs::path lockedPath = segment(L"Locked", 5, 10).Write(DataFolder());
        fs::permissions(lockedPath, fs::perms::none);
        {
            // The locked segment unreadable, as for an ordinary user, also when the tests run as root.
            OrdinaryFileRights rights;
            CMergeDlg dialog;
            dialog.InitDialog();
        }
        ASSERT_EQ(m_boxes.size(), 1u);
        // Each under its new name, in the order of the names, with its own cause.
        const auto named = [](const fs::path& path) { return Paths::ToWide(path.filename()) + L".data_err"; };
        const std::wstring causes[] = {
            FormatLngText(GetLngText(STR_SetAsideData), {named(cutPath)}),
            FormatLngText(GetLngText(STR_SetAsideLink), {named(linkPath)}),
            FormatLngText(GetLngText(STR_SetAsideUnopened), {named(lockedPath), SystemErrorText(EACCES)}),
            FormatLngText(FormatLngText(GetLngText(STR_SetAsideTooLong), {28}), {named(tooLongPath)}),
            FormatLngText(GetLngText(STR_SetAsideData), {named(randomPath)}),
        };
        EXPECT_EQ(m_boxes[0].text, causes[0] + L"\n\n" + causes[1] + L"\n\n" + causes[2] + L"\n\n" + causes[3]
                                       + L"\n\n" + causes[4]);
        // The causes' own texts, after the file's name, differ from each other.
        const std::set<std::wstring> texts = {GetLngText(STR_SetAsideData), GetLngText(STR_SetAsideLink),
                                              GetLngText(STR_SetAsideUnopened), GetLngText(STR_SetAsideTooLong)};
        EXPECT_EQ(texts.size(), 4u);
        if (language == "English") {
            EXPECT_EQ(causes[0], named(cutPath) + L": the file is not a recording, or it is damaged, so it was set aside "
                                                  L"and is not merged.");
            EXPECT_EQ(causes[1], named(linkPath) + L": this name is a symbolic link, and segments are not read through "
                                                   L"links, so it was set aside and is not merged.");
            EXPECT_EQ(causes[2], named(lockedPath) + L": the file could not be opened (Permission denied), so it was set "
                                                     L"aside and is not merged.");
            EXPECT_EQ(causes[3], named(tooLongPath) + L": the recording is longer than 28 days, so it was set aside and "
                                                      L"is not merged.");
        }
        if (language == "German") {
            EXPECT_NE(causes[2].find(L"(Keine Berechtigung)"), std::wstring::npos) << "the reason in the language";
        }
        for (const fs::path& path : {tooLongPath, randomPath, cutPath, linkPath, lockedPath}) {
            EXPECT_FALSE(fs::exists(path)) << path;
            EXPECT_TRUE(fs::is_symlink(path.string() + ".data_err") || fs::exists(path.string() + ".data_err")) << path;
        }
    }
    SetOwnErrorWords({});
}

TEST_F(MergeDlgTest, AMissingChoiceIsAskedForAndTheWindowStays)
{
    WriteThreeUsers();
    auto recorder = Recorder();
    CMergeDlg dialog;
    dialog.InitDialog();
    dialog.show();
    dialog.LengthList()->setCurrentIndex(-1);
    dialog.MergeButton()->click();
    dialog.UserList()->setCurrentIndex(-1);
    dialog.MergeButton()->click();
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[0].text, L"Please select the length of the interval of the data you want to merge!");
    EXPECT_EQ(m_boxes[1].text, L"Please select the users who need to merge!");
    EXPECT_EQ(m_boxes[1].caption, L"Merlix");
    EXPECT_TRUE(dialog.isVisible());
    for (const auto& entry : fs::directory_iterator(m_root.Path() / "A"))
        EXPECT_TRUE(entry.is_directory()) << "nothing written: " << entry.path();
}

TEST_F(MergeDlgTest, MergeReportsTheJointPathAndCloses)
{
    WriteThreeUsers();
    // A translation with more conversions than its one "%s": only that one is filled.
    WriteFileBytes(m_program.Path() / "Language" / "Odd.lng",
                   std::string("\xFF\xFE", 2)
                       + CodePage::WideToUtf16Le(L"STR_mergeSuccess<==>Done: %s (%d %n %s %x)\r\n"));
    ASSERT_EQ(LoadLanguage(L"Odd.lng"), 1);
    auto recorder = Recorder();
    CMergeDlg dialog;
    dialog.InitDialog();
    dialog.show();
    dialog.MergeButton()->click();
    ASSERT_EQ(m_boxes.size(), 1u);
    const std::tm now = Clock::LocalTime(Clock::Now());
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &now);
    const fs::path joint = m_root.Path() / "A" / ("Ann_1_0_Seg-" + std::string(stamp) + "joint.SpO2");
    EXPECT_EQ(m_boxes[0].text, L"Done: " + Paths::ToWide(joint) + L" (%d %n %s %x)");
    EXPECT_TRUE(fs::exists(joint));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), IDOK);
}

// A joint recording that cannot be written: one box says that the merge failed, which file
// and why; nothing of the merge is left, and the window closes.
TEST_F(MergeDlgTest, AFailedMergeSaysWhichFileAndWhyAndCloses)
{
    WriteThreeUsers();
    auto recorder = Recorder();
    CMergeDlg dialog;
    dialog.InitDialog();
    dialog.show();
    {
        FullDisk disk(1500);
        dialog.MergeButton()->click();
    }
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, L"Merge files failed!\n" + Paths::ToWide(FirstJoint("Ann_1_0_Seg")) + L"\n\nFile too large.");
    EXPECT_EQ(m_boxes[0].icon, MsgBoxIcon::None);
    for (const auto& entry : fs::directory_iterator(m_root.Path() / "A"))
        EXPECT_TRUE(entry.is_directory()) << "left behind: " << entry.path();
    EXPECT_FALSE(dialog.isVisible());
}

// A name of the joint recording's set another user took first: the merge is written under the
// next free set, the box names it, and the segment an overlap set aside is named with why.
TEST_F(MergeDlgTest, ATakenNameMergesUnderTheNextAndTheBoxSaysWhereAndWhatWasLeftOut)
{
    WriteThreeUsers();
    Segment overlapping = Segment::FourByte(120, {2021, 6, 1, 22, 1, 0}, 7);
    overlapping.userName = L"Ann";
    overlapping.dataIndex = 9;
    overlapping.Write(DataFolder());
    const fs::path theirs = m_root.Path() / "A" / (FirstJoint("Ann_1_0_Seg").stem().string() + ".txt");
    WriteFileBytes(theirs, "someone else's");
    auto recorder = Recorder();
    CMergeDlg dialog;
    dialog.InitDialog();
    dialog.show();
    dialog.MergeButton()->click();
    ASSERT_EQ(m_boxes.size(), 1u);
    const std::wstring& text = m_boxes[0].text;
    const std::wstring said = L"The merged file was successful! The file name is ";
    ASSERT_TRUE(text.starts_with(said)) << CodePage::WideToUtf8(text);
    const fs::path joint = Paths::FromWide(text.substr(said.size(), text.find(L".SpO2.") + 5 - said.size()));
    EXPECT_NE(joint, FirstJoint("Ann_1_0_Seg"));
    EXPECT_TRUE(fs::exists(joint));
    EXPECT_EQ(ReadFileBytes(theirs), "someone else's");
    EXPECT_EQ(text.substr(text.find(L".SpO2.") + 6),
              L"\n\nAnn_1_1_20210601220000_1.part.overlap_err: the next segment starts before this one ends, so this "
              L"one was set aside and is not in the joint recording.");
    EXPECT_FALSE(dialog.isVisible());
}

// Every message Merlix shows, in English and in Chinese, for a person to look at.
TEST_F(MergeDlgTest, MessageShots)
{
    for (const char* language : {"en", "zh"}) {
        LoadLanguage(QString::fromLatin1(language) == QLatin1String("zh") ? L"Chinese_Simplified.lng" : L"");
        m_shotPrefix = QStringLiteral("Merlix_%1_").arg(QLatin1String(language));
        auto recorder = Recorder();
        for (const auto& entry : fs::directory_iterator(DataFolder()))
            fs::remove(entry.path());
        {
            CMergeDlg empty; // no file at all
            empty.InitDialog();
        }
        WriteThreeUsers();
        // A segment of each cause set aside at the scan, and one that overlaps Ann's first.
        Segment bad = Segment::FourByte(0, {2021, 6, 1, 22, 0, 0});
        bad.userName = L"Eve";
        bad.userIndex = 5;
        bad.Write(DataFolder());
        Segment leap = Segment::FourByte(5, {2021, 2, 29, 22, 0, 0});
        leap.userIndex = 6;
        leap.Write(DataFolder());
        WriteFileBytes(DataFolder() / "noindex_20210601_1.part", "x");
        Segment overlapping = Segment::FourByte(120, {2021, 6, 1, 22, 1, 0}, 7);
        overlapping.userName = L"Ann";
        overlapping.dataIndex = 9;
        overlapping.Write(DataFolder());
        CMergeDlg dialog;
        dialog.InitDialog();
        dialog.show();
        dialog.LengthList()->setCurrentIndex(-1);
        dialog.MergeButton()->click();
        dialog.StartList()->setCurrentIndex(-1);
        dialog.MergeButton()->click();
        dialog.UserList()->setCurrentIndex(-1);
        dialog.MergeButton()->click();
        dialog.UserList()->setCurrentIndex(0);
        dialog.StartList()->setCurrentIndex(0);
        dialog.LengthList()->setCurrentIndex(0);
        dialog.MergeButton()->click(); // succeeds, the overlapped segment set aside
        CMergeDlg again;
        again.InitDialog();
        again.show();
        {
            FullDisk disk(1500); // the joint recording does not fit
            again.MergeButton()->click();
        }
        if (QLatin1String(language) == QLatin1String("en")) {
            CMergeApp app({"Merlix"});
            app.InitInstance();
        }
        for (const auto& entry : fs::directory_iterator(m_root.Path() / "A"))
            if (entry.is_regular_file())
                fs::remove(entry.path());
    }
    std::set<QString> keys;
    for (const Box& box : m_boxes)
        keys.insert(box.key);
    EXPECT_EQ(keys, (std::set<QString>{"STR_NoFileMerge", "SetAside", "STR_SelectLengthFirst", "STR_SelectStartTimeFirst",
                                       "STR_SelectUserFirst", "STR_mergeSuccess", "STR_mergeFailed", "STR_ArgNumErr"}));
    EXPECT_EQ(m_boxes.size(), 8u + 7u) << "Chinese has no command-line box";
}

// A joint file that cannot be written is named with why, in the user's language: here a folder
// the user may not write into.
TEST_F(MergeDlgTest, AFileThatCannotBeWrittenIsNamedWithWhyInTheLanguage)
{
    WriteThreeUsers();
    m_shotPrefix = QStringLiteral("Merlix_de_");
    auto recorder = Recorder();
    {
        CMergeApp start({"Merlix"}); // Merlix's start sets its words for refusals
        start.InitInstance();
    }
    m_boxes.clear();
    ASSERT_GT(LoadLanguage(L"German.lng"), 0);
    CMergeDlg dialog;
    dialog.InitDialog();
    dialog.show();
    const fs::path parent = m_root.Path() / "A";
    fs::permissions(parent, fs::perms::owner_read | fs::perms::owner_exec);
    {
        OrdinaryFileRights rights;
        dialog.MergeButton()->click();
    }
    fs::permissions(parent, fs::perms::owner_all);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, GetLngText(STR_mergeFailed) + L"\n" + Paths::ToWide(FirstJoint("Ann_1_0_Seg"))
                                   + L"\n\nKeine Berechtigung.");
    EXPECT_EQ(m_boxes[0].caption, L"Merlix");
}

// A link refused where a folder should be, as it stands in a folder other users may write, is
// worded by Merlix in each shipped language.
TEST_F(MergeDlgTest, ALinkInAFolderOthersMayWriteIsWordedInEachLanguage)
{
    auto recorder = Recorder();
    {
        CMergeApp start({"Merlix"}); // Merlix's start sets its words for refusals
        start.InitInstance();
    }
    const std::wstring english = SystemErrorText(kSharedFolderLinkError);
    EXPECT_EQ(english, L"other users may write this folder, which holds the link in brackets or lies on its way, so the link is not followed; make the folder writable by you alone, or put a real folder in the link's place");
    for (const std::string& language : ShippedLanguages()) {
        SCOPED_TRACE(language);
        if (language != "English") {
            ASSERT_GT(LoadLanguage(std::wstring(language.begin(), language.end()) + L".lng"), 0);
            EXPECT_NE(SystemErrorText(kSharedFolderLinkError), english);
        }
        EXPECT_EQ(SystemErrorText(kSharedFolderLinkError), GetLngText(STR_SharedFolderLinkInPlace));
    }
    SetOwnErrorWords({});
}

// The build lays out the program folder, SpO2's Joint folder, where SpO2 starts it: the
// binary and one language file per SpO2 name.
TEST(MerlixProgramFolder, HoldsTheBinaryAndTheLanguageFiles)
{
    const fs::path folder = fs::path(MERLIX_BINARY).parent_path();
    EXPECT_EQ(folder.filename(), "Joint");
    EXPECT_EQ(folder.parent_path().filename(), "SpO2");
    const fs::path source = SourceFolder() / "res" / "merge" / "Language";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(source)) {
        if (entry.path().extension() != ".lng")
            continue;
        ++files;
        EXPECT_EQ(ReadFileBytes(folder / "Language" / entry.path().filename()), ReadFileBytes(entry.path()))
            << entry.path().filename();
    }
    EXPECT_EQ(files, 8);
    EXPECT_FALSE(fs::exists(folder / "Language" / "source"));
}

} // namespace
