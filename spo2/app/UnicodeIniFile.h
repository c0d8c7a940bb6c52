// SpO2's own settings files (SpO2.ini, custom.ini): held in memory, written back as
// UTF-16LE with a byte-order mark when asked and, at the latest, when the process exits.
#pragma once

#include "common/files/FolderHandle.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Keys sort by UTF-16 code units, as the files have always been written (so every
// upper-case letter sorts before every lower-case one).
struct Utf16KeyLess {
    bool operator()(const std::wstring& left, const std::wstring& right) const;
};

// A settings file that cannot be read, or cannot be saved: the changes of this run will
// not be kept, which the user must hear of.
struct SettingsProblem {
    std::wstring file;   // the full path, for display
    std::wstring reason; // in words
    bool reading = true; // false: it was read (or is missing) but cannot be saved

    bool operator==(const SettingsProblem&) const = default;
};

// Told of each store's first problem once, when the store meets it outside its
// construction; empty (the default) leaves only the log line.
using SettingsProblemHandler = std::function<void(const SettingsProblem&)>;
void SetSettingsProblemHandler(SettingsProblemHandler handler);

class CUnicodeIniFile {
public:
    struct Section {
        std::wstring name; // may be empty: entries that came before any header
        std::map<std::wstring, std::wstring, Utf16KeyLess> entries;
    };

    // Reads the file; a missing file is created holding only the byte-order mark, readable
    // by its owner only. Only a regular file of at most a few MB is read; anything else
    // counts as unreadable.
    explicit CUnicodeIniFile(std::wstring path);
    // Saves when dirty.
    ~CUnicodeIniFile();

    CUnicodeIniFile(const CUnicodeIniFile&) = delete;
    CUnicodeIniFile& operator=(const CUnicodeIniFile&) = delete;

    // Writes the file when dirty (true on success); false, writing nothing, when clean.
    bool Save();
    // Writes every section to the path; clears dirty on success. Never writes over the
    // store's own file when that file exists but could not be read, nor when it is
    // read-only.
    bool WriteFile(const std::wstring& path);
    // Discards the sections and reads the file again; false when it cannot be opened or
    // read (the sections stay empty). Does not touch dirty; forgets earlier problems.
    bool Parse();
    // The sections from a file's bytes, as Parse reads them; false (and no sections) for
    // bytes that are neither UTF-16LE with its mark nor UTF-8. Does not touch dirty.
    bool ParseBytes(std::string_view bytes);
    // The bytes WriteFile writes: the mark, then every section.
    std::string FileBytes() const;

    // Whether a save can succeed: false, with the problem recorded, when the file could not
    // be read or created, is read-only, or its folder takes no new file. Announces the
    // store's problem to the handler (once).
    bool CheckSavable();
    // The first problem the store met since it last read its file; logged when met, once.
    std::optional<SettingsProblem> Problem() const;

    // Takes one line off the front of the unread text; the line end (CR LF, CR or LF) is
    // consumed, not stored. False only when nothing is left to read.
    static bool ReadLine(std::wstring_view& unread, std::wstring& line);
    static std::wstring Trim(std::wstring_view text);

    // Empty value and false when the section (first of that name) or key is missing.
    bool GetValue(const std::wstring& section, const std::wstring& key, std::wstring& value) const;
    // Appends an empty section; false, no change, when one of that name exists.
    bool AddSection(const std::wstring& name);
    // create set: SetOrAddValue. Otherwise only replaces an existing key's value and
    // marks the store dirty even when the value is the same.
    bool SetValue(const std::wstring& section, const std::wstring& key, const std::wstring& value,
                  bool create);
    // Adds or replaces a key of an existing section; dirty only on a real change.
    bool SetOrAddValue(const std::wstring& section, const std::wstring& key, const std::wstring& value);

    bool IsDirty() const;
    const std::wstring& Path() const { return m_path; }

private:
    enum class ReadStatus { Read, Missing, Unreadable };
    ReadStatus ParseLocked();
    bool WriteLocked(const std::wstring& path);
    // Keeps and logs the first problem only.
    void RecordProblem(bool reading, std::wstring reason);
    // Hands an unannounced problem to the handler; called without the lock held, since
    // the handler may show a window for a while.
    void AnnounceProblem();

    Section* FindSection(const std::wstring& name);
    const Section* FindSection(const std::wstring& name) const;

    // The Bluetooth search reads the PIN on its own thread while the user-interface thread
    // may change the store.
    mutable std::recursive_mutex m_mutex;
    std::vector<Section> m_sections;
    bool m_dirty = false;
    // The file exists but its contents could not be read: saving would destroy them.
    bool m_unreadable = false;
    // The file last read or written under the store's own name: a save keeps its mode only
    // while the name still holds it.
    std::optional<FileIdentity> m_fileRead;
    std::optional<SettingsProblem> m_problem;
    bool m_problemAnnounced = false;
    std::wstring m_path;
};

// The process-wide stores, created on first use and saved when the process exits.
CUnicodeIniFile& GetSpO2Ini();
CUnicodeIniFile& GetCustomIni();

// SetValue on SpO2.ini with "true"/"false" or the decimal number.
bool SetIniBool(const std::wstring& section, const std::wstring& key, bool value, bool create);
bool SetIniInt(const std::wstring& section, const std::wstring& key, int value, bool create);
