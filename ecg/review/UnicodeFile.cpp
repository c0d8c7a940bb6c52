/*
 * Keeps a UTF-16LE text file wholly in memory. Reading loads the file (up to 256 MiB) on Open, and
 * ReadLine walks it line by line. Writing builds the bytes in memory with the FF FE mark first,
 * and only Close makes the file, atomically and only under a name not yet taken; Abandon, and so
 * the destructor, drops text never closed.
 */
#include "ecg/review/UnicodeFile.h"

#include "common/files/AtomicFile.h"
#include "common/files/Paths.h"
#include "common/files/WholeFile.h"
#include "common/text/CodePage.h"

#include <algorithm>
#include <cerrno>

bool ReadUnicodeLine(std::string_view bytes, size_t& position, std::wstring& line)
{
    // A position of 0 skips the first two bytes as the byte-order mark without checking them.
    if (position == 0) {
        position = 2;
    }
    line.clear();
    std::string units;
    bool ended = false;
    while (position + 2 <= bytes.size()) {
        const auto low = static_cast<unsigned char>(bytes[position]);
        const auto high = static_cast<unsigned char>(bytes[position + 1]);
        position += 2;
        const unsigned unit = low | (high << 8);
        // LF ends the line and CR units are dropped, so CR LF and lone LF lines read alike: FF FE
        // 61 00 0D 00 0A 00 gives "a" and leaves position at 8.
        if (unit == 10) {
            ended = true;
            break;
        }
        if (unit == 13) {
            continue;
        }
        units.push_back(static_cast<char>(low));
        units.push_back(static_cast<char>(high));
    }
    if (!ended) {
        // A lone last byte is no unit: the text ends before it.
        position = std::max(position, bytes.size());
    }
    line = CodePage::Utf16LeToWideKeepingUnits(units);
    // False only when the bytes are used up with no text left, which ends a reading loop; an empty
    // line before an LF still returns true.
    return ended || !line.empty();
}

CUnicodeFile::~CUnicodeFile()
{
    Abandon();
}

void CUnicodeFile::Abandon()
{
    m_open = false;
    m_writing = false;
}

bool CUnicodeFile::Open(const std::wstring& path, unsigned flags)
{
    Close();
    m_path = path;
    m_bytes.clear();
    m_position = 0;
    m_writing = (flags & modeWrite) != 0;
    if (m_writing) {
        // Create refuses a taken name at Close; refusing it now spares building the text.
        std::error_code ec;
        if ((flags & modeCreate) == 0) {
            errno = EINVAL;
            return false;
        }
        // Looked for through the folder held since the start, whatever now has its old name.
        if (std::filesystem::exists(std::filesystem::symlink_status(Paths::Reached(Paths::Resolve(path)), ec))) {
            errno = EEXIST;
            return false;
        }
        m_open = true;
        return true;
    }
    WholeFile file = ReadWholeFile(Paths::Resolve(path), 256u * 1024 * 1024);
    if (file.status != WholeFile::Status::Read) {
        return false;
    }
    m_bytes = std::move(file.bytes);
    m_open = true;
    return true;
}

bool CUnicodeFile::Close()
{
    if (!m_open) {
        return true;
    }
    // m_open is cleared first, so a second Close returns true without writing again.
    m_open = false;
    if (!m_writing) {
        return true;
    }
    m_writing = false;
    return AtomicFile::Create(Paths::Resolve(m_path), m_bytes);
}

bool CUnicodeFile::ReadLine(std::wstring& line)
{
    return ReadUnicodeLine(m_bytes, m_position, line);
}

void CUnicodeFile::WriteText(const wchar_t* text)
{
    if (!m_open || !m_writing || text == nullptr) {
        return;
    }
    WriteUtf16Le(CodePage::WideToUtf16LeKeepingUnits(text));
}

void CUnicodeFile::WriteUtf16Le(std::string_view units)
{
    if (!m_open || !m_writing) {
        return;
    }
    if (m_position == 0) {
        static constexpr std::string_view kMark = "\xFF\xFE";
        // At position 0 the mark overwrites up to two leading bytes and the text follows it, so
        // seeking to 0 and writing keeps the mark in front.
        m_bytes.replace(0, std::min(kMark.size(), m_bytes.size()), kMark);
        m_position = kMark.size();
    }
    if (m_position == m_bytes.size()) {
        m_bytes += units;
    } else {
        if (m_position > m_bytes.size()) {
            m_bytes.resize(m_position, '\0');
        }
        // In the middle the units overwrite what is there and extend past the end when needed:
        // size 10, position 8 and four bytes of units give size 12.
        m_bytes.replace(m_position, std::min(units.size(), m_bytes.size() - m_position), units);
    }
    m_position += units.size();
}

void CUnicodeFile::SetFilePath(const std::wstring& path)
{
    m_path = path;
}

uint64_t CUnicodeFile::Seek(int64_t offset, SeekPosition from)
{
    int64_t base = 0;
    if (from == current) {
        base = static_cast<int64_t>(m_position);
    } else if (from == end) {
        base = static_cast<int64_t>(m_bytes.size());
    }
    // A target before the start is held at 0; one past the end is allowed, and the next write
    // fills the gap with zero bytes.
    m_position = static_cast<size_t>(std::max<int64_t>(0, base + offset));
    return m_position;
}
