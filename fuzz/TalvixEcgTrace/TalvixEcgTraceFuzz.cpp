// Feeds arbitrary bytes to Talvix as a case's ecg.dat: derives ecg1k.dat and its marker and
// draws the trace from them. Checks that an ecg.dat without a whole sample derives nothing,
// that any other one derives 4n - 3 interpolated samples and twelve copies of each, and that
// drawing at the speed, gain, line count and first sample the bytes pick stays on the
// canvas.
#include "common/store/CaseStore.h"
#include "ecg/review/AntiAliasLine.h"
#include "ecg/review/EcgFiles.h"
#include "ecg/review/draw/TraceDraw.h"
#include "ecg/shell/draw/BufferDC.h"
#include "fuzz/FuzzScratch.h"

#include <QGuiApplication>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr const char* kTarget = "TalvixEcgTrace";

void Require(bool condition, const char* what)
{
    if (!condition) {
        FuzzScratch::Fail(kTarget, what);
    }
}

QGuiApplication& App()
{
    static int argc = 1;
    static char name[] = "TalvixEcgTraceFuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* const app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    App();
    static FuzzScratch::Folder folder(kTarget);
    static std::unique_ptr<CAntiAliasLine> layer = std::make_unique<CAntiAliasLine>();
    std::error_code ignored;
    std::filesystem::remove_all(folder / "case", ignored);
    std::filesystem::create_directories(folder / "case");
    const CaseSampleFiles files = SampleFilesIn(Below::OpenRoot(folder / "case"));
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Require(FuzzScratch::WriteBytes(files.ecg, bytes), "cannot write ecg.dat");

    const DeriveResult result = DeriveCaseFiles(files);
    const std::vector<int16_t> ecg = DecodeEcgSamples(bytes);
    if (ecg.empty()) {
        Require(result == DeriveResult::NoSamples, "an ecg.dat without samples was derived");
        Require(!std::filesystem::exists(files.ecg1k) && !std::filesystem::exists(files.tmpEcg),
                "derived files without samples");
        return 0;
    }
    if (ecg.size() > kMaxEcgSamples) {
        Require(result == DeriveResult::TooLong, "a sample file beyond any record was derived");
        Require(!std::filesystem::exists(files.ecg1k) && !std::filesystem::exists(files.tmpEcg),
                "derived files of a refused sample file");
        return 0;
    }
    Require(result == DeriveResult::Ready, "derivation failed");
    const std::vector<int16_t> k = DeriveEcg1k(ecg);
    Require(k.size() == 4 * ecg.size() - 3, "ecg1k.dat sample count");
    Require(k.front() == ecg.front() && k.back() == ecg.back(), "ecg1k.dat ends");
    for (size_t i = 0; i + 1 < ecg.size(); ++i) {
        const int lo = std::min(ecg[i], ecg[i + 1]);
        const int hi = std::max(ecg[i], ecg[i + 1]);
        for (size_t t = 0; t < 4; ++t) {
            Require(k[4 * i + t] >= lo && k[4 * i + t] <= hi, "interpolated sample outside its neighbours");
        }
    }
    Require(FuzzScratch::ReadBytes(files.ecg1k) == EncodeEcgSamples(k), "ecg1k.dat bytes");
    Require(FuzzScratch::ReadBytes(files.tmpEcg) == EncodeEcgSamples(DeriveTmpEcg(k)), "tmpecg.dat bytes");
    Require(!NeedsDerivation(files), "whole derived files asked for again");

    // The view's geometry, at what the bytes pick.
    const RECT rc{10, 8, 611, 448};
    const int speed = data[0] % 3;
    const int gain = (data[0] / 3) % 3;
    const int lines = 2 + (data[0] / 9) % 3;
    const int firstSample = size > 2 ? static_cast<int>(data[1]) * 37 - 100 : 0;
    CCompatibleDC window;
    CBufferDC work(&window, &rc);
    HDRAWDIB dib = DrawDibOpen();
    TracePatient patient{L"x", L"", L""};
    DrawTrace(&work, TraceDrawTarget{rc, &patient, layer.get(), &window, dib}, OpenEcg1k(files),
              std::max(firstSample, 0), speed, gain, lines);
    DrawDibClose(dib);
    // Memory row 0 of the canvas (point row 1080) is never written.
    const uint8_t* bits = layer->GetBits();
    for (int x = 0; x < CAntiAliasLine::kStride; ++x) {
        Require(bits[x] == 0xFF, "canvas row outside the clamp written");
    }
    return 0;
}
