// Feeds arbitrary bytes to Merlix's segment reading: the first byte says how many of the
// following bytes are the file name (UTF-8), which goes through the name parser; the rest is
// the file, which goes through ReadPartFile and, when it reads, through the selection and
// the join of the merge, and when it does not, gives the cause the user is told.
#include "common/text/CodePage.h"
#include "merge/SegmentMerge.h"

#include "fuzz/FuzzScratch.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

constexpr const char* kTarget = "SegmentFileFuzz";

void CheckName(const std::wstring& name, const SegmentName& parsed)
{
    const auto underscores = std::count(name.begin(), name.end(), L'_');
    if ((parsed.dataIndex != -1 && underscores < 3) || (parsed.userIndex != -1 && underscores < 4))
        FuzzScratch::Fail(kTarget, "an index from a name without its field");
    if (!name.starts_with(parsed.userName) || (!parsed.userName.empty() && name[parsed.userName.size()] != L'_'))
        FuzzScratch::Fail(kTarget, "the user name is not the name's start");
}

void CheckRead(const std::string& file, const CSpO2FileData& data)
{
    const int32_t count = data.GetSampleCount();
    const bool twoByte = data.GetStorageMode() == TwoByteStorageMode;
    const size_t held = twoByte ? data.GetSamples2().size() : data.GetSamples4().size();
    const size_t other = twoByte ? data.GetSamples4().size() : data.GetSamples2().size();
    if (count <= 0 || held != static_cast<size_t>(count) || other != 0)
        FuzzScratch::Fail(kTarget, "samples that the count does not describe");
    if (file.size() != SamplesOffset + held * static_cast<size_t>(SampleSizeForMode(data.GetStorageMode())))
        FuzzScratch::Fail(kTarget, "a file of the wrong length was read");
    // The texts end inside their fields, terminated or not.
    const SpO2UserInfo& user = data.GetUserInfo();
    if (user.GetNameText().size() > SpO2UserInfo::NameUnits || user.GetCommentText().size() > SpO2UserInfo::CommentUnits
        || user.GetNationalityText().size() > SpO2UserInfo::NationalityUnits)
        FuzzScratch::Fail(kTarget, "a text past its field");
}

// The one good segment through the start-time map, the selection and the join. A negative
// year passes the start-time check, but its key no longer sorts in time order, so its own
// window misses it: such a segment lists a date that merges nothing, and the join is not
// checked for it.
void CheckJoin(const FuzzScratch::Folder& folder, const CSpO2FileData& data)
{
    if (!IsValidStartTime(data.GetStartTime()))
        return;
    const bool keySortsInTime = data.GetStartTime().GetYear() >= 0;
    CSegmentMerge merge(CodePage::Utf8ToWide((folder / "").string()));
    if (merge.ScanPartFiles(merge.DataFolder()) != 1)
        FuzzScratch::Fail(kTarget, "the segment is not found");
    merge.ParsePartFiles(false, true, false);
    if (merge.Records().size() != 1)
        FuzzScratch::Fail(kTarget, "a segment that reads gives no record");
    merge.BuildStartTimeMap(merge.Records()[0]->userIndex);
    const std::wstring key = StartTimeKey(data.GetStartTime());
    merge.SelectRecords(key.substr(0, 10), 86400, true, false);
    if (!keySortsInTime)
        return;
    if (merge.Selection().size() != 1)
        FuzzScratch::Fail(kTarget, "a record outside its own window");
    if (merge.GatherSamples(key, 86400) != static_cast<uint32_t>(data.GetSampleCount()))
        FuzzScratch::Fail(kTarget, "the join lost or added samples");
}

// A file that is there, a regular file of the user's own, holds no recording that can be read
// or one longer than any: never a link or a file that could not be opened.
void CheckFault(const CSpO2FileData& data, const PartFileFault& fault)
{
    if (fault.cause != SetAsideCause::Data && fault.cause != SetAsideCause::TooLong)
        FuzzScratch::Fail(kTarget, "a file that is there was not read for another cause than its bytes");
    if ((fault.cause == SetAsideCause::TooLong) != IsBeyondLongestRecording(data.GetSampleCount()))
        FuzzScratch::Fail(kTarget, "a file told too long that is not, or not told so that is");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzScratch::Folder folder(kTarget);
    if (size == 0)
        return 0;
    const size_t nameLength = std::min<size_t>(data[0], size - 1);
    const std::wstring name = CodePage::Utf8ToWide(std::string(reinterpret_cast<const char*>(data + 1), nameLength));
    CheckName(name, ParseSegmentName(name));

    const std::string file(reinterpret_cast<const char*>(data + 1 + nameLength), size - 1 - nameLength);
    const auto path = folder / "u_1_1_20210601000000_1.part";
    if (!FuzzScratch::WriteBytes(path, file))
        FuzzScratch::Fail(kTarget, "cannot write the scratch file");
    CSegmentMerge merge(CodePage::Utf8ToWide(path.parent_path().string()));
    CSpO2FileData read;
    PartFileFault fault;
    if (merge.ReadPartFile(path, read, &fault)) {
        CheckRead(file, read);
        CheckJoin(folder, read);
    } else {
        CheckFault(read, fault);
    }
    return 0;
}
