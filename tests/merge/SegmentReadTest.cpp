// Segment names, the segment reader and the set-aside rules: what a data folder of good,
// bad and cut segments turns into.
#include "tests/merge/MergeFixture.h"
#include "tests/support/BytesRead.h"

#include "common/files/Log.h"
#include "tests/support/FileRights.h"
#include "tests/support/RecordingBytes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <new>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Tests how segment file names split into fields, which start times count as calendar times, and
// what a merge makes of each segment it reads. The fixture supplies a data folder and a log
// folder. Each test writes segments there through the Segment helpers and then runs a merge:
// NewMerge() for direct calls, or Scanned() for one whose records have been read. It then checks
// the records, the set-aside files with their causes and renamed names, and the log lines. Within
// one test the folders keep their contents, so loops that write per case empty them first.
TEST(SegmentName, FieldsAreCountedFromTheRight)
{
    // One expected parse per file name; an index that cannot be found is -1, and a missing user
    // name is empty.
    struct Case {
        const wchar_t* name;
        const wchar_t* userName;
        int userIndex;
        int dataIndex;
    };
    // Fields are taken from the right: the last field, the start time, the data index, the user
    // index, and whatever is left is the user name, underscores included. So "Bob_x_2_5_…" gives
    // user "Bob_x", 2 and 5.
    const Case cases[] = {
        {L"Bob_x_2_5_20210603120000_1.part", L"Bob_x", 2, 5},
        {L"A_0_1_20210603120000_1.part", L"A", 0, 1},
        {L"_3_4_20210603120000_1.part", L"", 3, 4},
        // Three underscores: no user index, no user name.
        {L"2_5_20210603120000_1.part", L"", -1, 5},
        {L"5_20210603120000_1.part", L"", -1, -1},
        {L"nothing.part", L"", -1, -1},
        // Read as the C library reads a number: blanks and a sign, digits up to the first other.
        {L"Al_ +7_-3_t_1.part", L"Al", 7, -3},
        {L"Al_12ab_x9_t_1.part", L"Al", 12, 0},
        {L"Al_99999999999_-99999999999_t_1.part", L"Al", INT_MAX, INT_MIN},
        {L"Zoë 林_1_1_20210603120000_1.part", L"Zoë 林", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CodePage::WideToUtf8(c.name));
        // The traced UTF-8 form names the failing case in the output, since the test names hold
        // non-ASCII letters.
        const SegmentName name = ParseSegmentName(c.name);
        EXPECT_EQ(name.userName, c.userName);
        EXPECT_EQ(name.userIndex, c.userIndex);
        EXPECT_EQ(name.dataIndex, c.dataIndex);
    }
}

TEST(SegmentName, StartTimesMustBeCalendarTimes)
{
    // Leap days follow the Gregorian rule: 2024 and 2000 pass, 1900 (a century not divisible by
    // 400) and 2021 fail. Years run no higher than 9999, and each field is checked against its own
    // range.
    const std::pair<SpO2DateTime, bool> cases[] = {
        {{2021, 6, 3, 12, 0, 0}, true},
        {{2024, 2, 29, 23, 59, 59}, true},
        {{2021, 2, 29, 12, 0, 0}, false},
        {{1900, 2, 29, 12, 0, 0}, false},
        {{2000, 2, 29, 0, 0, 0}, true},
        {{2021, 4, 31, 0, 0, 0}, false},
        {{2021, 13, 1, 0, 0, 0}, false},
        {{2021, 0, 1, 0, 0, 0}, false},
        {{2021, 1, 0, 0, 0, 0}, false},
        {{2021, 1, 1, 24, 0, 0}, false},
        {{2021, 1, 1, 0, 60, 0}, false},
        {{2021, 1, 1, 0, 0, 60}, false},
        {{2021, 1, 1, -1, 0, 0}, false},
        {{10000, 1, 1, 0, 0, 0}, false},
        {{9999, 12, 31, 23, 59, 59}, true},
        {{0, 0, 0, 0, 0, 0}, false},
    };
    // StartTimeKey is only used to label a failure, so it must format even invalid times such as
    // all zeros.
    for (const auto& [time, valid] : cases)
        EXPECT_EQ(IsValidStartTime(time), valid) << StartTimeKey(time).c_str();
}

