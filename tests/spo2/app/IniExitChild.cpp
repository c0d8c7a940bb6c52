// A helper program for the exit-time save tests, not a test itself: it does what a fresh
// SpO2 process does with its settings stores, then ends with exit(), so the process-wide
// stores are destroyed (and saved) as at the end of a real run.
//   spo2_ini_exit_child <program folder> <scenario>
#include "common/files/Paths.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

namespace {

const std::map<std::string, std::function<int()>>& Scenarios()
{
    static const std::map<std::string, std::function<int()>> scenarios{
        {"change",
         [] {
             GetSpO2Ini().AddSection(IniName::General);
             SetIniInt(IniName::General, IniName::HeightUnit, -5, true);
             SetIniBool(IniName::General, IniName::PulseSound, false, true);
             GetCustomIni();
             return 0;
         }},
        {"read",
         [] {
             std::wstring value;
             if (!GetSpO2Ini().GetValue(IniName::General, IniName::Language, value) || value != L"English.lng") {
                 return 1;
             }
             GetSpO2Ini().SetValue(IniName::General, IniName::Language, L"English.lng", true); // same value
             const std::wstring shown =
                 GetValueOrDefault(GetCustomIni(), SettingFile::CustomIni, IniName::CustomScan, IniName::WirelessShow);
             return shown == L"0" ? 0 : 2;
         }},
    };
    return scenarios;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        return 98;
    }
    Paths::SetProgramFolder(argv[1]);
    const auto found = Scenarios().find(argv[2]);
    std::exit(found == Scenarios().end() ? 99 : found->second());
}
