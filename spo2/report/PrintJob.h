// What a print job shares beyond one printer object: the printer interface, the process-wide
// state of the report output (the portable flag and the two page lists), the reading of the
// ".bas" file and of the PNG setting beside a generated report, the resolution a page's size
// gives, and the one-job-at-a-time rule.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A printer runs one job per Print; not copyable.
class Printer_base {
public:
    Printer_base() = default;
    virtual ~Printer_base() = default;
    Printer_base(const Printer_base&) = delete;
    Printer_base& operator=(const Printer_base&) = delete;

    // True when the job completed.
    virtual bool Print() = 0;
};

// A file of a job that could not be made: its path and the system's reason, in words.
struct FileFailure {
    std::wstring file;
    std::wstring reason;
};

// The text from just after the first occurrence of the key up to the next ";"; empty when the
// key or the ";" after it is missing.
std::wstring ExtractFieldValue(const std::wstring& text, const std::wstring& key);

// The bytes of a ".bas" file as text: ANSI, up to the first zero byte.
std::wstring BasFileText(std::string_view bytes);
// Whether a ".bas" file of these bytes asks for the portable output: its "TYPE=" value is
// exactly "Portable".
bool IsPortableReportType(std::string_view basBytes);

// Set by every output-path run that finds its ".bas" file; false at start.
bool& GetPortableReportFlag();
// The page files of the last portable and PNG outputs, in page order.
std::vector<std::wstring>& GetReportPageFiles();
std::vector<std::wstring>& GetReportPageFiles2();

// The output path less its extension: up to the last "." of its file name; the whole path
// when the file name has none (a "." in a folder name never moves the report's files
// elsewhere).
std::wstring ReportOutputBase(const std::wstring& outputPath);
// Reads base + ".bas" when there is one and sets the portable flag from it; without the file
// (or one that cannot be read) the flag stays as it was. True when the file was read.
bool ReadReportTypeFile(const std::wstring& base);
// "..\Common\Settings.ini" [REPORT] "PNG" is 1.
bool IsPngReportOn();

// The resolution of a page side of that many device pixels and millimetres: the nearest
// whole dots per inch, then down to a multiple of 6 when its remainder by 6 is 0 to 3 and up
// when it is 4 or 5. 0 for a side of 0 mm or less, which no job can print on.
int PrintDpi(int pixels, int millimetres);

// One print job at a time in the process: while a job runs its pages pump the window
// messages, and a second job (or anything that would take the job's data away) must wait.
bool IsPrintJobRunning();
// Marks a job running for its lifetime, unless one already runs (Acquired is then false and
// the mark stays the other job's).
class PrintJobGuard {
public:
    PrintJobGuard();
    ~PrintJobGuard();
    PrintJobGuard(const PrintJobGuard&) = delete;
    PrintJobGuard& operator=(const PrintJobGuard&) = delete;
    bool Acquired() const { return m_acquired; }

private:
    bool m_acquired;
};
