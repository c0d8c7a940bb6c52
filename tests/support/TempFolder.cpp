/*
 * Creates a unique folder under the system temp directory and removes it with all its contents on
 * destruction. TempProgramFolder also makes it the program folder for its lifetime. The file
 * helpers read and write whole files as raw bytes.
 */
#include "tests/support/TempFolder.h"

#include "common/files/Paths.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "suite-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so afterwards the pattern holds the path of the
    // created folder.
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

TempProgramFolder::TempProgramFolder()
{
    Paths::SetProgramFolder(Path());
}

TempProgramFolder::~TempProgramFolder()
{
    // Clears the program folder back to an empty path.
    Paths::SetProgramFolder({});
}

std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes)
{
    // Missing parent folders are created first, and this throws if that fails. A failing stream
    // write is not reported.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> FileNamesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // An error while opening or stepping ends the listing, so a missing folder yields an empty
    // list.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        names.push_back(entry->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}