// No members of its own; every SegmentRead test gets a fresh MergeFixture data folder and log.
class SegmentRead : public MergeFixture {};

// One row per kind of segment: the record it gives, or the suffix it is set aside with, the
// cause the user is told and the log lines that say why.
TEST_F(SegmentRead, EachFaultHasItsSuffixCauseAndLogText)
{
    // A row with an empty bytes string writes the segment's own Bytes(). A row whose log is empty
    // expects no log lines at all.
    struct Case {
        const char* what;
        Segment segment;
        std::string bytes;      // the file's contents when not the segment's own
        const wchar_t* suffix;  // nullptr: read as a good record
        std::vector<std::wstring> log; // "%s" stands for the full path
        SetAsideCause cause = SetAsideCause::Data;
        // What stands under the segment's name: the file, or a link to a file of these bytes
        // elsewhere, or a link to a file that is gone.
        enum { File, Link, DanglingLink } name = File;
    };
    const SpO2DateTime start{2021, 6, 3, 12, 0, 0};
    // Takes the segment by value and returns a renamed copy, so named(cut, …) reuses cut's
    // contents under a new user name and indices while cut stays unchanged.
    auto named = [](Segment segment, const wchar_t* user, int u, int d) {
        segment.userName = user;
        segment.userIndex = u;
        segment.dataIndex = d;
        return segment;
    };
    std::vector<Case> cases;
    cases.push_back({"good 4-byte", named(Segment::FourByte(10, start), L"Good4", 1, 1), "", nullptr, {}});
    cases.push_back({"good 2-byte", named(Segment::TwoByte(10, start), L"Good2", 1, 2), "", nullptr, {}});
    {
        Segment other = named(Segment::FourByte(10, start), L"Mode2", 1, 3);
        other.device.SetStorageMode(2); // any mode but 1 means 4-byte samples
        cases.push_back({"storage mode 2", other, "", nullptr, {}});
    }
    {
        // Three samples are enough, since only the first four bytes are replaced. The row still
        // reads as a good record, so the set bit above the low 16 is ignored, while a wrong low
        // part (857 below) is refused.
        Segment high = named(Segment::FourByte(3, start), L"HighMark", 1, 4);
        std::string bytes = high.Bytes();
        bytes.replace(0, 4, Int32Bytes(0x10358)); // only the low 16 bits are the size mark
        cases.push_back({"size mark with high bits", high, bytes, nullptr, {}});
    }
    // ParseSegmentName reads "A_0_1" as user index 0 without complaint. It is the reader that
    // refuses index 0 as a name fault.
    cases.push_back({"user index 0", named(Segment::FourByte(10, start), L"A", 0, 1), "", L".filename_err",
                     {L"userIndex or dataIndex err. filename=%s"}, SetAsideCause::Name});
    {
        // The override sets the file name directly. With no user index to parse, the name gives -1
        // and is a name fault like index 0.
        Segment three = Segment::FourByte(10, start);
        three.fileNameOverride = L"2_5_20210603120000_1.part";
        Case c{"three underscores", three, "", L".filename_err", {L"userIndex or dataIndex err. filename=%s"},
               SetAsideCause::Name};
        cases.push_back(c);
    }
    {
        // Every byte of a valid file is present plus one trailing byte. A length longer than the
        // count implies is a data fault too, logged at the sample stage.
        Segment longer = named(Segment::TwoByte(10, start), L"Longer", 2, 1);
        cases.push_back({"one byte too many", longer, longer.Bytes() + "x", L".data_err",
                         {L"Read fileData failed. filename=%s", L"File format err. filename=%s"}});
    }
    {
        Segment cut = named(Segment::FourByte(10, start), L"Cut", 2, 2);
        // The file ends one byte into the tenth four-byte sample, 4*9+1 bytes past the first 1084,
        // so the count of ten is not met.
        cases.push_back({"cut in the samples", cut, cut.Bytes().substr(0, 1084 + 4 * 9 + 1), L".data_err",
                         {L"Read fileData failed. filename=%s", L"File format err. filename=%s"}});
        cases.push_back({"cut in the header", named(cut, L"CutHead", 2, 3), cut.Bytes().substr(0, 900), L".data_err",
                         {L"Read fileData failed. filename=%s", L"File format err. filename=%s"}});
        // Faults found at the size mark, whether it is cut short, wrong or random, log "Read
        // userinfo failed". Faults past it log "Read fileData failed".
        cases.push_back({"cut in the size mark", named(cut, L"CutMark", 2, 4), cut.Bytes().substr(0, 3), L".data_err",
                         {L"Read userinfo failed. filename=%s", L"File format err. filename=%s"}});
    }
    {
        Segment mark = named(Segment::FourByte(10, start), L"Mark", 2, 5);
        std::string bytes = mark.Bytes();
        bytes.replace(0, 4, Int32Bytes(857));
        cases.push_back({"wrong size mark", mark, bytes, L".data_err",
                         {L"Read userinfo failed. filename=%s", L"File format err. filename=%s"}});
    }
    {
        // Bytes of no recording at all, the size mark included.
        std::mt19937 random(5);
        std::string bytes(2000, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        bytes[0] = 'R';
        cases.push_back({"random bytes", named(Segment::FourByte(10, start), L"Random", 2, 10), bytes, L".data_err",
                         {L"Read userinfo failed. filename=%s", L"File format err. filename=%s"}});
    }
    {
        // A good segment elsewhere, reached through a link under a segment's name: never read
        // through it.
        Segment linked = named(Segment::FourByte(10, start), L"Link", 2, 11);
        // ELOOP is the reason logged because the link is refused rather than followed, and the
        // cause is Link instead of Data.
        cases.push_back({"a link", linked, "", L".data_err",
                         {L"Open file failed. filename=%s reason=" + SystemErrorText(ELOOP),
                          L"File format err. filename=%s"},
                         SetAsideCause::Link, Case::Link});
        // Its file removed: the name is still a link, not a file that could not be opened.
        cases.push_back({"a link that leads nowhere", named(linked, L"Dangling", 2, 13), "", L".data_err",
                         {L"Open file failed. filename=%s reason=" + SystemErrorText(ELOOP),
                          L"File format err. filename=%s"},
                         SetAsideCause::Link, Case::DanglingLink});
    }
    {
        // A count of zero has its own log line but is still a Data cause.
        Segment empty = named(Segment::FourByte(0, start), L"Empty", 2, 6);
        cases.push_back({"count 0", empty, "", L".data_err",
                         {L"DataNum = 0. filename=%s", L"File format err. filename=%s"}});
    }
    {
        // 4 x 0x40000001 wraps to 4 in 32 bits: a reader that multiplied in 32 bits would take
        // this file of one sample for a billion.
        const std::wstring beyond =
            L"DataNum beyond the longest recording (" + std::to_wstring(kMostRecordingSamples) + L"), not read. filename=%s";
        // The file holds one sample, so only the claimed count can make it look long. It is
        // refused as TooLong before any multiplication matters.
        Segment wrap = named(Segment::FourByte(1, start), L"Wrap", 2, 7);
        wrap.countOverride = 0x40000001;
        cases.push_back({"count that wraps", wrap, "", L".data_err", {beyond, L"File format err. filename=%s"},
                         SetAsideCause::TooLong});
        Segment huge = named(Segment::TwoByte(1, start), L"Huge", 2, 8);
        huge.countOverride = INT_MAX;
        cases.push_back({"huge count", huge, "", L".data_err", {beyond, L"File format err. filename=%s"},
                         SetAsideCause::TooLong});
        // kMostRecordingSamples itself is accepted (see the longest-segment test). One more is the
        // first count refused.
        Segment past = named(Segment::FourByte(1, start), L"Past", 2, 12);
        past.countOverride = kMostRecordingSamples + 1LL;
        cases.push_back({"one sample past four weeks", past, "", L".data_err",
                         {beyond, L"File format err. filename=%s"}, SetAsideCause::TooLong});
        Segment negative = named(Segment::FourByte(1, start), L"Negative", 2, 9);
        // Stored as a 32-bit count, 0xFFFFFFFF reads as -1. That is not TooLong but a plain Data
        // fault, found when the samples do not match.
        negative.countOverride = 0xFFFFFFFFLL;
        cases.push_back({"count -1", negative, "", L".data_err",
                         {L"Read fileData failed. filename=%s", L"File format err. filename=%s"}});
    }
    {
        // An impossible date is set aside with its own suffix and cause, and the empty log list
        // means no log lines.
        Segment leap = Segment::FourByte(10, SpO2DateTime{2021, 2, 29, 12, 0, 0});
        cases.push_back({"2021-02-29", named(leap, L"Leap", 3, 1), "", L".starttime_err", {}, SetAsideCause::StartTime});
    }

    // Each case starts from an empty data folder and log folder, so FoundPaths holds only this
    // case's name and LogLines only this case's lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(DataFolder()))
            fs::remove(entry.path());
        for (const auto& entry : fs::directory_iterator(m_program.Path() / "log"))
            fs::remove(entry.path());
        // The path is built from the segment's file name, which honours fileNameOverride, so link
        // rows place the link under the same name a file would have.
        const fs::path path = DataFolder() / Paths::FromWide(c.segment.FileName());
        const std::string bytes = c.bytes.empty() ? c.segment.Bytes() : c.bytes;
        // The link target lies outside the data folder so the scan cannot find it on its own. It
        // is removed first, so a DanglingLink row points at nothing while a Link row gets a fresh
        // copy of the bytes.
        const fs::path target = m_root.Path() / "elsewhere.part";
        if (c.name != Case::File) {
            fs::remove(target);
            if (c.name == Case::Link)
                WriteFileBytes(target, bytes);
            fs::create_symlink(target, path);
        } else {
            WriteFileBytes(path, bytes);
        }

        // The link rows also expect the name to be found, so the scan lists a link as it lists a
        // file.
        auto merge = Scanned();
        ASSERT_EQ(merge->FoundPaths(), std::vector<fs::path>{path});
        std::vector<std::wstring> log;
        // Only the first "%s" in each template is replaced, and every template must hold one: find
        // would return npos and replace would throw.
        for (std::wstring line : c.log)
            log.push_back(line.replace(line.find(L"%s"), 2, Wide(path)));
        EXPECT_EQ(LogLines(), log);
        // A good record must keep the segment's fields, its count and storage mode, leave the
        // file's bytes untouched, and set nothing aside.
        if (c.suffix == nullptr) {
            ASSERT_EQ(merge->Records().size(), 1u);
            const MergeRecord& record = *merge->Records()[0];
            EXPECT_EQ(record.path, path);
            EXPECT_EQ(record.userName, c.segment.userName);
            EXPECT_EQ(record.userIndex, c.segment.userIndex);
            EXPECT_EQ(record.dataIndex, c.segment.dataIndex);
            EXPECT_EQ(record.startTime, c.segment.start);
            EXPECT_EQ(record.sampleCount, c.segment.Count());
            EXPECT_EQ(record.storageMode, c.segment.device.GetPIType());
            EXPECT_EQ(ReadFileBytes(path), bytes);
            EXPECT_TRUE(merge->SetAsideFiles().empty());
            continue;
        }
        // A faulty segment gives no record and is renamed with its suffix.
        EXPECT_TRUE(merge->Records().empty());
        fs::path renamed = path;
        renamed += c.suffix;
        // symlink_status is used so that a dangling link left under the old name would still count
        // as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
        // A dangling link has no bytes to compare, so its target is checked instead.
        if (c.name == Case::DanglingLink)
            EXPECT_EQ(fs::read_symlink(renamed), target) << "the link renamed, not changed";
        else
            EXPECT_EQ(ReadFileBytes(renamed), bytes) << "renamed, not changed";
        ASSERT_EQ(merge->SetAsideFiles().size(), 1u);
        EXPECT_EQ(merge->SetAsideFiles()[0].newPath, renamed);
        EXPECT_TRUE(merge->SetAsideFiles()[0].renamed);
        EXPECT_EQ(merge->SetAsideFiles()[0].cause, c.cause);
        EXPECT_EQ(fs::is_symlink(renamed), c.name != Case::File) << "the link itself is set aside, not what it leads to";
        // A later scan leaves it out.
        EXPECT_EQ(NewMerge()->ScanPartFiles(DataFolder()), 0);
    }
}

