// Feeds arbitrary bytes to SpO2's settings store as its file, then looks values up, writes
// the store back, changes it and saves it: a settings file is edited by hand and must never
// crash the program, lose what was read on the way back out, or be overwritten when the
// store could not understand it.
#include "fuzz/FuzzScratch.h"
#include "spo2/app/UnicodeIniFile.h"

#include "common/files/Paths.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char* what)
{
    FuzzScratch::Fail("UnicodeIniFuzz", what);
}

const FuzzScratch::Folder& Scratch()
{
    static const FuzzScratch::Folder folder("unicode-ini-fuzz");
    // Most inputs are files the store cannot read, which it logs: the program folder is a
    // plain file here, so the log has no folder and every line goes nowhere.
    static const bool logNowhere = [] {
        FuzzScratch::WriteBytes(folder / "program", "");
        Paths::SetProgramFolder(folder / "program");
        return true;
    }();
    (void)logNowhere;
    return folder;
}

void WriteBytes(const std::filesystem::path& file, const std::string& bytes)
{
    if (!FuzzScratch::WriteBytes(file, bytes))
        Fail("cannot write the input file");
}

using FuzzScratch::ReadBytes;

// Names the seed files use; the fuzzer learns the rest from the comparisons.
const std::vector<std::wstring>& Names()
{
    static const std::vector<std::wstring> names = {L"", L"General", L"Language", L"A", L"a",
                                                    L"b", L"k", L"X", L"Fuzz", L"Key"};
    return names;
}

// Every section and key of the name list, looked up; a miss must leave an empty value.
std::vector<std::optional<std::wstring>> LookUpAll(const CUnicodeIniFile& store)
{
    std::vector<std::optional<std::wstring>> values;
    values.reserve(Names().size() * Names().size());
    std::wstring value;
    for (const std::wstring& section : Names()) {
        for (const std::wstring& key : Names()) {
            value = L"stale";
            if (store.GetValue(section, key, value)) {
                values.emplace_back(value);
            } else if (!value.empty()) {
                Fail("a missing key left a value behind");
            } else {
                values.emplace_back();
            }
        }
    }
    return values;
}

// A store that reads bytes given in memory, kept from run to run; emptied after each use,
// so that a run frees what it allocated (libFuzzer reads anything else as a leak).
class MemoryStore {
public:
    explicit MemoryStore(const char* name) : m_store(Shared(name)) {}
    ~MemoryStore() { m_store.ParseBytes({}); }
    MemoryStore(const MemoryStore&) = delete;
    MemoryStore& operator=(const MemoryStore&) = delete;
    CUnicodeIniFile& operator*() { return m_store; }
    CUnicodeIniFile* operator->() { return &m_store; }

private:
    static CUnicodeIniFile& Shared(const char* name);
    CUnicodeIniFile& m_store;
};

CUnicodeIniFile& MemoryStore::Shared(const char* name)
{
    // Two at most, each on a file of its own that is read once, when it is made.
    static std::map<std::string, std::unique_ptr<CUnicodeIniFile>> stores;
    auto& store = stores[name];
    if (!store) {
        store = std::make_unique<CUnicodeIniFile>(Paths::ToWide(Scratch() / name));
    }
    return *store;
}

// A name or value made of input bytes, for the in-memory checks.
std::wstring TextFrom(const uint8_t* data, size_t size, size_t offset)
{
    std::wstring text;
    for (size_t i = offset; i < size && i < offset + 12; ++i) {
        text += static_cast<wchar_t>(data[i]);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzScratch::Folder& folder = Scratch();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path file = folder / "SpO2.ini";
    WriteBytes(file, input);

    // Our own store on the scratch file: the process-wide ones would carry state from run to run.
    CUnicodeIniFile store(Paths::ToWide(file));
    if (store.IsDirty())
        Fail("reading marked the store changed");
    const auto read = LookUpAll(store);
    const bool understood = !store.Problem().has_value();
    if (understood != store.ParseBytes(input) || LookUpAll(store) != read)
        Fail("reading the file and reading its bytes disagree");

    // What was read survives the way out: written, read and written again (in memory, the
    // same bytes a save writes), the bytes are the same and every value reads the same.
    {
        MemoryStore again("again.ini");
        const std::string first = store.FileBytes();
        if (!again->ParseBytes(first))
            Fail("the store cannot read what it writes");
        if (LookUpAll(*again) != read)
            Fail("a value read differently after writing the store back");
        if (again->FileBytes() != first)
            Fail("writing back what the store read changed the file");
    }
    // A clean store writes nothing, and its file stays as it was.
    if (store.Save() || ReadBytes(file) != input)
        Fail("a clean store touched its file");

    // Changes, and a save that keeps them.
    const bool added = store.AddSection(L"Fuzz");
    if (store.AddSection(L"Fuzz"))
        Fail("a section was added twice");
    if (added != store.IsDirty())
        Fail("adding a section and the dirty flag disagree");
    if (!store.SetValue(L"Fuzz", L"Key", L"Value", true))
        Fail("cannot add a key to an existing section");
    if (!store.SetValue(L"Fuzz", L"Key", L"Value", false) || !store.IsDirty())
        Fail("replacing a key did not mark the store");
    std::wstring value;
    if (!store.GetValue(L"Fuzz", L"Key", value) || value != L"Value")
        Fail("a value set does not read back");
    const auto changed = LookUpAll(store);
    if (store.Save()) {
        if (store.IsDirty())
            Fail("a successful save left the store dirty");
        const std::string saved = ReadBytes(file);
        if (saved != store.FileBytes())
            Fail("the saved file holds other bytes than the store writes");
        MemoryStore reread("reread.ini");
        if (!reread->ParseBytes(saved) || LookUpAll(*reread) != changed)
            Fail("the saved file reads differently from the store");
        if (!store.SetOrAddValue(L"Fuzz", L"Key", L"Value") || store.IsDirty())
            Fail("setting the same value again marked the store");
    } else if (understood || !store.IsDirty() || ReadBytes(file) != input) {
        // Only a file the store could not read is refused, and it is left alone.
        Fail("a failed save lost the changes or touched the file");
    }

    // Any key and value are kept in memory as given.
    const std::wstring key = TextFrom(data, size, 0);
    const std::wstring text = TextFrom(data, size, 12);
    if (!store.SetOrAddValue(L"Fuzz", key, text) || !store.GetValue(L"Fuzz", key, value) || value != text)
        Fail("a key set in memory does not read back");
    return 0;
}
