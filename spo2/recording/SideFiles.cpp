/*
 * Builds the side files of a recording as bytes or wide text. These are CSV rows of timed samples,
 * a wave CSV, a spot-check CSV, key=value text blocks for the person, download and live device,
 * the conversion of wide text to ANSI bytes with CRLF line ends, and the relative file names under
 * .\Data. Sample rows are assembled with small put helpers that write into a caller's buffer and
 * return the new end, so each row avoids a format string. RowTime keeps the row time as text and
 * advances it one second per sample. WriteSamples either streams the rows to a sink in pieces or,
 * through Samples, gathers them into one string.
 */
#include "spo2/recording/SideFiles.h"

#include "common/text/CNumbers.h"
#include "common/text/CodePage.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <type_traits>
#include <vector>

namespace SideFiles {
namespace {

// %0<width>d (width 0: %d) without a format string, rows are many. The rows are numbers
// and punctuation only, ASCII in every ANSI code page, so they are built as bytes directly.
char* PutNumber(char* out, int value, int width)
{
    if (value < 0) {
        char text[24];
        // "%0*d" pads with zeros after the minus sign, so -5 at width 3 gives "-05".
        const int n = std::snprintf(text, sizeof text, "%0*d", width, value);
        std::memcpy(out, text, static_cast<size_t>(n));
        return out + n;
    }
    char digits[12];
    int n = 0;
    unsigned v = static_cast<unsigned>(value);
    // Digits come out lowest first and are emitted in reverse. For example, 7 at width 2 gives
    // "07", and 123 at width 2 stays "123", since the width never truncates.
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int pad = width - n; pad > 0; --pad) {
        *out++ = '0';
    }
    while (n > 0) {
        *out++ = digits[--n];
    }
    return out;
}

char* PutText(char* out, const char* text)
{
    // Copies up to the terminating null without writing it, and returns the new end.
    while (*text) {
        *out++ = *text++;
    }
    return out;
}

char* PutDateTime(char* out, const SpO2DateTime& t)
{
    // Writes "YYYY-MM-DD, hh:mm:ss" with zero-padded fields, so minute 5 and second 9 end in
    // ":05:09".
    out = PutNumber(out, t.GetYear(), 4);
    *out++ = '-';
    out = PutNumber(out, t.GetMonth(), 2);
    *out++ = '-';
    out = PutNumber(out, t.GetDay(), 2);
    out = PutText(out, ", ");
    out = PutNumber(out, t.GetHour(), 2);
    *out++ = ':';
    out = PutNumber(out, t.GetMinute(), 2);
    *out++ = ':';
    return PutNumber(out, t.GetSecond(), 2);
}

// Room for the longest row: seven numbers of at most 11 characters and the separators.
constexpr size_t RowRoom = 7 * 11 + 32;

// A row's values after its time: the oxygen and the pulse, and the perfusion index for
// four-byte samples, and the line end.
template <class Sample>
char* PutValues(char* out, const Sample& s)
{
    out = PutText(out, ", ");
    out = PutNumber(out, s.spo2, 0);
    out = PutText(out, ", ");
    out = PutNumber(out, s.pulse, 0);
    if constexpr (std::is_same_v<Sample, SpO2Sample4>) {
        out = PutText(out, ", ");
        // The cast prints the PI as an unsigned 16-bit number, so the all-ones marker appears as
        // 65535.
        out = PutNumber(out, static_cast<uint16_t>(s.pi), 0);
    }
    return PutText(out, "\r\n");
}

// A row of the time and the values.
template <class Sample>
void AppendRow(std::string& file, const SpO2DateTime& t, const Sample& s)
{
    // RowRoom bounds every row, so the stack buffer suffices.
    char row[RowRoom];
    const char* end = PutValues(PutDateTime(row, t), s);
    file.append(row, static_cast<size_t>(end - row));
}

// The time of the next row as its text, one second on at a time. Within a minute that is the
// seconds alone, for any date, and only their two digits change; anything else is written out
// again whole.
class RowTime {
public:
    explicit RowTime(const SpO2DateTime& start) : m_time(start) { Rewrite(); }

    std::string_view Text() const { return {m_text, m_length}; }

