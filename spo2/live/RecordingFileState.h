// What the live view keeps of its recording files beside the live data.
#pragma once

#include "common/files/FileHandle.h"
#include "common/files/FolderHandle.h"
#include "spo2/live/StoredDataState.h"

#include <filesystem>
#include <string>

struct RecordingFileState {
    // The crash-safe file of the live recording: the folder until the first flush names it.
    std::wstring path = RecordingDataFolder;
    // The time stamp of the first flush and ".SpO2" (with a random part when another file
    // had that name already).
    std::wstring suffix;
    // The data folder the crash-safe file was made in, held from the first flush, and the
    // file's name there: the file is removed from that folder only, and only while the name
    // still holds it.
    FolderHandle folder;
    std::filesystem::path name;
    // The crash-safe file, made new under its name by the first flush and written through
    // this handle ever after: the name is never opened again, so whatever someone puts under
    // it later is never written.
    FileHandle file;
    // Trouble with the file (it cannot be made, a write fails) has been said: one box, until
    // a flush gets through again.
    bool troubleSaid = false;
    // What the box about that trouble says, until the message that shows it arrives.
    std::wstring troubleToSay;
};
