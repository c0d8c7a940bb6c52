#include "spo2/live/CompanionStart.h"

#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"

#include <cerrno>
#include <utility>

CompanionStart PrepareCompanion(const std::filesystem::path& program, std::vector<std::wstring> arguments)
{
    CompanionStart start;
    Below::Place place = Below::Locate(program);
    if (!place) {
        start.refusal = errno != 0 ? errno : ENOENT;
    } else if (const int refusal = Below::ProgramRefusal(place.folder, place.name)) {
        start.refusal = refusal;
    }
    // The request names the very descriptor held (a copy would be another).
    start.folder = std::move(place.folder);
    start.request = start.folder
                        ? LaunchInHeldFolder(start.folder.Fd(), program.parent_path(), place.name, std::move(arguments))
                        : LaunchRequest{program, std::move(arguments), program.parent_path()};
    return start;
}

std::wstring StartCompanion(CompanionStart start, Launcher& launcher, bool wait)
{
    // By the name its folder has now, which the user finds it under.
    const std::wstring shown = Paths::ToWide(Paths::NamedNow(start.request.program));
    std::wstring told = FormatLngText(GetLngText(STR_CompanionNotStarted), {shown});
    if (start.refusal != 0) {
        const std::wstring reason = SystemErrorText(start.refusal);
        WriteLog(L"The program cannot be started: " + shown + L": " + reason);
        return told + L"\n\n" + reason + L".";
    }
    // The launcher has logged why.
    return (wait ? launcher.StartAndWait(start.request) : launcher.Start(start.request)) ? std::wstring() : told;
}
