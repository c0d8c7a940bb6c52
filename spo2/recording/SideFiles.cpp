#include "spo2/recording/SideFiles.h"

#include "common/text/CNumbers.h"
#include "common/text/CodePage.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <type_traits>

namespace SideFiles {
namespace {

// %0<width>d (width 0: %d) without a format string, rows are many. The rows are numbers
// and punctuation only, ASCII in every ANSI code page, so they are built as bytes directly.
char* PutNumber(char* out, int value, int width)
{
    if (value < 0) {
        char text[24];
        const int n = std::snprintf(text, sizeof text, "%0*d", width, value);
        std::memcpy(out, text, static_cast<size_t>(n));
        return out + n;
    }
    char digits[12];
    int n = 0;
    unsigned v = static_cast<unsigned>(value);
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
    while (*text) {
        *out++ = *text++;
    }
    return out;
}

char* PutDateTime(char* out, const SpO2DateTime& t)
{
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

// A row of the time, the oxygen and the pulse, and the perfusion index for four-byte samples.
template <class Sample>
void AppendRow(std::string& file, const SpO2DateTime& t, const Sample& s)
{
    char row[RowRoom];
    char* end = PutDateTime(row, t);
    end = PutText(end, ", ");
    end = PutNumber(end, s.spo2, 0);
    end = PutText(end, ", ");
    end = PutNumber(end, s.pulse, 0);
    if constexpr (std::is_same_v<Sample, SpO2Sample4>) {
        end = PutText(end, ", ");
        end = PutNumber(end, static_cast<uint16_t>(s.pi), 0);
    }
    end = PutText(end, "\r\n");
    file.append(row, static_cast<size_t>(end - row));
}

// One second on; within a minute that is the seconds alone, for any date.
void NextSecond(SpO2DateTime& t)
{
    if (t.GetSecond() >= 0 && t.GetSecond() < 59) {
        t.SetSecond(t.GetSecond() + 1);
    } else {
        t.AddOneSecond();
    }
}

template <class Sample>
std::string Samples(std::span<const Sample> samples, SpO2DateTime time, int interval, const char* header)
{
    std::string file;
    if (samples.empty()) {
        return file;
    }
    if (interval < 1) {
        interval = 1;
    }
    file.reserve(samples.size() / static_cast<size_t>(interval) * (sizeof(Sample) == 4 ? 36 : 30) + 64);
    file = header;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (i % static_cast<size_t>(interval) == 0) {
            AppendRow(file, time, samples[i]);
        }
        NextSecond(time);
    }
    return file;
}

std::wstring Format(const wchar_t* format, ...)
{
    std::wstring out(256, L'\0');
    for (;;) {
        va_list args;
        va_start(args, format);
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

std::string WaveCsv(std::span<const uint8_t> wave)
{
    std::string file;
    if (wave.empty()) {
        return file;
    }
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
    return interval == 1 ? L".\\Data\\" + stem + L".csv" : L".\\Data\\" + stem + L"_" + std::to_wstring(interval) + L".csv";
}

std::wstring WaveFileName(const std::wstring& stem)
{
    return L".\\Data\\" + stem + L"_wave.csv";
}

} // namespace SideFiles
