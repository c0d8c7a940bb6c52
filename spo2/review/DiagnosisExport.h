// The diagnosis export of a reviewed recording: the names of the two files it writes into a
// folder named after the user, and the XML document with the interpretation text, the event
// and SpO2 figures and the analysis parameters. The picture is made by the drawing side.
#pragma once

#include "common/base/Clock.h"
#include "common/files/FolderHandle.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class ReportStatistics;
class SpO2Data;

// What the document holds, read from the statistics and the recording at one moment.
// Index 0 is SpO2, 1 the pulse rate.
struct DiagnosisFigures {
    std::wstring interpretation;
    int eventCount[2] = {0, 0};
    int eventSeconds[2] = {0, 0};
    double avgDuration[2] = {0, 0};     // seconds; exactly 0 is written as an empty element
    double eventIndex[2] = {0, 0};      // events per hour
    double artifactPercent[2] = {0, 0};
    double adjustedIndex[2] = {0, 0};   // below 0: empty element
    double basalSpO2 = 0;               // rounding to 127: empty element
    int secondsBelowLevel = 0;          // valued seconds below the criteria level
    int eventsBelowLevel = 0;
    int minSpO2 = 0;                    // 127: empty element
    double eventMinAverage = 0;         // over every event; below 0.00001: empty element
    double eventMinAverageBelowLevel = 0;
    double avgPulse = 0;                // exactly 255.0: empty element
    int minPulse = 0;                   // 255: empty element
    int spo2Drop = 0;
    int spo2MinDuration = 0;
    int pulseChange = 0;
    int pulseMinDuration = 0;
    int criteriaLevel = 88;             // the desaturation criteria level
};

DiagnosisFigures CollectDiagnosisFigures(const ReportStatistics& statistics, const SpO2Data& recording,
                                         int criteriaLevel);

// The document as UTF-8 bytes without a byte-order mark, on one line. The interpretation is
// the only text from outside: its "&", "<" and ">" are escaped so that it can neither break
// the document nor add elements; its line breaks stay as they are.
std::string BuildDiagnosisXml(const DiagnosisFigures& figures);

// "&", "<" and ">" as the entities that stand for them.
std::wstring EscapeXmlText(std::wstring_view text);

// The user's name as a folder and file name: blanks cut at both ends, then made valid.
std::wstring DiagnosisUserName(const std::wstring& userName);
// Year, month, day, hour, minute and second as fourteen digits.
std::wstring DiagnosisTimeStamp(const std::tm& local);

struct DiagnosisFiles {
    std::filesystem::path folder;   // the chosen folder + the user's name
    std::filesystem::path xml;      // folder / <name>_<stamp>.xml
    std::filesystem::path image;    // folder / <name>_<stamp>.jpg
};
DiagnosisFiles DiagnosisFileNames(const std::filesystem::path& chosenFolder, const std::wstring& userName,
                                  Clock::TimePoint now);

// The user's folder in the folder the user chose, held for the export's files: made for the
// user alone, or the user's own folder found under the name. The chosen folder may be shared
// (a folder everyone writes): another user's link under the name (kOthersLinkError), any link
// there while others may write the chosen folder (kSharedFolderLinkError), another user's
// folder (kOthersFolderError, also where the user's own link leads to one) or a file there is
// refused. A chosen folder below the program folder is reached from there as Below::Locate
// reaches one. Empty, errno telling why, when refused or when the chosen folder cannot be
// reached; `refused` then names what was: the user's folder, or the chosen folder or a folder
// on the way to it.
FolderHandle MakeDiagnosisFolder(const DiagnosisFiles& files, std::filesystem::path* refused = nullptr);
// Writes the document in one piece under the name in the held folder; false (errno set) when
// the file could not be written.
bool WriteDiagnosisXml(const FolderHandle& folder, const std::filesystem::path& name, const DiagnosisFigures& figures);

// A file or folder of the export that could not be made: its path and why, in words.
using DiagnosisFailure = std::function<void(const std::filesystem::path& path, const std::wstring& reason)>;

// Writes the pair into the held user's folder: the document, then the picture's bytes (a
// JPEG file's). The two belong together: when the picture cannot be written (or there are no
// bytes) the document just written is removed again. A file that cannot be written gives
// failed its path and why (after the document, no picture is written). True when both files
// were written.
bool WriteDiagnosisFiles(const FolderHandle& folder, const DiagnosisFiles& files, const DiagnosisFigures& figures,
                         std::string_view jpeg, const DiagnosisFailure& failed);
