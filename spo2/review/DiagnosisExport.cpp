/*
 * Exports a recording's diagnosis as an XML document with a JPEG picture beside it.
 * CollectDiagnosisFigures gathers the figures from the statistics and the recording, and
 * BuildDiagnosisXml writes them out as UTF-8 XML. DiagnosisFileNames puts both files in a folder
 * per user, stamped with the local time. MakeDiagnosisFolder creates that folder, and
 * WriteDiagnosisFiles then writes the document before the picture, removing the document again
 * when the picture cannot be written.
 */
#include "spo2/review/DiagnosisExport.h"

#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/text/CNumbers.h"
#include "common/text/CodePage.h"
#include "spo2/recording/ReportStatistics.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/recording/ValidFileName.h"

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

// Missing samples read as these values; the document leaves them out.
constexpr int kNoSpO2 = 127;
constexpr int kNoPulse = 255;

// Formats with the %3.1f pattern, so 1.5 stays 1.5 and 88 becomes 88.0.
std::wstring OneDecimal(double value)
{
    return CNumbers::FormatDouble(L"%3.1f", value);
}

// "<tag>value</tag>", or "<tag></tag>" when the value is not to be shown.
std::wstring Element(const wchar_t* tag, const std::wstring& value, bool shown = true)
{
    std::wstring text = L"<";
    text += tag;
    text += L'>';
    if (shown)
        text += value;
    text += L"</";
    text += tag;
    text += L'>';
    return text;
}

// Reads a table entry by index, or returns a value-initialised T (0 for numbers) when the index
// falls outside the table, so an out-of-range criteria level yields zero.
template <class T>
T Entry(const std::vector<T>& table, int index)
{
    return index >= 0 && static_cast<size_t>(index) < table.size() ? table[static_cast<size_t>(index)] : T{};
}

} // namespace

// Index 0 of each pair of arrays ends up in the document's spo2 element, and index 1 in its pulse
// element.
DiagnosisFigures CollectDiagnosisFigures(const ReportStatistics& statistics, const SpO2Data& recording,
                                         int criteriaLevel)
{
    DiagnosisFigures f;
    f.interpretation = recording.GetDiagnosisText();
    for (int kind = 0; kind < 2; ++kind) {
        f.eventCount[kind] = statistics.GetEventCount(kind);
        f.eventSeconds[kind] = statistics.GetEventTime(kind);
        f.avgDuration[kind] = statistics.GetAvgEventDuration(kind);
        f.eventIndex[kind] = statistics.GetEventIndex(kind);
        f.artifactPercent[kind] = statistics.GetArtifactPercent(kind);
        f.adjustedIndex[kind] = statistics.GetAdjustedIndex(kind);
    }
    f.basalSpO2 = statistics.GetBasalSpO2();
    // The below-level figures are read from the statistics' maps at the criteria level's index.
    f.secondsBelowLevel = Entry(statistics.TimeBelowMap(), criteriaLevel);
    f.eventsBelowLevel = Entry(statistics.EventsBelowMap(), criteriaLevel);
    f.minSpO2 = statistics.GetMinSpO2();
    // The overall event minimum average is taken from the map's last level.
    f.eventMinAverage = Entry(statistics.EventMinAvgMap(), ReportStatistics::LevelCount - 1);
    f.eventMinAverageBelowLevel = Entry(statistics.EventMinAvgMap(), criteriaLevel);
    f.avgPulse = statistics.GetAvgPulse();
    f.minPulse = statistics.GetMinPulse();
    f.spo2Drop = recording.GetSpO2Param(0);
    f.spo2MinDuration = recording.GetSpO2Param(1);
    f.pulseChange = recording.GetPulseParam(0);
    f.pulseMinDuration = recording.GetPulseParam(1);
    f.criteriaLevel = criteriaLevel;
    return f;
}

