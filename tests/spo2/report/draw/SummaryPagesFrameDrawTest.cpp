// The oximetry and summary pages through the page frame, on screen and on paper alike.
#include "spo2/report/OxiReportDisplay.h"
#include "spo2/report/ReportFrame.h"
#include "spo2/report/ReportHeader.h"
#include "spo2/report/SumReportDisplay.h"

#include "common/text/CodePage.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "tests/spo2/report/draw/PageFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/report/ScreenAndPaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

// The size of the image the page is framed into, for screen and for paper.
constexpr int kWidth = 900;
constexpr int kHeight = 1270;

class SummaryPagesFrameDrawTest : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        // Each test starts from settings that hold only Height Unit=0; SummaryFrame overwrites
        // them with its own General lines.
        WriteSettings(L"");
        m_user.SetName(std::wstring(L"Ada Lovelace"));
        m_user.SetAge(64);
        m_user.SetSex(2);
        m_user.SetHeight(175500);
        m_user.SetComment(std::wstring(L"Slept well"));
    }
    void TearDown() override
    {
        GetSpO2Ini().Parse();
        PageFixture::TearDown();
    }

    void WriteSettings(const std::wstring& general)
    {
        // Writes the ini as UTF-16LE behind an FF FE byte order mark, then parses it so the values
        // take effect. The text in `general` is appended to the General section, so it must be
        // whole lines ending in CRLF.
        WriteFileBytes(m_folder / "SpO2.ini",
                       std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(L"[General]\r\nHeight Unit=0\r\n" + general));
        GetSpO2Ini().Parse();
    }

    ReportFrameParts Parts(int kind, bool print) const
    {
        // The title and user info are passed as pointers to fixture members, which outlive every
        // draw. The signature is the same fixed one in every test, and print selects paper layout.
        ReportFrameParts parts;
        parts.kind = kind;
        parts.title = &m_title;
        parts.user = &m_info;
        parts.signature = {L"", false, L"Dr. Example", true};
        parts.print = print;
        return parts;
    }

    // The page through the frame into the screen image, the recording devices and the PDF.
    template <class Page>
    ScreenAndPaper Frame(Page& page, int kind, const std::string& shot)
    {
        // The header's duration comes from the night loaded now, so Load must be called before
        // Frame.
        m_info.SetDuration(m_data.get());
        const RECT area{0, 30, kWidth, kHeight - 20};
        // The lambda runs once for screen and once for paper. Each time, the frame lays out the
        // page inside the rectangle it leaves free and draws it with the same print flag.
        ScreenAndPaper result = DrawScreenAndPaper(
            kWidth, kHeight,
            [&](CDC& dc, bool print) {
                DrawReportFrame(dc, area, Parts(kind, print), [&](CDC& pageDc, const RECT& rect) {
                    page.Layout(rect, print);
                    page.Draw(pageDc, *m_data, print);
                });
            },
            m_folder.Path(), shot);
        EXPECT_FALSE(result.pdfWords.empty());
        std::string misses;
        // Misses are screen words that the PDF does not have at the same place. Excused ones are
        // skipped, and the rest are joined into a single failure message.
        for (const std::string& miss : result.misses) {
            if (!Excused(miss)) {
                misses += "\n  " + miss;
            }
        }
        EXPECT_TRUE(misses.empty()) << shot << ": not in the PDF at the same place:" << misses;
        return result;
    }

    // On paper the lowered "2" of "SpO2" is drawn 14 units higher than on screen, so the
    // screen's "2"s are not where the PDF has them; pdftotext writes fi, fl and ff as one
    // ligature character.
    static bool Excused(const std::string& miss)
    {
        if (miss.rfind("screen \"2\" of \"2\"", 0) == 0) {
            return true;
        }
        // Takes the text up to the closing quote of the first quoted word. For example, screen
        // "first" of ... gives screen "first, which contains "fi". If there is no quote at all,
        // both finds fail and the whole message is searched.
        const size_t end = miss.find('"', miss.find('"') + 1);
        const std::string word = miss.substr(0, end);
        return word.find("fi") != std::string::npos || word.find("fl") != std::string::npos ||
               word.find("ff") != std::string::npos;
    }

    TempProgramFolder m_folder;
    SpO2UserInfo m_user;
    SpO2DateTime m_start{2024, 3, 5, 22, 30, 0};
    CDrawReportTitle m_title;
    CDrawUserInfo m_info{&m_user, &m_start};
};

// Only exact whole-text matches count, so a caption that is part of a longer text does not.
size_t CountText(const std::vector<RecordedText>& texts, const std::wstring& text)
{
    size_t n = 0;
    for (const RecordedText& t : texts) {
        n += t.text == text;
    }
    return n;
}