TEST_F(SegmentRead, SamplesArriveAsTheFileHoldsThem)
{
    // Setting a non-ASCII user name and a second data index checks that the user record and
    // indices come through byte for byte, not just the counts.
    Segment four = Segment::FourByte(5, {2021, 6, 3, 12, 0, 0}, 3);
    four.user.SetName(std::wstring(L"Zoë"));
    Segment two = Segment::TwoByte(4, {2021, 6, 3, 13, 0, 0}, 4);
    two.dataIndex = 2;
    CSpO2FileData data4;
    CSpO2FileData data2;
    auto merge = NewMerge();
    // ReadPartFile takes the path returned by Write and fills the CSpO2FileData. Only the vector
    // of the file's own sample width is filled.
    ASSERT_TRUE(merge->ReadPartFile(four.Write(DataFolder()), data4));
    ASSERT_TRUE(merge->ReadPartFile(two.Write(DataFolder()), data2));
    EXPECT_EQ(RecordBytes(data4.GetUserInfo()), RecordBytes(four.user));
    EXPECT_EQ(RecordBytes(data4.GetDeviceInfo()), RecordBytes(four.device));
    EXPECT_EQ(data4.GetStartTime(), four.start);
    EXPECT_EQ(SampleBytes(data4.GetSamples4()), SampleBytes(four.samples4));
    EXPECT_TRUE(data4.GetSamples2().empty()) << "only the file's width is held";
    EXPECT_EQ(SampleBytes(data2.GetSamples2()), SampleBytes(two.samples2));
    EXPECT_TRUE(data2.GetSamples4().empty());
    EXPECT_EQ(data2.GetSampleCount(), 4);
}

