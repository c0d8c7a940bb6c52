/*
 * Fills and reads the fixed UTF-16 text fields of the user and device header records, and steps
 * the start time on by one second. Setters convert wide text to UTF-16 through CodePage and copy
 * it only when it fits with a terminator. Getters stop at the first zero or at the field's end.
 * Each CheckLayout pins member offsets to the file layout at compile time. AddOneSecond has three
 * paths: a fast one inside a minute, a std::chrono calendar one for valid dates, and a time-of-day
 * wrap otherwise.
 */
#include "common/files/RecordFile.h"

#include "common/text/CodePage.h"

#include <chrono>
#include <cstddef>
#include <cstring>

namespace {

// Copies a text into a fixed field when it fits with its terminator; the field is zeroed
// first so no earlier text survives behind the new one.
template <size_t N>
void SetField(char16_t (&field)[N], const char16_t* text, int length)
{
    // A rejected text leaves the field untouched. With N = 32, a 31-unit text is copied and unit
    // 31 stays zero, while a 32-unit text changes nothing.
    if (text == nullptr || length < 0 || static_cast<size_t>(length) >= N)
        return;
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text, static_cast<size_t>(length) * sizeof(char16_t));
}

template <size_t N>
void SetField(char16_t (&field)[N], std::wstring_view text)
{
    // The limit counts UTF-16 units after conversion, so a character outside the Basic
    // Multilingual Plane uses two. Checking the size before the int cast keeps a huge string from
    // wrapping into a negative or small length.
    const std::u16string units = CodePage::WideToU16(text);
    if (units.size() >= N)
        return;
    SetField(field, units.data(), static_cast<int>(units.size()));
}

// Reads up to the terminator, never past the field.
template <size_t N>
std::wstring FieldText(const char16_t (&field)[N])
{
    // An unterminated field yields all N units instead of reading into the next member.
    size_t length = 0;
    while (length < N && field[length] != 0)
        ++length;
    return CodePage::U16ToWide(std::u16string_view(field, length));
}

} // namespace

// ---- SpO2UserInfo

void SpO2UserInfo::CheckLayout()
{
    // These checks sit in a member function so offsetof can name the private members. A reordered
    // or padded member then fails the build instead of misreading files.
    static_assert(offsetof(SpO2UserInfo, m_recordSize) == 0);
    static_assert(offsetof(SpO2UserInfo, m_secondWord) == 4);
    static_assert(offsetof(SpO2UserInfo, m_height) == 8);
    static_assert(offsetof(SpO2UserInfo, m_weight) == 12);
    static_assert(offsetof(SpO2UserInfo, m_age) == 16);
    static_assert(offsetof(SpO2UserInfo, m_sex) == 20);
    static_assert(offsetof(SpO2UserInfo, m_name) == 24);
    // Each field follows the last: 24 + 128 × 2 = 280, 280 + 256 × 2 = 792, and 792 + 32 × 2 =
    // 856, the record size.
    static_assert(offsetof(SpO2UserInfo, m_comment) == 280);
    static_assert(offsetof(SpO2UserInfo, m_nationality) == 792);
}

SpO2UserInfo::SpO2UserInfo()
{
    // Zeroing the whole object also clears the text fields' tails, so bytes copied to a file carry
    // no leftover content.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    m_recordSize = RecordSize;
    m_secondWord = 1;
}

void SpO2UserInfo::SetName(const char16_t* text, int length) { SetField(m_name, text, length); }
void SpO2UserInfo::SetComment(const char16_t* text, int length) { SetField(m_comment, text, length); }
void SpO2UserInfo::SetNationality(const char16_t* text, int length) { SetField(m_nationality, text, length); }
void SpO2UserInfo::SetName(std::wstring_view text) { SetField(m_name, text); }
void SpO2UserInfo::SetComment(std::wstring_view text) { SetField(m_comment, text); }
void SpO2UserInfo::SetNationality(std::wstring_view text) { SetField(m_nationality, text); }
std::wstring SpO2UserInfo::GetNameText() const { return FieldText(m_name); }
std::wstring SpO2UserInfo::GetCommentText() const { return FieldText(m_comment); }
std::wstring SpO2UserInfo::GetNationalityText() const { return FieldText(m_nationality); }

void SpO2UserInfo::TerminateTexts()
{
    // Only a text filling its whole field loses a unit: a 128-unit name keeps its first 127.
    m_name[NameUnits - 1] = 0;
    m_comment[CommentUnits - 1] = 0;
    m_nationality[NationalityUnits - 1] = 0;
}

// ---- SpO2DeviceInfo

void SpO2DeviceInfo::CheckLayout()
{
    static_assert(offsetof(SpO2DeviceInfo, m_piType) == 0);
    static_assert(offsetof(SpO2DeviceInfo, m_saveDataType) == 4);
    static_assert(offsetof(SpO2DeviceInfo, m_deviceType) == 8);
    // Two ints, then three 32-unit fields: 8, 8 + 64 = 72, 72 + 64 = 136, ending at 200.
    static_assert(offsetof(SpO2DeviceInfo, m_deviceId) == 72);
    static_assert(offsetof(SpO2DeviceInfo, m_deviceCompany) == 136);
}

