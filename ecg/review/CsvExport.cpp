#include "ecg/review/CsvExport.h"

#include "common/base/Clock.h"
#include "common/files/Paths.h"
#include "common/store/AdoProvider.h"
#include "common/text/CodePage.h"
#include "ecg/review/StoreRows.h"
#include "ecg/review/UnicodeFile.h"
#include "ecg/shell/LanguageTable.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// "%ds" of the stored sample count (its leading whole number, as wcstoll reads it) at 250
// samples a second.
std::wstring LengthText(const std::wstring& stored)
{
    const long long samples = std::wcstoll(stored.c_str(), nullptr, 10);
    return std::to_wstring(static_cast<int>(samples / 250)) + L"s";
}

bool StartsFormula(wchar_t first)
{
    return first == L'=' || first == L'+' || first == L'-' || first == L'@';
}

// A plain number: an optional sign, digits, and a decimal part of digits after a point.
template <typename Text>
bool IsPlainNumber(const Text& value)
{
    size_t i = 0;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
        ++i;
    }
    const auto digits = [&] {
        const size_t start = i;
        while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
            ++i;
        }
        return i > start;
    };
    bool number = digits();
    if (number && i < value.size() && value[i] == '.') {
        ++i;
        number = digits();
    }
    return number && i == value.size();
}

// The export's lines as UTF-16LE bytes, made straight from the store's UTF-8: the units that
// CsvTextCell, CsvNumberCell and QuoteCsvField give, written out as CUnicodeFile writes wide
// text, without a wide string for every field between. Fields that only come as wide text
// take that way. The bytes go to the file a run of lines at a time.
class CsvLines {
public:
    explicit CsvLines(CUnicodeFile& file) : m_file(file) {}

    // A text cell of UTF-8 text: a byte that starts no character, or a sequence cut short,
    // stands as U+FFFD, as Utf8ToWide reads it.
    void TextCell(std::string_view utf8)
    {
        // Each byte gives at most two units (a doubled quote, or U+FFFD); four more around.
        char* p = Room(utf8.size() * 4 + 8);
        p = Unit(p, u'"');
        if (!utf8.empty() && StartsFormula(static_cast<unsigned char>(utf8[0]))) {
            p = Unit(p, u'\'');
        }
        bool valid = true;
        for (size_t i = 0; i < utf8.size();) {
            const auto b = static_cast<unsigned char>(utf8[i]);
            if (b < 0x80) {
                p = Unit(p, b);
                if (b == '"') {
                    p = Unit(p, u'"');
                }
                ++i;
            } else {
                p = Character(p, CodePage::DecodeUtf8(utf8, i, valid));
            }
        }
        p = Unit(p, u'"');
        Done(Unit(p, u'\t'));
    }

    void NumberCell(std::string_view utf8)
    {
        if (!IsPlainNumber(utf8)) {
            TextCell(utf8);
            return;
        }
        char* p = Unit(Room(utf8.size() * 2 + 6), u'"');
        for (const char c : utf8) {
            p = Unit(p, static_cast<unsigned char>(c));
        }
        p = Unit(p, u'"');
        Done(Unit(p, u'\t'));
    }

    // The length cell of a stored text that is plain ASCII and ends in a NUL.
    void LengthCell(const char* stored)
    {
        const long long samples = std::strtoll(stored, nullptr, 10);
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<int>(samples / 250)).ptr;
        char* p = Unit(Room(static_cast<size_t>(end - digits) * 2 + 8), u'"');
        for (const char* d = digits; d != end; ++d) {
            p = Unit(p, static_cast<unsigned char>(*d));
        }
        p = Unit(p, u's');
        p = Unit(p, u'"');
        Done(Unit(p, u'\t'));
    }

    // Bytes made already (a cell of wide text, the sex cells).
    void Bytes(std::string_view bytes)
    {
        std::memcpy(Room(bytes.size()), bytes.data(), bytes.size());
        m_used += bytes.size();
    }

    // A cell of wide text, with what CsvTextCell or CsvNumberCell made of it.
    void WideCell(const std::wstring& cell) { Bytes(CodePage::WideToUtf16LeKeepingUnits(QuoteCsvField(cell) + L"\t")); }

    void EndLine()
    {
        Done(Unit(Room(2), u'\n'));
        if (m_used >= kFlushBytes) {
            Flush();
        }
    }

    void Flush()
    {
        m_file.WriteUtf16Le(std::string_view(m_bytes.data(), m_used));
        m_used = 0;
    }

private:
    static constexpr size_t kFlushBytes = 64 * 1024;

    // Room for n more bytes; where they go.
    char* Room(size_t n)
    {
        if (m_used + n > m_bytes.size()) {
            m_bytes.resize(std::max(m_used + n, kFlushBytes * 2));
        }
        return m_bytes.data() + m_used;
    }

    void Done(const char* end) { m_used = static_cast<size_t>(end - m_bytes.data()); }

    static char* Unit(char* p, char16_t unit)
    {
        p[0] = static_cast<char>(unit & 0xFF);
        p[1] = static_cast<char>(unit >> 8);
        return p + 2;
    }

    // A character above U+FFFF as its surrogate pair.
    static char* Character(char* p, char32_t c)
    {
        if (c < 0x10000) {
            return Unit(p, static_cast<char16_t>(c));
        }
        c -= 0x10000;
        p = Unit(p, static_cast<char16_t>(0xD800 + (c >> 10)));
        return Unit(p, static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }

    CUnicodeFile& m_file;
    std::string m_bytes;
    size_t m_used = 0;
};

// A sex cell's bytes. The line was handed to the file as a C string: a NUL in the text ended
// the line there, and so it still does.
struct SexCell {
    std::string bytes;
    bool endsLine = false;
};

