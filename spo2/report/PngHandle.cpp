#include "spo2/report/PngHandle.h"

#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/files/WholeFile.h"
#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"

#include <cerrno>
#include <filesystem>
#include <limits>
#include <vector>

namespace {

// A page at 300 dpi is a few megabytes; a record's length field holds 32 bits.
constexpr std::uintmax_t kMostPageBytes = std::numeric_limits<uint32_t>::max();

void AppendLittleEndian(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void Tell(FileFailure* failure, const std::filesystem::path& file, std::wstring reason)
{
    if (failure)
        *failure = FileFailure{Paths::ToWide(file), std::move(reason)};
}

} // namespace

std::wstring CPngHandle::BundleName(std::wstring_view firstPage)
{
    if (firstPage.empty())
        return {};
    // Only the file name counts: a dash or dot in a folder name would put the bundle
    // outside the pages' folder under a name of its own.
    const size_t slash = firstPage.find_last_of(L"/\\");
    const size_t nameStart = slash == std::wstring_view::npos ? 0 : slash + 1;
    const size_t dash = firstPage.rfind(L'-');
    if (dash == std::wstring_view::npos || dash < nameStart)
        return {};
    const size_t dot = firstPage.rfind(L'.');
    if (dot == std::wstring_view::npos || dot < nameStart)
        return {};
    std::wstring name(firstPage.substr(0, dash));
    name += firstPage.substr(dot);
    name += L"unite";
    return name;
}

std::optional<std::string> CPngHandle::CompressLzmaAlone(std::string_view bytes)
{
    LzmaAloneEncoder encoder;
    if (!encoder.Add(bytes))
        return std::nullopt;
    return encoder.Finish();
}

bool CPngHandle::MakeBundleFile(const std::vector<std::wstring>& pages, bool compress, Prepared prepared,
                                BundleFile& file, FileFailure& failure)
{
    const std::wstring name = pages.empty() ? std::wstring() : BundleName(pages[0]);
    if (name.empty())
        return false;
    if (!compress) {
        file = BundleFile{name, std::move(prepared.plain)};
        return true;
    }
    const std::wstring packedName = name + L".lzma";
    std::optional<std::string> packed = prepared.packed ? std::move(prepared.packed) : CompressLzmaAlone(prepared.plain);
    if (!packed) {
        Tell(&failure, Paths::Resolve(packedName), GetLngText(STR_CompressionFailed));
        return false;
    }
    file = BundleFile{packedName, std::move(*packed)};
    return true;
}

void CPngHandle::AppendPage(std::string& bundle, std::string_view page)
{
    AppendLittleEndian(bundle, page.size(), 4);
    bundle += page;
}

CPngBundleStream::CPngBundleStream() : m_thread([this] { Run(); }) {}

CPngBundleStream::~CPngBundleStream()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CPngBundleStream::Add(std::string page)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_pages.push_back(std::move(page));
    }
    m_changed.notify_all();
}

void CPngBundleStream::Run()
{
    for (;;) {
        std::string page;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_closed || !m_pages.empty(); });
            if (m_pages.empty())
                return;
            page = std::move(m_pages.front());
            m_pages.pop_front();
        }
        const size_t start = m_plain.size();
        CPngHandle::AppendPage(m_plain, page);
        if (m_encoded)
            m_encoded = m_encoder.Add(std::string_view(m_plain).substr(start));
    }
}

CPngHandle::Prepared CPngBundleStream::Finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    CPngHandle::Prepared prepared;
    prepared.packed = m_encoded ? m_encoder.Finish() : std::nullopt;
    prepared.plain = std::move(m_plain);
    return prepared;
}

bool CPngHandle::Unite(std::span<const std::wstring> pages, int count, bool compress, FileFailure* failure)
{
    if (count < 1 || static_cast<size_t>(count) > pages.size())
        return false;
    const std::wstring bundleName = BundleName(pages[0]);
    if (bundleName.empty())
        return false;

    // The whole bundle is read before anything is written or deleted: a page that cannot be
    // read leaves every page where it was and no bundle.
    Prepared prepared;
    for (int i = 0; i < count; ++i) {
        const std::filesystem::path pagePath = Paths::Resolve(pages[i]);
        WholeFile page = ReadWholeFile(pagePath, kMostPageBytes);
        if (page.status != WholeFile::Status::Read) {
            Tell(failure, pagePath, page.reason);
            return false;
        }
        AppendPage(prepared.plain, page.bytes);
    }
    return Unite(pages, count, compress, prepared, failure);
}

bool CPngHandle::Unite(std::span<const std::wstring> pages, int count, bool compress, const Prepared& prepared,
                       FileFailure* failure)
{
    if (count < 1 || static_cast<size_t>(count) > pages.size())
        return false;
    const std::wstring bundleName = BundleName(pages[0]);
    if (bundleName.empty())
        return false;
    const std::string& bundle = prepared.plain;
    // The page names come as the renderer made them, ".\Data\night-1.png" as well.
    const std::filesystem::path bundlePath = Paths::Resolve(bundleName);
    // The bundle's folder, the pages' too, held once for every file the bundle writes or
    // removes there (no link of another user's on the way below the program folder).
    const Below::Place held = Below::Locate(bundlePath);
    if (!held) {
        Tell(failure, held.refused, SystemErrorText(errno));
        return false;
    }
    const auto removePages = [&] {
        // The bundle holds every page now; a page that cannot be removed is only left over.
        for (int i = 0; i < count; ++i) {
            const std::filesystem::path page = Paths::Resolve(pages[i]);
            if (page.parent_path() == bundlePath.parent_path()) {
                Below::Remove(held.folder, page.filename());
            } else if (const Below::Place elsewhere = Below::Locate(page)) {
                Below::Remove(elsewhere.folder, elsewhere.name);
            }
        }
    };
    if (compress) {
        // Straight into the compressed file: the plain bundle is written only when that
        // cannot be, so that the pages are kept somewhere.
        const std::filesystem::path packedName = held.name.native() + ".lzma";
        const std::filesystem::path packedPath = bundlePath.parent_path() / packedName;
        const std::optional<std::string> packed = prepared.packed ? prepared.packed : CompressLzmaAlone(bundle);
        if (!packed) {
            Tell(failure, packedPath, GetLngText(STR_CompressionFailed));
        } else if (!Below::Replace(held.folder, packedName, *packed)) {
            Tell(failure, packedPath, SystemErrorText(errno));
        } else {
            // An earlier plain bundle of the name would not belong to these pages.
            Below::Remove(held.folder, held.name);
            removePages();
            return true;
        }
        if (Below::Replace(held.folder, held.name, bundle))
            removePages();
        return false;
    }
    if (!Below::Replace(held.folder, held.name, bundle)) {
        Tell(failure, bundlePath, SystemErrorText(errno));
        return false;
    }
    removePages();
    return true;
}
