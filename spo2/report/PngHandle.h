// Joins the page images of one generated report into one bundle file, optionally compressed
// into an LZMA-Alone file beside it, and removes the page files once the bundle holds them.
#pragma once

#include "spo2/report/PrintJob.h"

#include <cstdint>
#include <optional>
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
    // bytes, into the bundle named after the first page, and deletes the pages. With
    // compress the bundle goes compressed into bundle + ".lzma" instead, and no plain bundle
    // is left. False when count is below 1 or beyond the list, the name cannot be built, a
    // page cannot be read or the bundle not written (then no bundle is made and every page
    // stays), or the compressed file cannot be made (then the plain bundle is written in its
    // place and no .lzma is left). On failure, failure (when given) names the file that could
    // not be read or written and why.
    static bool Unite(std::span<const std::wstring> pages, int count, bool compress, FileFailure* failure = nullptr);

    // The LZMA-Alone form of the bytes: property byte 0x5D, the dictionary size (4 bytes)
    // and the real size (8 bytes), little-endian, then the stream without an end marker.
    // Nothing when the encoder fails.
    static std::optional<std::string> CompressLzmaAlone(std::string_view bytes);

    // The dictionary size in the header, what decoders keep.
    static constexpr uint32_t kDictionarySize = 1u << 24;
    // How far back the encoder looks for repeats (at most the dictionary size).
    static constexpr uint32_t kSearchWindow = 1u << 18;
};
