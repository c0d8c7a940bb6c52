// The layout of a recording file (.SpO2, and the .part segments): the three fixed header
// records (user, device, start time) and the sample records, kept in memory with exactly
// their on-disk layout so they are written and read by copying bytes.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

static_assert(std::endian::native == std::endian::little,
              "the header records are copied byte for byte; their files are little-endian");

// Offsets of the blocks in a recording file (.SpO2 and .part share the layout).
inline constexpr int UserInfoOffset = 0;
inline constexpr int DeviceInfoOffset = 856;
inline constexpr int StartTimeOffset = 1056;
inline constexpr int SampleCountOffset = 1080;
inline constexpr int SamplesOffset = 1084;

// The user block: 856 bytes, its first word holds its own size.
class SpO2UserInfo {
public:
    static constexpr int32_t RecordSize = 856;
    static constexpr int NameUnits = 128;
    static constexpr int CommentUnits = 256;
    static constexpr int NationalityUnits = 32;

    // All bytes zero, then record size 856 and second word 1.
    SpO2UserInfo();

    // A text is taken only when present and shorter than the field (room for the
    // terminator); the field is zeroed first. Otherwise the field keeps its content.
    void SetName(const char16_t* text, int length);
    void SetComment(const char16_t* text, int length);
    void SetNationality(const char16_t* text, int length);
    // The same for the programs' wide strings (the limit counts UTF-16 units).
    void SetName(std::wstring_view text);
    void SetComment(std::wstring_view text);
    void SetNationality(std::wstring_view text);

    const char16_t* GetName() const { return m_name; }
    const char16_t* GetComment() const { return m_comment; }
    const char16_t* GetNationality() const { return m_nationality; }
    std::wstring GetNameText() const;
    std::wstring GetCommentText() const;
    std::wstring GetNationalityText() const;

    int32_t GetRecordSize() const { return m_recordSize; }
    int32_t GetSecondWord() const { return m_secondWord; }

    // Thousandths of a centimetre.
    void SetHeight(int32_t value) { m_height = value; }
    int32_t GetHeight() const { return m_height; }
    // Thousandths of a kilogram.
    void SetWeight(int32_t value) { m_weight = value; }
    int32_t GetWeight() const { return m_weight; }
    // Years.
    void SetAge(int32_t value) { m_age = value; }
    int32_t GetAge() const { return m_age; }
    // The user dialog's choice index: 0 not given, 1 male, 2 female.
    void SetSex(int32_t value) { m_sex = value; }
    int32_t GetSex() const { return m_sex; }

    // Forces a terminator into the last unit of every text field; a block read from a
    // file may lack it and would then be read past the record.
    void TerminateTexts();

private:
    static void CheckLayout();

    int32_t m_recordSize;
    int32_t m_secondWord;   // always written as 1, never read
    int32_t m_height;
    int32_t m_weight;
    int32_t m_age;
    int32_t m_sex;
    char16_t m_name[NameUnits];
    char16_t m_comment[CommentUnits];
    char16_t m_nationality[NationalityUnits];
};

// The device block: 200 bytes.
class SpO2DeviceInfo {
public:
    static constexpr int TextUnits = 32;

    // All 200 bytes zero.
    SpO2DeviceInfo() { Clear(); }
    void Clear();

    // "PIType": 1 = 2-byte samples without PI, any other value = 4-byte samples with PI.
    void SetStorageMode(int32_t mode) { m_piType = mode; }
    int32_t GetPIType() const { return m_piType; }
    // "saveDataType": carried and printed, never interpreted.
    void SetSaveDataType(int32_t value) { m_saveDataType = value; }
    int32_t GetSaveDataType() const { return m_saveDataType; }

    // Taken only when present and shorter than 32 units; otherwise unchanged.
    void SetDeviceType(const char16_t* text, int length);
    void SetDeviceId(const char16_t* text, int length);
    void SetDeviceCompany(const char16_t* text, int length);
    void SetDeviceType(std::wstring_view text);
    void SetDeviceId(std::wstring_view text);
    void SetDeviceCompany(std::wstring_view text);

    const char16_t* GetDeviceType() const { return m_deviceType; }
    const char16_t* GetDeviceId() const { return m_deviceId; }
    const char16_t* GetDeviceCompany() const { return m_deviceCompany; }
    std::wstring GetDeviceTypeText() const;
    std::wstring GetDeviceIdText() const;
    std::wstring GetDeviceCompanyText() const;

    // See SpO2UserInfo::TerminateTexts.
    void TerminateTexts();

private:
    static void CheckLayout();

    int32_t m_piType;
    int32_t m_saveDataType;
    char16_t m_deviceType[TextUnits];
    char16_t m_deviceId[TextUnits];
    char16_t m_deviceCompany[TextUnits];
};

