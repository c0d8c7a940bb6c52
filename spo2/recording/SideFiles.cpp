#include "spo2/recording/SideFiles.h"

#include "common/CNumbers.h"
#include "common/CodePage.h"

#include <cstdarg>
#include <cwchar>
#include <iterator>

namespace SideFiles {
namespace {

// Rows are gathered into chunks of just over this many characters before conversion.
constexpr size_t ChunkChars = 1024;

// %0<width>d (width 0: %d) without a format string, rows are many.
void AppendNumber(std::wstring& out, int value, int width)
{
    if (value < 0) {
        wchar_t text[24];
        std::swprintf(text, std::size(text), L"%0*d", width, value);
        out += text;
        return;
    }
    wchar_t digits[12];
    int n = 0;
    unsigned v = static_cast<unsigned>(value);
    do {
        digits[n++] = static_cast<wchar_t>(L'0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int pad = width - n; pad > 0; --pad) {
        out += L'0';
    }
    while (n > 0) {
        out += digits[--n];
    }
}

void AppendDateTime(std::wstring& out, const SpO2DateTime& t)
{
    AppendNumber(out, t.GetYear(), 4);
    out += L'-';
    AppendNumber(out, t.GetMonth(), 2);
    out += L'-';
    AppendNumber(out, t.GetDay(), 2);
    out += L", ";
    AppendNumber(out, t.GetHour(), 2);
    out += L':';
    AppendNumber(out, t.GetMinute(), 2);
    out += L':';
    AppendNumber(out, t.GetSecond(), 2);
}

void AppendRow(std::wstring& out, const SpO2DateTime& t, const SpO2Sample2& s)
{
    AppendDateTime(out, t);
    out += L", ";
    AppendNumber(out, s.spo2, 0);
    out += L", ";
    AppendNumber(out, s.pulse, 0);
    out += L'\n';
}

void AppendRow(std::wstring& out, const SpO2DateTime& t, const SpO2Sample4& s)
{
    AppendDateTime(out, t);
    out += L", ";
    AppendNumber(out, s.spo2, 0);
    out += L", ";
    AppendNumber(out, s.pulse, 0);
    out += L", ";
    AppendNumber(out, static_cast<uint16_t>(s.pi), 0);
    out += L'\n';
}

// Converts and moves the gathered text out once it is longer than a chunk (always when
// told to finish).
void Drain(std::wstring& buffer, std::string& file, bool finish)
{
    if (finish ? !buffer.empty() : buffer.size() > ChunkChars) {
        file += ToFileText(buffer);
        buffer.clear();
    }
}

template <class Sample>
std::string Samples(std::span<const Sample> samples, SpO2DateTime time, int interval, const wchar_t* header)
{
    std::string file;
    if (samples.empty()) {
        return file;
    }
    if (interval < 1) {
        interval = 1;
    }
    file.reserve(samples.size() / static_cast<size_t>(interval) * (sizeof(Sample) == 4 ? 36 : 30) + 64);
    std::wstring buffer = header;
    buffer.reserve(ChunkChars + 64);
    for (size_t i = 0; i < samples.size(); ++i) {
        if (i % static_cast<size_t>(interval) == 0) {
            AppendRow(buffer, time, samples[i]);
        }
        Drain(buffer, file, false);
        time.AddOneSecond();
    }
    Drain(buffer, file, true);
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
    return Samples(samples, start, interval, L"DATE,TIME,SPO2,PULSE\n");
}

std::string SampleCsv(std::span<const SpO2Sample4> samples, SpO2DateTime start, int interval)
{
    return Samples(samples, start, interval, L"DATE,TIME,SPO2,PULSE,PI\n");
}

std::string WaveCsv(std::span<const uint8_t> wave)
{
    std::string file;
    if (wave.empty()) {
        return file;
    }
    file.reserve(wave.size() * 5 + 8);
    std::wstring buffer = L"Wave\n";
    for (const uint8_t value : wave) {
        AppendNumber(buffer, value, 0);
        buffer += L'\n';
        Drain(buffer, file, false);
    }
    Drain(buffer, file, true);
    return file;
}

std::string PointCsv(std::span<const SpotCheckRecord> points)
{
    std::string file;
    if (points.empty()) {
        return file;
    }
    std::wstring buffer = L"DATE,TIME,SPO2,PULSE\n";
    for (const SpotCheckRecord& point : points) {
        AppendRow(buffer, point.time, SpO2Sample2{point.spo2, point.pulse});
        Drain(buffer, file, false);
    }
    Drain(buffer, file, true);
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

std::wstring FillNumbers(std::wstring_view text, std::initializer_list<int> numbers)
{
    std::wstring out;
    auto next = numbers.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] == L'd' && next != numbers.end()) {
            out += std::to_wstring(*next++);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace SideFiles
