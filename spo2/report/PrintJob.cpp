/*
 * Holds the report output's process-wide state in function-local statics, each made on first use
 * and shared through the returned reference. The .bas reader reads the report type field and sets
 * the portable flag from it. PrintJobGuard and IsPrintJobRunning share one running flag: a guard
 * sets it only when it was clear and clears it only when it set it.
 */
#include "spo2/report/PrintJob.h"

#include "common/files/IniFile.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/files/WholeFile.h"
#include "common/text/CodePage.h"

#include <cmath>

namespace {

bool& JobRunning()
{
    static bool running = false;
    return running;
}

// A ".bas" file is a few fields; far beyond that is no such file.
constexpr std::uintmax_t kMostBasBytes = 64 * 1024;

} // namespace

std::wstring ExtractFieldValue(const std::wstring& text, const std::wstring& key)
{
    const size_t at = text.find(key);
    // Checked after the find because an empty key would match at 0.
    if (key.empty() || at == std::wstring::npos) {
        return {};
    }
    const size_t start = at + key.size();
    // "TYPE=Portable;X=1;" with key "TYPE=" gives "Portable".
    const size_t end = text.find(L';', start);
    if (end == std::wstring::npos) {
        return {};
    }
    return text.substr(start, end - start);
}

std::wstring BasFileText(std::string_view bytes)
{
    // With no zero byte the find gives npos, and substr then keeps all the bytes.
    const size_t zero = bytes.find('\0');
    return CodePage::AnsiToWide(bytes.substr(0, zero));
}

bool IsPortableReportType(std::string_view basBytes)
{
    return ExtractFieldValue(BasFileText(basBytes), L"TYPE=") == L"Portable";
}

bool& GetPortableReportFlag()
{
    static bool portable = false;
    return portable;
}

std::vector<std::wstring>& GetReportPageFiles()
{
    static std::vector<std::wstring> files;
    return files;
}

std::vector<std::wstring>& GetReportPageFiles2()
{
    static std::vector<std::wstring> files;
    return files;
}

std::wstring ReportOutputBase(const std::wstring& outputPath)
{
    const size_t dot = outputPath.rfind(L'.');
    const size_t slash = outputPath.find_last_of(L"/\\");
    // "C:\out\rep.pdf" gives "C:\out\rep"; "C:\a.b\rep" stays whole because its dot comes before
    // the last slash.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) {
        return outputPath;
    }
    return outputPath.substr(0, dot);
}

bool ReadReportTypeFile(const std::wstring& base)
{
    const WholeFile file = ReadWholeFile(Paths::Resolve(base + L".bas"), kMostBasBytes);
    if (file.status != WholeFile::Status::Read) {
        // A missing file is silent; only a refused read is logged.
        if (file.status == WholeFile::Status::Refused) {
            WriteLog(L"Report type file " + base + L".bas not read: " + file.reason);
        }
        return false;
    }
    GetPortableReportFlag() = IsPortableReportType(file.bytes);
    return true;
}

bool IsPngReportOn()
{
    const CIniFile settings(L"..\\Common\\Settings.ini");
    return settings.GetUInt(L"REPORT", L"PNG", 0, 10) == 1;
}

int PrintDpi(int pixels, int millimetres)
{
    if (millimetres <= 0) {
        return 0;
    }
    const int n = static_cast<int>(pixels * 25.4 / millimetres + 0.5);
    // Adding 2 before the division rounds remainders 4 and 5 up: 604 gives 606 and 603 gives 600.
    // 4960 pixels over 210 mm gives 600.
    return (n + 2) / 6 * 6;
}

bool IsPrintJobRunning()
{
    return JobRunning();
}

PrintJobGuard::PrintJobGuard() : m_acquired(!JobRunning())
{
    if (m_acquired) {
        JobRunning() = true;
    }
}

PrintJobGuard::~PrintJobGuard()
{
    if (m_acquired) {
        JobRunning() = false;
    }
}
