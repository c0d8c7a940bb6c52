// What the live view keeps of its recording files beside the live data.
#pragma once

#include <string>

struct RecordingFileState {
    // The crash-safe file of the live recording: the folder until the first flush names it.
    std::wstring path = L".\\Data\\";
    // The time stamp of the first flush and ".SpO2".
    std::wstring suffix;
};