// The length is tested before anything is allocated: with the address space held to what
// the process has now plus 256 MB, a count of gigabytes is refused, not attempted.
TEST_F(SegmentRead, ADamagedCountNeverAsksForMemory)
{
    // Three counts in both widths give six segments, each file holding one sample but claiming a
    // count of gigabytes.
    std::vector<Segment> damaged;
    for (const int64_t count : {0x40000001LL, 0x7FFFFFFFLL, 0x80000000LL}) {
        for (const bool twoByte : {false, true}) {
            Segment segment = twoByte ? Segment::TwoByte(1, {2021, 6, 3, 12, 0, 0}) : Segment::FourByte(1, {2021, 6, 3, 12, 0, 0});
            segment.countOverride = count;
            damaged.push_back(segment);
        }
    }
    // Data indices 1 to 6 give every segment a distinct file name.
    std::vector<fs::path> paths;
    for (size_t i = 0; i < damaged.size(); ++i) {
        damaged[i].dataIndex = static_cast<int>(i + 1);
        paths.push_back(damaged[i].Write(DataFolder()));
    }
    auto merge = NewMerge();
    // The first field of /proc/self/statm is the process's total size in pages. Times the page
    // size, it gives the address space in use before reading.
    long pages = 0;
    {
        std::ifstream statm("/proc/self/statm");
        statm >> pages;
    }
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &old), 0);
    rlimit held = old;
    // For example, 50000 pages of 4096 bytes is about 195 MiB in use, giving a limit near 451 MiB.
    // That is far below the 4 to 8 GiB that 0x80000000 samples would need.
    held.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (256u << 20);
    // An existing soft limit lower than this one is kept, so the test never loosens the process's
    // limit.
    if (old.rlim_cur != RLIM_INFINITY && old.rlim_cur < held.rlim_cur)
        held.rlim_cur = old.rlim_cur;
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &held), 0);
    std::vector<bool> read;
    // A bad_alloc means a read did try to allocate. A true is pushed so the expectation below
    // fails rather than the test crashing.
    try {
        for (const fs::path& path : paths) {
            CSpO2FileData data;
            read.push_back(merge->ReadPartFile(path, data));
        }
    } catch (const std::bad_alloc&) {
        read.push_back(true);
    }
    ::setrlimit(RLIMIT_AS, &old);
    // Every damaged segment must be refused by ReadPartFile itself, returning false.
    EXPECT_EQ(read, std::vector<bool>(paths.size(), false));
}