SexCell MakeSexCell(const std::wstring& text)
{
    std::wstring cell = QuoteCsvField(CsvTextCell(text)) + L"\t";
    const size_t nul = cell.find(L'\0');
    SexCell made;
    if (nul != std::wstring::npos) {
        cell.resize(nul);
        made.endsLine = true;
    }
    made.bytes = CodePage::WideToUtf16LeKeepingUnits(cell);
    return made;
}

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

CsvTexts CurrentCsvTexts()
{
    CsvTexts texts;
    static constexpr const wchar_t* kTitleKeys[] = {L"List_Name",      L"List_Sex", L"List_Age",
                                                    L"List_TimeLenth", L"List_CheckTime", L"List_HR",
                                                    L"List_Mart",      L"List_Remart", L"Doctor"};
    for (size_t i = 0; i < texts.titles.size(); ++i) {
        texts.titles[i] = GetLanguageText(kTitleKeys[i]);
    }
    texts.sex0 = GetLanguageText(L"sex0");
    texts.sex1 = GetLanguageText(L"sex1");
    return texts;
}

std::wstring QuoteCsvField(const std::wstring& value)
{
    std::wstring quoted = L"\"";
    for (const wchar_t c : value) {
        quoted += c;
        if (c == L'"') {
            quoted += c;
        }
    }
    quoted += L'"';
    return quoted;
}

std::wstring CsvTextCell(const std::wstring& value)
{
    if (!value.empty() && StartsFormula(value[0])) {
        return L"'" + value;
    }
    return value;
}

std::wstring CsvNumberCell(const std::wstring& value)
{
    return IsPlainNumber(value) ? value : CsvTextCell(value);
}

std::wstring CsvTitleLine(const CsvTexts& texts)
{
    std::wstring line;
    for (const std::wstring& title : texts.titles) {
        line += title + L"\t";
    }
    return line + L"\n";
}

std::wstring CsvFileTitle()
{
    const auto now = Clock::Now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::tm local = Clock::LocalTime(now);
    wchar_t text[32];
    std::swprintf(text, 32, L"%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms % 1000));
    return text;
}

std::wstring CsvExportPath(const std::wstring& folder, const std::wstring& title)
{
    return Paths::ToNativeSeparators(folder + L"\\" + title + L".csv");
}

bool ExportCsv(CADODatabase& db, const CaseQuery& query, const std::wstring& path, const CsvTexts& texts,
               int* fileError)
{
    const auto fileFailed = [fileError] {
        if (fileError) {
            *fileError = errno;
        }
        return false;
    };
    if (fileError) {
        *fileError = 0;
    }
    CUnicodeFile file;
    try {
        // Each row is read once, in order: nothing beyond the current one is held.
        StoreRows rows(db, query);
        if (!file.Open(path, CUnicodeFile::modeCreate | CUnicodeFile::modeWrite)) {
            return fileFailed();
        }
        file.WriteText(CsvTitleLine(texts).c_str());
        enum Field { Name, Sex, Age, Length, SmpTime, Hr, Mark, Remark, Doctor, kFields };
        static constexpr const wchar_t* kNames[kFields] = {L"CaseName",    L"CaseSex", L"CaseAge",
                                                           L"CaseLength",  L"CaseSmpTime", L"CaseHR",
                                                           L"CaseMark",    L"CaseRemark",  L"Doctor"};
        int columns[kFields];
        bool allFound = true;
        for (int f = 0; f < kFields; ++f) {
            columns[f] = rows.ColumnIndex(kNames[f]);
            allFound = allFound && columns[f] >= 0;
        }
        const SexCell sexCells[] = {MakeSexCell(texts.sex0), MakeSexCell(texts.sex1), MakeSexCell({})};
        CsvLines lines(file);
        rows.ForEach([&](const StoreRows& row) {
            if (!allFound) {
                // A field the rows lack fails the export at its first row, as the recordset's read did.
                throw AdoComError(AdoCode::ItemNotFound, L"");
            }
            std::string_view text;
            StoreRows::NumberDigits digits;
            const auto utf8 = [&](Field f) { return row.Utf8Text(columns[f], text, digits); };
            const auto wide = [&](Field f) { return row.Text(columns[f]); };
            const auto textCell = [&](Field f) {
                if (utf8(f)) {
                    lines.TextCell(text);
                } else {
                    lines.WideCell(CsvTextCell(wide(f)));
                }
            };
            const auto numberCell = [&](Field f) {
                if (utf8(f)) {
                    lines.NumberCell(text);
                } else {
                    lines.WideCell(CsvNumberCell(wide(f)));
                }
            };
            textCell(Name);
            int sex = 2;
            if (utf8(Sex)) {
                sex = text == "0" ? 0 : text == "1" ? 1 : 2;
            } else {
                const std::wstring stored = wide(Sex);
                sex = stored == L"0" ? 0 : stored == L"1" ? 1 : 2;
            }
            lines.Bytes(sexCells[sex].bytes);
            if (sexCells[sex].endsLine) {
                return;
            }
            numberCell(Age);
            if (!utf8(Length)) {
                lines.WideCell(LengthText(wide(Length)));
            } else if (IsAscii(text)) {
                lines.LengthCell(text.data());
            } else {
                lines.WideCell(LengthText(CodePage::Utf8ToWide(text)));
            }
            textCell(SmpTime);
            numberCell(Hr);
            textCell(Mark);
            textCell(Remark);
            textCell(Doctor);
            lines.EndLine();
        });
        lines.Flush();
    } catch (const AdoComError&) {
        // Nothing of a cut export reaches the disk.
        file.Abandon();
        return false;
    }
    return file.Close() || fileFailed();
}
