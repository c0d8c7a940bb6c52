// The SpO2.ini settings the live view reads and writes while it runs.
#pragma once

#include <string>

// [General] "Pulse Sound" is "true".
bool IsPulseSoundSetting();
// [Display Setting] "Real Time Anti-aliasing" is "true".
bool IsRealTimeAntiAliasSetting();
// [General] "Alarm Sound Path"; false when the key is missing.
bool ReadAlarmSoundPath(std::wstring& path);
// Stores [General] "Alarm Sound Path" and writes the file.
void WriteAlarmSoundPath(const std::wstring& path);
// Stores [General] "Alarm Sound Pause Time" (written to disk at exit).
void WriteAlarmSoundPauseTime(int seconds);
// [General] "Alarm Sound Pause Time" as whole seconds (a text without leading digits reads
// as 0); 10 when missing, empty or outside 0..600.
int GetAlarmSoundPauseTime();
