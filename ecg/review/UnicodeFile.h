// The UTF-16 text file of the CSV export: text written as UTF-16LE after a byte-order mark,
// lines read back unit by unit. A file written through it is made whole or not at all: the
// text is kept until Close, which creates the file new (never over an existing one) through
// the atomic writer, so no cut or half-written export is ever left under its name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One line of UTF-16LE bytes from position on: at position 0 the two bytes of the
// byte-order mark are skipped unchecked; a line feed ends the line (true) and is not part of
// it; every carriage return is dropped wherever it stands; at the end the result is true
// when the line holds anything. A lone last byte is no unit and ends the text.
bool ReadUnicodeLine(std::string_view bytes, size_t& position, std::wstring& line);

class CUnicodeFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeCreate = 0x1000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CUnicodeFile() = default;
    // A file left open is closed; a written one that was never closed is not made, since
    // leaving without Close means the writer gave up on it.
    virtual ~CUnicodeFile();
    CUnicodeFile(const CUnicodeFile&) = delete;
    CUnicodeFile& operator=(const CUnicodeFile&) = delete;

    // Reading reads the whole file now; writing (modeCreate | modeWrite) starts empty and
    // fails when the name is already taken (errno EEXIST). The path goes through Paths::Resolve.
    bool Open(const std::wstring& path, unsigned flags);
    // Makes a written file; false (errno set) when it could not be made whole (nothing is left
    // then).
    bool Close();
    // Drops a written file's text: nothing is made.
    void Abandon();

    virtual bool ReadLine(std::wstring& line);
    // At position 0 the byte-order mark FF FE goes first; then the text's UTF-16 units.
    virtual void WriteText(const wchar_t* text);
    // The same for text that is UTF-16LE bytes already, as a writer that makes them itself
    // hands them over, without a wide string between.
    void WriteUtf16Le(std::string_view units);
    // Only keeps the path as the file's name.
    virtual void SetFilePath(const std::wstring& path);

    uint64_t Seek(int64_t offset, SeekPosition from);
    uint64_t SeekToEnd() { return Seek(0, end); }
    uint64_t GetPosition() const { return m_position; }
    uint64_t GetLength() const { return m_bytes.size(); }
    const std::wstring& GetFilePath() const { return m_path; }
    // The bytes read, or written so far.
    const std::string& Bytes() const { return m_bytes; }

private:
    std::wstring m_path;
    std::string m_bytes;
    size_t m_position = 0;
    bool m_open = false;
    bool m_writing = false;
};
