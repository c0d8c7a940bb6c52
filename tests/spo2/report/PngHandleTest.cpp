// The page-image bundle: its name, its byte layout, what happens to the pages, and the
// LZMA-Alone file as two independent decoders read it back.
#include "spo2/report/PngHandle.h"

#include "common/files/Paths.h"
#include "tests/support/LzmaAloneDecode.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <lzma.h>

#include <QProcess>
#include <QString>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Bytes(size_t n, char first)
{
    std::string bytes;
    for (size_t i = 0; i < n; ++i)
        bytes.push_back(static_cast<char>(first + i));
    return bytes;
}

std::string LittleEndian32(uint32_t value)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

// Writes the pages base-1.png ... with the given contents; their paths as the job lists them.
std::vector<std::wstring> WritePages(const TempFolder& folder, const std::vector<std::string>& contents)
{
    std::vector<std::wstring> paths;
    for (size_t i = 0; i < contents.size(); ++i) {
        const fs::path path = folder / ("report-" + std::to_string(i + 1) + ".png");
        WriteFileBytes(path, contents[i]);
        paths.push_back(Paths::ToWide(path));
    }
    return paths;
}

// Decodes with the xz command-line tool.
std::optional<std::string> DecodeWithXz(const fs::path& file)
{
    QProcess xz;
    xz.start(QStringLiteral("xz"), {QStringLiteral("--format=lzma"), QStringLiteral("-d"), QStringLiteral("-c"),
                                    QString::fromStdString(file.string())});
    if (!xz.waitForFinished(60000) || xz.exitStatus() != QProcess::NormalExit || xz.exitCode() != 0)
        return std::nullopt;
    return xz.readAllStandardOutput().toStdString();
}

TEST(PngHandleTest, BundleNameIsThePathBeforeTheLastDashWithTheExtensionAndUnite)
{
    const struct {
        std::wstring first;
        std::wstring bundle;
    } cases[] = {
        {L"/data/report-1.png", L"/data/report.pngunite"},
        {L"/data/night-2024-03-05-1.png", L"/data/night-2024-03-05.pngunite"},
        {L"/data/a.b/report-1.png", L"/data/a.b/report.pngunite"},
        {L"/data/re.port-1", L"/data/re.port.port-1unite"}, // the last "." wherever it is in the name
        {L"C:\\data\\report-1.png", L"C:\\data\\report.pngunite"},
        // Never a dash or a dot of a folder: the bundle stays beside its pages.
        {L"/da-ta/report1.png", L""},
        {L"/da.ta/report-1", L""},
        {L"/data/report-1", L""},
        {L"/data/report.png", L""},
        {L"/data/report-1png", L""},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPngHandle::BundleName(c.first), c.bundle) << QString::fromStdWString(c.first).toStdString();
}

TEST(PngHandleTest, TwoPagesMakeTheThirtyEightByteBundleAndAreGone)
{
    TempFolder folder;
    const std::string first = Bytes(10, 'a');
    const std::string second = Bytes(20, 'A');
    const auto pages = WritePages(folder, {first, second});

    ASSERT_TRUE(CPngHandle::Unite(pages, 2, false));
    const std::string bundle = ReadFileBytes(folder / "report.pngunite");
    EXPECT_EQ(bundle.size(), 38u);
    EXPECT_EQ(bundle, std::string("\x0A\0\0\0", 4) + first + std::string("\x14\0\0\0", 4) + second);
    EXPECT_EQ(FileNamesIn(folder.Path()), (std::vector<std::string>{"report.pngunite"}));
}

// The job names its pages after the recording, which may have been opened as
// ".\Data\night.SpO2": such pages are found in the program's data folder.
TEST(PngHandleTest, PagesNamedInTheWindowsFormAreFoundInTheProgramFolder)
{
    TempProgramFolder program;
    fs::create_directories(program / "Data");
    WriteFileBytes(program / "Data" / "night-1.png", "one");
    WriteFileBytes(program / "Data" / "night-2.png", "two!");
    const std::vector<std::wstring> pages = {L".\\Data\\night-1.png", L".\\Data\\night-2.png"};

    ASSERT_TRUE(CPngHandle::Unite(pages, 2, false));
    EXPECT_EQ(FileNamesIn(program / "Data"), (std::vector<std::string>{"night.pngunite"}));
    EXPECT_EQ(ReadFileBytes(program / "Data" / "night.pngunite"), LittleEndian32(3) + "one" + LittleEndian32(4) + "two!");

    WriteFileBytes(program / "Data" / "night-1.png", "one");
    ASSERT_TRUE(CPngHandle::Unite(pages, 1, true));
    EXPECT_EQ(FileNamesIn(program / "Data"), (std::vector<std::string>{"night.pngunite.lzma"}));
}

