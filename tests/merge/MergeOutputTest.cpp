// A whole merge and its outputs, byte for byte: the joint recording, the text file, both CSV
// files (CR LF, the language's ANSI code page) and the joint list after a first and a second
// merge.
#include "tests/merge/MergeFixture.h"

#include "tests/support/GermanLocale.h"
#include "tests/support/RecordingBytes.h"
#include "tests/support/SourceFolder.h"

#include <clocale>

namespace fs = std::filesystem;

namespace {

std::string Golden(const char* name)
{
    const fs::path path = SourceFolder() / "tests" / "merge" / "golden" / name;
    EXPECT_TRUE(fs::exists(path)) << path;
    return ReadFileBytes(path);
}

fs::path WithExtension(fs::path path, const char* tail)
{
    path.replace_extension();
    path += tail;
    return path;
}

class MergeOutput : public MergeFixture {
protected:
    // Two 4-byte segments of Zoë: 40 samples from 23:59:30, then 25 from 00:00:15 the next day.
    std::vector<Segment> FourByteStudy()
    {
        Segment first = Segment::FourByte(40, {2021, 6, 1, 23, 59, 30}, 1);
        first.userName = L"Zoë";
        first.user.SetName(std::wstring(L"Zoë"));
        first.user.SetSex(2);
        first.user.SetAge(63);
        first.user.SetWeight(72500);
        first.user.SetHeight(175250);
        first.user.SetNationality(std::wstring(L"NL"));
        first.user.SetComment(std::wstring(L"night, Ünïcode €"));
        first.device.SetDeviceType(std::wstring(L"BLE"));
        Segment second = Segment::FourByte(25, {2021, 6, 2, 0, 0, 15}, 2);
        second.userName = L"Zoë";
        second.dataIndex = 2;
        second.user.SetName(std::wstring(L"Other"));
        first.Write(DataFolder());
        second.Write(DataFolder());
        return {first, second};
    }
};

TEST_F(MergeOutput, FourByteJointRecordingAndSideFilesAreByteExact)
{
    const std::vector<Segment> segments = FourByteStudy();
    const auto before = FolderSnapshot(DataFolder());
    auto merge = Scanned();
    fs::path joint;
    ASSERT_EQ(merge->Merge(1, L"2021-06-01", 1, &joint), MergeOutcome::Succeeded);
    EXPECT_EQ(joint, Joint("Zoë_1_0_Seg"));
    EXPECT_TRUE(merge->Failure().path.empty());

    // The first segment's blocks, the count, its samples, five markers, the second's samples.
    std::vector<SpO2Sample4> samples = segments[0].samples4;
    samples.insert(samples.end(), 5, SpO2Sample4{MissingPI, MissingSpO2, MissingPulse});
    samples.insert(samples.end(), segments[1].samples4.begin(), segments[1].samples4.end());
    EXPECT_EQ(ReadFileBytes(joint),
              RecordingFileBytes(segments[0].user, segments[0].device, segments[0].start, 70, SampleBytes(samples)));
    EXPECT_EQ(ReadFileBytes(WithExtension(joint, ".txt")), Golden("four.txt"));
    EXPECT_EQ(ReadFileBytes(WithExtension(joint, "_60.csv")), Golden("four_60.csv"));
    EXPECT_EQ(ReadFileBytes(WithExtension(joint, ".csv")), Golden("four.csv"));
    // The segments are read, never changed; the joint list is the only new file beside them.
    auto after = FolderSnapshot(DataFolder());
    ASSERT_EQ(after.erase("Seg.ini"), 1u);
    EXPECT_EQ(after, before);
}

TEST_F(MergeOutput, TwoByteJointInTheChineseCodePage)
{
    CodePage::SetAnsiCodePage(CodePage::AnsiCodePageForLanguage(L"Chinese_Simplified.lng"));
    Segment first = Segment::TwoByte(30, {2021, 6, 1, 10, 0, 0}, 3);
    first.userName = L"林";
    first.userIndex = 2;
    first.user.SetName(std::wstring(L"林"));
    first.user.SetSex(1);
    first.user.SetHeight(-1500);
    first.user.SetNationality(std::wstring(L"中国"));
    Segment second = Segment::TwoByte(30, {2021, 6, 1, 10, 0, 31}, 4);
    second.userName = L"林";
    second.userIndex = 2;
    second.dataIndex = 2;
    first.Write(DataFolder());
    second.Write(DataFolder());

    auto merge = Scanned();
    fs::path joint;
    ASSERT_EQ(merge->Merge(2, L"2021-06-01", 3, &joint), MergeOutcome::Succeeded);
    EXPECT_EQ(joint, Joint("林_2_0_Seg"));
    std::vector<SpO2Sample2> samples = first.samples2;
    samples.push_back({MissingSpO2, MissingPulse});
    samples.insert(samples.end(), second.samples2.begin(), second.samples2.end());
    EXPECT_EQ(ReadFileBytes(joint), RecordingFileBytes(first.user, first.device, first.start, 61, SampleBytes(samples)));
    EXPECT_EQ(ReadFileBytes(WithExtension(joint, ".txt")), Golden("two.txt"));
    // 61 samples: the one-a-minute file holds samples 0 and 60.
    EXPECT_EQ(ReadFileBytes(WithExtension(joint, "_60.csv")), Golden("two_60.csv"));
    EXPECT_EQ(ReadFileBytes(WithExtension(joint, ".csv")), Golden("two.csv"));
}

TEST_F(MergeOutput, TheJointListGrowsByOneEntryAMerge)
{
    FourByteStudy();
    Segment later = Segment::FourByte(10, {2021, 6, 5, 8, 0, 0});
    later.userName = L"Zoë";
    later.dataIndex = 3;
    later.Write(DataFolder());

    ASSERT_EQ(Scanned()->Merge(1, L"2021-06-01", 2, nullptr), MergeOutcome::Succeeded);
    const std::string first = ReadFileBytes(DataFolder() / "Seg.ini");
    const std::string dir = m_root.Path().string();
    const std::string expectedFirst = "[JointNum]\r\ntotal=1\r\n[Joint1]\r\njointFilename=" + dir
        + "/A/Zo\xEB_1_0_Seg-20240305140709joint.SpO2\r\nstartTime=2021-06-01\r\nlength=2\r\nstrUserIndex=1\r\nnum=2\r\n"
          "file1=Zo\xEB_1_1_20210601235930_1.part\r\nfile2=Zo\xEB_1_2_20210602000015_1.part\r\n";
    EXPECT_EQ(first, expectedFirst);

    // A later run, a second later, on another window: Joint2 follows and Joint1 stays.
    const auto now = Clock::Now();
    Clock::SetNowSource([now] { return now + std::chrono::seconds(1); });
    ASSERT_EQ(Scanned()->Merge(1, L"2021-06-05", 1, nullptr), MergeOutcome::Succeeded);
    const std::string expectedSecond = "[JointNum]\r\ntotal=2\r\n[Joint1]\r\njointFilename=" + dir
        + "/A/Zo\xEB_1_0_Seg-20240305140709joint.SpO2\r\nstartTime=2021-06-01\r\nlength=2\r\nstrUserIndex=1\r\nnum=2\r\n"
          "file1=Zo\xEB_1_1_20210601235930_1.part\r\nfile2=Zo\xEB_1_2_20210602000015_1.part\r\n"
          "[Joint2]\r\njointFilename=" + dir
        + "/A/Zo\xEB_1_0_Seg-20240305140710joint.SpO2\r\nstartTime=2021-06-05\r\nlength=1\r\nstrUserIndex=1\r\nnum=1\r\n"
          "file1=Zo\xEB_1_3_20210605080000_1.part\r\n";
    EXPECT_EQ(ReadFileBytes(DataFolder() / "Seg.ini"), expectedSecond);
}

// A list whose total was lost while its sections stayed: the entry goes into the section of
// that number key by key, and what else the section held stays.
TEST_F(MergeOutput, AnEntryIntoAnExistingSectionKeepsItsOtherKeys)
{
    FourByteStudy();
    WriteFileBytes(DataFolder() / "Seg.ini", "[Joint1]\r\nnote=kept\r\nnum=9\r\n");
    ASSERT_EQ(Scanned()->Merge(1, L"2021-06-01", 1, nullptr), MergeOutcome::Succeeded);
    const std::string expected = "[Joint1]\r\nnote=kept\r\nnum=2\r\njointFilename=" + m_root.Path().string()
        + "/A/Zo\xEB_1_0_Seg-20240305140709joint.SpO2\r\nstartTime=2021-06-01\r\nlength=1\r\nstrUserIndex=1\r\n"
          "file1=Zo\xEB_1_1_20210601235930_1.part\r\nfile2=Zo\xEB_1_2_20210602000015_1.part\r\n"
          "[JointNum]\r\ntotal=1\r\n";
    EXPECT_EQ(ReadFileBytes(DataFolder() / "Seg.ini"), expected);
}

// Name, nationality and comment go into the text file only up to their fields' ends, even
// when the file holds no terminator.
TEST_F(MergeOutput, UnterminatedTextsStopAtTheirFields)
{
    Segment segment = Segment::FourByte(3, {2021, 6, 1, 10, 0, 0});
    std::string bytes = segment.Bytes();
    for (size_t at = 24; at < 856; at += 2) {
        const char letter = at < 280 ? 'n' : at < 792 ? 'c' : 'a';
        bytes[at] = letter;
        bytes[at + 1] = 0;
    }
    WriteFileBytes(DataFolder() / Paths::FromWide(segment.FileName()), bytes);
    fs::path joint;
    ASSERT_EQ(Scanned()->Merge(1, L"2021-06-01", 1, &joint), MergeOutcome::Succeeded);
    const std::string text = ReadFileBytes(WithExtension(joint, ".txt"));
    const std::string expected = "name=" + std::string(128, 'n') + "\r\nsex=0\r\nage=0\r\nNationality="
        + std::string(32, 'a') + "\r\nweight=0.00 kg\r\nheight=0.00 cm\r\ncomment=" + std::string(256, 'c')
        + "\r\nPIType=0\r\nstartTime=2021-06-01 10:00:00\r\nlength=3\r\n";
    EXPECT_EQ(text, expected);
    // The joint recording keeps the blocks as they came.
    EXPECT_EQ(ReadFileBytes(joint).substr(0, 1080), bytes.substr(0, 1080));
}

// The decimal point stays a point whatever the locale says (Qt sets the user's locale).
TEST_F(MergeOutput, WeightAndHeightIgnoreTheLocale)
{
    // Numbers with a decimal comma, from a locale built for the test.
    const std::string german = GermanLocale();
    ASSERT_FALSE(german.empty()) << "localedef could not build a German locale";
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, german.c_str()), nullptr);
    Segment segment = Segment::FourByte(3, {2021, 6, 1, 10, 0, 0});
    segment.user.SetWeight(80126);
    segment.user.SetHeight(1);
    segment.Write(DataFolder());
    fs::path joint;
    const MergeOutcome outcome = Scanned()->Merge(1, L"2021-06-01", 1, &joint);
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_EQ(outcome, MergeOutcome::Succeeded);
    const std::string text = ReadFileBytes(WithExtension(joint, ".txt"));
    EXPECT_NE(text.find("\r\nweight=80.13 kg\r\nheight=0.00 cm\r\n"), std::string::npos) << text;
}

} // namespace