void SpO2DeviceInfo::Clear()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void SpO2DeviceInfo::SetDeviceType(const char16_t* text, int length) { SetField(m_deviceType, text, length); }
void SpO2DeviceInfo::SetDeviceId(const char16_t* text, int length) { SetField(m_deviceId, text, length); }
void SpO2DeviceInfo::SetDeviceCompany(const char16_t* text, int length) { SetField(m_deviceCompany, text, length); }
void SpO2DeviceInfo::SetDeviceType(std::wstring_view text) { SetField(m_deviceType, text); }
void SpO2DeviceInfo::SetDeviceId(std::wstring_view text) { SetField(m_deviceId, text); }
void SpO2DeviceInfo::SetDeviceCompany(std::wstring_view text) { SetField(m_deviceCompany, text); }
std::wstring SpO2DeviceInfo::GetDeviceTypeText() const { return FieldText(m_deviceType); }
std::wstring SpO2DeviceInfo::GetDeviceIdText() const { return FieldText(m_deviceId); }
std::wstring SpO2DeviceInfo::GetDeviceCompanyText() const { return FieldText(m_deviceCompany); }

void SpO2DeviceInfo::TerminateTexts()
{
    m_deviceType[TextUnits - 1] = 0;
    m_deviceId[TextUnits - 1] = 0;
    m_deviceCompany[TextUnits - 1] = 0;
}

// ---- SpO2DateTime

void SpO2DateTime::CheckLayout()
{
    static_assert(offsetof(SpO2DateTime, m_year) == 0);
    static_assert(offsetof(SpO2DateTime, m_month) == 4);
    static_assert(offsetof(SpO2DateTime, m_day) == 8);
    static_assert(offsetof(SpO2DateTime, m_hour) == 12);
    static_assert(offsetof(SpO2DateTime, m_minute) == 16);
    static_assert(offsetof(SpO2DateTime, m_second) == 20);
}

void SpO2DateTime::Assign(const SpO2DateTime& other)
{
    SetDate(other.GetYear(), other.GetMonth(), other.GetDay());
    SetTime(other.GetHour(), other.GetMinute(), other.GetSecond());
}

void SpO2DateTime::SetDate(int32_t year, int32_t month, int32_t day)
{
    m_year = year;
    m_month = month;
    m_day = day;
}

void SpO2DateTime::SetTime(int32_t hour, int32_t minute, int32_t second)
{
    m_hour = hour;
    m_minute = minute;
    m_second = second;
}

void SpO2DateTime::AddOneSecond()
{
    // Within a minute only the second moves, whatever the date holds; the side files step
    // through every second of a recording this way.
    if (m_second >= 0 && m_second < 59 && m_minute >= 0 && m_minute <= 59 && m_hour >= 0 && m_hour <= 23) {
        // For example, 00:00:58 on an all-zero date becomes 00:00:59 without the calendar being
        // consulted.
        ++m_second;
        return;
    }
    using namespace std::chrono;
    const year_month_day date{year{m_year}, month{static_cast<unsigned>(m_month)},
                              day{static_cast<unsigned>(m_day)}};
    // ok() rejects days past the month's end: 2023-02-29 fails, while 2024-02-29 passes. The range
    // checks come first because the casts to unsigned turn a negative month or day into a large
    // value.
    const bool validDate = m_year >= 100 && m_year <= 9999 && m_month >= 1 && m_month <= 12
        && m_day >= 1 && m_day <= 31 && date.ok();
    const bool validTime = m_hour >= 0 && m_hour <= 23 && m_minute >= 0 && m_minute <= 59
        && m_second >= 0 && m_second <= 59;
    if (validDate && validTime) {
        // Adding through sys_days carries across days, months and years, so 2023-12-31 23:59:59
        // gives 2024-01-01 00:00:00.
        const sys_seconds moved = sys_days{date} + hours{m_hour} + minutes{m_minute} + seconds{m_second + 1};
        const sys_days movedDay = floor<days>(moved);
        const year_month_day movedDate{movedDay};
        const hh_mm_ss<seconds> movedTime{moved - movedDay};
        m_year = static_cast<int>(movedDate.year());
        m_month = static_cast<int>(static_cast<unsigned>(movedDate.month()));
        m_day = static_cast<int>(static_cast<unsigned>(movedDate.day()));
        m_hour = static_cast<int>(movedTime.hours().count());
        m_minute = static_cast<int>(movedTime.minutes().count());
        m_second = static_cast<int>(movedTime.seconds().count());
        return;
    }
    // Not a calendar date: only the time of day moves on (23:59:59 becomes 00:00:00); the
    // date fields stay as they are.
    constexpr int64_t kDay = 24 * 60 * 60;
    // Adding kDay and taking the remainder again keeps the result non-negative, since % keeps the
    // sign of a negative sum. Out-of-range fields are carried as well: hour -1 at 00:00 gives
    // 23:00:01, and 10:75:00 gives 11:15:01.
    const int64_t secondOfDay = ((static_cast<int64_t>(m_hour) * 3600 + static_cast<int64_t>(m_minute) * 60
                                  + m_second + 1) % kDay + kDay) % kDay;
    m_hour = static_cast<int32_t>(secondOfDay / 3600);
    m_minute = static_cast<int32_t>(secondOfDay / 60 % 60);
    m_second = static_cast<int32_t>(secondOfDay % 60);
}
