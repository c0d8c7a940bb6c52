// Listing, reading and setting aside the segment files of the data folder.
#include "merge/SegmentMerge.h"

#include "common/files/AtomicFile.h"
#include "common/files/FileHandle.h"
#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/files/RecordFile.h"
#include "common/text/CNumbers.h"
#include "common/text/TextCase.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void LogPath(std::wstring_view text, const fs::path& path)
{
    WriteLog(std::wstring(text) + Paths::ToWide(path));
}

// A failed step with the system's reason, so that a full disk, a missing right and a taken
// name can be told apart.
void LogPath(std::wstring_view text, const fs::path& path, int error)
{
    WriteLog(std::wstring(text) + Paths::ToWide(path) + L" reason=" + SystemErrorText(error));
}

bool EndsWithPartIgnoringCase(const std::wstring& name)
{
    constexpr std::wstring_view kExtension = L".part";
    return name.size() >= kExtension.size()
        && TextCase::EqualsIgnoringCase(std::wstring_view(name).substr(name.size() - kExtension.size()), kExtension);
}

const wchar_t* SuffixOf(SetAsideCause cause)
{
    switch (cause) {
    case SetAsideCause::Name:
        return L".filename_err";
    case SetAsideCause::StartTime:
        return L".starttime_err";
    case SetAsideCause::Overlap:
        return L".overlap_err";
    case SetAsideCause::Data:
    case SetAsideCause::TooLong:
    case SetAsideCause::Link:
    case SetAsideCause::Unopened:
        break;
    }
    return L".data_err";
}

} // namespace

SegmentName ParseSegmentName(std::wstring_view fileName)
{
    // Underscore positions counted from the right: the user name may hold underscores itself.
    size_t underscores[4];
    int found = 0;
    for (size_t i = fileName.size(); i-- > 0 && found < 4;) {
        if (fileName[i] == L'_')
            underscores[found++] = i;
    }
    SegmentName name;
    if (found >= 3)
        name.dataIndex = CNumbers::LeadingInt(fileName.substr(underscores[2] + 1, underscores[1] - underscores[2] - 1));
    if (found >= 4) {
        name.userIndex = CNumbers::LeadingInt(fileName.substr(underscores[3] + 1, underscores[2] - underscores[3] - 1));
        name.userName = std::wstring(fileName.substr(0, underscores[3]));
    }
    return name;
}

CSegmentMerge::CSegmentMerge(std::wstring_view dataFolder)
    : m_createFile([](const FolderHandle& folder, const fs::path& name, std::span<const std::string_view> pieces) {
        return Below::WriteThenMove(folder, name, pieces, AtomicFile::kNewFileMode, Below::Move::NeverOver,
                                    Below::Durable::Yes);
    })
{
    // Absolute first, so that a folder given without any separator still has a parent.
    fs::path folder = Paths::Resolve(dataFolder);
    if (!folder.has_filename() && folder.has_parent_path() && folder != folder.root_path())
        folder = folder.parent_path();
    m_dataFolder = folder;
}

std::wstring CSegmentMerge::FolderName() const
{
    return Paths::ToWide(m_dataFolder.filename());
}

fs::path CSegmentMerge::ParentFolder() const
{
    return m_dataFolder.parent_path();
}

fs::path CSegmentMerge::JointListPath() const
{
    return m_dataFolder / Paths::FromWide(FolderName() + L".ini");
}

int CSegmentMerge::ScanPartFiles(const fs::path& folder)
{
    m_foundPaths.clear();
    std::vector<std::pair<std::wstring, std::wstring>> names; // folded name, name
    std::error_code ec;
    fs::directory_iterator entries(Paths::Reached(folder), ec);
    if (ec)
        LogPath(L"List folder failed. folder=", folder, ec.value());
    for (const auto& entry : entries) {
        // A link under a segment's name is taken wherever it leads, or when it leads nowhere
        // (it is set aside as a link, never read through); a folder, or a link to one, is not.
        std::error_code typeError;
        const bool link = entry.is_symlink(typeError) && !entry.is_directory(typeError);
        if (!link && !entry.is_regular_file(typeError))
            continue;
        const std::wstring name = Paths::ToWide(entry.path().filename());
        if (EndsWithPartIgnoringCase(name))
            names.emplace_back(TextCase::Lower(name), name);
    }
    // The file system's order would decide which user name a user index shows; a sorted
    // list gives the same result on every machine.
    std::sort(names.begin(), names.end());
    for (const auto& [folded, name] : names)
        m_foundPaths.push_back(folder / Paths::FromWide(name));
    return static_cast<int>(m_foundPaths.size());
}

