// The settings the main window reads and mends at start-up: the BLE socket bridge's port,
// the stored display ranges and the stored window size.
#pragma once

#include <optional>

class CUnicodeIniFile;

// The port the BLE socket bridge listens on when the stored one is unusable.
inline constexpr int kDefaultBleSocketPort = 8888;

// [BLE Socket] "Port": a value whose decimal reading lies outside 1..65535 (empty, "abc",
// 0, -1, 70000) is written "8888" (key created). Returns the port in force.
int NormaliseBleSocketPort(CUnicodeIniFile& ini);
// [BLE Socket] "Port" as a TCP port: the decimal reading when it lies in 1..65535, else 8888.
int GetBleSocketPort(const CUnicodeIniFile& ini);

// The limits a display range must keep: SpO2 0..100 %, pulse 0..300 bpm, PI 0..2500
// hundredths of a per cent.
struct DisplayRangeLimits {
    int lowest;
    int highest;
};

// [Display Setting] "Max/Min SpO2", "Max/Min Pulse", "Max/Min PI", pair by pair: a stored
// value replaces the program-wide one it starts from; a pair in order (min < max, both within
// its limits) becomes the program-wide pair, any other leaves the program-wide pair and
// writes it back to both keys.
void LoadDisplayRanges(CUnicodeIniFile& ini);

// Sizes of the main window in pixels.
inline constexpr int kMainWindowWidth = 708;
inline constexpr int kMainWindowHeight = 556;

struct WindowSize {
    int width = kMainWindowWidth;
    int height = kMainWindowHeight;
    bool operator==(const WindowSize&) const = default;
};

// [General] "Window Width" and "Window Height" when both exist and the size is usable: at
// least 708 x 556 and no larger than the screen; nothing otherwise.
std::optional<WindowSize> ReadStoredWindowSize(const CUnicodeIniFile& ini, WindowSize screen);
// Stores the size as the two keys (created when missing).
void WriteStoredWindowSize(CUnicodeIniFile& ini, WindowSize size);