TEST(PngHandleTest, RefusalsTouchNoFile)
{
    TempFolder folder;
    WriteFileBytes(folder / "report1.png", "one");
    WriteFileBytes(folder / "report-2.png", "two");
    const std::vector<std::wstring> noDash = {Paths::ToWide(folder / "report1.png"), Paths::ToWide(folder / "report-2.png")};
    const std::vector<std::wstring> fine = {Paths::ToWide(folder / "report-2.png")};
    const struct {
        const char* what;
        const std::vector<std::wstring>& pages;
        int count;
    } cases[] = {
        {"no dash in the first page", noDash, 2},
        {"count 0", fine, 0},
        {"count -1", fine, -1},
        {"count beyond the list", fine, 2},
    };
    for (const auto& c : cases) {
        for (const bool compress : {false, true}) {
            EXPECT_FALSE(CPngHandle::Unite(c.pages, c.count, compress)) << c.what;
            EXPECT_EQ(FileNamesIn(folder.Path()), (std::vector<std::string>{"report-2.png", "report1.png"})) << c.what;
        }
    }
}

TEST(PngHandleTest, AMissingPageLeavesEveryPageAndNoBundle)
{
    TempFolder folder;
    auto pages = WritePages(folder, {"first page", "second page"});
    pages.push_back(Paths::ToWide(folder / "report-3.png"));
    // An earlier run's bundle is not replaced by a partial one either.
    WriteFileBytes(folder / "report.pngunite", "earlier");

    for (const bool compress : {false, true}) {
        EXPECT_FALSE(CPngHandle::Unite(pages, 3, compress));
        EXPECT_EQ(FileNamesIn(folder.Path()), (std::vector<std::string>{"report-1.png", "report-2.png", "report.pngunite"}));
        EXPECT_EQ(ReadFileBytes(folder / "report-1.png"), "first page");
        EXPECT_EQ(ReadFileBytes(folder / "report.pngunite"), "earlier");
    }
    // Only the count is joined: the first two make a bundle.
    EXPECT_TRUE(CPngHandle::Unite(pages, 2, false));
    EXPECT_EQ(ReadFileBytes(folder / "report.pngunite").size(), 4 + 10 + 4 + 11u);
}

TEST(PngHandleTest, CompressedBundleDecodesWithXzAndLiblzmaAndIsAllThatIsLeft)
{
    TempFolder folder;
    // Pages of some size with repeats in them, like images of mostly white paper.
    std::vector<std::string> contents;
    for (int i = 0; i < 3; ++i) {
        std::string page = "\x89PNG\r\n\x1a\n";
        for (int row = 0; row < 4000; ++row)
            page += std::string(50, static_cast<char>(0xFF)) + Bytes(7, static_cast<char>(row + i));
        contents.push_back(page);
    }
    const auto pages = WritePages(folder, contents);
    std::string bundle;
    for (const auto& page : contents)
        bundle += LittleEndian32(static_cast<uint32_t>(page.size())) + page;

    ASSERT_TRUE(CPngHandle::Unite(pages, 3, true));
    EXPECT_EQ(FileNamesIn(folder.Path()), (std::vector<std::string>{"report.pngunite.lzma"}));
    const std::string packed = ReadFileBytes(folder / "report.pngunite.lzma");
    ASSERT_GT(packed.size(), 13u);
    EXPECT_LT(packed.size(), bundle.size() / 4);

    // The 13-byte header: properties, dictionary size, real size.
    EXPECT_EQ(static_cast<uint8_t>(packed[0]), 0x5D);
    EXPECT_EQ(packed.substr(1, 4), LittleEndian32(LzmaAloneEncoder::kDictionarySize));
    EXPECT_EQ(packed.substr(5, 4), LittleEndian32(static_cast<uint32_t>(bundle.size())));
    EXPECT_EQ(packed.substr(9, 4), std::string(4, '\0'));

    const auto byLiblzma = DecodeLzmaAlone(packed);
    ASSERT_TRUE(byLiblzma.has_value());
    EXPECT_EQ(*byLiblzma, bundle);
    const auto byXz = DecodeWithXz(folder / "report.pngunite.lzma");
    ASSERT_TRUE(byXz.has_value()) << "xz --format=lzma -d refused the file";
    EXPECT_EQ(*byXz, bundle);
}