    void NextSecond()
    {
        const int second = m_time.GetSecond();
        // The text always ends in the two seconds digits from PutDateTime, so only those change:
        // ":12:58" becomes ":12:59". At 59, or with an out-of-range second, AddOneSecond carries
        // into the minute, hour and date, and the text is rebuilt, giving ":13:00".
        if (second >= 0 && second < 59) {
            m_time.SetSecond(second + 1);
            m_text[m_length - 2] = static_cast<char>('0' + (second + 1) / 10);
            m_text[m_length - 1] = static_cast<char>('0' + (second + 1) % 10);
        } else {
            m_time.AddOneSecond();
            Rewrite();
        }
    }

private:
    void Rewrite() { m_length = static_cast<size_t>(PutDateTime(m_text, m_time) - m_text); }

    SpO2DateTime m_time;
    char m_text[RowRoom];
    size_t m_length = 0;
};

template <class Sample>
bool WriteSamples(std::span<const Sample> samples, SpO2DateTime start, int interval, const char* header,
                  const std::function<bool(std::string_view)>& sink)
{
    // An empty series writes nothing, not even the header, and reports success.
    if (samples.empty()) {
        return true;
    }
    if (interval < 1) {
        interval = 1;
    }
    // Rows are made into one buffer, handed on whenever the next might not fit.
    std::vector<char> buffer(CsvPieceBytes);
    char* const begin = buffer.data();
    // The 2 × RowRoom headroom means the buffer is flushed before a row that might not fit, never
    // in the middle of a row.
    char* const limit = begin + CsvPieceBytes - 2 * RowRoom;
    char* out = PutText(begin, header);
    RowTime time(start);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The time advances for every sample, but only every interval-th sample gets a row. At
        // interval 5, rows are written for samples 0, 5 and 10 at the start, +5 s and +10 s.
        if (i % static_cast<size_t>(interval) == 0) {
            if (out > limit) {
                if (!sink(std::string_view(begin, static_cast<size_t>(out - begin)))) {
                    return false;
                }
                out = begin;
            }
            const std::string_view stamp = time.Text();
            std::memcpy(out, stamp.data(), stamp.size());
            out = PutValues(out + stamp.size(), samples[i]);
        }
        time.NextSecond();
    }
    // The last partial buffer always goes to the sink, and the sink's answer is the result.
    return sink(std::string_view(begin, static_cast<size_t>(out - begin)));
}

template <class Sample>
std::string Samples(std::span<const Sample> samples, SpO2DateTime time, int interval, const char* header)
{
    std::string file;
    if (samples.empty()) {
        return file;
    }
    // The reserve is an estimate of about 36 bytes per row for 4-byte samples and 30 for 2-byte
    // samples, plus room for the header.
    file.reserve(samples.size() / static_cast<size_t>(std::max(interval, 1)) * (sizeof(Sample) == 4 ? 36 : 30) + 64);
    // This sink never refuses, so the result of WriteSamples can be ignored.
    WriteSamples(samples, time, interval, header, [&file](std::string_view piece) {
        file.append(piece);
        return true;
    });
    return file;
}

std::wstring Format(const wchar_t* format, ...)
{
    std::wstring out(256, L'\0');
    for (;;) {
        va_list args;
        va_start(args, format);
        // vswprintf returns a negative value when the text does not fit, so the buffer doubles and
        // the arguments are restarted, since a va_list cannot be reused. A result equal to the
        // size would leave no room for the terminating null.
        const int n = std::vswprintf(out.data(), out.size(), format, args);
        va_end(args);
        if (n >= 0 && static_cast<size_t>(n) < out.size()) {
            out.resize(static_cast<size_t>(n));
            return out;
        }
        out.resize(out.size() * 2);
    }
}

} // namespace

std::string ToFileText(std::wstring_view text)
{
    // Every ANSI code page keeps ASCII as it is, and rows of numbers are all ASCII: only text
    // with other characters needs the conversion.
    bool ascii = true;
    for (const wchar_t c : text) {
        ascii = ascii && c < 0x80;
    }
    // On this path each wide character is already its ANSI byte, and each \n gains a preceding \r.
    if (ascii) {
        std::string out;
        out.reserve(text.size() + text.size() / 16);
        for (const wchar_t c : text) {
            if (c == L'\n') {
                out += '\r';
            }
            out += static_cast<char>(c);
        }
        return out;
    }
    std::wstring crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (const wchar_t c : text) {
        if (c == L'\n') {
            crlf += L'\r';
        }
        crlf += c;
    }
    // Non-ASCII text gets its CRLF line ends while still wide, then goes through the code-page
    // conversion.
    return CodePage::WideToAnsi(crlf);
}

