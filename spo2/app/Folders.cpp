/*
 * Keeps four process-wide folder paths in function-local statics, which stay empty until
 * SetDataFolders assigns them from the program folder. Callers get mutable references.
 */
#include "spo2/app/Folders.h"

#include "common/files/Paths.h"

std::wstring& GetHX37Folder()
{
    static std::wstring folder;
    return folder;
}

std::wstring& GetStepFolder()
{
    static std::wstring folder;
    return folder;
}

std::wstring& GetSpo2SingleFolder()
{
    static std::wstring folder;
    return folder;
}

std::wstring& GetJointFolder()
{
    static std::wstring folder;
    return folder;
}

void SetDataFolders(const std::filesystem::path& programFolder)
{
    // Strings grow as needed: a program folder of any length is kept whole.
    std::wstring base = Paths::ToWide(programFolder);
    // Trailing slashes are stripped, so "/opt/x/" and "/opt/x" both yield
    // "/opt/x/Z4WReview/HX37/".
    while (!base.empty() && base.back() == L'/') {
        base.pop_back();
    }
    GetHX37Folder() = base + L"/Z4WReview/HX37/";
    GetStepFolder() = base + L"/Z4WReview/Step/";
    // This is a copy of the string, so a later change to the step folder does not follow into this
    // one.
    GetSpo2SingleFolder() = GetStepFolder();
    GetJointFolder() = base + L"/Joint/";
}
