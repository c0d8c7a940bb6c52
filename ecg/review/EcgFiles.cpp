#include "ecg/review/EcgFiles.h"

#include "common/files/AtomicFile.h"
#include "common/store/CaseStore.h"

#include <system_error>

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

CaseSampleFiles SampleFilesIn(const std::filesystem::path& caseFolder)
{
    return {caseFolder / kCaseSampleFileName, caseFolder / kTmpEcgFileName, caseFolder / kEcg1kFileName};
}

namespace {

// The file's size, or nothing when it is not a readable regular file.
std::optional<uintmax_t> SizeOf(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        return std::nullopt;
    }
    return size;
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
    const auto ecgBytes = SizeOf(files.ecg);
    const auto ecg1kBytes = SizeOf(files.ecg1k);
    if (!SizeOf(files.tmpEcg) || !ecg1kBytes) {
        return true;
    }
    return !ecgBytes || *ecg1kBytes / 2 < DerivedSamples(*ecgBytes);
}

DeriveResult DeriveCaseFiles(const CaseSampleFiles& files)
{
    EcgReadStatus status = EcgReadStatus::Missing;
    const auto ecg = ReadEcgSamples(files.ecg, &status);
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
    std::error_code ignored;
    std::filesystem::remove(files.tmpEcg, ignored);
    const std::vector<int16_t> k = DeriveEcg1k(*ecg);
    if (!AtomicFile::Replace(files.ecg1k, EncodeEcgSamples(k)) || SizeOf(files.ecg1k) != 2 * k.size()) {
        return DeriveResult::WriteFailed;
    }
    const std::string t = EncodeTmpEcg(k);
    if (!AtomicFile::Replace(files.tmpEcg, t) || SizeOf(files.tmpEcg) != t.size()) {
        return DeriveResult::WriteFailed;
    }
    return DeriveResult::Ready;
}
