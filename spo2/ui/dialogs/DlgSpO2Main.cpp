#include "spo2/ui/dialogs/DlgSpO2Main.h"

#include "common/files/MakeFolders.h"
#include "common/files/Paths.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/app/dialogs/StoredLanguage.h"

#include <cwchar>
#include <filesystem>
#include <system_error>

namespace {

// The sections every later window writes to; writes never create a section.
constexpr const wchar_t* kMainSections[] = {
    IniName::General, IniName::DisplaySetting, IniName::SignatureInfo,
    IniName::Scan,    IniName::BleSocket,      IniName::PasswordSection,
};

// The TCP port of the BLE socket bridge when none is stored.
constexpr const wchar_t* kDefaultBleSocketPort = L"8888";

} // namespace

QString CDlgSpO2Main::InstanceName()
{
    return SingleInstance::ServerName(QString::fromLatin1(kInstanceProperty), kInstanceNameVariable);
}

CDlgSpO2Main::CDlgSpO2Main(QWidget* parent)
    : QDialog(parent)
    , m_instance(InstanceName())
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    resize(800, 600);
    OnCreate();
    OnInitDialog();
}

void CDlgSpO2Main::OnCreate()
{
    m_instance.SetHandler([this](const InstanceMessage& message) { OnInstanceMessage(message); });
    // A failure leaves the program running unmarked, as a window without its property.
    m_instance.Listen();
}

void CDlgSpO2Main::OnInitDialog()
{
    std::error_code ec;
    MakeFolders(Paths::Resolve(L".\\Data"), ec);
    MakeFolders(Paths::Resolve(L".\\log"), ec);

    CUnicodeIniFile& ini = GetSpO2Ini();
    for (const wchar_t* section : kMainSections) {
        ini.AddSection(section);
    }
    std::wstring port;
    ini.GetValue(IniName::BleSocket, IniName::Port, port);
    if (port.empty() || std::wcstol(port.c_str(), nullptr, 10) == 0) {
        ini.SetValue(IniName::BleSocket, IniName::Port, kDefaultBleSocketPort, true);
    }

    // The built-in texts first, then the stored file (or the chooser when none is stored).
    LoadLanguage(L"");
    LoadStoredLanguage();

    std::wstring title;
    ini.GetValue(IniName::General, IniName::PrefixAppTitle, title);
    if (title.empty()) {
        title = GetLngText(STR_Venmora);
    }
    setWindowTitle(QString::fromStdWString(title));
}

void CDlgSpO2Main::OnInstanceMessage(const InstanceMessage& message)
{
    (void)message;
}

void CDlgSpO2Main::done(int result)
{
    GetSpO2Ini().Save();
    QDialog::done(result);
}
