// A file reached once through the way below shared folders and from then on used only
// through its descriptor: whatever takes its name meanwhile (a link, another user's file) is
// never read or written in its place. Copies share the descriptor, closed with the last one.
#pragma once

#include "common/files/FolderHandle.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class HeldFile {
public:
    HeldFile() = default;
    // Takes the open descriptor (none for a negative one).
    explicit HeldFile(int fd);
    // The regular file at the path, reached as Below::Locate reaches it (never through a
    // link); none, with errno set, when it cannot be opened.
    static HeldFile OpenRegular(const std::filesystem::path& path);
    // A file the user picked (a file dialog's choice): opened as picked, every link on the
    // way and under its name followed, a regular file only, without waiting. `place` then
    // holds the folder that holds the file and its name there (the picked path's own when
    // the name holds the file itself, else where the links led), for a later
    // Below::OpenSameForUpdate of that very file.
    static HeldFile OpenPicked(const std::filesystem::path& path, Below::Place& place);

    bool IsOpen() const { return m_fd != nullptr; }
    int Fd() const { return m_fd ? *m_fd : -1; }

    // The file's size now; -1 when it is not open or cannot be asked.
    long long Size() const;
    // Up to `count` bytes from `offset`, fewer at the file's end; none (errno set) when a read
    // fails.
    std::optional<std::string> ReadAt(long long offset, std::size_t count) const;
    // Writes every byte at `offset`; false (errno set) when any could not be written.
    bool WriteAt(long long offset, std::string_view bytes) const;

private:
    std::shared_ptr<const int> m_fd;
};