// The longest recording is read whole, in either sample width. A sparse file of exactly the
// length its count claims is no recording when the count is beyond the longest: it is refused
// before its samples are read, and the log says why.
TEST_F(SegmentRead, TheLongestSegmentIsReadAndACountPastItIsRefusedUnread)
{
    struct Case {
        const char* what;
        bool twoByte;
        int64_t count;
        bool reads;
    };
    const Case cases[] = {
        {"four-byte samples, the longest recording", false, kMostRecordingSamples, true},
        {"two-byte samples, the longest recording", true, kMostRecordingSamples, true},
        {"four-byte samples, one past the longest", false, kMostRecordingSamples + 1LL, false},
        {"two-byte samples, one past the longest", true, kMostRecordingSamples + 1LL, false},
        {"four-byte samples, the largest count", false, 0x7FFFFFFF, false},
        {"two-byte samples, the largest count", true, 0x7FFFFFFF, false},
    };
    auto merge = NewMerge();
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Refused rows write one sample and stretch the file afterwards. Readable rows write every
        // sample, so kMostRecordingSamples must fit in an int.
        const int held = c.reads ? static_cast<int>(c.count) : 1;
        Segment segment = c.twoByte ? Segment::TwoByte(held, {2021, 6, 3, 12, 0, 0}) : Segment::FourByte(held, {2021, 6, 3, 12, 0, 0});
        segment.countOverride = c.count;
        segment.dataIndex = ++index;
        const fs::path path = segment.Write(DataFolder());
        const int64_t sampleBytes = c.twoByte ? 2 : 4;
        if (!c.reads) {
            // The samples written, then as many zeros as the count claims, none of them on the disk.
            const auto header = static_cast<int64_t>(fs::file_size(path)) - held * sampleBytes;
            fs::resize_file(path, static_cast<std::uintmax_t>(header + c.count * sampleBytes));
        }
        CSpO2FileData data;
        PartFileFault fault;
        // BytesReadSoFar is compared before and after, so only this read's bytes count.
        const long long before = BytesReadSoFar();
        EXPECT_EQ(merge->ReadPartFile(path, data, &fault), c.reads);
        const long long read = BytesReadSoFar() - before;
        if (c.reads) {
            EXPECT_EQ(data.GetSampleCount(), c.count);
            EXPECT_EQ(static_cast<int64_t>(c.twoByte ? data.GetSamples2().size() : data.GetSamples4().size()), c.count);
            continue;
        }
        EXPECT_EQ(fault.cause, SetAsideCause::TooLong);
        // Reading under 1 MiB of a file of gigabytes shows the samples were not read.
        EXPECT_LT(read, 1 << 20);
        const std::vector<std::wstring> log = LogLines();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), L"DataNum beyond the longest recording (" + std::to_wstring(kMostRecordingSamples)
                                  + L"), not read. filename=" + Wide(path));
    }
}

