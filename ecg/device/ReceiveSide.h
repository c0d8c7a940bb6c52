// The receive side: every report the recorder sends, decoded on the user-interface thread
// into the page state; tmp.dat gets the samples of the record being downloaded.
#pragma once

#include "common/files/HeldFile.h"
#include "ecg/device/RecorderLink.h"
#include "platform/WindowMessage.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

class CUsbFilter;

// The WM_USER+100 handler: takes the announced bytes off the filter's receive buffer (always,
// so nothing stays behind) and handles them when the link is open and wParam is 0. Takes the
// state lock itself.
void OnUsbData(DeviceContext& context, CUsbFilter& usb, WPARAM wParam, LPARAM lParam);
// The same for bytes already taken: every whole 65-byte report, in order; a rest shorter than
// a report is ignored.
void OnUsbData(DeviceContext& context, WPARAM wParam, std::span<const uint8_t> bytes);

// The download's marks, called by the command thread with the state lock held.
// A download of `recordCount` records begins: sample reports count from now on.
void BeginDownload(CDevicePageState& state, int recordCount);
// Record `index` with `expectedBytes` bytes begins into the buffer (CreateTmpDat; without
// one its samples are dropped): the counts, the Bluetooth LE packet number and its staging
// start again.
void BeginRecord(CDevicePageState& state, int index, int expectedBytes, HeldFile buffer);
// The download ended (done or failed): later sample reports are dropped.
void EndDownload(CDevicePageState& state);

// The download buffer "tmp.dat" in the data folder, made new and empty for the user alone:
// whatever had the name goes first (only the name: a link's target keeps its bytes). None
// (errno set) when it cannot be made; `refused`, when given, then says what was at fault:
// the data folder (a link or a file in its place, ...) or tmp.dat itself.
struct TmpDatRefusal {
    std::filesystem::path path;
    bool folder = false;
};
HeldFile CreateTmpDat(const std::wstring& dataDir, TmpDatRefusal* refused = nullptr);
// Removes the name tmp.dat while it still holds the buffer (never what took the name since).
void RemoveTmpDat(const std::wstring& dataDir, const HeldFile& buffer);
// Appends up to `limit` - (file length) of the bytes to the buffer (never beyond limit); the
// buffer's length afterwards, or -1 when there is none or it cannot be written.
long long AppendToTmpDat(const HeldFile& buffer, long long limit, std::span<const uint8_t> bytes);
