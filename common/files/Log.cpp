#include "common/files/Log.h"

#include "common/files/AtomicFile.h"
#include "common/base/Clock.h"
#include "common/text/CodePage.h"
#include "common/files/Paths.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

// Never destroyed: the settings stores may log while the process exits.
std::mutex& LogMutex()
{
    static auto* const m = new std::mutex;
    return *m;
}

} // namespace

std::wstring SystemErrorText(int error)
{
    return CodePage::Utf8ToWide(std::strerror(error));
}

void WriteLog(std::wstring text)
{
    // One clock reading gives both the file's date and the stamp.
    const std::tm t = Clock::LocalTime(Clock::Now());
    char fileName[32];
    std::strftime(fileName, sizeof fileName, "%Y-%m-%d.txt", &t);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &t);

    std::wstring entry = CodePage::Utf8ToWide(stamp);
    entry += L"\r\n";
    entry += text;
    entry += L"\r\n";
    const std::string bytes = CodePage::WideToUtf16Le(entry);

    const std::filesystem::path path = Paths::ProgramFolder() / "log" / fileName;

    // Several threads log; one entry at a time keeps entries whole.
    std::lock_guard lock(LogMutex());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, AtomicFile::kNewFileMode);
    if (fd < 0) {
        return;
    }
    if (::lseek(fd, 0, SEEK_END) == 0) {
        AtomicFile::WriteAll(fd, std::string_view("\xFF\xFE", 2));
    }
    AtomicFile::WriteAll(fd, bytes);
    ::close(fd);
}