TEST_F(SegmentRead, MissingAndUnreadableFilesAreLogged)
{
    // The name is valid but no such file is written, so opening fails with ENOENT and logs "file
    // not exist".
    const fs::path missing = DataFolder() / "x_1_1_20210603120000_1.part";
    CSpO2FileData data;
    PartFileFault fault;
    EXPECT_FALSE(NewMerge()->ReadPartFile(missing, data, &fault));
    EXPECT_EQ(fault.cause, SetAsideCause::Unopened);
    EXPECT_EQ(fault.error, ENOENT);
    const fs::path locked = Segment::FourByte(3, {2021, 6, 3, 12, 0, 0}).Write(DataFolder());
    // With no permission bits, opening must fail with EACCES. OrdinaryFileRights makes that hold
    // when the tests run as root.
    fs::permissions(locked, fs::perms::none);
    {
        // As an ordinary owner meets file modes, also when the tests run as root.
        OrdinaryFileRights rights;
        // The fault is reset so the values from the missing file cannot satisfy the checks below.
        fault = {};
        EXPECT_FALSE(NewMerge()->ReadPartFile(locked, data, &fault));
    }
    EXPECT_EQ(fault.cause, SetAsideCause::Unopened);
    EXPECT_EQ(fault.error, EACCES);
    const std::vector<std::wstring> expected = {
        L"file not exist. filename=" + Wide(missing),
        L"Open file failed. filename=" + Wide(locked) + L" reason=" + SystemErrorText(EACCES)};
    EXPECT_EQ(LogLines(), expected);
}