std::wstring PersonBlock(const SpO2UserInfo& user)
{
    // Weight and height are kept in thousandths; a decimal comma must never reach the file.
    return Format(L"name=%ls\nsex=%d\nage=%d\nNationality=%ls\n", user.GetNameText().c_str(), user.GetSex(), user.GetAge(),
                  user.GetNationalityText().c_str()) +
           L"weight=" + CNumbers::FormatDouble(L"%.2f", user.GetWeight() / 1000.0) + L" kg\n" + L"height=" +
           CNumbers::FormatDouble(L"%.2f", user.GetHeight() / 1000.0) + L" cm\n" + L"comment=" + user.GetCommentText() + L"\n";
}

std::wstring DownloadBlock(int piType, const SpO2DateTime& start, int length)
{
    return Format(L"PIType=%d\nstartTime=%04d-%02d-%02d %02d:%02d:%02d\nlength=%d\n", piType, start.GetYear(), start.GetMonth(),
                  start.GetDay(), start.GetHour(), start.GetMinute(), start.GetSecond(), length);
}

std::wstring LiveDeviceBlock(const SpO2DeviceInfo& device)
{
    return Format(L"PIType=%d\nsaveDataType=%d\ndeviceType=%ls\ndeviceID=%ls\ndeviceCompany=%ls\n", device.GetPIType(),
                  device.GetSaveDataType(), device.GetDeviceTypeText().c_str(), device.GetDeviceIdText().c_str(),
                  device.GetDeviceCompanyText().c_str());
}

std::wstring LiveTimeBlock(const SpO2DateTime& start, int length)
{
    // Unlike DownloadBlock, day, hour, minute and second are padded with spaces rather than zeros,
    // so hour 7 prints as " 7".
    return Format(L"startTime=%04d-%02d-%2d %2d:%2d:%2d\nlength=%d\n", start.GetYear(), start.GetMonth(), start.GetDay(),
                  start.GetHour(), start.GetMinute(), start.GetSecond(), length);
}

std::string SampleCsv(std::span<const SpO2Sample2> samples, SpO2DateTime start, int interval)
{
    return Samples(samples, start, interval, "DATE,TIME,SPO2,PULSE\r\n");
}

std::string SampleCsv(std::span<const SpO2Sample4> samples, SpO2DateTime start, int interval)
{
    return Samples(samples, start, interval, "DATE,TIME,SPO2,PULSE,PI\r\n");
}

bool WriteSampleCsv(std::span<const SpO2Sample2> samples, SpO2DateTime start, int interval,
                    const std::function<bool(std::string_view)>& sink)
{
    return WriteSamples(samples, start, interval, "DATE,TIME,SPO2,PULSE\r\n", sink);
}

bool WriteSampleCsv(std::span<const SpO2Sample4> samples, SpO2DateTime start, int interval,
                    const std::function<bool(std::string_view)>& sink)
{
    return WriteSamples(samples, start, interval, "DATE,TIME,SPO2,PULSE,PI\r\n", sink);
}

std::string WaveCsv(std::span<const uint8_t> wave)
{
    std::string file;
    if (wave.empty()) {
        return file;
    }
    // Each value needs at most three digits plus CRLF, which gives the estimate of 5 bytes per
    // line.
    file.reserve(wave.size() * 5 + 8);
    file = "Wave\r\n";
    for (const uint8_t value : wave) {
        char line[8];
        char* end = PutNumber(line, value, 0);
        end = PutText(end, "\r\n");
        file.append(line, static_cast<size_t>(end - line));
    }
    return file;
}

std::string PointCsv(std::span<const SpotCheckRecord> points)
{
    std::string file;
    if (points.empty()) {
        return file;
    }
    file = "DATE,TIME,SPO2,PULSE\r\n";
    for (const SpotCheckRecord& point : points) {
        // Each spot check carries its own time, so rows go through AppendRow instead of a running
        // RowTime. The two-value row matches the header above.
        AppendRow(file, point.time, SpO2Sample2{point.spo2, point.pulse});
    }
    return file;
}

std::wstring TextFileName(const std::wstring& stem)
{
    return L".\\Data\\" + stem + L".txt";
}

std::wstring CsvFileName(const std::wstring& stem, int interval)
{
    // Interval 1 gives "stem.csv", and any other interval adds it to the name, so 5 gives
    // "stem_5.csv".
    return interval == 1 ? L".\\Data\\" + stem + L".csv" : L".\\Data\\" + stem + L"_" + std::to_wstring(interval) + L".csv";
}

std::wstring WaveFileName(const std::wstring& stem)
{
    return L".\\Data\\" + stem + L"_wave.csv";
}

} // namespace SideFiles