// The lower bound for both the event range and the distribution range, and the label its lowest
// band should show.
struct OxiCase {
    const char* name;
    int lower;
    const wchar_t* lastBand;
};

void PrintTo(const OxiCase& c, std::ostream* out) { *out << c.name; }

class OximetryFrame : public SummaryPagesFrameDrawTest, public ::testing::WithParamInterface<OxiCase> {};

TEST_P(OximetryFrame, AlikeOnScreenAndOnPaper)
{
    Load(Night(8));
    COxiReportDisplay page;
    page.SetStartTime(22 * 3600 + 30 * 60);
    page.SetEventRangeMin(GetParam().lower);
    page.SetDistRangeMin(GetParam().lower);
    const ScreenAndPaper result = Frame(page, ReportOximetry, std::string("report_oximetry_frame_") + GetParam().name);
    // The same counts must hold for the screen texts and for the paper texts.
    for (const auto* texts : {&result.screenTexts, &result.paperTexts}) {
        EXPECT_EQ(CountText(*texts, L"Oximetry report"), 1u);
        EXPECT_EQ(CountText(*texts, GetParam().lastBand), 1u);
        EXPECT_EQ(CountText(*texts, L"Graphic Summary"), 1u);
        EXPECT_EQ(CountText(*texts, L"Dr. Example"), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Bounds, OximetryFrame,
                         ::testing::Values(OxiCase{"30_100", 30, L" 34 - 30"}, OxiCase{"80_100", 80, L" 81 - 80"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The General lines to write, and the expected number of Date captions; each extra Date comes with
// one Auditing Physician caption.
struct SumCase {
    const char* name;
    const wchar_t* reviewSignature;
    size_t dates;
};

void PrintTo(const SumCase& c, std::ostream* out) { *out << c.name; }

class SummaryFrame : public SummaryPagesFrameDrawTest, public ::testing::WithParamInterface<SumCase> {};

TEST_P(SummaryFrame, AlikeOnScreenAndOnPaper)
{
    WriteSettings(GetParam().reviewSignature);
    Load(Night(7));
    // Long enough to run past the box, so that the last sentence is cut on both screen and paper.
    std::wstring text =
        L"Repeated desaturations through the night, most of them shallow, with a mean lowest SpO2 of "
        L"about 78 %; the pulse rises with a few of them.\n"
        L"Suggest a full sleep study with airflow and effort channels.\n"
        L"The probe came off for a few minutes several times; those stretches carry no values and are "
        L"left out of the figures above. The remaining hours are of good quality and the basal level is "
        L"steady at 95 % through the night, without a trend towards the morning.\n";
    for (int i = 1; i <= 8; ++i) {
        text += L"Note " + std::to_wstring(i) + L": nothing further to add for this hour of the night.\n";
    }
    // Past the box's bottom: cut.
    text += L"This last sentence does not fit in the box, so no page printed shows it.";
    m_data->SetDiagnosisText(text);
    CSumReportDisplay page;
    page.SetStartTime(22 * 3600 + 30 * 60);
    const ScreenAndPaper result = Frame(page, ReportSummary, std::string("report_summary_frame_") + GetParam().name);
    for (const auto* texts : {&result.screenTexts, &result.paperTexts}) {
        EXPECT_EQ(CountText(*texts, L"Summary report"), 1u);
        EXPECT_EQ(CountText(*texts, L"Interpreting Physician"), 1u);
        EXPECT_EQ(CountText(*texts, L"Date"), GetParam().dates);
        EXPECT_EQ(CountText(*texts, L"Auditing Physician"), GetParam().dates - 1);
        // The text stops above the rule under the event table, clear of the parameters.
        const auto rule = std::find_if(texts->begin(), texts->end(),
                                       [](const RecordedText& t) { return t.text == L"Low Pulse Rate(bpm)"; });
        ASSERT_NE(rule, texts->end());
        // Becomes true if any recorded text holds part of the cut sentence, which must not happen.
        bool shown = false;
        for (const RecordedText& t : *texts) {
            shown = shown || t.text.find(L"shows it") != std::wstring::npos;
            if (t.text.rfind(L"Note ", 0) == 0) {
                EXPECT_LE(t.cell.bottom(), rule->cell.bottom() + 0.5);
            }
        }
        EXPECT_FALSE(shown);
    }
}

// An empty line list leaves the signature off, giving two segments and one Date; "Review
// Signature=true" gives four segments and two Dates.
INSTANTIATE_TEST_SUITE_P(Signatures, SummaryFrame,
                         ::testing::Values(SumCase{"two_segments", L"", 1},
                                           SumCase{"four_segments", L"Review Signature=true\r\n", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
