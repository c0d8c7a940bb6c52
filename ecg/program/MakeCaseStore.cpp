// Build step: makes the empty case database of Talvix's program folder when there is none.
// An existing file is never touched, so a rebuild keeps every stored case.
#include "common/store/CaseStore.h"
#include "common/store/CppSQLite3.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <CaseManage.mdb>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path path = argv[1];
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        return 0;
    }
    try {
        CreateCaseStoreFile(path);
    } catch (const CppSQLite3Exception& e) {
        std::fprintf(stderr, "%s: %s\n", path.string().c_str(), e.ErrorMessage());
        return 1;
    }
    return 0;
}
