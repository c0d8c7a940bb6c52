// The Connect Device dialog: the link-kind choice, the scan of the candidate links with the
// list of identified devices, and Connect, which hands the chosen device to the main window
// through the accessors and the device-state flags.
#pragma once

#include "platform/dialogs/TemplateDialog.h"
#include "spo2/links/ScanEngine.h"
#include "spo2/ui/ScanDeviceList.h"

#include <cstdint>
#include <memory>
#include <string>

class CDlgScanCom : public TemplateDialog, public ScanOwner {
public:
    static constexpr int IDD = 145;
    static constexpr int IDC_GROUP_CONNECT = 1190;
    static constexpr int IDC_GROUP_WIRED = 1194;
    static constexpr int IDC_GROUP_WIRELESS = 1195;
    static constexpr int IDC_CHECK_WIRED = 1183;
    static constexpr int IDC_CHECK_WIRELESS = 1184;
    static constexpr int IDC_RADIO_AUTO = 1188;
    static constexpr int IDC_RADIO_MANUAL = 1189;
    static constexpr int IDC_STATIC_COM = 1187;
    static constexpr int IDC_EDIT_COM = 1049;
    static constexpr int IDC_COMBO_COM = 1182;
    static constexpr int IDC_LIST_DEVICES = 1034;
    static constexpr int IDC_BUTTON_CONNECT = 1035;
    static constexpr int IDC_BUTTON_SETID = 1133;
    static constexpr int IDC_BUTTON_REFRESH = 1001;
    static constexpr int IDC_BUTTON_CLOSE = 1036;
    static constexpr int IDC_CHECK_STORED_ONLY = 1167;
    static constexpr int IDC_STATIC_SCANNING = 1127;
    static constexpr int IDC_PROGRESS = 1098;

    // The inside of the window, which the layout divides.
    static constexpr int Width = 500;
    static constexpr int Height = 410;

    // On this computer's ports, devices and stacks, with the program's scan memory.
    explicit CDlgScanCom(QWidget* parent);
    // On the given machine and memory (tests).
    CDlgScanCom(QWidget* parent, ScanMachine& machine, ScanMemory& memory);
    ~CDlgScanCom() override;

    // Runs the dialog; its end stops and clears the scan before this returns.
    int DoModal();

    // ---- Results, valid after DoModal returned IDOK ----
    int GetConnectCode() const { return m_nConnectCode; }
    bool GetStoredDataOnly() const { return m_bStoredDataOnly; }
    bool IsBthComSelected() const { return m_bBthComSelected; }
    bool IsHidSelected() const { return m_bHidSelected; }
    std::wstring GetHidPath() const { return m_strHidPath; }
    int GetStreamBaud() const { return m_nStreamBaud; }
    bool GetBthAddress(int code, uint64_t& address) const;
    int GetDonglePort() const;
    std::string GetDongleAddress() const { return m_strDongleAddress; }
    std::string GetDongleSendPrefix() const { return m_strDongleSendPrefix; }
    std::string GetDongleNotifyText() const { return m_strDongleNotify; }

    // ---- Handlers (the controls call them; tests may too) ----
    void OnRefresh();
    void OnClose();
    void OnConnect();
    void OnItemChanged(int row);
    void OnComPortChosen(int index);
    void OnWiredClicked();
    void OnWirelessClicked();
    void OnManualClicked();
    void OnAutoClicked();

    void LayoutControls(int marginX, int marginY);
    void CloseConnections(bool all);
    void StopAndClear();

    // ---- The scan's reports ----
    ScanLinkChoice GetLinkChoice() override;
    void OnScanBegins() override;
    void OnScanDiscovered(bool found, bool manualSelect, const std::vector<int>& allPorts) override;
    void OnDeviceListChanged(const ScanListState& list) override;

    ScanEngine& Engine() { return *m_engine; }
    const ScanDeviceList& DeviceList() const { return m_list; }

protected:
    bool OnInitDialog() override;
    void OnOK() override { OnConnect(); }
    void OnCancel() override { OnClose(); }
    void showEvent(QShowEvent* event) override;

private:
    void ConnectControls();
    // The window's end: stops and clears everything once.
    void OnDestroy();
    // Mirrors the list's state into the controls.
    void ShowListControls();
    void ShowModeControls();
    void ApplyModeRadios(bool manualFirst);

    std::unique_ptr<ScanMachine> m_ownMachine;
    ScanMachine& m_machine;
    std::unique_ptr<ScanEngine> m_engine;
    ScanDeviceList m_list;
    bool m_showingList = false;
    bool m_destroyed = false;

    bool m_bWired = true;
    bool m_bWireless = true;
    bool m_bAutoMode = true;
    bool m_bManualMode = false;

    int m_nConnectCode = 0;
    bool m_bStoredDataOnly = false;
    bool m_bBthComSelected = false;
    bool m_bHidSelected = false;
    std::wstring m_strHidPath;
    int m_nStreamBaud = 0;
    std::string m_strDongleAddress;
    std::string m_strDongleSendPrefix;
    std::string m_strDongleNotify;
};
