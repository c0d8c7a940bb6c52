// The recording-file reader over real files: valid and damaged files, the user block size
// check, unterminated texts, the last start time, the byte layout at fixed offsets and the
// longest recording.
#include "spo2/recording/ReadFile.h"

#include "common/text/CodePage.h"
#include "common/files/FileHandle.h"
#include "common/files/Paths.h"
#include "spo2/app/Options.h"
#include "spo2/recording/Spo2Data.h"
#include "tests/support/BytesRead.h"
#include "tests/support/RecordingBytes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/LogText.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

SpO2UserInfo SomeUser()
{
    SpO2UserInfo user;
    // A non-ASCII name checks that the wide text comes back unchanged from the file.
    user.SetName(std::wstring(L"Anna K\u00f6hler"));
    user.SetComment(std::wstring(L"second night"));
    user.SetNationality(std::wstring(L"DE"));
    user.SetAge(58);
    user.SetSex(2);
    // Height and weight are kept in thousandths.
    user.SetHeight(168000);
    user.SetWeight(61500);
    return user;
}

SpO2DeviceInfo SomeDevice(int storageMode)
{
    SpO2DeviceInfo device;
    // The storage mode sets the sample width: mode 1 takes 2-byte samples, and modes 0, 2 and 7
    // take 4-byte samples with PI.
    device.SetStorageMode(storageMode);
    device.SetSaveDataType(3);
    device.SetDeviceType(std::wstring(L"BLE"));
    device.SetDeviceId(std::wstring(L"A1B2C3"));
    device.SetDeviceCompany(std::wstring(L"Maker"));
    return device;
}

const SpO2DateTime SomeStart{2024, 3, 5, 22, 14, 7};

// Two-byte samples are SpO2 and pulse; four-byte samples put PI first.
const std::vector<SpO2Sample2> Samples2 = {{95, 70}, {94, 71}, {127, 255}, {100, 1}};
const std::vector<SpO2Sample4> Samples4 = {{150, 95, 70}, {-1, 127, 255}, {2200, 0, 254}};

// File2 and File4 differ only in the default storage mode; the count is written as given, so it
// can disagree with the sample bytes.
std::string File2(int32_t count, const std::string& samples, int storageMode = 1)
{
    return RecordingFileBytes(SomeUser(), SomeDevice(storageMode), SomeStart, count, samples);
}

std::string File4(int32_t count, const std::string& samples, int storageMode = 0)
{
    return RecordingFileBytes(SomeUser(), SomeDevice(storageMode), SomeStart, count, samples);
}

class ReadFileTest : public testing::Test {
protected:
    // Writes the bytes to a real file and reads it in the review view's order.
    struct Result {
        int userInfo = -1;
        int deviceInfo = -1;
        int startTime = -1;
        int sampleCount = -1;
        bool samples = false;
        std::shared_ptr<SpO2Data> data;
    };
    Result Load(CReadFile& reader, const std::string& bytes)
    {
        // Each call writes a fresh numbered file, so a reader reused across calls always reads new
        // bytes.
        const auto path = m_folder / ("file" + std::to_string(++m_files) + ".SpO2");
        WriteFileBytes(path, bytes);
        const FileHandle file = OpenFileHandle(Paths::ToWide(path), L"rb");
        EXPECT_TRUE(file);
        Result r;
        // Each read gives the byte count it took, or 0 on failure; a user block that is not taken
        // ends the load, leaving -1 in the later fields.
        r.userInfo = reader.ReadUserInfo(file.get());
        if (r.userInfo == 0)
            return r;
        r.deviceInfo = reader.ReadDeviceInfo(file.get(), 856);
        r.startTime = reader.ReadStartTime(file.get(), 1056);
        r.sampleCount = reader.ReadSampleCount(file.get(), 1080);
        // The samples are read with the count and PI type the reader kept from the earlier blocks,
        // starting at 1084 = 856 + 200 + 24 + 4.
        r.samples = reader.ReadSamples(file.get(), 1084, reader.GetSampleCount(), reader.GetDeviceInfo().GetPIType());
        r.data = reader.GetData();
        return r;
    }
    Result Load(const std::string& bytes)
    {
        CReadFile reader;
        return Load(reader, bytes);
    }