// Decodes the stream after the header strictly: the size known, no end marker allowed. Only
// a stream that ends exactly where the real size is reached is consumed whole.
struct StrictDecode {
    std::string out;
    bool ended = false;
    size_t leftOver = 0;
};

StrictDecode DecodeStrictly(const std::string& packed, uint64_t size)
{
    StrictDecode result;
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 5);
    options.dict_size = LzmaAloneEncoder::kDictionarySize;
    options.ext_flags = 0;
    lzma_set_ext_size(options, size);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK)
        return result;
    std::vector<uint8_t> chunk(1 << 16);
    stream.next_in = reinterpret_cast<const uint8_t*>(packed.data()) + 13;
    stream.avail_in = packed.size() - 13;
    lzma_ret code = LZMA_OK;
    while (code == LZMA_OK) {
        stream.next_out = chunk.data();
        stream.avail_out = chunk.size();
        code = lzma_code(&stream, LZMA_FINISH);
        result.out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - stream.avail_out);
    }
    result.ended = code == LZMA_STREAM_END;
    result.leftOver = stream.avail_in;
    lzma_end(&stream);
    return result;
}

TEST(PngHandleTest, TheStreamHasNoEndMarkerWhateverTheInput)
{
    for (const std::string& bytes : {std::string(), std::string("x"), Bytes(100000, 'a')}) {
        const auto packed = CPngHandle::CompressLzmaAlone(bytes);
        ASSERT_TRUE(packed.has_value());
        EXPECT_EQ(DecodeLzmaAlone(*packed), bytes);
        const StrictDecode strict = DecodeStrictly(*packed, bytes.size());
        EXPECT_TRUE(strict.ended) << bytes.size();
        EXPECT_EQ(strict.out, bytes);
        EXPECT_EQ(strict.leftOver, 0u) << "bytes after the data: an end marker";
    }
}

// A bundle far longer than the encoder's search window, with repeats both within the window
// and beyond it: the header still says 16 MiB, and xz and liblzma read it back whole.
TEST(PngHandleTest, ABundleLongerThanTheSearchWindowDecodesWithXzAndLiblzma)
{
    std::string bytes;
    uint32_t seed = 17;
    while (bytes.size() < 3 * LzmaAloneEncoder::kSearchWindow) {
        seed = seed * 1664525u + 1013904223u;
        bytes.push_back(static_cast<char>(seed >> 24));
    }
    const std::string early = bytes.substr(1000, 40000);
    bytes += early + bytes.substr(bytes.size() - 50000, 30000) + early;
    const auto packed = CPngHandle::CompressLzmaAlone(bytes);
    ASSERT_TRUE(packed.has_value());
    EXPECT_EQ(static_cast<uint8_t>((*packed)[0]), 0x5D);
    EXPECT_EQ(packed->substr(1, 4), LittleEndian32(LzmaAloneEncoder::kDictionarySize));
    EXPECT_EQ(DecodeLzmaAlone(*packed), bytes);
    TempFolder folder;
    WriteFileBytes(folder / "long.lzma", *packed);
    EXPECT_EQ(DecodeWithXz(folder / "long.lzma"), bytes);
    const StrictDecode strict = DecodeStrictly(*packed, bytes.size());
    EXPECT_TRUE(strict.ended);
    EXPECT_EQ(strict.leftOver, 0u);
}

TEST(PngHandleTest, ACompressionThatCannotBeWrittenKeepsThePlainBundle)
{
    TempFolder folder;
    const auto pages = WritePages(folder, {"first", "second"});
    // Something else holds the compressed file's name.
    fs::create_directory(folder / "report.pngunite.lzma");

    EXPECT_FALSE(CPngHandle::Unite(pages, 2, true));
    EXPECT_EQ(FileNamesIn(folder.Path()), (std::vector<std::string>{"report.pngunite", "report.pngunite.lzma"}));
    EXPECT_TRUE(fs::is_directory(folder / "report.pngunite.lzma")) << "nothing written into its place";
    EXPECT_TRUE(fs::is_empty(folder / "report.pngunite.lzma"));
    EXPECT_EQ(ReadFileBytes(folder / "report.pngunite"),
              LittleEndian32(5) + "first" + LittleEndian32(6) + "second");
}

