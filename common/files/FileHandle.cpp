#include "common/files/FileHandle.h"

#include "common/text/CodePage.h"
#include "common/files/Paths.h"

FileHandle OpenFileHandle(std::wstring_view path, std::wstring_view mode)
{
    const std::filesystem::path native = Paths::Resolve(path);
    const std::string narrowMode = CodePage::WideToUtf8(mode);
    FILE* file = std::fopen(native.c_str(), narrowMode.c_str());
    if (!file) {
        return {};
    }
    return FileHandle(file, [](FILE* f) {
        if (f) {
            std::fclose(f);
        }
    });
}
