/*
 * Tests LangMessageBox. It shows a Windows-style message box through Qt, takes its button captions
 * from the language table by key name, and maps the pressed button back to IDOK-style results.
 * kRegistered registers the keys and their built-in texts into the global table during static
 * initialisation. The fixture starts the test application and loads the built-in texts before and
 * after each test, so a translation cannot leak into another test. Each test installs a
 * ScopedMsgBoxResponder that sees the request, with its captions, icon, caption text and owner,
 * and answers with a button position instead of waiting for a user.
 */
#include "common/language/dialogs/LangMessageBox.h"

#include "common/text/CodePage.h"
#include "common/language/LngTable.h"
#include "platform/dialogs/MessageBox.h"

#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

namespace {

// The button keys a program registers, with built-in texts, and two texts of its own; the
// box finds the captions by key name.
constexpr LngDefaultText kTexts[] = {
    {L"BTN_Ok", L"Ok"}, {L"BTN_Cancel", L"Cancel"}, {L"BTN_Yes", L"Yes"}, {L"BTN_No", L"No"},
    {L"BTN_Abort", L"Abort"}, {L"BTN_Retry", L"Retry"}, {L"BTN_Ignore", L"Ignore"},
    {L"BTN_TryAgain", L"Try Again"}, {L"BTN_Continue", L"Continue"},
    {L"STR_Caption", L"Caption"}, {L"STR_Numbers", L"User %d, data %d failed"},
};

// The lambda runs once, before any test, only for its side effects; the bool it yields is never
// read.
const bool kRegistered = [] {
    for (const LngDefaultText& text : kTexts)
        RegisterLngKey(text.key);
    GetLngTable().SetBuiltInTexts(kTexts);
    return true;
}();

// false makes this a lookup only: an unregistered name gives 0.
int Key(const wchar_t* name)
{
    return GetLngTable().RegisterKey(name, false);
}

class LangMessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        LoadLanguage(L"");
    }
    // Resetting to the built-in texts here undoes the translation loaded in the last test of this
    // file.
    void TearDown() override { LoadLanguage(L""); }
};

// Shows a box of one type, answers with one position, returns what the caller sees.
int Answer(unsigned type, int position, MsgBoxRequest* seen = nullptr)
{
    // The responder lives until Answer returns, and it copies the request only when the caller
    // asked for it.
    ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox&) {
        if (seen) {
            *seen = request;
        }
        return position;
    });
    // The caption is passed as a std::wstring so that the optional holds a value. The nullopt case
    // is tested separately.
    return LangMessageBox(L"text", std::wstring(L"caption"), type);
}

} // namespace

TEST_F(LangMessageBoxTest, ButtonsAndAnswersByType)
{
    struct Case {
        unsigned type;
        std::vector<std::wstring> captions;
        std::vector<int> results; // for positions 1, 2, 3
    };
    const std::vector<Case> cases = {
        {MB_OK, {L"Ok"}, {IDOK}},
        {MB_OKCANCEL, {L"Ok", L"Cancel"}, {IDOK, IDCANCEL}},
        {MB_ABORTRETRYIGNORE, {L"Abort", L"Retry", L"Ignore"}, {IDABORT, IDRETRY, IDIGNORE}},
        {MB_YESNOCANCEL, {L"Yes", L"No", L"Cancel"}, {IDYES, IDNO, IDCANCEL}},
        {MB_YESNO, {L"Yes", L"No"}, {IDYES, IDNO}},
        {MB_RETRYCANCEL, {L"Retry", L"Cancel"}, {IDRETRY, IDCANCEL}},
        {MB_CANCELTRYCONTINUE, {L"Cancel", L"Try Again", L"Continue"}, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}},
        // Types without a Windows name show OK and answer its position less one.
        {7, {L"Ok"}, {0}},
        {15, {L"Ok"}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Positions count from 1. Position i + 1 must give results[i], and the captions must not
        // depend on the position.
        for (size_t i = 0; i < c.results.size(); ++i) {
            MsgBoxRequest seen;
            EXPECT_EQ(Answer(c.type, static_cast<int>(i + 1), &seen), c.results[i]);
            EXPECT_EQ(seen.buttons, c.captions);
        }
        // Escape or the close box: never a consent.
        EXPECT_EQ(Answer(c.type, 0), IDCANCEL);
    }
}

