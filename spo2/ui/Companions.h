// The companion programs SpO2 starts (Drevik's charts, Talvix), the language index they are
// given, and the acknowledgement written for an outside host once a report was generated.
#pragma once

#include "platform/Launcher.h"
#include "spo2/live/CompanionStart.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

// What LaunchCompanion starts.
namespace CompanionKind {
inline constexpr int SpO2Charts = 0;  // Drevik with SpO2 and pulse charts
inline constexpr int StepCharts = 1;  // Drevik with step and calorie charts
inline constexpr int Ecg = 3;         // Talvix
inline constexpr int OpenHere = 6;    // a recording opened in SpO2 itself
} // namespace CompanionKind

// The main window's start-screen button whose click opens a recording (Open File).
inline constexpr int OpenFileButtonId = 1113;

// The name of the host's shared memory that receives the acknowledgement.
inline constexpr char HostMappingName[] = "ZVRSpO2DoctorMapFile";
// Where the acknowledgement goes, and so the smallest mapping that can take it.
inline constexpr int HostAcknowledgeOffset = 1024;
inline constexpr int HostMappingMinSize = HostAcknowledgeOffset + 4;

// The index Talvix and Drevik take for a language file name (exact, case-sensitive): 0
// English ... 7 Russian; 0 for anything else.
int LanguageIndexOf(const std::wstring& languageFile);
// The index of SpO2.ini [General] "Language" (0 when the key is missing).
int GetLanguageIndex();

// The kind a button of the review chooser stands for (Single Spo2 0, Step 1, ECG 3, SpO2 6);
// nothing for All Data, Cancel and anything else.
std::optional<int> CompanionKindOfButton(int button);

// What a kind starts with a language index: Drevik from the step folder with the kind and the
// index, Talvix from the HX37 folder with the index, each through the program folder held
// since the start; nothing for other kinds.
std::optional<CompanionStart> CompanionLaunch(int kind, int languageIndex);

// Starts the companion of a kind (language index from SpO2.ini) without waiting; kind 6 calls
// openHere, which posts the main window's Open File button; other kinds do nothing. What the
// user is told when the companion did not start, naming its path and why (empty otherwise).
std::wstring LaunchCompanion(int kind, Launcher& launcher, const std::function<void()>& openHere);

// Writes the little-endian int32 1 at byte 1024 of the host's shared memory (Qt's System V
// segment of the key); false when it does not exist, was made by another user, cannot be
// attached for writing, or is smaller than 1028 bytes.
bool AcknowledgeHost(const QString& key = QString::fromLatin1(HostMappingName));