TEST(PngHandleTest, ASecondRunReplacesTheFirstRunsFiles)
{
    TempFolder folder;
    ASSERT_TRUE(CPngHandle::Unite(WritePages(folder, {"old one", "old two"}), 2, true));
    ASSERT_TRUE(CPngHandle::Unite(WritePages(folder, {"new"}), 1, true));
    EXPECT_EQ(FileNamesIn(folder.Path()), (std::vector<std::string>{"report.pngunite.lzma"}));
    EXPECT_EQ(DecodeLzmaAlone(ReadFileBytes(folder / "report.pngunite.lzma")), LittleEndian32(3) + "new");
}

// What could not be read or written is named with the reason, for the user to be told.
TEST(PngHandleTest, AFailureNamesTheFileAndWhy)
{
    TempFolder folder;
    auto pages = WritePages(folder, {"first", "second"});
    const struct {
        const char* what;
        std::vector<std::wstring> pages;
        bool compress;
        fs::path inTheWay; // a folder where the file is to be written
        fs::path file;
        std::wstring reason;
    } cases[] = {
        {"a page gone", {pages[0], Paths::ToWide(folder / "report-3.png")}, true, {}, folder / "report-3.png",
         L"no such file"},
        {"the bundle", pages, false, folder / "report.pngunite", folder / "report.pngunite", L"Is a directory"},
        {"the compressed bundle", pages, true, folder / "report.pngunite.lzma", folder / "report.pngunite.lzma",
         L"Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.inTheWay.empty()) {
            fs::create_directory(c.inTheWay);
        }
        FileFailure failure;
        EXPECT_FALSE(CPngHandle::Unite(c.pages, 2, c.compress, &failure));
        EXPECT_EQ(failure.file, Paths::ToWide(c.file));
        EXPECT_EQ(failure.reason, c.reason);
        if (!c.inTheWay.empty()) {
            fs::remove(c.inTheWay);
        }
        pages = WritePages(folder, {"first", "second"});
    }
}

} // namespace

// The bundle made while its pages come (CPngBundleStream, the compressor fed page by page on a
// thread of its own) is the very bundle and compressed file made from the page files
// afterwards, and Unite given it writes the same files without reading the pages again.
TEST(PngHandleTest, ABundleMadeWhileThePagesComeIsTheOneMadeFromTheFiles)
{
    std::vector<std::string> contents;
    for (int i = 0; i < 4; ++i) {
        std::string page = "\x89PNG\r\n\x1a\n";
        for (int row = 0; row < 20000; ++row)
            page += std::string(40, static_cast<char>(0xFF)) + Bytes(9, static_cast<char>(row * 7 + i));
        contents.push_back(page);
    }
    std::string bundle;
    for (const auto& page : contents)
        bundle += LittleEndian32(static_cast<uint32_t>(page.size())) + page;

    CPngBundleStream stream;
    for (const auto& page : contents)
        stream.Add(page);
    const CPngHandle::Prepared prepared = stream.Finish();
    EXPECT_EQ(prepared.plain, bundle);
    ASSERT_TRUE(prepared.packed.has_value());
    EXPECT_EQ(*prepared.packed, CPngHandle::CompressLzmaAlone(bundle));
    EXPECT_EQ(DecodeLzmaAlone(*prepared.packed), bundle);

    // In pieces of any size, the encoder gives the same bytes.
    LzmaAloneEncoder pieces;
    for (size_t at = 0; at < bundle.size(); at += 12345)
        ASSERT_TRUE(pieces.Add(std::string_view(bundle).substr(at, 12345)));
    EXPECT_EQ(pieces.Finish(), CPngHandle::CompressLzmaAlone(bundle));

    TempFolder folder;
    const auto pages = WritePages(folder, contents);
    // Pages the bundle already holds are not read again: a page changed on the disk since
    // does not reach the bundle.
    WriteFileBytes(Paths::FromWide(pages[1]), "changed");
    ASSERT_TRUE(CPngHandle::Unite(pages, 4, true, prepared));
    EXPECT_EQ(FileNamesIn(folder.Path()), (std::vector<std::string>{"report.pngunite.lzma"}));
    EXPECT_EQ(ReadFileBytes(folder / "report.pngunite.lzma"), *prepared.packed);
}