// A segment that goes between the scan and its reading is set aside as one that could not be
// opened, with the system's reason; it has no name left to rename.
TEST_F(SegmentRead, ASegmentGoneBeforeItIsReadCouldNotBeOpened)
{
    // ScanPartFiles only lists the name; the file is removed before ParsePartFiles opens it.
    const fs::path path = Segment::FourByte(3, {2021, 6, 3, 12, 0, 0}).Write(DataFolder());
    auto merge = NewMerge();
    ASSERT_EQ(merge->ScanPartFiles(merge->DataFolder()), 1);
    fs::remove(path);
    merge->ParsePartFiles(true, true, true);
    EXPECT_TRUE(merge->Records().empty());
    ASSERT_EQ(merge->SetAsideFiles().size(), 1u);
    const SetAsideFile& file = merge->SetAsideFiles()[0];
    EXPECT_EQ(file.cause, SetAsideCause::Unopened);
    // The cause, the reason and the error all carry ENOENT. renamed stays false because there is
    // no file left to rename.
    EXPECT_EQ(file.reason, ENOENT);
    EXPECT_FALSE(file.renamed);
    EXPECT_EQ(file.error, ENOENT);
}

TEST_F(SegmentRead, ScanTakesPartFilesInAnyCaseSortedByName)
{
    // Only names ending in ".part", in any case, are taken, so four of the eight count: ".part"
    // alone and the three segment names. Suffixed set-aside names, ".parts" and "notes.txt" are
    // left out.
    for (const char* name : {"b_1_2_t_1.PART", "a_1_1_t_1.part", "C_1_3_t_1.Part", "x.part.data_err", "y.parts",
                             "z_1_1_t_1.part.overlap_err", "notes.txt", ".part"})
        WriteFileBytes(DataFolder() / name, "x");
    // A directory with a part-file name is not counted.
    fs::create_directories(DataFolder() / "folder.part");
    // Given with a trailing separator, with backslashes or without: the same paths.
    for (const std::wstring& given : {Wide(DataFolder()), Wide(DataFolder()) + L"/", Wide(DataFolder()) + L"//",
                                      Paths::ToWide(DataFolder()) + L"\\"}) {
        CSegmentMerge merge(given);
        EXPECT_EQ(merge.DataFolder(), DataFolder());
        EXPECT_EQ(merge.ScanPartFiles(merge.DataFolder()), 4);
        // The sort ignores case: byte order would put "C_…" before "a_…", yet it comes last.
        const std::vector<fs::path> expected = {DataFolder() / ".part", DataFolder() / "a_1_1_t_1.part",
                                                DataFolder() / "b_1_2_t_1.PART", DataFolder() / "C_1_3_t_1.Part"};
        EXPECT_EQ(merge.FoundPaths(), expected);
    }
}