    TempFolder m_folder;
    int m_files = 0;
};

TEST_F(ReadFileTest, ValidTwoByteFile)
{
    CReadFile reader;
    const Result r = Load(reader, File2(4, SampleBytes(Samples2)));
    EXPECT_EQ(r.userInfo, 856);
    EXPECT_EQ(r.deviceInfo, 200);
    EXPECT_EQ(r.startTime, 24);
    EXPECT_EQ(r.sampleCount, 4);
    ASSERT_TRUE(r.samples);
    ASSERT_TRUE(r.data);
    EXPECT_EQ(r.data->GetSampleCount(), 4u);
    // A 2-byte file carries no PI series.
    EXPECT_FALSE(r.data->HasPI());
    EXPECT_EQ(r.data->GetSpO2Series(false), (std::vector<uint8_t>{95, 94, 127, 100}));
    EXPECT_EQ(r.data->GetPulseSeries(false), (std::vector<uint8_t>{70, 71, 255, 1}));
    EXPECT_EQ(RecordBytes(reader.GetUserInfo()), RecordBytes(SomeUser()));
    EXPECT_EQ(RecordBytes(reader.GetDeviceInfo()), RecordBytes(SomeDevice(1)));
    EXPECT_EQ(reader.GetStartTime(), SomeStart);
    EXPECT_EQ(reader.GetSampleCount(), 4);
    EXPECT_EQ(reader.GetUserInfo().GetNameText(), L"Anna K\u00f6hler");
    EXPECT_EQ(reader.GetDeviceInfo().GetDeviceIdText(), L"A1B2C3");
}

TEST_F(ReadFileTest, ValidFourByteFile)
{
    for (const int storageMode : {0, 2, 7}) {
        SCOPED_TRACE(storageMode);
        const Result r = Load(File4(3, SampleBytes(Samples4), storageMode));
        ASSERT_TRUE(r.samples);
        ASSERT_TRUE(r.data);
        EXPECT_TRUE(r.data->HasPI());
        // PI -1 and the 127 and 255 values come back as stored, not filtered.
        EXPECT_EQ(r.data->GetPISeries(false), (std::vector<int16_t>{150, -1, 2200}));
        EXPECT_EQ(r.data->GetSpO2Series(false), (std::vector<uint8_t>{95, 127, 0}));
        EXPECT_EQ(r.data->GetPulseSeries(false), (std::vector<uint8_t>{70, 255, 254}));
    }
}

