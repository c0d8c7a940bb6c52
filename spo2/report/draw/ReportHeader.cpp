// Drawing of the report header blocks of spo2/report/ReportHeader.h.
#include "spo2/report/ReportHeader.h"

#include "common/files/RecordFile.h"
#include "common/language/LngTable.h"
#include "platform/painting/Dc.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/graphs/PrintScale.h"
#include "spo2/recording/UserUnits.h"
#include "spo2/report/draw/FittedText.h"
#include "spo2/report/draw/PictureFile.h"

#include <algorithm>
#include <vector>

namespace {

// Goes between each label and its value; the date row draws it as a cell of its own.
const std::wstring Colon = L" : ";

} // namespace

// Writes the title at (x, y) in bold Tahoma of fontHeight and returns the title's extent in that
// font, which the frame adds to the height it has used.
SIZE CDrawReportTitle::Draw(CDC& dc, int x, int y, int fontHeight) const
{
    const CFont font = Tahoma(fontHeight, true);
    CGdiSelector selector(dc, font);
    const std::wstring title = GetTitle();
    dc.TextOut(x, y, title);
    return dc.GetTextExtent(title);
}

// Draws the bold label at `at`, then the value in normal Tahoma from the label's right end,
// wrapped inside the box. The width returned is the label's width plus the value's unwrapped
// width; the height is the larger of the label's height and the height of the wrapped value.
SIZE CDrawUserInfo::DrawLabelValue(CDC& dc, const std::wstring& label, const std::wstring& value, POINT at,
                                   const RECT& bounds, int fontHeight) const
{
    const CFont bold = Tahoma(fontHeight, true);
    CGdiSelector selector(dc, bold);
    const SIZE labelSize = dc.GetTextExtent(label);
    dc.TextOut(at.x, at.y, label);

    const CFont normal = Tahoma(fontHeight, false);
    selector.SelectFont(normal);
    const SIZE valueSize = dc.GetTextExtent(value);
    // The right edge is the bounds' width, as the page's right edge is everywhere.
    RECT box{at.x + labelSize.cx, at.y, bounds.Width(), bounds.bottom};
    // DrawText returns the height of all the wrapped lines, so a long value can span several rows.
    const int height = dc.DrawText(JoinLines(value), box, DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    return {labelSize.cx + valueSize.cx, std::max(labelSize.cy, height)};
}

// Lays the user block out in five equal columns between two rules, one row at a time. Each row's
// height comes from one chosen cell, and y moves down by that height. The call returns the bounds'
// width and the block's height from bounds.top, which ends ten scaled units below the lower rule.
SIZE CDrawUserInfo::Draw(CDC& dc, const RECT& bounds, int rowHeight, bool print) const
{
    const int s = GetScaleIf(print);
    const int width = bounds.Width();
    // A margin of a fiftieth of the width comes off the column width: bounds 1000 wide at left 0
    // give a margin of 20 and columns of (1000 - 20 - 0) / 5 = 196.
    const int margin = width / 50;
    const int x0 = bounds.left;
    // The bounds' left coordinate itself comes off the column width too.
    const int c = (width - margin - x0) / 5;
    const SpO2UserInfo empty;
    // Without user info, every field is drawn from a default SpO2UserInfo.
    const SpO2UserInfo& user = m_user ? *m_user : empty;

    CPen pen(PS_SOLID, s, RGB(0, 0, 0));
    CGdiSelector selector(dc, pen);
    // The upper rule lies one pen width below the top, and the first row starts two pen widths
    // below the rule.
    int y = bounds.top + s;
    dc.MoveTo(x0, y);
    dc.LineTo(width, y);
    y += 2 * s;

    auto cell = [&](int x, const std::wstring& label, const std::wstring& value) {
        return DrawLabelValue(dc, label, value, POINT{x, y}, bounds, rowHeight);
    };
    // The row's height as a cell of one line gives it (bold and normal Tahoma have one line
    // height).
    const int lineHeight = TahomaLineHeight(dc, rowHeight);
    const int blank = TahomaBlank(dc, rowHeight);
    // A cell of one line from x that ends before the next cell of its row at `next` (or at
    // the bounds' width, the row's last): as it always was when it fits, else fitted.
    const auto oneLine = [&](int x, int next, const std::vector<RunPiece>& run, const auto& drawAsItWas) {
        // A row's last cell gets the space up to the bounds' width; every other cell gets the room
        // that RoomBefore computes before the next cell, using a blank's width.
        const int room = next >= width ? width - x : RoomBefore(x, next, blank);
        const FittedRun fitted = FitTahomaRun(dc, run, rowHeight, room);
        // When the run needs no fitting, the cell is drawn as before and its height can grow if
        // the value wraps; a fitted run is always one line high.
        if (!fitted.changed) {
            return drawAsItWas();
        }
        DrawFittedRun(dc, run, fitted, x, y);
        return SIZE{fitted.width, lineHeight};
    };
    const auto labelValue = [&](int x, int next, const std::wstring& label, const std::wstring& value) {
        return oneLine(x, next, {{label, true}, {JoinLines(value), false}}, [&] { return cell(x, label, value); });
    };

    // The heading has an empty value, so only its label is drawn, in the first two columns.
    labelValue(x0, x0 + 2 * c, GetLngText(STR_UserInfo), L"");
    // The name cell runs to the row's end without fitting, and its height alone moves y to the
    // next row.
    y += cell(x0 + 2 * c, GetLngText(STR_Name) + Colon, user.GetNameText()).cy;

    const int heightUnit = GetHeightUnit();
    const int weightUnit = GetWeightUnit();
    // The age cell's height alone sets this row's height; a cell in the row that wraps taller does
    // not move y.
    const SIZE age = labelValue(x0, x0 + c, GetLngText(STR_Age) + Colon, UserAgeText(user.GetAge()));
    labelValue(x0 + c, x0 + 2 * c, GetLngText(STR_Sex) + Colon, UserSexText(user.GetSex()));
    labelValue(x0 + 2 * c, x0 + 3 * c, GetLngText(STR_Height) + L" /" + GetHeightUnitText(heightUnit) + Colon,
               UserHeightText(user.GetHeight(), heightUnit));
    labelValue(x0 + 3 * c, x0 + 4 * c, GetLngText(STATIC_Weight) + L" /" + GetWeightUnitText(weightUnit) + Colon,
               UserWeightText(user.GetWeight(), weightUnit));
    labelValue(x0 + 4 * c, width, GetLngText(STR_TimeLength) + Colon, m_duration);
    y += age.cy;

    labelValue(x0, x0 + c, GetLngText(STR_Time) + Colon, FormatStartTime());
    const std::wstring dateLabel = GetLngText(STR_DateWithUnit);
    // The date label, the colon and the date form one fitted run across two columns. When no
    // fitting is needed, the colon and the date are drawn after the label, and only the label's
    // size is returned, which then sets the row's height.
    const SIZE date = oneLine(x0 + c, x0 + 3 * c, {{dateLabel, true}, {Colon, true}, {FormatStartDate(), false}}, [&] {
        const SIZE label = cell(x0 + c, dateLabel, L"");
        cell(x0 + c + label.cx, Colon, FormatStartDate());
        return label;
    });
    labelValue(x0 + 3 * c, width, GetLngText(STR_Nationality) + Colon, user.GetNationalityText());
    y += date.cy;

    // The comments cell can wrap over several lines, and the lower rule is drawn two pen widths
    // below it.
    y += cell(x0, GetLngText(STR_Comments) + Colon, user.GetCommentText()).cy + 2 * s;
    dc.MoveTo(x0, y);
    dc.LineTo(width, y);
    return {width, y + 10 * s - bounds.top};
}

// Draws the text right-aligned in the rect, in normal Tahoma as tall as the rect.
void DrawRightAlignedText(CDC& dc, const std::wstring& text, const RECT& rect)
{
    const CFont font = Tahoma(rect.Height(), false);
    CGdiSelector selector(dc, font);
    RECT box = rect;
    dc.DrawText(text, box, DT_RIGHT | DT_NOPREFIX);
}

// Draws the signature text right-aligned and vertically centred on one line, and the picture in
// the room to its left. When both are shown, the picture's room ends the text's width plus half
// the rect's height before the right edge. Nothing is drawn without a dc.
void DrawSignatureBlock(CDC* dc, const RECT& rect, const std::wstring& picturePath, bool showPicture,
                        const std::wstring& text, bool showText)
{
    if (!dc) {
        return;
    }
    // The font is half the rect's height; the extent of the text in this font also sets the
    // picture's room below.
    const CFont font = Tahoma(rect.Height() / 2, true);
    CGdiSelector selector(*dc, font);
    if (showText) {
        const int mode = dc->SetBkMode(TRANSPARENT);
        RECT box = rect;
        dc->DrawText(text, box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        dc->SetBkMode(mode);
    }
    if (showPicture) {
        RECT room = rect;
        if (showText) {
            // Example: a rect 40 high spanning 0 to 600, with text 100 wide, leaves the picture 0
            // to 600 - 100 - 20 = 480.
            room.right = rect.right - dc->GetTextExtent(text).cx - rect.Height() / 2;
        }
        DrawPictureFile(dc, picturePath, room);
    }
}
