#include "common/store/CaseStore.h"

#include "common/files/AtomicFile.h"
#include "common/files/Paths.h"
#include "common/files/WholeFile.h"
#include "common/store/CppSQLite3.h"

#include <system_error>

const wchar_t* const kCaseStoreFileName = L"CaseManage.mdb";

std::wstring& GetCaseStorePassword()
{
    static std::wstring password = L"4926031";
    return password;
}

std::wstring MakeCaseStoreConnectionString(const std::wstring& folder)
{
    return L"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + folder + kCaseStoreFileName +
        L";Persist Security Info=False;Jet OLEDB:DataBase Password=" + GetCaseStorePassword() + L";";
}

const char* CaseManageCreateSql()
{
    // Text columns get generous sizes: the finding texts of six codes in any language fit.
    return "CREATE TABLE CaseManage ("
           "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
           "CaseID TEXT(50), "
           "CaseName TEXT(255), "
           "CaseSex TEXT(10), "
           "CaseAge INTEGER, "
           "CaseType SMALLINT, "
           "CaseSmpTime TEXT(50), "
           "CaseLength TEXT(50), "
           "CaseRemark LONGTEXT, "
           "CaseHR TEXT(50), "
           "CaseMark LONGTEXT, "
           "Doctor LONGTEXT)";
}

const char* CaseManageIdIndexSql()
{
    // The IDs alone, in a few pages: the list reads every case's ID for its count and
    // order, which over the table itself means a page of the file for every case.
    return "CREATE INDEX IF NOT EXISTS CaseManageIDs ON CaseManage (ID)";
}

void CreateCaseStoreFile(const std::filesystem::path& path)
{
    CppSQLite3DB db;
    db.Open(path.string().c_str());
    if (!db.TableExists("CaseManage")) {
        db.ExecuteUpdate(CaseManageCreateSql());
    }
    db.ExecuteUpdate(CaseManageIdIndexSql());
    db.Close();
}

const wchar_t* const kCaseSampleFileName = L"ecg.dat";

namespace {

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

int Number(const std::wstring& text, size_t from, size_t count)
{
    int value = 0;
    for (size_t i = from; i < from + count; ++i) {
        value = value * 10 + (text[i] - L'0');
    }
    return value;
}

// The first ten characters as "yyyy-mm-dd" of a real day.
std::optional<std::wstring> CaseDate(const std::wstring& caseSmpTime)
{
    if (caseSmpTime.size() < 10) {
        return std::nullopt;
    }
    for (size_t i = 0; i < 10; ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? caseSmpTime[i] != L'-' : !IsDigit(caseSmpTime[i])) {
            return std::nullopt;
        }
    }
    const int year = Number(caseSmpTime, 0, 4);
    const int month = Number(caseSmpTime, 5, 2);
    const int day = Number(caseSmpTime, 8, 2);
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) {
        return std::nullopt;
    }
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) {
        return std::nullopt;
    }
    return caseSmpTime.substr(0, 10);
}

} // namespace

std::optional<std::filesystem::path> CaseFolderPath(const std::wstring& dataDir, const std::wstring& caseSmpTime,
                                                    const std::wstring& id)
{
    // Digits only, no sign, no blanks, no leading zero: the ID as the database counts it.
    if (id.empty() || id.size() > 18 || id[0] == L'0') {
        return std::nullopt;
    }
    for (const wchar_t c : id) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
    }
    const std::optional<std::wstring> date = CaseDate(caseSmpTime);
    if (!date || dataDir.empty()) {
        return std::nullopt;
    }
    return Paths::FromWide(dataDir) / Paths::FromWide(*date) / Paths::FromWide(id);
}

std::optional<std::filesystem::path> CaseFolderPath(const std::wstring& dataDir, const std::wstring& caseSmpTime,
                                                    long long id)
{
    if (id <= 0) {
        return std::nullopt;
    }
    return CaseFolderPath(dataDir, caseSmpTime, std::to_wstring(id));
}

std::string EncodeEcgSamples(const std::vector<int16_t>& samples)
{
    std::string bytes;
    bytes.reserve(samples.size() * 2);
    for (const int16_t sample : samples) {
        const auto value = static_cast<uint16_t>(sample);
        bytes.push_back(static_cast<char>(value & 0xFF));
        bytes.push_back(static_cast<char>(value >> 8));
    }
    return bytes;
}

std::vector<int16_t> DecodeEcgSamples(std::string_view bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto low = static_cast<uint8_t>(bytes[2 * i]);
        const auto high = static_cast<uint8_t>(bytes[2 * i + 1]);
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
    }
    return samples;
}

std::optional<std::vector<int16_t>> ReadEcgSamples(const std::filesystem::path& file, EcgReadStatus* status)
{
    const WholeFile whole = ReadWholeFile(file, kMaxEcgSampleBytes);
    EcgReadStatus result = EcgReadStatus::Read;
    if (whole.status != WholeFile::Status::Read) {
        std::error_code error;
        const bool tooLong = whole.status == WholeFile::Status::Refused && std::filesystem::is_regular_file(file, error) &&
                             std::filesystem::file_size(file, error) > kMaxEcgSampleBytes && !error;
        result = tooLong ? EcgReadStatus::TooLong : EcgReadStatus::Missing;
    }
    if (status) {
        *status = result;
    }
    if (result != EcgReadStatus::Read) {
        return std::nullopt;
    }
    return DecodeEcgSamples(whole.bytes);
}

bool WriteEcgSamples(const std::filesystem::path& file, const std::vector<int16_t>& samples)
{
    return AtomicFile::Replace(file, EncodeEcgSamples(samples));
}
