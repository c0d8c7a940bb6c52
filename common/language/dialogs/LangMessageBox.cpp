/*
 * Shows a message box driven by Windows-style type flags and results. The low four bits of the
 * type choose a list of buttons whose captions come from the language table, and the next four
 * bits choose an icon. LangMessageBoxEx builds the captions, calls MsgBoxW and turns the returned
 * one-based button position back into an ID code. The other two entry points only work out the
 * owner widget and pass everything on.
 */
#include "common/language/dialogs/LangMessageBox.h"

#include "common/language/LngTable.h"
#include "platform/dialogs/MessageBox.h"

#include <QCoreApplication>

#include <array>
#include <vector>

namespace {

// One button in display order: the language key looked up for its caption and the ID code returned
// when it is chosen.
struct ButtonChoice {
    const wchar_t* key; // language key of the caption
    int result;         // what the box answers for it
};

// Buttons and answers by the low four bits of the type; 7 to 15 show OK and answer the
// button's position less one, as they always have.
const std::array<std::vector<ButtonChoice>, 16>& ButtonTable()
{
    // Built once on first use by the lambda. The loop fills rows 7 to 15, so every value of the
    // low nibble indexes a row with at least one button.
    static const std::array<std::vector<ButtonChoice>, 16> table = [] {
        std::array<std::vector<ButtonChoice>, 16> rows;
        rows[MB_OK] = {{L"BTN_Ok", IDOK}};
        rows[MB_OKCANCEL] = {{L"BTN_Ok", IDOK}, {L"BTN_Cancel", IDCANCEL}};
        rows[MB_ABORTRETRYIGNORE] = {{L"BTN_Abort", IDABORT}, {L"BTN_Retry", IDRETRY}, {L"BTN_Ignore", IDIGNORE}};
        rows[MB_YESNOCANCEL] = {{L"BTN_Yes", IDYES}, {L"BTN_No", IDNO}, {L"BTN_Cancel", IDCANCEL}};
        rows[MB_YESNO] = {{L"BTN_Yes", IDYES}, {L"BTN_No", IDNO}};
        rows[MB_RETRYCANCEL] = {{L"BTN_Retry", IDRETRY}, {L"BTN_Cancel", IDCANCEL}};
        rows[MB_CANCELTRYCONTINUE] = {{L"BTN_Cancel", IDCANCEL}, {L"BTN_TryAgain", IDTRYAGAIN}, {L"BTN_Continue", IDCONTINUE}};
        for (size_t i = 7; i < rows.size(); ++i) {
            rows[i] = {{L"BTN_Ok", 0}};
        }
        return rows;
    }();
    return table;
}

// Only bits 4 to 7 of the type are compared; any value there other than the four named icons shows
// no icon.
MsgBoxIcon IconFor(unsigned type)
{
    switch (type & 0xF0) {
    case MB_ICONHAND:
        return MsgBoxIcon::Hand;
    case MB_ICONQUESTION:
        return MsgBoxIcon::Question;
    case MB_ICONEXCLAMATION:
        return MsgBoxIcon::Exclamation;
    case MB_ICONASTERISK:
        return MsgBoxIcon::Asterisk;
    default:
        return MsgBoxIcon::None;
    }
}

} // namespace

int LangMessageBoxEx(QWidget* owner, const std::wstring& text, const std::optional<std::wstring>& caption,
                     unsigned type)
{
    // type & 0x0F is at most 15, so the index always falls inside the 16-row table.
    const std::vector<ButtonChoice>& choices = ButtonTable()[type & 0x0F];
    std::vector<std::wstring> captions;
    for (const ButtonChoice& choice : choices) {
        // Captions are looked up on each call, so they follow whatever language table is in force
        // when the box opens.
        captions.push_back(GetLngText(GetLngTable().RegisterKey(choice.key, false)));
    }
    const std::wstring shownCaption = caption ? *caption : QCoreApplication::applicationName().toStdWString();
    // MsgBoxW returns the one-based position of the chosen button. For MB_YESNO a return of 2
    // selects choices[1], which answers IDNO.
    const int position = MsgBoxW(text, shownCaption, captions, owner, IconFor(type));
    if (position < 1 || position > static_cast<int>(choices.size())) {
        return IDCANCEL; // closed without a button
    }
    return choices[static_cast<size_t>(position - 1)].result;
}

int LangMessageBox(const std::wstring& text, const std::optional<std::wstring>& caption, unsigned type)
{
    return LangMessageBoxEx(nullptr, text, caption, type);
}

int LangMessageBoxHwnd(WId owner, const std::wstring& text, const std::optional<std::wstring>& caption, unsigned type)
{
    return LangMessageBoxEx(owner ? QWidget::find(owner) : nullptr, text, caption, type);
}
