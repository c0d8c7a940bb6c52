#include "ecg/review/EcgFiles.h"

#include "common/files/Paths.h"
#include "common/store/CaseStore.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

std::vector<int16_t> DeriveEcg1k(const std::vector<int16_t>& ecg)
{
    std::vector<int16_t> k;
    if (ecg.empty()) {
        return k;
    }
    const size_t n = ecg.size();
    k.resize(4 * n - 3);
    for (size_t i = 0; i + 1 < n; ++i) {
        const int32_t s = ecg[i];
        const int32_t diff = static_cast<int32_t>(ecg[i + 1]) - s;
        for (int32_t t = 0; t < 4; ++t) {
            k[4 * i + static_cast<size_t>(t)] = static_cast<int16_t>(s + diff * t / 4);
        }
    }
    k[4 * n - 4] = ecg[n - 1];
    return k;
}

std::vector<int16_t> DeriveTmpEcg(const std::vector<int16_t>& ecg1k)
{
    std::vector<int16_t> t;
    t.reserve(ecg1k.size() * 12);
    for (const int16_t v : ecg1k) {
        t.insert(t.end(), 12, v);
    }
    return t;
}

std::string EncodeTmpEcg(const std::vector<int16_t>& ecg1k)
{
    std::string bytes;
    bytes.reserve(24 * ecg1k.size());
    for (const int16_t v : ecg1k) {
        const auto value = static_cast<uint16_t>(v);
        const char pair[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
        for (int r = 0; r < 12; ++r) {
            bytes.append(pair, 2);
        }
    }
    return bytes;
}

CaseSampleFiles SampleFilesIn(FolderHandle caseFolder)
{
    const std::filesystem::path path = caseFolder.Path();
    return {std::move(caseFolder), path / kCaseSampleFileName, path / kTmpEcgFileName, path / kEcg1kFileName};
}

namespace {

// The size of the regular file of that name in the folder (never through a link), or
// nothing when there is none.
std::optional<uintmax_t> SizeOf(const FolderHandle& folder, const wchar_t* name)
{
    const std::optional<struct stat> st = Below::StatOf(folder, Paths::FromWide(name));
    if (!st || !S_ISREG(st->st_mode)) {
        return std::nullopt;
    }
    return static_cast<uintmax_t>(st->st_size);
}

// Samples the derived file must hold for an ecg.dat of that many bytes (0 for none).
uintmax_t DerivedSamples(uintmax_t ecgBytes)
{
    const uintmax_t n = ecgBytes / 2;
    return n == 0 ? 0 : 4 * n - 3;
}

} // namespace

bool NeedsDerivation(const CaseSampleFiles& files)
{
    const auto ecgBytes = SizeOf(files.folder, kCaseSampleFileName);
    const auto ecg1kBytes = SizeOf(files.folder, kEcg1kFileName);
    if (!SizeOf(files.folder, kTmpEcgFileName) || !ecg1kBytes) {
        return true;
    }
    return !ecgBytes || *ecg1kBytes / 2 < DerivedSamples(*ecgBytes);
}

DeriveResult DeriveCaseFiles(const CaseSampleFiles& files, DeriveFailure* failure)
{
    const auto failed = [failure](const std::filesystem::path& file, bool replaced) {
        if (failure) {
            *failure = DeriveFailure{file, replaced ? 0 : errno};
        }
        return DeriveResult::WriteFailed;
    };
    // The samples are the user's own file as the programs write it, with no other name: a
    // link, a folder, another user's file or a second name of another file of the user's
    // (a hard link) in its place is no sample file of the case's.
    const HeldFile ecgFile(Below::OpenRegular(files.folder, Paths::FromWide(kCaseSampleFileName)));
    int refused = ecgFile.IsOpen() || errno == ENOENT ? 0 : errno;
    struct stat st {};
    if (ecgFile.IsOpen() && (::fstat(ecgFile.Fd(), &st) != 0 || st.st_uid != ::geteuid() || st.st_nlink != 1)) {
        refused = ESTALE;
    }
    if (refused != 0) {
        if (failure) {
            *failure = DeriveFailure{files.ecg, refused};
        }
        return DeriveResult::NoSamples;
    }
    EcgReadStatus status = EcgReadStatus::Missing;
    const auto ecg = ReadEcgSamples(ecgFile, &status);
    if (status == EcgReadStatus::TooLong) {
        return DeriveResult::TooLong;
    }
    if (!ecg || ecg->empty()) {
        return DeriveResult::NoSamples;
    }
    if (!NeedsDerivation(files)) {
        return DeriveResult::Ready;
    }
    // The marker goes only after a whole ecg1k.dat: a failure on the way leaves no marker, so
    // the next opening derives again.
    const std::filesystem::path ecg1k = Paths::FromWide(kEcg1kFileName);
    const std::filesystem::path tmpEcg = Paths::FromWide(kTmpEcgFileName);
    Below::Remove(files.folder, tmpEcg);
    const std::vector<int16_t> k = DeriveEcg1k(*ecg);
    if (!Below::Replace(files.folder, ecg1k, EncodeEcgSamples(k))) {
        return failed(files.ecg1k, false);
    }
    if (SizeOf(files.folder, kEcg1kFileName) != 2 * k.size()) {
        return failed(files.ecg1k, true);
    }
    const std::string t = EncodeTmpEcg(k);
    if (!Below::Replace(files.folder, tmpEcg, t)) {
        return failed(files.tmpEcg, false);
    }
    if (SizeOf(files.folder, kTmpEcgFileName) != t.size()) {
        return failed(files.tmpEcg, true);
    }
    return DeriveResult::Ready;
}

HeldFile OpenEcg1k(const CaseSampleFiles& files)
{
    return HeldFile(Below::OpenRegular(files.folder, Paths::FromWide(kEcg1kFileName)));
}

long long SampleCount(const HeldFile& file)
{
    const long long size = file.Size();
    return size < 0 ? 0 : size / 2;
}

std::vector<int16_t> ReadSamplesAt(const HeldFile& file, long long first, long long count)
{
    if (count <= 0 || first < 0) {
        return {};
    }
    const std::optional<std::string> bytes = file.ReadAt(2 * first, static_cast<size_t>(2 * count));
    return bytes ? DecodeEcgSamples(*bytes) : std::vector<int16_t>();
}
