// Selecting one user's segments over a window of days, joining them and writing the joint
// recording, its side files and the joint-list entry.
#include "merge/SegmentMerge.h"

#include "common/base/Clock.h"
#include "common/text/CNumbers.h"
#include "common/text/CodePage.h"
#include "common/files/IniFile.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/files/PrivateProfile.h"
#include "common/files/RandomName.h"
#include "common/files/RecordFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Sets of names tried for the joint recording before a merge gives up: a name that no one can
// foresee is taken by someone else only by chance.
constexpr int kJointNameSets = 100;

int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

bool IsLeapYear(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int64_t year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date; months outside 1-12 carry into the
// year and days outside the month simply count on.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year += FloorDiv(month - 1, 12);
    month = month - 1 - 12 * FloorDiv(month - 1, 12) + 1;
    year -= month <= 2 ? 1 : 0;
    const int64_t era = FloorDiv(year, 400);
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468 + (day - 1);
}

struct CivilDate {
    int64_t year;
    int month;
    int day;
};

CivilDate CivilFromDays(int64_t days)
{
    days += 719468;
    const int64_t era = FloorDiv(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

int64_t SecondsOf(const SpO2DateTime& t)
{
    return DaysFromCivil(t.GetYear(), t.GetMonth(), t.GetDay()) * kSecondsPerDay
        + static_cast<int64_t>(t.GetHour()) * 3600 + static_cast<int64_t>(t.GetMinute()) * 60 + t.GetSecond();
}

std::wstring Widen(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

template <class... Args>
std::string Format(const char* format, Args... args)
{
    char buffer[160];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    return n < 0 ? std::string() : std::string(buffer, std::min(static_cast<size_t>(n), sizeof buffer - 1));
}

// "%.2f" without the locale: a decimal point whatever the process locale says.
std::string FixedTwo(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0.00");
}

// "%d", or "%0<width>d" with a width: the rows of a day's CSV are many, so no printf per field.
void AppendNumber(std::string& out, int value, int width = 0)
{
    if (value < 0) {
        out += Format("%0*d", width, value); // as printf pads a sign
        return;
    }
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const int pad = width - static_cast<int>(end - digits);
    if (pad > 0)
        out.append(static_cast<size_t>(pad), '0');
    out.append(digits, static_cast<size_t>(end - digits));
}

// "%04d-%02d-%02d, %02d:%02d:%02d, ": the date and time columns of a CSV row. Rows are a
// second apart: the date, hour and minute are formatted again only when they change.
class RowTime {
public:
    void Append(std::string& out, const SpO2DateTime& time)
    {
        const std::array<int, 5> minute{time.GetYear(), time.GetMonth(), time.GetDay(), time.GetHour(), time.GetMinute()};
        if (m_prefix.empty() || minute != m_minute) {
            m_minute = minute;
            m_prefix.clear();
            AppendNumber(m_prefix, minute[0], 4);
            m_prefix += '-';
            AppendNumber(m_prefix, minute[1], 2);
            m_prefix += '-';
            AppendNumber(m_prefix, minute[2], 2);
            m_prefix += ", ";
            AppendNumber(m_prefix, minute[3], 2);
            m_prefix += ':';
            AppendNumber(m_prefix, minute[4], 2);
            m_prefix += ':';
        }
        out += m_prefix;
        AppendNumber(out, time.GetSecond(), 2);
        out += ", ";
    }

private:
    std::array<int, 5> m_minute{};
    std::string m_prefix;
};

// A text file written as the C library writes one in text mode on Windows: every line feed
// stored as CR LF.
std::string WithCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

template <class Record>
void AppendRecord(std::string& bytes, const Record& record)
{
    bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
}

fs::path WithSuffix(const fs::path& base, const std::string& suffix)
{
    fs::path path = base;
    path += suffix;
    return path;
}

fs::path TxtPath(const fs::path& base)
{
    return WithSuffix(base, ".txt");
}

fs::path CsvPath(const fs::path& base, uint32_t every)
{
    return WithSuffix(base, every == 1 ? std::string(".csv") : Format("_%u.csv", every));
}

// The joint recording's base name (its path without the extension).
fs::path BaseOf(const fs::path& jointPath)
{
    fs::path base = jointPath;
    base.replace_extension();
    return base;
}

// Every name of a joint recording's set.
std::array<fs::path, 4> JointSet(const fs::path& jointPath)
{
    const fs::path base = BaseOf(jointPath);
    return {jointPath, TxtPath(base), CsvPath(base, 60), CsvPath(base, 1)};
}

} // namespace

bool IsValidStartTime(const SpO2DateTime& time)
{
    return time.GetYear() <= 9999 && time.GetMonth() >= 1 && time.GetMonth() <= 12 && time.GetDay() >= 1
        && time.GetDay() <= DaysInMonth(time.GetYear(), time.GetMonth()) && time.GetHour() >= 0
        && time.GetHour() <= 23 && time.GetMinute() >= 0 && time.GetMinute() <= 59 && time.GetSecond() >= 0
        && time.GetSecond() <= 59;
}

int64_t SecondsBetween(const SpO2DateTime& from, const SpO2DateTime& to)
{
    return SecondsOf(to) - SecondsOf(from);
}

std::wstring StartTimeKey(const SpO2DateTime& time)
{
    return Widen(Format("%04d-%02d-%02d %02d:%02d:%02d", time.GetYear(), time.GetMonth(), time.GetDay(),
                        time.GetHour(), time.GetMinute(), time.GetSecond()));
}

fs::path CSegmentMerge::JointPath(int32_t userIndex, const std::tm& now) const
{
    const auto name = m_userNames.find(userIndex);
    const std::wstring userName = name == m_userNames.end() ? std::wstring() : name->second;
    const std::wstring fileName = userName + Widen(Format("_%d_0_", userIndex)) + FolderName()
        + Widen(Format("-%04d%02d%02d%02d%02d%02djoint.SpO2", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                       now.tm_hour, now.tm_min, now.tm_sec));
    return ParentFolder() / Paths::FromWide(fileName);
}

MergeOutcome CSegmentMerge::Merge(int32_t userIndex, const std::wstring& startDate, int days, fs::path* jointPath)
{
    BuildStartTimeMap(userIndex);
    const int32_t target = days * static_cast<int32_t>(kSecondsPerDay);
    SelectRecords(startDate, target, true, true);
    if (m_selection.empty())
        return MergeOutcome::NoFiles;

    fs::path joint = JointPath(userIndex, Clock::LocalTime(Clock::Now()));
    const bool merged = MergeRecords(m_selection.begin()->first, static_cast<uint32_t>(target), joint);
    if (jointPath)
        *jointPath = joint;
    if (!merged)
        return MergeOutcome::Failed;

    // Only now that the joint recording stands are the overlapped segments set aside.
    SetAsideOverlapped();
    errno = 0;
    if (!WriteJointIni(JointListPath(), joint)) {
        const int error = errno;
        WriteLog(L"Joint list not written. filename=" + Paths::ToWide(JointListPath())
                 + (error != 0 ? L" reason=" + SystemErrorText(error) : std::wstring()));
    }
    return MergeOutcome::Succeeded;
}

void CSegmentMerge::SelectRecords(const std::wstring& startDate, int32_t targetSeconds, bool dropOverlapped,
                                  bool setAside)
{
    m_selection.clear();
    m_overlapped.clear();
    m_startDate = startDate;
    m_days = targetSeconds / static_cast<int32_t>(kSecondsPerDay);

    const auto field = [&startDate](size_t from, size_t count) {
        return from < startDate.size() ? CNumbers::LeadingInt(std::wstring_view(startDate).substr(from, count)) : 0;
    };
    const SpO2DateTime start(field(0, 4), field(5, 2), field(8, 2), 23, 59, 59);
    std::wstring endDate;
    if (IsValidStartTime(start)) {
        // The date of the start day's last second plus the target: d days after the start.
        const int64_t endSecond = SecondsOf(start) + targetSeconds;
        const CivilDate end = CivilFromDays(FloorDiv(endSecond, kSecondsPerDay));
        if (end.year <= 9999)
            endDate = Widen(Format("%04d-%02d-%02d", static_cast<int>(end.year), end.month, end.day));
    }

    MergeRecordRef previous;
    std::wstring previousKey;
    for (const auto& [key, record] : m_startTimeMap) {
        const std::wstring date = key.substr(0, 10);
        if (date < startDate || (!endDate.empty() && date > endDate))
            continue;
        m_selection.emplace(key, record);
        if (dropOverlapped && previous) {
            const int64_t s = SecondsBetween(previous->startTime, record->startTime);
            if (s >= 0 && s < static_cast<int64_t>(static_cast<uint32_t>(previous->sampleCount))) {
                m_selection.erase(previousKey);
                if (setAside)
                    m_overlapped.push_back(previous->path);
            }
        }
        previous = record;
        previousKey = key;
    }
}

uint32_t CSegmentMerge::GatherSamples(const std::wstring& firstKey, uint32_t target)
{
    m_joint4.clear();
    m_joint2.clear();
    m_gathered = 0;

    // Room for the target at once: the joint recording is written from this array.
    bool twoByte = false;
    bool first = true;
    SpO2DateTime referenceStart;
    int64_t referenceCount = 0;
    for (auto it = m_selection.lower_bound(firstKey); it != m_selection.end(); ++it) {
        const MergeRecord& record = *it->second;
        const CSpO2FileData& data = record.data;
        if (first) {
            if (it->first != firstKey)
                break;
            first = false;
            m_jointUser = data.GetUserInfo();
            m_jointDevice = data.GetDeviceInfo();
            m_jointStart = data.GetStartTime();
            // The width of the whole joint recording, by the format's rule.
            twoByte = record.storageMode == TwoByteStorageMode;
            if (twoByte) {
                m_joint2.reserve(std::max<size_t>(target, data.GetSamples2().size()));
                m_joint2 = data.GetSamples2();
            } else {
                m_joint4.reserve(std::max<size_t>(target, data.GetSamples4().size()));
                m_joint4 = data.GetSamples4();
            }
            m_gathered = static_cast<uint32_t>(twoByte ? m_joint2.size() : m_joint4.size());
            referenceStart = record.startTime;
            referenceCount = record.sampleCount;
            if (m_gathered >= target)
                break;
            continue;
        }

        const int64_t p = SecondsBetween(referenceStart, record.startTime);
        const int64_t count = record.sampleCount;
        int64_t gap = 0;
        int64_t skip = 0;
        if (p < referenceCount) {
            if (referenceCount - p >= count)
                continue; // wholly inside the reference, which stays
            skip = referenceCount - p;
        } else {
            gap = p - referenceCount;
        }

        if (twoByte) {
            m_joint2.insert(m_joint2.end(), static_cast<size_t>(gap), SpO2Sample2{MissingSpO2, MissingPulse});
            if (record.storageMode == TwoByteStorageMode) {
                m_joint2.insert(m_joint2.end(), data.GetSamples2().begin() + skip, data.GetSamples2().end());
            } else {
                // The joint recording has no perfusion index to keep it in.
                WriteLog(L"PI dropped, the joint recording has none. filename=" + Paths::ToWide(record.path));
                for (auto s = data.GetSamples4().begin() + skip; s != data.GetSamples4().end(); ++s)
                    m_joint2.push_back({s->spo2, s->pulse});
            }
            m_gathered = static_cast<uint32_t>(m_joint2.size());
        } else {
            m_joint4.insert(m_joint4.end(), static_cast<size_t>(gap), SpO2Sample4{MissingPI, MissingSpO2, MissingPulse});
            m_gathered = static_cast<uint32_t>(m_joint4.size());
            if (m_gathered >= target)
                break;
            if (record.storageMode == TwoByteStorageMode) {
                for (auto s = data.GetSamples2().begin() + skip; s != data.GetSamples2().end(); ++s)
                    m_joint4.push_back({MissingPI, s->spo2, s->pulse});
            } else {
                m_joint4.insert(m_joint4.end(), data.GetSamples4().begin() + skip, data.GetSamples4().end());
            }
            m_gathered = static_cast<uint32_t>(m_joint4.size());
        }
        if (m_gathered >= target)
            break;
        referenceStart = record.startTime;
        referenceCount = record.sampleCount;
    }
    // The joint recording is a recording like any other: what its last segment brings past the
    // longest one is left out (the window of days asked for always fits; the segments stay).
    const auto most = static_cast<size_t>(kMostRecordingSamples);
    if (m_joint2.size() > most)
        m_joint2.resize(most);
    if (m_joint4.size() > most)
        m_joint4.resize(most);
    m_gathered = static_cast<uint32_t>(twoByte ? m_joint2.size() : m_joint4.size());
    return m_gathered;
}

bool CSegmentMerge::Fail(const fs::path& path, int error)
{
    m_failure = {path, error};
    WriteLog(L"Create file failed. filename=" + Paths::ToWide(path) + L" reason=" + SystemErrorText(error));
    return false;
}

bool CSegmentMerge::CreateOutput(const fs::path& path, std::string_view bytes)
{
    return CreateOutput(path, std::span<const std::string_view>(&bytes, 1));
}

bool CSegmentMerge::CreateOutput(const fs::path& path, std::span<const std::string_view> pieces)
{
    const Below::Place place = Below::Locate(path);
    if (!place)
        return Fail(path.parent_path(), errno); // the folder, not a file in it, is at fault
    const std::optional<FileIdentity> made = m_createFile(place.folder, place.name, pieces);
    if (!made)
        return Fail(path, errno);
    m_created.push_back({place.folder, place.name, *made});
    return true;
}

void CSegmentMerge::RemoveCreatedOutputs()
{
    // Each file this merge made goes from the folder it was made in, and only while its name
    // still holds it: what someone else put under the name since stays.
    for (const CreatedOutput& made : m_created) {
        const std::wstring path = Paths::ToWide(made.folder.Path() / made.name);
        if (Below::Remove(made.folder, made.name, made.identity))
            WriteLog(L"Removed, the merge did not finish. filename=" + path);
        else
            WriteLog(L"Remove file failed. filename=" + path + L" reason=" + SystemErrorText(errno));
    }
    m_created.clear();
}

bool CSegmentMerge::NamesAreFree(const fs::path& jointPath)
{
    for (const fs::path& path : JointSet(jointPath)) {
        const Below::Place place = Below::Locate(path);
        if (!place)
            return Fail(path.parent_path(), errno);
        errno = 0;
        if (Below::StatOf(place.folder, place.name)) {
            m_failure = {path, EEXIST};
            WriteLog(L"Name taken, the next one is tried. filename=" + Paths::ToWide(path));
            return false;
        }
        if (errno != ENOENT)
            return Fail(path, errno);
    }
    return true;
}

bool CSegmentMerge::MergeRecords(const std::wstring& firstKey, uint32_t target, fs::path& jointPath)
{
    m_created.clear();
    m_failure = {};
    if (GatherSamples(firstKey, target) == 0) {
        WriteLog(L"No sample gathered, nothing written. filename=" + Paths::ToWide(jointPath));
        return false; // nothing to write: no joint file, no side files
    }

    const fs::path firstBase = BaseOf(jointPath);
    const std::string extension = jointPath.extension().string();
    bool written = false;
    for (int set = 0; set < kJointNameSets && !written; ++set) {
        const fs::path base = set == 0 ? firstBase : WithSuffix(firstBase, "-" + CodePage::WideToUtf8(RandomNamePart()));
        jointPath = WithSuffix(base, extension);
        if (!NamesAreFree(jointPath)) {
            if (m_failure.error == EEXIST)
                continue;
            break;
        }
        written = WriteJointRecording(jointPath) && WriteTxt(base) && WriteCsv(base, 60) && WriteCsv(base, 1);
        if (!written) {
            RemoveCreatedOutputs();
            // A name taken since it was looked at: the next set.
            if (m_failure.error != EEXIST)
                break;
        }
    }
    m_joint2.clear();
    m_joint4.clear();
    m_created.clear();
    if (written)
        m_failure = {};
    return written;
}

bool CSegmentMerge::WriteJointRecording(const fs::path& jointPath)
{
    std::string header;
    header.reserve(SamplesOffset);
    AppendRecord(header, m_jointUser);
    AppendRecord(header, m_jointDevice);
    AppendRecord(header, m_jointStart);
    AppendRecord(header, static_cast<int32_t>(m_gathered));
    // The samples go out from where they are gathered, without a copy.
    const std::string_view samples = !m_joint2.empty()
        ? std::string_view(reinterpret_cast<const char*>(m_joint2.data()), m_joint2.size() * sizeof(SpO2Sample2))
        : std::string_view(reinterpret_cast<const char*>(m_joint4.data()), m_joint4.size() * sizeof(SpO2Sample4));
    const std::string_view pieces[] = {header, samples};
    return CreateOutput(jointPath, pieces);
}

bool CSegmentMerge::WriteTxt(const fs::path& base)
{
    // Each text only up to its field's end: a file may lack the terminator.
    const SpO2UserInfo& user = m_jointUser;
    std::wstring text = L"name=" + user.GetNameText() + L"\nsex=" + std::to_wstring(user.GetSex()) + L"\nage="
        + std::to_wstring(user.GetAge()) + L"\nNationality=" + user.GetNationalityText() + L"\nweight="
        + Widen(FixedTwo(user.GetWeight() * 0.001)) + L" kg\nheight=" + Widen(FixedTwo(user.GetHeight() * 0.001))
        + L" cm\ncomment=" + user.GetCommentText() + L"\n";
    const SpO2DateTime& start = m_jointStart;
    const bool twoByte = m_joint4.empty();
    text += Widen(Format("PIType=%d\nstartTime=%04d-%02d-%02d %02d:%02d:%02d\nlength=%u\n", twoByte ? 1 : 0,
                         start.GetYear(), start.GetMonth(), start.GetDay(), start.GetHour(), start.GetMinute(),
                         start.GetSecond(),
                         static_cast<unsigned>(twoByte ? m_joint2.size() : m_joint4.size())));
    return CreateOutput(TxtPath(base), WithCrLf(CodePage::WideToAnsi(text)));
}

bool CSegmentMerge::WriteCsv(const fs::path& base, uint32_t every)
{
    const fs::path path = CsvPath(base, every);
    if (every == 0)
        every = 1; // no row interval of zero
    // Plain ASCII without line breaks of its own: the CR LF line ends are written directly.
    std::string text;
    SpO2DateTime time = m_jointStart;
    RowTime rowTime;
    // The time of sample i is the start plus i seconds, with calendar roll-over.
    if (!m_joint2.empty()) {
        text = "DATE,TIME,SPO2,PULSE\r\n";
        text.reserve(m_joint2.size() / every * 34 + 32);
        for (size_t i = 0; i < m_joint2.size(); ++i, time.AddOneSecond()) {
            if (i % every != 0)
                continue;
            rowTime.Append(text, time);
            AppendNumber(text, m_joint2[i].spo2);
            text += ", ";
            AppendNumber(text, m_joint2[i].pulse);
            text += "\r\n";
        }
    } else if (!m_joint4.empty()) {
        text = "DATE,TIME,SPO2,PULSE,PI\r\n";
        text.reserve(m_joint4.size() / every * 40 + 32);
        for (size_t i = 0; i < m_joint4.size(); ++i, time.AddOneSecond()) {
            if (i % every != 0)
                continue;
            rowTime.Append(text, time);
            AppendNumber(text, m_joint4[i].spo2);
            text += ", ";
            AppendNumber(text, m_joint4[i].pulse);
            text += ", ";
            AppendNumber(text, static_cast<uint16_t>(m_joint4[i].pi));
            text += "\r\n";
        }
    }
    return CreateOutput(path, text);
}

bool CSegmentMerge::WriteJointIni(const fs::path& iniPath, const fs::path& jointPath)
{
    if (m_selection.empty())
        return true;
    const std::wstring file = Paths::ToWide(iniPath);
    const CIniFile ini(file.c_str());
    const int total = ini.GetInt(L"JointNum", L"total", 0) + 1;
    const std::wstring section = L"Joint" + std::to_wstring(total);
    std::vector<std::pair<std::wstring, std::wstring>> entries = {
        {L"jointFilename", Paths::ToWide(jointPath)},
        {L"startTime", m_startDate},
        {L"length", std::to_wstring(m_days)},
        {L"strUserIndex", std::to_wstring(m_userIndex)},
        {L"num", std::to_wstring(m_selection.size())},
    };
    int n = 0;
    for (const auto& [key, record] : m_selection)
        entries.emplace_back(L"file" + std::to_wstring(++n), Paths::ToWide(record->path.filename()));

    if (!ini.WriteInt(L"JointNum", L"total", total))
        return false;
    if (ini.HasSection(section.c_str())) {
        // A section of that number left by someone else: its other keys stay.
        bool ok = true;
        for (const auto& [key, value] : entries)
            ok = ini.WriteString(section.c_str(), key.c_str(), value.c_str()) && ok;
        return ok;
    }
    // A new section in one write rather than one write a key.
    std::wstring lines;
    for (const auto& [key, value] : entries)
        lines += key + L"=" + value + L'\0';
    lines += L'\0';
    return PrivateProfile::WritePrivateProfileSection(section.c_str(), lines.c_str(), file.c_str());
}

void CSegmentMerge::SetAsideOverlapped()
{
    for (const fs::path& path : m_overlapped)
        SetAside(path, SetAsideCause::Overlap);
    m_overlapped.clear();
}
