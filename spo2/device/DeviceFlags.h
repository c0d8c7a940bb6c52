// The program-wide flags that describe the connected device (protocol, variant, dongle, segments).
#pragma once

// Each accessor returns the address of one byte that lives for the whole program; callers
// read and write through it on the user-interface thread (there is no lock).

// The device speaks the new checksummed packet protocol; otherwise the old 7-bit one. Starts 0.
unsigned char* GetNewProtocolFlag();
// The device stores its recordings in segments. Starts 1.
unsigned char* GetSegmentDataFlag();
// Per-device attribute copied from the Connect Device list entry. Starts 0.
unsigned char* GetDeviceVariantFlag();
// The device is reached through the BLE serial dongle. Starts 0.
unsigned char* GetBleDongleFlag();

// The device speaks the five-byte stream protocol (set by the Connect Device dialog with the
// baud rate, read by the session and the main window). Starts 0.
unsigned char* IsOldProtocolDevice();

// The state a demo start and the closing of the live view leave behind: old protocol, no
// variant, no dongle, segmented data.
void ResetDeviceStateFlags();
