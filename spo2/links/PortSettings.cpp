/*
 * Keeps the port table's number-to-path entries in the settings file's "Serial Ports" section so
 * they carry over between runs. IniPortStore loads keys COM<MinPort> through COM<MaxPort>,
 * skipping missing and empty values, and writes one key per Save. AttachPortTableToSettings hands
 * such a store, over the given file, to the process-wide table.
 */
#include "spo2/links/PortSettings.h"

#include "common/text/CodePage.h"
#include "spo2/app/UnicodeIniFile.h"

#include <string>

namespace {

std::wstring PortKey(int number)
{
    return L"COM" + std::to_wstring(number);
}

class IniPortStore : public PortTable::Store {
public:
    explicit IniPortStore(CUnicodeIniFile& ini) : m_ini(ini) {}

    std::map<int, std::string> Load() override
    {
        std::map<int, std::string> entries;
        for (int number = PortTable::MinPort; number <= PortTable::MaxPort; ++number) {
            std::wstring value;
            if (m_ini.GetValue(SerialPortsSection, PortKey(number), value) && !value.empty()) {
                entries[number] = CodePage::WideToUtf8(value);
            }
        }
        return entries;
    }

    void Save(int number, const std::string& key) override
    {
        // The section is added before each write, so saving also works on a file that does not yet
        // have it.
        m_ini.AddSection(SerialPortsSection);
        m_ini.SetValue(SerialPortsSection, PortKey(number), CodePage::Utf8ToWide(key), true);
    }

private:
    CUnicodeIniFile& m_ini;
};

} // namespace

std::unique_ptr<PortTable::Store> MakeIniPortStore(CUnicodeIniFile& ini)
{
    return std::make_unique<IniPortStore>(ini);
}

void AttachPortTableToSettings(CUnicodeIniFile& ini)
{
    GetPortTable().Attach(MakeIniPortStore(ini));
}
