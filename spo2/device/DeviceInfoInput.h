// The device information that the PC writes into a device (ID, type, company, storage model)
// as the device information dialog edits it, and the checks of that dialog.
#pragma once

#include <string>

struct DeviceInfoDialogValues {
    // Shows the type row (new protocol) or the type and company rows (old protocol).
    bool showTypeAndCompany = false;
    // Shows the storage-model row when not 0.
    int showStorageModel = 0;
    // -1 unknown (the row is disabled); 0 auto, 1 manual; after OK the chosen one.
    int storageModel = 0;
    std::wstring deviceId;
    std::wstring deviceType;
    std::wstring deviceCompany;
};

// The longest texts a device takes, in bytes of the ANSI code page.
inline constexpr int DeviceIdLimit = 7;
inline constexpr int DeviceCompanyLimit = 7;
inline constexpr int OldDeviceTypeLimit = 12;
inline constexpr int NewDeviceTypeLimit = 8;

// The dialog's checks in order, the first failure's message (empty when all pass): the
// characters of the ID, of the company when its row shows and of the type when its row
// shows, then the lengths of ID, company and type in ANSI bytes (whole texts, shown or not).
std::wstring CheckDeviceInfoInput(const std::wstring& id, const std::wstring& type, const std::wstring& company,
                                  bool companyShown, bool typeShown, bool newProtocol);
