// The port table's home between runs: SpO2.ini section "Serial Ports", one key per number
// ("COM3") whose value is the device's by-id link or node path. A path written there by hand
// gives that path its number.
#pragma once

#include "platform/PortTable.h"

#include <memory>

class CUnicodeIniFile;

inline constexpr const wchar_t* SerialPortsSection = L"Serial Ports";

// A store over that section of the given settings file (which must outlive it).
std::unique_ptr<PortTable::Store> MakeIniPortStore(CUnicodeIniFile& ini);

// Start-up: the process-wide port table takes its entries from SpO2.ini and keeps it current.
void AttachPortTableToSettings(CUnicodeIniFile& ini);