// Only &, < and > are replaced; quotes pass through unchanged, which XML element text allows.
std::wstring EscapeXmlText(std::wstring_view text)
{
    std::wstring escaped;
    escaped.reserve(text.size());
    for (const wchar_t c : text) {
        switch (c) {
        case L'&':
            escaped += L"&amp;";
            break;
        case L'<':
            escaped += L"&lt;";
            break;
        case L'>':
            escaped += L"&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Builds the document as one wide string with no whitespace between elements, then converts it to
// UTF-8 to match the declared encoding. A figure that is not to be shown leaves an empty element
// rather than a missing one.
std::string BuildDiagnosisXml(const DiagnosisFigures& f)
{
    auto pair = [](const wchar_t* tag, const std::wstring& spo2, const std::wstring& pulse) {
        return L"<" + std::wstring(tag) + L">" + Element(L"spo2", spo2) + Element(L"pulse", pulse) + L"</" + tag + L">";
    };
    const auto n = [](int value) { return std::to_wstring(value); };

    std::wstring x = L"<?xml version=\"1.0\" encoding=\"utf-8\"?><diagnosis><title></title>";
    x += Element(L"content", EscapeXmlText(f.interpretation));
    x += L"<analy_result><event>";
    x += pair(L"totle", n(f.eventCount[0]), n(f.eventCount[1]));
    // Minutes with their fraction: 90 seconds are 1.5 minutes.
    x += pair(L"time", OneDecimal(f.eventSeconds[0] / 60.0), OneDecimal(f.eventSeconds[1] / 60.0));
    // An average duration of zero leaves its element empty.
    x += L"<avg>" + Element(L"spo2", OneDecimal(f.avgDuration[0]), f.avgDuration[0] != 0.0) +
         Element(L"pulse", OneDecimal(f.avgDuration[1]), f.avgDuration[1] != 0.0) + L"</avg>";
    x += pair(L"index", OneDecimal(f.eventIndex[0]), OneDecimal(f.eventIndex[1]));
    x += pair(L"artifact", OneDecimal(f.artifactPercent[0]), OneDecimal(f.artifactPercent[1]));
    // A negative adjusted index leaves its element empty.
    x += L"<artifact_index>" + Element(L"spo2", OneDecimal(f.adjustedIndex[0]), f.adjustedIndex[0] >= 0) +
         Element(L"pulse", OneDecimal(f.adjustedIndex[1]), f.adjustedIndex[1] >= 0) + L"</artifact_index>";
    x += L"</event><spo2>";
    // The basal SpO2 is rounded to the nearest integer before the no-sample check: 126.6 rounds to
    // 127 and is left out.
    x += Element(L"basal", OneDecimal(f.basalSpO2), static_cast<int>(f.basalSpO2 + 0.5) != kNoSpO2);
    x += Element(L"time_low", OneDecimal(f.secondsBelowLevel / 60.0));
    x += Element(L"event_low", n(f.eventsBelowLevel));
    x += Element(L"min", n(f.minSpO2), f.minSpO2 != kNoSpO2);
    // Averages below 0.00001, zero included, are left out.
    x += Element(L"event_min_avg", OneDecimal(f.eventMinAverage), f.eventMinAverage >= 0.00001);
    x += Element(L"event_min_avg_low", OneDecimal(f.eventMinAverageBelowLevel), f.eventMinAverageBelowLevel >= 0.00001);
    x += L"</spo2><pulse>";
    // An average pulse of exactly 255.0 is left out, matching the kNoPulse check for the minimum.
    x += Element(L"avg", OneDecimal(f.avgPulse), f.avgPulse != 255.0);
    x += Element(L"min", n(f.minPulse), f.minPulse != kNoPulse);
    x += L"</pulse></analy_result><analy_para>";
    // The longest event and the two oscillation figures are fixed in the analysis.
    x += L"<spo2>" + Element(L"drop", n(f.spo2Drop)) + Element(L"min_time", n(f.spo2MinDuration)) +
         Element(L"max_time", n(180)) + Element(L"oscillation", n(1)) + Element(L"max_avg", n(2)) +
         Element(L"criteria", n(f.criteriaLevel)) + L"</spo2>";
    x += L"<pulse>" + Element(L"drop", n(f.pulseChange)) + Element(L"time", n(f.pulseMinDuration)) + L"</pulse>";
    x += L"</analy_para></diagnosis>";
    return CodePage::WideToUtf8(x);
}

// Trims spaces and tabs from both ends, so "  ab \t" becomes "ab", then makes the result a valid
// file name; an all-blank name becomes empty first.
std::wstring DiagnosisUserName(const std::wstring& userName)
{
    const size_t first = userName.find_first_not_of(L" \t");
    std::wstring name = first == std::wstring::npos
                            ? std::wstring()
                            : userName.substr(first, userName.find_last_not_of(L" \t") - first + 1);
    MakeValidFileName(name);
    return name;
}

// Writes fourteen zero-padded digits: year, month, day, hour, minute and second. tm_year counts
// from 1900 and tm_mon from 0.
std::wstring DiagnosisTimeStamp(const std::tm& local)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// Both files sit in a folder named after the cleaned user name under the chosen folder, and they
// share the base name user_timestamp, so exports made at different seconds get different names.
DiagnosisFiles DiagnosisFileNames(const std::filesystem::path& chosenFolder, const std::wstring& userName,
                                  Clock::TimePoint now)
{
    const std::wstring name = DiagnosisUserName(userName);
    const std::wstring base = name + L"_" + DiagnosisTimeStamp(Clock::LocalTime(now));
    DiagnosisFiles files;
    files.folder = chosenFolder / Paths::FromWide(name);
    files.xml = files.folder / Paths::FromWide(base + L".xml");
    files.image = files.folder / Paths::FromWide(base + L".jpg");
    return files;
}

FolderHandle MakeDiagnosisFolder(const DiagnosisFiles& files, std::filesystem::path* refused)
{
    // The chosen folder is reached as any folder below the program folder is (Data may be
    // planted by another user there); elsewhere it is the user's choice, reached as named.
    const Below::Place place = Below::Locate(files.folder);
    // Without a place, no folder is made and the returned handle is empty.
    FolderHandle made = place ? Below::MakeFolder(place.folder, place.name, Below::Owner::User) : FolderHandle();
    if (!made && refused) {
        // errno is saved while the refused path is built and then put back, so the caller still
        // sees the error from the creation. A place that was found reports the name built from
        // that error; an unplaced folder reports the name that Locate refused.
        const int error = errno;
        *refused = place ? Below::RefusedName(files.folder, error) : place.refused;
        errno = error;
    }
    return made;
}

bool WriteDiagnosisXml(const FolderHandle& folder, const std::filesystem::path& name, const DiagnosisFigures& figures)
{
    return Below::Replace(folder, name, BuildDiagnosisXml(figures));
}

// Writes the document first. A failure there is reported for the xml path, and nothing else is
// attempted.
bool WriteDiagnosisFiles(const FolderHandle& folder, const DiagnosisFiles& files, const DiagnosisFigures& figures,
                         std::string_view jpeg, const DiagnosisFailure& failed)
{
    const std::filesystem::path xml = files.xml.filename();
    if (!WriteDiagnosisXml(folder, xml, figures)) {
        const int error = errno;
        if (failed)
            failed(files.xml, SystemErrorText(error));
        return false;
    }
    // Success also needs a non-empty picture to be written. An empty jpeg fails without any
    // report, but it still removes the document.
    if (!jpeg.empty() && Below::Replace(folder, files.image.filename(), jpeg))
        return true;
    // A picture that could not be written is told as the document is.
    const int error = errno;
    if (!jpeg.empty() && failed)
        failed(files.image, SystemErrorText(error));
    // A document without its picture is no export: the reader of the pair expects both.
    Below::Remove(folder, xml);
    return false;
}
