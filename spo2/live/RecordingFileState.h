// What the live view keeps of its recording files beside the live data.
#pragma once

#include "spo2/live/StoredDataState.h"

#include <string>

struct RecordingFileState {
    // The crash-safe file of the live recording: the folder until the first flush names it.
    std::wstring path = RecordingDataFolder;
    // The time stamp of the first flush and ".SpO2".
    std::wstring suffix;
};
