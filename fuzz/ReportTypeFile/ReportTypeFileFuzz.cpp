// Feeds arbitrary bytes as the ".bas" file beside a generated report: the field search must
// agree with a plain reading of the text, and the portable flag must follow the file when
// there is one and stay as it was when there is none.
#include "spo2/report/PrintJob.h"

#include "common/files/Paths.h"
#include "fuzz/FuzzScratch.h"

#include <cstdint>
#include <string>

namespace {

const char* const kTarget = "ReportTypeFileFuzz";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzScratch::Folder folder("ReportTypeFile");
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::wstring text = BasFileText(bytes);
    const std::wstring value = ExtractFieldValue(text, L"TYPE=");
    const size_t at = text.find(L"TYPE=");
    if (at == std::wstring::npos) {
        if (!value.empty())
            FuzzScratch::Fail(kTarget, "a value without the key");
    } else {
        const size_t start = at + 5;
        const size_t end = text.find(L';', start);
        const std::wstring expected = end == std::wstring::npos ? std::wstring() : text.substr(start, end - start);
        if (value != expected)
            FuzzScratch::Fail(kTarget, "the value is not the text up to the next ';'");
        if (value.find(L';') != std::wstring::npos)
            FuzzScratch::Fail(kTarget, "the value holds a ';'");
    }
    // Whatever the key, the search never reads past the text.
    const std::wstring other = ExtractFieldValue(text, text.substr(0, size % 7));
    if (other.size() > text.size())
        FuzzScratch::Fail(kTarget, "a value longer than the text");

    const std::wstring base = Paths::ToWide(folder / "report");
    if (!FuzzScratch::WriteBytes(folder / "report.bas", bytes))
        FuzzScratch::Fail(kTarget, "cannot write the scratch file");
    const bool before = size % 2 == 0;
    GetPortableReportFlag() = before;
    if (!ReadReportTypeFile(base))
        FuzzScratch::Fail(kTarget, "an existing type file was not read");
    if (GetPortableReportFlag() != (value == L"Portable"))
        FuzzScratch::Fail(kTarget, "the flag does not follow the file");
    GetPortableReportFlag() = before;
    if (ReadReportTypeFile(Paths::ToWide(folder / "missing")) || GetPortableReportFlag() != before)
        FuzzScratch::Fail(kTarget, "a missing type file changed the flag");
    return 0;
}
