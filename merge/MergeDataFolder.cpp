#include "merge/MergeDataFolder.h"

std::wstring& GetMergeDataFolder()
{
    static std::wstring folder;
    return folder;
}
