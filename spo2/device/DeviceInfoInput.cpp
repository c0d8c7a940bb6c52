#include "spo2/device/DeviceInfoInput.h"

#include "common/text/CodePage.h"
#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/device/DeviceNaming.h"


namespace {

size_t AnsiLength(const std::wstring& text)
{
    // The whole text, however long: a shorter buffer would cut it before it is measured.
    return CodePage::WideToAnsi(text).size();
}

} // namespace

std::wstring CheckDeviceInfoInput(const std::wstring& id, const std::wstring& type, const std::wstring& company,
                                  bool companyShown, bool typeShown, bool newProtocol)
{
    if (!IsAlnumText(id)) {
        return GetLngText(STR_DeviceIDInputLimit);
    }
    if (companyShown && !IsAlnumText(company)) {
        return GetLngText(STR_DeviceCompanyInputLimit);
    }
    if (typeShown && !IsAlnumText(type)) {
        return GetLngText(STR_DeviceTypeInputLimit);
    }
    if (AnsiLength(id) > DeviceIdLimit) {
        return GetLngText(STR_DeviceIDLenthLimit);
    }
    if (AnsiLength(company) > DeviceCompanyLimit) {
        return GetLngText(STR_DeviceCompanyLengthLimit);
    }
    const int typeLimit = newProtocol ? NewDeviceTypeLimit : OldDeviceTypeLimit;
    if (AnsiLength(type) > static_cast<size_t>(typeLimit)) {
        // The text comes from a language file: its "%d" is replaced, never used as a format.
        std::wstring text = GetLngText(STR_DeviceTypeLengthLimit);
        const size_t at = text.find(L"%d");
        if (at != std::wstring::npos) {
            text.replace(at, 2, std::to_wstring(typeLimit));
        }
        return text;
    }
    return {};
}
