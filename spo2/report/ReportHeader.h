// The frame every report page carries, on screen and on paper: the report title, the block
// with the user's information and the recording's date, time and length, the report name
// above the page and the signature (text, picture or both) below it. The texts are made
// here, headless; the drawing is in the drawing library (spo2/report/draw), into a CDC in
// its own units.
#pragma once

#include "platform/painting/GdiTypes.h"

#include <cstdint>
#include <string>

class CDC;
class SpO2Data;
class SpO2DateTime;
class SpO2UserInfo;

// True when the texts differ (case counts).
bool TextDiffers(const std::wstring& a, const std::wstring& b);
// "%d" and "%02d" of the number.
std::wstring IntToStr(int value);
std::wstring FormatTwoDigits(int value);

// The report title, one for the whole program: a custom title once one was set (it is not
// saved), else the language's default title.
class CDrawReportTitle {
public:
    virtual ~CDrawReportTitle() = default;

    // Takes the title only when it differs from the one shown, so that setting the default
    // text keeps following the language.
    static void SetTitle(const std::wstring& title);
    static std::wstring GetTitle();

    // Drawing (spo2_report_draw): the title in bold Tahoma of that height with its top-left
    // corner at (x, y); returns its extent.
    SIZE Draw(CDC& dc, int x, int y, int fontHeight) const;
};

// The user block: the user's name, age, sex, height, weight, the recording's length, start
// time and date, nationality and comment, between two rules. Neither pointer is owned.
class CDrawUserInfo {
public:
    CDrawUserInfo(const SpO2UserInfo* user, const SpO2DateTime* start);

    // The recording's length as "hh:mm:ss" (the hours not limited to two digits); without a
    // recording the text stays as it was.
    void SetDuration(const SpO2Data* data);
    const std::wstring& GetDuration() const { return m_duration; }
    // "hh:mm:ss" of the start time.
    std::wstring FormatStartTime() const;
    // "yyyy/mm/dd" of the start date (each part at least two digits); empty for no date.
    std::wstring FormatStartDate() const;

    // Drawing (spo2_report_draw). From the bounds' top down, in rows of the given font height;
    // returns (the bounds' width, the height used).
    SIZE Draw(CDC& dc, const RECT& bounds, int rowHeight, bool print) const;
    // A bold label at the point and its value after it, wrapped within the bounds' width and
    // down to their bottom; returns (label width + value width, the taller of the two).
    SIZE DrawLabelValue(CDC& dc, const std::wstring& label, const std::wstring& value, POINT at, const RECT& bounds,
                        int fontHeight) const;

private:
    const SpO2UserInfo* m_user;
    const SpO2DateTime* m_start;
    std::wstring m_duration;
};

// The values of the user block as they are shown; an empty text for a value not given.
std::wstring UserAgeText(int32_t age);
std::wstring UserSexText(int32_t sex);
// Stored thousandths of a centimetre (a kilogram) in the unit of that index, "%.2f".
std::wstring UserHeightText(int32_t thousandthsCm, int unit);
std::wstring UserWeightText(int32_t thousandthsKg, int unit);
// The pieces of a text between its line breaks, joined without a separator.
std::wstring JoinLines(const std::wstring& text);

// Drawing (spo2_report_draw).
// The text right-aligned in the rectangle, in Tahoma as high as the rectangle.
void DrawRightAlignedText(CDC& dc, const std::wstring& text, const RECT& rect);
// The signature: the text right-aligned and centred vertically in the rectangle in bold
// Tahoma of half its height, and the picture file fitted into the rectangle, or into the
// room left of the text (half the rectangle's height apart) when both are shown. Nothing
// without a device context.
void DrawSignatureBlock(CDC* dc, const RECT& rect, const std::wstring& picturePath, bool showPicture,
                        const std::wstring& text, bool showText);
