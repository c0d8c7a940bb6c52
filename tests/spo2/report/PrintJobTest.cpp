/*
 * Tests the print-job helpers. They cover reading a TYPE field from report-type text and setting
 * the portable flag from the "<base>.bas" file, and reading the PNG switch from
 * Common/Settings.ini beside the program folder. They also cover the output base from a recording
 * path, the resolution from a page side, PrintWorker's page metrics, and the one-job-at-a-time
 * guard. Some tests change process-wide state, the portable flag or the program folder, and
 * restore it at the end so later tests start clean.
 */
#include "spo2/report/PrintJob.h"
#include "spo2/report/PrintWorker.h"

#include "common/files/Paths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Text to scan, the value ExtractFieldValue must return for the key "TYPE=", and whether the same
// text as bytes counts as portable.
struct FieldCase {
    const char* name;
    std::wstring text;
    std::wstring value;
    bool portable;
};

TEST(PrintJob, TypeFieldOfTheReportTypeFile)
{
    // The cases show that extraction finds the key's first occurrence anywhere, even inside
    // "XTYPE=". It returns what follows up to the next ';', untrimmed, or empty when there is no
    // ';' or no key. Portable holds only for the exact, case-sensitive "Portable".
    const FieldCase cases[] = {
        {"alone", L"TYPE=Portable;", L"Portable", true},
        {"after other fields", L"NAME=x;ID=7;TYPE=Portable;MORE=1;", L"Portable", true},
        {"other letter case", L"TYPE=portable;", L"portable", false},
        {"no semicolon after it", L"TYPE=Portable", L"", false},
        {"other value", L"TYPE=Print;", L"Print", false},
        {"empty value", L"TYPE=;", L"", false},
        {"no field", L"NAME=Portable;", L"", false},
        {"blank before the value", L"TYPE= Portable;", L" Portable", false},
        {"first occurrence counts", L"TYPE=A;TYPE=Portable;", L"A", false},
        {"key inside another key", L"XTYPE=Portable;", L"Portable", true},
        {"line breaks kept", L"TYPE=Portable\r\n;", L"Portable\r\n", false},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtractFieldValue(c.text, L"TYPE="), c.value);
        // Every test character is ASCII, so narrowing each wchar_t keeps the text unchanged.
        const std::string bytes(c.text.begin(), c.text.end());
        EXPECT_EQ(IsPortableReportType(bytes), c.portable);
    }
    // An empty key gives an empty value.
    EXPECT_EQ(ExtractFieldValue(L"TYPE=Portable;", L""), L"");
    // The file is text up to its first zero byte, as in a zero-filled buffer.
    EXPECT_FALSE(IsPortableReportType(std::string("TYPE=Port\0able;", 15)));
    EXPECT_TRUE(IsPortableReportType(std::string("TYPE=Portable;\0TYPE=x;", 22)));
}

TEST(PrintJob, MissingTypeFileKeepsThePortableFlag)
{
    TempProgramFolder folder;
    const std::wstring base = Paths::ToWide(folder / "night");
    WriteFileBytes(folder / "night.bas", "ID=1;TYPE=Portable;");
    GetPortableReportFlag() = false;
    // A type file that is present is read (true) and sets the flag from its content.
    EXPECT_TRUE(ReadReportTypeFile(base));
    EXPECT_TRUE(GetPortableReportFlag());

    // A missing file returns false and leaves the flag as it was, whether true or false.
    EXPECT_FALSE(ReadReportTypeFile(Paths::ToWide(folder / "other")));
    EXPECT_TRUE(GetPortableReportFlag());

    WriteFileBytes(folder / "night.bas", "TYPE=PORTABLE;");
    EXPECT_TRUE(ReadReportTypeFile(base));
    EXPECT_FALSE(GetPortableReportFlag());
    EXPECT_FALSE(ReadReportTypeFile(Paths::ToWide(folder / "other")));
    EXPECT_FALSE(GetPortableReportFlag());

    // A type file far larger than a buffer of 1024 bytes is read whole.
    std::string large(3000, 'x');
    large += ";TYPE=Portable;";
    WriteFileBytes(folder / "night.bas", large);
    EXPECT_TRUE(ReadReportTypeFile(base));
    EXPECT_TRUE(GetPortableReportFlag());
    // The flag is process-wide, so it is reset for later tests.
    GetPortableReportFlag() = false;
}