// The start date and time of the first sample: 24 bytes; all zero means no time at all.
class SpO2DateTime {
public:
    SpO2DateTime() = default;
    SpO2DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
        : m_year(year), m_month(month), m_day(day), m_hour(hour), m_minute(minute), m_second(second)
    {
    }

    void Assign(const SpO2DateTime& other);

    void SetDate(int32_t year, int32_t month, int32_t day);
    void SetTime(int32_t hour, int32_t minute, int32_t second);

    int32_t GetYear() const { return m_year; }
    int32_t GetMonth() const { return m_month; }
    int32_t GetDay() const { return m_day; }
    int32_t GetHour() const { return m_hour; }
    int32_t GetMinute() const { return m_minute; }
    int32_t GetSecond() const { return m_second; }
    void SetYear(int32_t value) { m_year = value; }
    void SetMonth(int32_t value) { m_month = value; }
    void SetDay(int32_t value) { m_day = value; }
    void SetHour(int32_t value) { m_hour = value; }
    void SetMinute(int32_t value) { m_minute = value; }
    void SetSecond(int32_t value) { m_second = value; }

    // One second forward. A valid calendar date-time (years 100-9999) rolls over minutes,
    // hours, days, months and years, leap years included; anything else only carries
    // seconds into minutes and minutes into hours.
    void AddOneSecond();

    bool operator==(const SpO2DateTime&) const = default;

private:
    static void CheckLayout();

    int32_t m_year = 0;
    int32_t m_month = 0;
    int32_t m_day = 0;
    int32_t m_hour = 0;
    int32_t m_minute = 0;
    int32_t m_second = 0;
};

// A second without a value holds these markers, in files and in memory alike.
inline constexpr uint8_t MissingSpO2 = 127;
inline constexpr uint8_t MissingPulse = 255;
inline constexpr int16_t MissingPI = -1;       // 0xFFFF read as an unsigned 16-bit number

// The sample records, one a second (little-endian, no padding).
struct SpO2Sample4 {
    int16_t pi;       // hundredths of a percent, MissingPI = no value
    uint8_t spo2;     // percent, MissingSpO2 = no value
    uint8_t pulse;    // beats per minute, MissingPulse = no value
};
struct SpO2Sample2 {
    uint8_t spo2;
    uint8_t pulse;
};

// The device block's storage mode that means 2-byte samples; every other value means
// 4-byte samples with perfusion index.
inline constexpr int32_t TwoByteStorageMode = 1;
inline constexpr int SampleSizeForMode(int32_t storageMode)
{
    return storageMode == TwoByteStorageMode ? static_cast<int>(sizeof(SpO2Sample2))
                                             : static_cast<int>(sizeof(SpO2Sample4));
}

// The longest recording the programs read, copy or write: four weeks of samples, one a
// second. The longest any of them makes is a download from a device that counts its samples
// in 21 bits, 2,097,151 seconds (a little over 24 days); the live recording holds three days
// and a joint one one to three (with the last segment's overhang, cut at this bound). A
// device whose count has a wider field (a segment header, an old device's byte count) and
// announces more has the record refused before it is fetched. A count beyond it is no
// recording: it is refused before a sample is read, whatever size the file claims (a sparse
// file claims any).
inline constexpr int kMostRecordingDays = 28;
inline constexpr int32_t kMostRecordingSamples = kMostRecordingDays * 24 * 3600;
// The largest recording file: the longest recording of four-byte samples, 9.7 MB.
inline constexpr std::uintmax_t kMostRecordingBytes =
    SamplesOffset + static_cast<std::uintmax_t>(kMostRecordingSamples) * sizeof(SpO2Sample4);
// Whether a sample count is past the longest recording.
inline constexpr bool IsBeyondLongestRecording(int64_t count)
{
    return count > kMostRecordingSamples;
}

static_assert(sizeof(SpO2Sample4) == 4);
static_assert(sizeof(SpO2Sample2) == 2);
static_assert(sizeof(SpO2UserInfo) == 856);
static_assert(sizeof(SpO2DeviceInfo) == 200);
static_assert(sizeof(SpO2DateTime) == 24);
static_assert(std::is_trivially_copyable_v<SpO2UserInfo>);
static_assert(std::is_trivially_copyable_v<SpO2DeviceInfo>);
static_assert(std::is_trivially_copyable_v<SpO2DateTime>);
static_assert(std::is_standard_layout_v<SpO2UserInfo>);
static_assert(std::is_standard_layout_v<SpO2DeviceInfo>);
static_assert(std::is_standard_layout_v<SpO2DateTime>);