TEST_F(ReadFileTest, DamagedAndUnusualFiles)
{
    const std::string two = SampleBytes(Samples2);
    const std::string four = SampleBytes(Samples4);
    SpO2UserInfo user = SomeUser();
    std::string wrongSize = RecordBytes(user);
    // A size word of 855 must make the user block be refused.
    wrongSize.replace(0, 4, Int32Bytes(855));
    std::string highHalf = RecordBytes(user);
    // 856 | (1 << 16) is 66392; the case below expects it to be accepted, so only the low half of
    // the word is compared with 856.
    highHalf.replace(0, 4, Int32Bytes(856 | (1 << 16)));

    struct Case {
        const char* what;
        std::string bytes;
        bool userInfo;
        bool samples;
        int sampleCount;   // of the recording built; -1: none built
    };
    const Case cases[] = {
        {"2-byte file", File2(4, two), true, true, 4},
        {"4-byte file", File4(3, four), true, true, 3},
        {"2-byte samples, 4-byte storage mode", File2(4, two, 0), true, false, -1},
        {"4-byte samples, 2-byte storage mode", File4(3, four, 1), true, false, -1},
        {"count 0, nothing after the header", File2(0, ""), true, true, 0},
        {"count 0 with samples after it", File2(0, two), true, false, -1},
        {"empty file", "", false, false, -1},
        {"three bytes", std::string("\x58\x03\x00", 3), false, false, -1},
        {"size word 856 but only 500 bytes", Int32Bytes(856) + std::string(496, '\0'), false, false, -1},
        {"size word 855", wrongSize + File2(4, two).substr(856), false, false, -1},
        {"size word 856 in the low half only", highHalf + File2(4, two).substr(856), true, true, 4},
        {"header only, cut in the device block", File2(4, two).substr(0, 900), true, false, -1},
        {"header only, cut in the count", File2(4, two).substr(0, 1082), true, false, -1},
        {"last sample cut short", File2(4, two).substr(0, 1084 + 7), true, false, -1},
        {"one sample missing", File4(4, four), true, false, -1},
        {"one byte too many", File4(3, four + "x"), true, false, -1},
        {"huge count", File4(INT32_MAX, four), true, false, -1},
        {"negative count", File4(-1, four), true, false, -1},
        {"most negative count", File4(INT32_MIN, four), true, false, -1},
        // 0x40000003 x 4 wraps to 12 in 32 bits: the length test must not be fooled.
        {"count that wraps in 32 bits", File4(0x40000003, four), true, false, -1},
        {"2-byte count that wraps in 32 bits", File2(INT32_MIN + 4, two), true, false, -1},
        {"invalid sample", File2(2, SampleBytes(std::vector<SpO2Sample2>{{95, 70}, {95, 0}})), true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = Load(c.bytes);
        // A nonzero return means the user block was taken.
        EXPECT_EQ(r.userInfo != 0, c.userInfo);
        EXPECT_EQ(r.samples, c.samples);
        if (c.sampleCount < 0) {
            EXPECT_FALSE(r.data);
        } else {
            ASSERT_TRUE(r.data);
            EXPECT_EQ(r.data->GetSampleCount(), static_cast<unsigned>(c.sampleCount));
        }
    }
}

TEST_F(ReadFileTest, FailedReadsKeepWhatWasThere)
{
    CReadFile reader;
    ASSERT_TRUE(Load(reader, File2(4, SampleBytes(Samples2))).samples);
    const auto first = reader.GetData();

    // A bad size word leaves the user block; a bad length leaves the recording.
    std::string other = File4(3, SampleBytes(Samples4) + "x");
    // Offset 24 is where the name starts; its first unit becomes Z, to tell this load's user block
    // from the first one.
    other.replace(24, 2, std::string("Z\0", 2));
    // The extra byte makes the sample read fail, so the recording from the first load stays while
    // the new user block is taken.
    EXPECT_FALSE(Load(reader, other).samples);
    EXPECT_EQ(reader.GetData(), first);
    EXPECT_EQ(reader.GetUserInfo().GetNameText()[0], L'Z');
    other.replace(0, 4, Int32Bytes(1));
    // A size word of 1 refuses the user block, and the Z name from the previous load stays.
    EXPECT_EQ(Load(reader, other).userInfo, 0);
    EXPECT_EQ(reader.GetUserInfo().GetNameText()[0], L'Z');

    // A user block cut short is not taken either.
    CReadFile fresh;
    EXPECT_EQ(Load(fresh, File2(4, "").substr(0, 855)).userInfo, 0);
    EXPECT_EQ(RecordBytes(fresh.GetUserInfo()), RecordBytes(SpO2UserInfo()));
}

TEST_F(ReadFileTest, FreshReaderHoldsEmptyBlocks)
{
    const CReadFile reader;
    EXPECT_EQ(RecordBytes(reader.GetUserInfo()), RecordBytes(SpO2UserInfo()));
    // A fresh device block is 200 zero bytes.
    EXPECT_EQ(RecordBytes(reader.GetDeviceInfo()), std::string(200, '\0'));
    EXPECT_EQ(reader.GetStartTime(), SpO2DateTime());
    EXPECT_EQ(reader.GetSampleCount(), 0);
    EXPECT_FALSE(reader.GetData());
}

TEST_F(ReadFileTest, UnterminatedTextsAreCutAtTheirField)
{
    std::string bytes = File2(4, SampleBytes(Samples2));
    auto fill = [&](size_t offset, size_t units, char c) {
        for (size_t i = 0; i < units; ++i) {
            bytes[offset + 2 * i] = c;
            bytes[offset + 2 * i + 1] = 0;
        }
    };
    // Each field is filled to its end with UTF-16LE units and no terminator: the name takes 128
    // units from 24 to 280, the comment 256 to 792 and the nationality 32 to 856, and the three
    // device texts 32 units each.
    fill(24, 128, 'n');
    fill(280, 256, 'c');
    fill(792, 32, 'x');
    fill(856 + 8, 32, 't');
    fill(856 + 72, 32, 'i');
    fill(856 + 136, 32, 'm');
    CReadFile reader;
    ASSERT_TRUE(Load(reader, bytes).samples);
    // Each text comes back one unit shorter than its field: 127, 255 and 31 units.
    EXPECT_EQ(reader.GetUserInfo().GetNameText(), std::wstring(127, L'n'));
    EXPECT_EQ(std::char_traits<char16_t>::length(reader.GetUserInfo().GetName()), 127u);
    EXPECT_EQ(std::char_traits<char16_t>::length(reader.GetUserInfo().GetComment()), 255u);
    EXPECT_EQ(std::char_traits<char16_t>::length(reader.GetUserInfo().GetNationality()), 31u);
    EXPECT_EQ(std::char_traits<char16_t>::length(reader.GetDeviceInfo().GetDeviceType()), 31u);
    EXPECT_EQ(std::char_traits<char16_t>::length(reader.GetDeviceInfo().GetDeviceId()), 31u);
    EXPECT_EQ(std::char_traits<char16_t>::length(reader.GetDeviceInfo().GetDeviceCompany()), 31u);
    EXPECT_EQ(reader.GetDeviceInfo().GetDeviceCompanyText(), std::wstring(31, L'm'));
}

TEST_F(ReadFileTest, LastStartTimeFollowsTheLastFileRead)
{
    Load(File2(4, SampleBytes(Samples2)));
    // The last start time is global and follows each successful load, whichever reader did it.
    EXPECT_EQ(GetLastStartTime(), SomeStart);
    const SpO2DateTime second{2025, 1, 2, 3, 4, 5};
    Load(RecordingFileBytes(SomeUser(), SomeDevice(1), second, 4, SampleBytes(Samples2)));
    EXPECT_EQ(GetLastStartTime(), second);
}

TEST_F(ReadFileTest, RecordsSitAtTheirFileOffsets)
{
    // The three records copied byte for byte at 0, 856 and 1056, the count at 1080.
    const std::string bytes = File4(3, SampleBytes(Samples4));
    // The file is the 1084-byte header plus three 4-byte samples.
    ASSERT_EQ(bytes.size(), 1084u + 12u);
    EXPECT_EQ(bytes.substr(0, 4), Int32Bytes(856));
    EXPECT_EQ(bytes.substr(4, 4), Int32Bytes(1));
    // Age 58 and sex 2 from SomeUser sit at 16 and 20.
    EXPECT_EQ(bytes.substr(16, 4), Int32Bytes(58));
    EXPECT_EQ(bytes.substr(20, 4), Int32Bytes(2));
    EXPECT_EQ(bytes.substr(24, 4), std::string("A\0n\0", 4));
    EXPECT_EQ(bytes.substr(856, 4), Int32Bytes(0));
    // The device block starts with storage mode 0, which File4 sets by default, then save data
    // type 3.
    EXPECT_EQ(bytes.substr(860, 4), Int32Bytes(3));
    EXPECT_EQ(bytes.substr(864, 8), std::string("B\0L\0E\0\0\0", 8));
    EXPECT_EQ(bytes.substr(1056, 24), Int32Bytes(2024) + Int32Bytes(3) + Int32Bytes(5) + Int32Bytes(22)
                                          + Int32Bytes(14) + Int32Bytes(7));
    EXPECT_EQ(bytes.substr(1080, 4), Int32Bytes(3));
    EXPECT_EQ(bytes.substr(1084, 4), std::string("\x96\x00\x5F\x46", 4));   // PI 150, 95, 70
    EXPECT_EQ(bytes.substr(1088, 4), std::string("\xFF\xFF\x7F\xFF", 4));   // fully missing

    CReadFile reader;
    ASSERT_TRUE(Load(reader, bytes).samples);
    // Writing the kept blocks back must give the file byte for byte.
    const std::string back = RecordBytes(reader.GetUserInfo()) + RecordBytes(reader.GetDeviceInfo())
        + RecordBytes(reader.GetStartTime()) + Int32Bytes(reader.GetSampleCount()) + SampleBytes(Samples4);
    EXPECT_EQ(back, bytes);
}

TEST_F(ReadFileTest, ReadRecordingRunsTheWholeLoad)
{
    const auto path = m_folder / "whole.SpO2";
    WriteFileBytes(path, File4(3, SampleBytes(Samples4)));
    CReadFile reader;
    const FileHandle file = OpenFileHandle(Paths::ToWide(path), L"rb");
    ASSERT_TRUE(ReadRecording(reader, file.get()));
    ASSERT_TRUE(reader.GetData());
    EXPECT_EQ(reader.GetData()->GetSampleCount(), 3u);
    // A null file fails without reading.
    EXPECT_FALSE(ReadRecording(reader, nullptr));
}

TEST_F(ReadFileTest, ReadRecordingNamesTheBlockThatFailed)
{
    const std::string whole = File2(4, SampleBytes(Samples2));
    struct Case {
        const char* what;
        std::string bytes;
        RecordingBlock failed;
    };
    const Case cases[] = {
        {"empty file", "", RecordingBlock::UserInfo},
        {"cut in the user block", whole.substr(0, 855), RecordingBlock::UserInfo},
        {"user block only", whole.substr(0, 856), RecordingBlock::DeviceInfo},
        {"cut in the device block", whole.substr(0, 1055), RecordingBlock::DeviceInfo},
        {"no start time", whole.substr(0, 1056), RecordingBlock::StartTime},
        {"cut in the start time", whole.substr(0, 1079), RecordingBlock::StartTime},
        {"no count", whole.substr(0, 1080), RecordingBlock::SampleCount},
        {"cut in the count", whole.substr(0, 1083), RecordingBlock::SampleCount},
        {"no samples", whole.substr(0, 1084), RecordingBlock::Samples},
        {"cut in the samples", whole.substr(0, 1090), RecordingBlock::Samples},
        {"count that overflows", File4(INT32_MAX, SampleBytes(Samples4)), RecordingBlock::Samples},
        {"count 0", File2(0, ""), RecordingBlock::None},
        {"whole file", whole, RecordingBlock::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = m_folder / ("cut" + std::to_string(++m_files) + ".SpO2");
        WriteFileBytes(path, c.bytes);
        const FileHandle file = OpenFileHandle(Paths::ToWide(path), L"rb");
        ASSERT_TRUE(file);
        CReadFile reader;
        // failed starts as Samples, so the None cases prove the reader writes it on success as
        // well.
        RecordingBlock failed = RecordingBlock::Samples;
        EXPECT_EQ(ReadRecording(reader, file.get(), &failed), c.failed == RecordingBlock::None);
        EXPECT_EQ(failed, c.failed);
    }
    RecordingBlock failed = RecordingBlock::None;
    // A null file is reported as a failure in the user block.
    EXPECT_FALSE(ReadRecording(*std::make_unique<CReadFile>(), nullptr, &failed));
    EXPECT_EQ(failed, RecordingBlock::UserInfo);
}

// The longest recording, in either sample width, is read whole. A header whose count no
// recording reaches, in a sparse file of exactly the length the count asks for, is refused at
// once, not read to its end.
TEST_F(ReadFileTest, TheLongestRecordingIsReadAndACountPastItIsRefusedUnread)
{
    struct Case {
        const char* what;
        int32_t count;
        int storageMode;
        bool reads;
    };
    const Case cases[] = {
        {"four-byte samples, the longest recording", kMostRecordingSamples, 0, true},
        {"two-byte samples, the longest recording", kMostRecordingSamples, 1, true},
        {"four-byte samples, one past the longest", kMostRecordingSamples + 1, 0, false},
        {"two-byte samples, one past the longest", kMostRecordingSamples + 1, 1, false},
        {"four-byte samples, the largest count", INT32_MAX, 0, false},
        {"two-byte samples, the largest count", INT32_MAX, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = m_folder / ("long" + std::to_string(++m_files) + ".SpO2");
        const int sampleSize = SampleSizeForMode(c.storageMode);
        // Computed in 64 bits, since INT32_MAX x 4 is about 8.6 billion and does not fit in 32.
        const int64_t length = SamplesOffset + int64_t{c.count} * sampleSize;
        if (c.reads) {
            const std::string samples = c.storageMode == 1
                ? SampleBytes(std::vector<SpO2Sample2>(static_cast<size_t>(c.count), SpO2Sample2{95, 70}))
                : SampleBytes(std::vector<SpO2Sample4>(static_cast<size_t>(c.count), SpO2Sample4{300, 95, 70}));
            WriteFileBytes(path, RecordingFileBytes(SomeUser(), SomeDevice(c.storageMode), SomeStart, c.count, samples));
        } else {
            // The samples as zeros that take no room on the disk.
            WriteFileBytes(path, RecordingFileBytes(SomeUser(), SomeDevice(c.storageMode), SomeStart, c.count, ""));
            // Growing the file with resize_file adds zeros that take no disk space, so the file
            // has the length the count asks for without writing the samples.
            std::filesystem::resize_file(path, static_cast<std::uintmax_t>(length));
        }
        ASSERT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(length));

        const FileHandle file = OpenFileHandle(Paths::ToWide(path), L"rb");
        ASSERT_TRUE(file);
        CReadFile reader;
        RecordingBlock failed = RecordingBlock::None;
        // Counts the bytes this thread reads, to show a refused count is turned down before the
        // samples are read.
        const long long before = BytesReadByThisThread();
        EXPECT_EQ(ReadRecording(reader, file.get(), &failed), c.reads);
        const long long read = BytesReadByThisThread() - before;
        // The count from the header is kept even when the recording is refused.
        EXPECT_EQ(reader.GetSampleCount(), c.count);
        if (c.reads) {
            EXPECT_EQ(failed, RecordingBlock::None);
            ASSERT_TRUE(reader.GetData());
            EXPECT_EQ(reader.GetData()->GetSampleCount(), static_cast<unsigned>(c.count));
        } else {
            EXPECT_EQ(failed, RecordingBlock::Samples);
            EXPECT_FALSE(reader.GetData());
            EXPECT_TRUE(IsBeyondLongestRecording(c.count));
            // The header and what one buffered read takes with it; no sample block.
            EXPECT_LT(read, 64 * 1024) << read << " bytes read";
        }
        std::filesystem::remove(path);
    }
}

TEST_F(ReadFileTest, BlockReadsReportABlockCutShort)
{
    CReadFile reader;
    const Result whole = Load(reader, File2(4, SampleBytes(Samples2)));
    EXPECT_EQ(whole.deviceInfo, 200);
    // A cut at 1060 holds the whole device block but only 4 of the 24 start-time bytes, so the
    // start time and everything after it fail.
    const Result cut = Load(reader, File2(4, SampleBytes(Samples2)).substr(0, 1060));
    EXPECT_EQ(cut.deviceInfo, 200);
    EXPECT_EQ(cut.startTime, 0);
    EXPECT_EQ(cut.sampleCount, 0);
    EXPECT_FALSE(cut.samples);
}

TEST_F(ReadFileTest, LengthMismatchIsLoggedOnlyWithOptionLog)
{
    TempProgramFolder program;
    std::filesystem::create_directories(program / "log");
    // Five samples are declared but four are written; with the Log option unset nothing goes into
    // the log folder.
    Load(File2(5, SampleBytes(Samples2)));
    EXPECT_TRUE(std::filesystem::is_empty(program / "log"));

    GetOptions().Set(L"Log", L"true");
    Load(File2(5, SampleBytes(Samples2)));
    Load(File4(4, SampleBytes(Samples4)));
    // The option is cleared again so later tests do not log.
    GetOptions().Set(L"Log", L"");
    const std::wstring text = LogText(program.Path());
    // One line is expected for each file kind: the 2-byte file and the 4-byte file with PI.
    EXPECT_NE(text.find(L"\r\n数据长度与实际长度不相符！（无PI）\r\n"), std::wstring::npos);
    EXPECT_NE(text.find(L"\r\n数据长度与实际长度不相符！（有PI）\r\n"), std::wstring::npos);
}

} // namespace
