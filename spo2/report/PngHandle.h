// Joins the page images of one generated report into one bundle file, optionally compressed
// into an LZMA-Alone file beside it: made in memory for the report printer to write with its
// other files, or written here (Unite) with the page files removed once the bundle holds them.
#pragma once

#include "spo2/report/LzmaAloneEncoder.h"
#include "spo2/report/PrintJob.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include <span>
#include <string>
#include <string_view>

class CPngHandle {
public:
    virtual ~CPngHandle() = default;

    // The bundle's name from the first page's path: the part before the last "-", then the
    // part from the last "." on, then "unite" ("a/rep-1.png" gives "a/rep.pngunite"). Empty
    // when the path is empty or its file name lacks either character.
    static std::wstring BundleName(std::wstring_view firstPage);

    // Writes the first count pages, each as its length (4 bytes, little-endian) and its
    // bytes, into the bundle named after the first page, and deletes the pages. The pages are
    // read again by their names (never through a link): only for pages whose files nobody
    // else can have replaced since; the report printer's bundles come from the pages' bytes
    // kept as they were written (the form below). The bundle's folder is held once for every
    // file written and removed there. With
    // compress the bundle goes compressed into bundle + ".lzma" instead, and no plain bundle
    // is left. False when count is below 1 or beyond the list, the name cannot be built, a
    // page cannot be read or the bundle not written (then no bundle is made and every page
    // stays), or the compressed file cannot be made (then the plain bundle is written in its
    // place and no .lzma is left). On failure, failure (when given) names the file that could
    // not be read or written and why.
    static bool Unite(std::span<const std::wstring> pages, int count, bool compress, FileFailure* failure = nullptr);

    // The same with the bundle made already, page by page while the pages were written (see
    // CPngBundleStream): the pages are not read again, and with compress the compressed form
    // made beside it is used (made now when it is missing).
    struct Prepared {
        std::string plain;                 // the bundle's bytes
        std::optional<std::string> packed; // its LZMA-Alone file, when it could be made
    };
    static bool Unite(std::span<const std::wstring> pages, int count, bool compress, const Prepared& prepared,
                      FileFailure* failure = nullptr);

    // A bundle file made but not yet written: its path and its bytes.
    struct BundleFile {
        std::wstring path;
        std::string bytes;
    };
    // The bundle file of the pages, named after the first, from the bundle made while they
    // were written: the plain bundle, or with compress the compressed file (its compressed
    // form made beside it, or made now). False, with the file and why in failure, when the
    // name cannot be built or the compression fails. The report printer's bundler: it writes
    // the file with the report's other files and removes the pages itself.
    static bool MakeBundleFile(const std::vector<std::wstring>& pages, bool compress, Prepared prepared,
                               BundleFile& file, FileFailure& failure);

    // Adds one page to a bundle: its length (4 bytes, little-endian), then its bytes.
    static void AppendPage(std::string& bundle, std::string_view page);

    // The LZMA-Alone file of the bytes (LzmaAloneEncoder given them whole); nothing when the
    // encoder fails.
    static std::optional<std::string> CompressLzmaAlone(std::string_view bytes);
};

// A page bundle made while its pages come, in page order, from the thread that writes them:
// each is added to the plain bundle and fed to the compressor on a thread of the stream's
// own, so that compressing runs beside the drawing of the next pages.
class CPngBundleStream {
public:
    CPngBundleStream();
    ~CPngBundleStream();
    CPngBundleStream(const CPngBundleStream&) = delete;
    CPngBundleStream& operator=(const CPngBundleStream&) = delete;

    void Add(std::string page);
    // Waits for the pages added to be compressed; the stream takes no more pages after it.
    CPngHandle::Prepared Finish();

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_pages;
    bool m_closed = false;
    std::string m_plain;
    LzmaAloneEncoder m_encoder;
    bool m_encoded = true;
    std::thread m_thread;
};