TEST_F(LangMessageBoxTest, IconsByTheSecondFourBitsOnly)
{
    // The icon is chosen from bits 4 to 7 alone. MB_SYSTEMMODAL and the button bits do not disturb
    // it, and values in those bits that name no icon give None.
    const std::pair<unsigned, MsgBoxIcon> cases[] = {
        {0x00, MsgBoxIcon::None},
        {MB_YESNO | MB_ICONQUESTION, MsgBoxIcon::Question},
        {MB_ICONHAND, MsgBoxIcon::Hand},
        {MB_ICONEXCLAMATION | MB_SYSTEMMODAL, MsgBoxIcon::Exclamation},
        {MB_ICONASTERISK, MsgBoxIcon::Asterisk},
        {0x50, MsgBoxIcon::None},
        {0xF4, MsgBoxIcon::None},
    };
    for (const auto& [type, icon] : cases) {
        MsgBoxRequest seen;
        Answer(type, 1, &seen);
        EXPECT_EQ(seen.icon, icon) << type;
    }
    MsgBoxRequest seen;
    // The icon bits do not change the buttons: position 2 of Yes/No still answers IDNO, and the
    // exclamation box shows a single button.
    EXPECT_EQ(Answer(MB_YESNO | MB_ICONQUESTION, 2, &seen), IDNO);
    EXPECT_EQ(Answer(MB_ICONEXCLAMATION | MB_SYSTEMMODAL, 1, &seen), IDOK);
    EXPECT_EQ(seen.buttons.size(), 1u);
}

TEST_F(LangMessageBoxTest, NoCaptionShowsTheApplicationName)
{
    MsgBoxRequest seen;
    ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox&) {
        seen = request;
        return 1;
    });
    // Without a caption, the box shows the application's name. Without an owner, request.owner is
    // null.
    EXPECT_EQ(LangMessageBox(L"text", std::nullopt, 0), IDOK);
    EXPECT_EQ(seen.caption, QCoreApplication::applicationName().toStdWString());
    EXPECT_EQ(seen.owner, nullptr);
}

TEST_F(LangMessageBoxTest, OwnerByWindowId)
{
    QWidget owner;
    QWidget* seenOwner = nullptr;
    ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox&) {
        seenOwner = request.owner;
        return 1;
    });
    LangMessageBoxHwnd(owner.winId(), L"t", std::wstring(L"c"), MB_OK);
    // A window id is turned back into its widget; the id 0 gives no owner at all.
    EXPECT_EQ(seenOwner, &owner);
    LangMessageBoxHwnd(0, L"t", std::wstring(L"c"), MB_OK);
    EXPECT_EQ(seenOwner, nullptr);
}

// A switch of language changes the captions of the next box; a hostile translation of a
// numbered text is shown literally.
TEST_F(LangMessageBoxTest, TranslatedCaptionsAndAHostileTextShot)
{
    TempProgramFolder folder;
    const std::wstring lines =
        L";Language: Русский\r\n;Version: v2.0\r\n"
        L"BTN_Yes<==>Да\r\nBTN_No<==>Нет\r\nBTN_Cancel<==>取消\r\n"
        L"STR_Caption<==>Venmora — 提示\r\n"
        L"STR_Numbers<==>%s%n Пользователь %d, данные %d %d %x: ошибка! 用户 %d 失败\r\n";
    WriteFileBytes(folder / "Language" / "Mixed.LNG", std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(lines));
    // The header lines are comments, so only the five key lines count.
    ASSERT_EQ(LoadLanguage(L"Mixed.LNG"), 5);

    // 3 and 12 fill the first two "%d"s. The "%s", "%n" and "%x" sequences and the later "%d"s are
    // shown as they stand.
    const std::wstring text = FormatLngText(GetLngText(Key(L"STR_Numbers")), {3, 12});
    EXPECT_EQ(text, L"%s%n Пользователь 3, данные 12 %d %x: ошибка! 用户 %d 失败");

    std::vector<QString> shown;
    ScopedMsgBoxResponder responder([&](const MsgBoxRequest&, QMessageBox& box) {
        // The captions are read from the real Qt buttons before the box is shown, so the test
        // checks what the user would see.
        for (QAbstractButton* button : MsgBoxButtons(box)) {
            shown.push_back(button->text());
        }
        box.show();
        const QImage shot = SaveShot(box, QStringLiteral("spo2_lang_message_box_ru_zh"));
        box.hide();
        EXPECT_FALSE(shot.isNull());
        // The third button of Yes/No/Cancel, which makes the box return IDCANCEL.
        return 3;
    });
    EXPECT_EQ(LangMessageBox(text, GetLngText(Key(L"STR_Caption")), MB_YESNOCANCEL | MB_ICONQUESTION), IDCANCEL);
    EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("取消")}));
}
