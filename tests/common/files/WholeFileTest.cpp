/*
 * Checks ReadWholeFile against a table of cases. Each case plants one thing at "target" in a fresh
 * TempFolder, reads it with a 64-byte limit and the case's link rule, then compares the status,
 * the bytes and a phrase the reason must contain. Both tests run every case. The first takes a
 * fresh result. The second hands in a kept 1024-byte buffer and expects the answer to come back in
 * that buffer's own memory. The cases cover regular and empty files, the exact limit and one byte
 * over, links that are refused or followed, dangling links, a folder, a FIFO, a link to an endless
 * device and a file without read permission.
 */
#include "common/files/WholeFile.h"

#include "tests/support/FileRights.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// What the reader makes of one thing at the path "target" of a fresh folder.
struct WholeFileCase {
    // Used by PrintTo and by the instantiation's name generator. It must therefore be a valid
    // gtest name: letters, digits and underscores only.
    const char* name;
    // Plants the thing under test at the path. It may also create siblings, such as "real",
    // because each test gets a fresh folder.
    std::function<void(const fs::path& target)> make;
    WholeFile::Status status;
    // Matched as a substring of the result's reason, so a short phrase is enough. Read cases never
    // consult it.
    const wchar_t* reason; // part of the reason, for Missing and Refused
    std::string bytes;     // the contents, for Read
    // Only the cases that name Links::Followed let the reader go through a link; every other case
    // keeps this default.
    Links links = Links::Refused;
};

// gtest finds this by argument-dependent lookup, so failure messages show the case name instead of
// a byte dump of the struct.
void PrintTo(const WholeFileCase& c, std::ostream* out) { *out << c.name; }

class WholeFileRead : public ::testing::TestWithParam<WholeFileCase> {};

TEST_P(WholeFileRead, ReadsOnlyRegularFilesOfSaneSize)
{
    TempFolder folder;
    GetParam().make(folder / "target");
    const OrdinaryFileRights rights;
    // Small limit, so that the size cases stay small.
    const WholeFile file = ReadWholeFile(folder / "target", 64, GetParam().links);
    EXPECT_EQ(file.status, GetParam().status);
    if (GetParam().status == WholeFile::Status::Read) {
        EXPECT_EQ(file.bytes, GetParam().bytes);
    } else {
        // A refusal or a missing file must leave no bytes behind. The streamed narrow copy of the
        // reason is made character by character, so only ASCII text prints readably.
        EXPECT_TRUE(file.bytes.empty());
        EXPECT_NE(file.reason.find(GetParam().reason), std::wstring::npos) << std::string(file.reason.begin(), file.reason.end());
    }
}

// The same through a buffer kept from an earlier read: the same answer, the bytes in the
// buffer's own memory, and the buffer back, emptied, when nothing was read.
TEST_P(WholeFileRead, ReadsIntoAKeptBufferAlike)
{
    TempFolder folder;
    GetParam().make(folder / "target");
    const OrdinaryFileRights rights;
    // The buffer is larger than the 64-byte limit, so any accepted file fits without growing it.
    // memory records where its characters live before the move.
    std::string kept(1024, 'k');
    const char* const memory = kept.data();
    const WholeFile file = ReadWholeFile(folder / "target", std::move(kept), 64, GetParam().links);
    EXPECT_EQ(file.status, GetParam().status);
    // Unlike the first test, the bytes are compared for every status. A failed read must therefore
    // hand the buffer back emptied, since the case's bytes are "" then.
    EXPECT_EQ(file.bytes, GetParam().bytes);
    // The same data pointer proves that the result reuses the moved-in buffer on success and on
    // refusal alike.
    EXPECT_EQ(file.bytes.data(), memory);
    if (GetParam().status != WholeFile::Status::Read) {
        EXPECT_NE(file.reason.find(GetParam().reason), std::wstring::npos) << std::string(file.reason.begin(), file.reason.end());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeFileRead,
    ::testing::Values(
        WholeFileCase{"Regular", [](const fs::path& p) { WriteFileBytes(p, std::string("a\0b", 3)); },
                      WholeFile::Status::Read, L"", std::string("a\0b", 3)},
        WholeFileCase{"Empty", [](const fs::path& p) { WriteFileBytes(p, ""); }, WholeFile::Status::Read, L"", ""},
        WholeFileCase{"ExactlyAtTheLimit", [](const fs::path& p) { WriteFileBytes(p, std::string(64, 'x')); },
                      WholeFile::Status::Read, L"", std::string(64, 'x')},
        WholeFileCase{"LinkToAFile",
                      [](const fs::path& p) {
                          // "real" is written beside target, not at it, so that target itself can
                          // become the link.
                          WriteFileBytes(p.parent_path() / "real", "real");
                          // A relative link target resolves against the link's own folder, so it
                          // reaches the sibling written just above. With the default rule, the
                          // reader refuses the link without opening it.
                          fs::create_symlink("real", p);
                      },
                      WholeFile::Status::Refused, L"symbolic link", ""},
        WholeFileCase{"LinkToAFileWhereLinksAreFollowed",
                      [](const fs::path& p) {
                          // This is the same layout as the case before, but Links::Followed lets
                          // the reader return the target's four bytes.
                          WriteFileBytes(p.parent_path() / "real", "real");
                          fs::create_symlink("real", p);
                      },
                      WholeFile::Status::Read, L"", "real", Links::Followed},
        WholeFileCase{"Missing", [](const fs::path&) {}, WholeFile::Status::Missing, L"no such file", ""},
        WholeFileCase{"DanglingLink", [](const fs::path& p) { fs::create_symlink("gone", p); },
                      WholeFile::Status::Refused, L"symbolic link", ""},
        WholeFileCase{"DanglingLinkWhereLinksAreFollowed", [](const fs::path& p) { fs::create_symlink("gone", p); },
                      WholeFile::Status::Missing, L"no such file", "", Links::Followed},
        WholeFileCase{"OverTheLimit", [](const fs::path& p) { WriteFileBytes(p, std::string(65, 'x')); },
                      WholeFile::Status::Refused, L"larger than 64 bytes", ""},
        WholeFileCase{"Folder", [](const fs::path& p) { fs::create_directory(p); }, WholeFile::Status::Refused,
                      L"folder", ""},
        WholeFileCase{"Fifo", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, WholeFile::Status::Refused,
                      L"not a regular file", ""},
        WholeFileCase{"LinkToEndlessZeros", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
                      WholeFile::Status::Refused, L"symbolic link", ""},
        WholeFileCase{"LinkToEndlessZerosWhereLinksAreFollowed",
                      [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, WholeFile::Status::Refused,
                      L"not a regular file", "", Links::Followed},
        WholeFileCase{"NoReadRight",
                      [](const fs::path& p) {
                          // The bytes are written first, while writing is still allowed. Mode 0200
                          // then leaves the owner only write permission, so the open for reading
                          // fails and the reason carries the system's own text.
                          WriteFileBytes(p, "secret");
                          ::chmod(p.c_str(), 0200);
                      },
                      WholeFile::Status::Refused, L"Permission denied", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