TEST_F(SegmentRead, AUserIsListedEvenWhenAllItsFilesAreSetAside)
{
    // A count of zero sets Ann's only file aside, yet her name and index 4 still appear in
    // UserNames.
    Segment bad = Segment::FourByte(0, {2021, 6, 3, 12, 0, 0});
    bad.userName = L"Ann";
    bad.userIndex = 4;
    bad.Write(DataFolder());
    // The good segment keeps the default user name, which the expectation shows to be "Bob".
    Segment good = Segment::FourByte(5, {2021, 6, 3, 12, 0, 0});
    good.userIndex = 2;
    good.Write(DataFolder());
    auto merge = Scanned();
    EXPECT_EQ(merge->UserNames(), (std::map<int32_t, std::wstring>{{2, L"Bob"}, {4, L"Ann"}}));
    // User 4 has no readable record, so its start-time map is empty.
    merge->BuildStartTimeMap(4);
    EXPECT_TRUE(merge->StartTimes().empty());
}

TEST_F(SegmentRead, TheLargerDataIndexWinsAStartTime)
{
    const SpO2DateTime start{2021, 6, 3, 12, 0, 0};
    // Both orders are run, so the larger data index wins whether it is written first or second.
    for (const auto& order : {std::pair{3, 5}, std::pair{5, 3}}) {
        SCOPED_TRACE(order.first);
        for (const auto& entry : fs::directory_iterator(DataFolder()))
            fs::remove(entry.path());
        // The first written sorts first.
        Segment first = Segment::FourByte(5, start, 1);
        first.userName = L"A";
        first.dataIndex = order.first;
        first.Write(DataFolder());
        Segment second = Segment::FourByte(6, start, 2);
        second.userName = L"B";
        second.dataIndex = order.second;
        second.Write(DataFolder());
        // A record of user 2 at another hour must not enter user 1's map.
        Segment other = Segment::FourByte(7, {2021, 6, 3, 13, 0, 0});
        other.userIndex = 2;
        other.Write(DataFolder());

        auto merge = Scanned();
        ASSERT_EQ(merge->Records().size(), 3u);
        // Both user-1 records share one start time, and the map keeps one entry per start-time
        // key.
        merge->BuildStartTimeMap(1);
        ASSERT_EQ(merge->StartTimes().size(), 1u);
        EXPECT_EQ(merge->StartTimes().begin()->first, L"2021-06-03 12:00:00");
        // The user name comes from the file read later, B, not from the one with the larger data
        // index.
        EXPECT_EQ(merge->StartTimes().begin()->second->dataIndex, 5);
        // A later file of the same index names the user.
        EXPECT_EQ(merge->UserNames().at(1), L"B");
    }
}

// A rename never replaces: when the new name exists, the file stays as it is and the log says so.
TEST_F(SegmentRead, ASetAsideOntoAnExistingNameLeavesBothFiles)
{
    // A count of zero makes the segment a data fault, due to be renamed with ".data_err".
    Segment empty = Segment::FourByte(0, {2021, 6, 3, 12, 0, 0});
    const fs::path path = empty.Write(DataFolder());
    fs::path taken = path;
    taken += ".data_err";
    // The set-aside name is already taken, so the rename must fail without replacing "earlier".
    WriteFileBytes(taken, "earlier");
    auto merge = Scanned();
    EXPECT_EQ(ReadFileBytes(path), empty.Bytes());
    EXPECT_EQ(ReadFileBytes(taken), "earlier");
    ASSERT_EQ(merge->SetAsideFiles().size(), 1u);
    EXPECT_FALSE(merge->SetAsideFiles()[0].renamed);
    // The cause is logged first, then the failed rename with EEXIST's system text, then the
    // closing format error.
    const std::vector<std::wstring> log = {
        L"DataNum = 0. filename=" + Wide(path),
        L"Rename failed, the file stays as it is. filename=" + Wide(path) + L" newname=" + Wide(taken) + L" reason="
            + CodePage::Utf8ToWide(std::strerror(EEXIST)),
        L"File format err. filename=" + Wide(path),
    };
    EXPECT_EQ(LogLines(), log);
}

} // namespace