void CSegmentMerge::SetAside(const fs::path& path, SetAsideCause cause, int reason)
{
    fs::path newPath = path;
    newPath += Paths::FromWide(SuffixOf(cause));
    SetAsideFile file{path, newPath, AtomicFile::RenameNoReplace(path, newPath), cause, 0, reason};
    if (!file.renamed) {
        file.error = errno;
        WriteLog(L"Rename failed, the file stays as it is. filename=" + Paths::ToWide(path) + L" newname="
                 + Paths::ToWide(newPath) + L" reason=" + SystemErrorText(file.error));
    }
    m_setAside.push_back(std::move(file));
}

void CSegmentMerge::ParsePartFiles(bool indexCheck, bool startTimeCheck, bool setAside)
{
    m_records.clear();
    m_userNames.clear();
    m_setAside.clear();
    for (const fs::path& path : m_foundPaths) {
        const SegmentName name = ParseSegmentName(Paths::ToWide(path.filename()));
        if (indexCheck && (name.userIndex < 1 || name.dataIndex < 1)) {
            LogPath(L"userIndex or dataIndex err. filename=", path);
            if (setAside)
                SetAside(path, SetAsideCause::Name);
            continue;
        }
        // Before the file is read: a user whose files are all rejected is still listed.
        m_userNames[name.userIndex] = name.userName;

        auto record = std::make_shared<MergeRecord>();
        PartFileFault fault;
        if (!ReadPartFile(path, record->data, &fault)) {
            if (setAside)
                SetAside(path, fault.cause, fault.error);
            LogPath(L"File format err. filename=", path);
            continue;
        }
        if (startTimeCheck && !IsValidStartTime(record->data.GetStartTime())) {
            if (setAside)
                SetAside(path, SetAsideCause::StartTime);
            continue;
        }
        record->userIndex = name.userIndex;
        record->userName = name.userName;
        record->dataIndex = name.dataIndex;
        record->startTime = record->data.GetStartTime();
        record->sampleCount = record->data.GetSampleCount();
        record->path = path;
        record->storageMode = record->data.GetStorageMode();
        m_records.push_back(std::move(record));
    }
}

bool CSegmentMerge::ReadPartFile(const fs::path& path, CSpO2FileData& data, PartFileFault* fault) const
{
    const auto fail = [fault](SetAsideCause cause, int error = 0) {
        if (fault)
            *fault = {cause, error};
        return false;
    };
    // The name itself, not what a link there leads to: a link that leads nowhere is still a link.
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(Paths::Reached(path), ec))) {
        LogPath(L"file not exist. filename=", path);
        return fail(SetAsideCause::Unopened, ec ? ec.value() : ENOENT);
    }
    const FileHandle file = OpenFileHandle(Paths::ToWide(path), L"rb");
    if (!file) {
        const int error = errno;
        LogPath(L"Open file failed. filename=", path, error);
        // A link in a segment's place is never read through: in a folder others may write, it
        // could lead anywhere.
        return fail(error == ELOOP ? SetAsideCause::Link : SetAsideCause::Unopened, error);
    }
    int64_t offset = data.ReadUserInfo(file.get());
    if (offset == 0) {
        LogPath(L"Read userinfo failed. filename=", path);
        return fail(SetAsideCause::Data);
    }
    offset += data.ReadDeviceInfo(file.get(), offset);
    offset += data.ReadStartTime(file.get(), offset);
    offset += data.ReadSampleCount(file.get(), offset);
    if (!data.ReadSamples(file.get(), offset, data.GetSampleCount(), data.GetStorageMode())) {
        const bool tooLong = IsBeyondLongestRecording(data.GetSampleCount());
        LogPath(tooLong ? L"DataNum beyond the longest recording (" + std::to_wstring(kMostRecordingSamples)
                              + L"), not read. filename="
                        : std::wstring(L"Read fileData failed. filename="),
                path);
        return fail(tooLong ? SetAsideCause::TooLong : SetAsideCause::Data);
    }
    if (data.GetSampleCount() == 0) {
        LogPath(L"DataNum = 0. filename=", path);
        return fail(SetAsideCause::Data);
    }
    return true;
}

void CSegmentMerge::BuildStartTimeMap(int32_t userIndex)
{
    m_userIndex = userIndex;
    m_startTimeMap.clear();
    for (const MergeRecordRef& record : m_records) {
        if (record->userIndex != userIndex)
            continue;
        auto [it, added] = m_startTimeMap.emplace(StartTimeKey(record->startTime), record);
        if (!added && record->dataIndex > it->second->dataIndex)
            it->second = record;
    }
}