TEST(PrintJob, PngSettingOfTheSharedSettings)
{
    TempFolder root;
    std::filesystem::create_directories(root / "SpO2");
    std::filesystem::create_directories(root / "Common");
    Paths::SetProgramFolder(root / "SpO2");
    const struct {
        const char* file;
        bool on;
    } cases[] = {
        {nullptr, false},
        {"[REPORT]\r\nPNG=1\r\n", true},
        {"[REPORT]\r\nPNG=2\r\n", false},
        {"[REPORT]\r\nPNG=0\r\n", false},
        {"[report]\r\npng=01\r\n", true},
        {"[OTHER]\r\nPNG=1\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        // Removed before each case so an earlier case's file cannot leak into it. The first case
        // has no file at all and must read as off.
        std::filesystem::remove(root / "Common/Settings.ini");
        if (c.file) {
            WriteFileBytes(root / "Common/Settings.ini", c.file);
        }
        // Only a value of 1 turns PNG on, and "01" counts as 1. Section and key match in any
        // letter case, and the key under another section is ignored.
        EXPECT_EQ(IsPngReportOn(), c.on);
    }
    // Restores the default program folder for later tests.
    Paths::SetProgramFolder({});
}

TEST(PrintJob, OutputBaseIsThePathLessTheFileExtension)
{
    const struct {
        std::wstring path;
        std::wstring base;
    } cases[] = {
        {L"/data/Ada_20240305.SpO2", L"/data/Ada_20240305"},
        {L"/data/a.b.SpO2", L"/data/a.b"},
        {L"/data.old/night", L"/data.old/night"},
        {L"Data\\night.SpO2", L"Data\\night"},
        {L"Data.x\\night", L"Data.x\\night"},
        {L"night", L"night"},
    };
    for (const auto& c : cases) {
        // Only the last component's extension goes, after either separator; a dot in a folder name
        // is kept, and a name without a dot is returned whole.
        EXPECT_EQ(ReportOutputBase(c.path), c.base);
    }
}

TEST(PrintJob, ResolutionOfAPageSide)
{
    const struct {
        int pixels;
        int mm;
        int dpi;
    } cases[] = {
        {4960, 210, 600},  // A4 at 600 dpi: 599.9 -> 600
        {2480, 210, 300},
        {1240, 210, 150},
        {7016, 297, 600},
        // 254 mm a side: n = pixels / 10 rounded; n mod 6 of 0..3 goes down, 4 and 5 up.
        {300, 254, 30}, {310, 254, 30}, {320, 254, 30}, {330, 254, 30}, {340, 254, 36}, {350, 254, 36},
        {334, 254, 30},   // 33.4 -> 33: mod 6 = 3, down
        {335, 254, 36},   // 33.5 -> 34: mod 6 = 4, up
        {99, 254, 12},    // 9.9 -> 10 -> 12
        {0, 210, 0},
        {4960, 0, 0},     // a side of 0 mm has no resolution
        {4960, -3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pixels) + " px over " + std::to_string(c.mm) + " mm");
        // The rounding comes from pixels * 25.4 / mm: 7016 px over 297 mm gives 600.0. A zero or
        // negative side returns 0 instead of dividing.
        EXPECT_EQ(PrintDpi(c.pixels, c.mm), c.dpi);
    }
}

TEST(PrintJob, PageMetricsTakeTheHorizontalResolutionForAMissingVertical)
{
    struct Worker : PrintWorker {
        // Only RenderPage is overridden, so that PrintWorker can be instantiated.
        bool RenderPage(CDC&, int) override { return true; }
    } worker;
    EXPECT_EQ(worker.GetPageWidth(), 0);
    // A vertical resolution of 0 takes the horizontal one (600), while a nonzero one (150) is kept
    // as given.
    worker.SetPageMetrics(4960, 7016, 600, 0);
    EXPECT_EQ(worker.GetPageWidth(), 4960);
    EXPECT_EQ(worker.GetPageHeight(), 7016);
    EXPECT_EQ(worker.GetDpiX(), 600);
    EXPECT_EQ(worker.GetDpiY(), 600);
    worker.SetPageMetrics(100, 200, 300, 150);
    EXPECT_EQ(worker.GetDpiY(), 150);
}

TEST(PrintJob, OneJobAtATime)
{
    EXPECT_FALSE(IsPrintJobRunning());
    {
        const PrintJobGuard first;
        EXPECT_TRUE(first.Acquired());
        EXPECT_TRUE(IsPrintJobRunning());
        {
            const PrintJobGuard second;
            // A guard made while another holds the job fails, and its destruction does not release
            // the first guard's hold; the job ends only when the first guard goes.
            EXPECT_FALSE(second.Acquired());
        }
        EXPECT_TRUE(IsPrintJobRunning());
    }
    EXPECT_FALSE(IsPrintJobRunning());
}

} // namespace
