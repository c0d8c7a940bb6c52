// The sample files of a case folder: "ecg.dat" as stored (250 samples per second), and the
// two files derived from it the first time the case is opened: "ecg1k.dat" (1000 samples
// per second, what the trace and the printed report read) and "tmpecg.dat" (twelve copies
// of every derived sample; nothing reads it, its presence says the derivation finished).
#pragma once

#include "common/files/FolderHandle.h"
#include "common/files/HeldFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

inline constexpr const wchar_t* kEcg1kFileName = L"ecg1k.dat";
inline constexpr const wchar_t* kTmpEcgFileName = L"tmpecg.dat";

// Linear interpolation to four times the rate: 4n - 3 samples for n >= 1 (none for n = 0).
// Each step is (s[k+1] - s[k]) x t / 4 in 32-bit integers, truncated toward zero, the sum
// kept as a 16-bit value.
std::vector<int16_t> DeriveEcg1k(const std::vector<int16_t>& ecg);
// Every sample twelve times in a row.
std::vector<int16_t> DeriveTmpEcg(const std::vector<int16_t>& ecg1k);
// The bytes of tmpecg.dat for these ecg1k.dat samples, made in one buffer.
std::string EncodeTmpEcg(const std::vector<int16_t>& ecg1k);

// The sample files of a case folder held as it was reached (OpenCaseFolder): every read and
// write goes through the held folder, never through a path another user could have changed.
struct CaseSampleFiles {
    FolderHandle folder;
    std::filesystem::path ecg;    // ecg.dat, its path for messages
    std::filesystem::path tmpEcg; // tmpecg.dat
    std::filesystem::path ecg1k;  // ecg1k.dat
};
CaseSampleFiles SampleFilesIn(FolderHandle caseFolder);

enum class DeriveResult {
    Ready,      // ecg1k.dat is there and whole (made now or before)
    NoSamples,  // ecg.dat missing, unreadable or under one sample: treated as missing
    TooLong,    // ecg.dat holds more than kMaxEcgSamples: no record; nothing is derived
    WriteFailed // a derived file could not be written; the case cannot be drawn
};

// Whether ecg1k.dat must be made (again): it is missing, the marker is missing, or it holds
// fewer than the 4n - 3 samples of the n samples of ecg.dat.
bool NeedsDerivation(const CaseSampleFiles& files);
// The sample file that was refused (ecg.dat with something else in its place: a link, a
// folder, another user's file) or the derived file that could not be written, and why (errno;
// 0 when it was written but did not read back whole).
struct DeriveFailure {
    std::filesystem::path file;
    int error = 0;
};

// Makes the derived files when needed: ecg1k.dat first, then the marker, each replaced
// whole and checked, so a failure never leaves a marker beside a cut ecg1k.dat. A refused
// ecg.dat or a write that failed is told in `failure` when one is given.
DeriveResult DeriveCaseFiles(const CaseSampleFiles& files, DeriveFailure* failure = nullptr);

// ecg1k.dat of the case, held for the trace and the printed report: what they read later is
// this file, whatever takes its name since. None when it cannot be opened.
HeldFile OpenEcg1k(const CaseSampleFiles& files);
// The whole samples a held sample file has now.
long long SampleCount(const HeldFile& file);
// `count` samples from sample `first` of a held sample file; fewer when it ends first.
std::vector<int16_t> ReadSamplesAt(const HeldFile& file, long long first, long long count);
