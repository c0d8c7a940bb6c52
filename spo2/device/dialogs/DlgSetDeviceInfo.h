// The device information dialog (Set Device Info): device ID, type, company and storage
// model that the PC is to write into the device. It only checks what was typed; the caller
// sends it.
#pragma once

#include "platform/dialogs/TemplateDialog.h"
#include "spo2/device/DeviceInfoInput.h"

#include <string>

class QComboBox;
class QLineEdit;

class CDlgSetDeviceInfo : public TemplateDialog {
public:
    static constexpr int IDC_EDIT_DEVICE_ID = 1102;
    static constexpr int IDC_STATIC_DEVICE_ID = 1105;
    static constexpr int IDC_EDIT_DEVICE_TYPE = 1129;
    static constexpr int IDC_STATIC_DEVICE_TYPE = 1131;
    static constexpr int IDC_EDIT_DEVICE_COMPANY = 1130;
    static constexpr int IDC_STATIC_DEVICE_COMPANY = 1132;
    static constexpr int IDC_COMBO_STORAGE_MODEL = 1197;
    static constexpr int IDC_STATIC_STORAGE_MODEL = 1196;
    static constexpr int IDC_EDIT_HIDDEN = 1049;
    static constexpr int IDC_STATIC_HIDDEN = 1128;

    // showTypeAndCompany: the caller's option SetDevComyType is "true".
    CDlgSetDeviceInfo(QWidget* parent, bool showTypeAndCompany);

    void SetDeviceId(const std::wstring& text) { m_initialId = text; }
    void SetDeviceType(const std::wstring& text) { m_initialType = text; }
    void SetDeviceCompany(const std::wstring& text) { m_initialCompany = text; }
    void SetShowStorageModel(int show) { m_showStorageModel = show; }
    void SetStorageModel(int model) { m_storageModel = model; }
    // All of the above at once, and the results back into the values after OK.
    void SetValues(const DeviceInfoDialogValues& values);
    void GetValues(DeviceInfoDialogValues& values) const;

    const std::wstring& GetDeviceId() const { return m_deviceId; }
    const std::wstring& GetDeviceType() const { return m_deviceType; }
    const std::wstring& GetDeviceCompany() const { return m_deviceCompany; }
    int GetStorageModel() const { return m_storageModel; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void ArrangeControls();

    bool m_showTypeAndCompany;
    int m_showStorageModel = 0;
    int m_storageModel = 0;
    std::wstring m_initialId;
    std::wstring m_initialHidden;
    std::wstring m_initialType;
    std::wstring m_initialCompany;
    std::wstring m_deviceId;
    std::wstring m_deviceType;
    std::wstring m_deviceCompany;
};
