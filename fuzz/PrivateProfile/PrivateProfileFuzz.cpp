// Feeds arbitrary bytes to the private-profile engine as an INI file shared with other
// programs, then lists and reads everything in it, writes and deletes a value and changes
// an existing one: such a file comes from an installation or another program and must
// never crash a reader, overrun a buffer, or lose what a write did not touch. The many
// questions go to the bytes in memory; a few go through a real file, which must answer
// (and be written) the same. The large seeds (scripts/make-private-profile-seeds) are past the
// size from which the engine parses a file into the memory the last parse left.
#include "fuzz/FuzzScratch.h"
#include "common/files/IniFile.h"
#include "common/files/Paths.h"
#include "common/files/PrivateProfile.h"
#include "common/text/TextCase.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>
#include <unistd.h>

using namespace PrivateProfile;

namespace {

[[noreturn]] void Fail(const char* what)
{
    FuzzScratch::Fail("PrivateProfileFuzz", what);
}

const FuzzScratch::Folder& Scratch()
{
    static const FuzzScratch::Folder folder("private-profile-fuzz");
    return folder;
}

void WriteBytes(const std::filesystem::path& file, const std::string& bytes)
{
    if (!FuzzScratch::WriteBytes(file, bytes))
        Fail("cannot write the input file");
}

using FuzzScratch::ReadBytes;

// Whether the file holds a zero character (a zero unit in a UTF-16 file).
bool HoldsZeroCharacter(const std::string& bytes)
{
    if (bytes.starts_with("\xFF\xFE")) {
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            if (bytes[i] == 0 && bytes[i + 1] == 0)
                return true;
        }
        return false;
    }
    return bytes.find('\0') != std::string::npos;
}

// A list ends in two zeros within the buffer; the count leaves out the last one.
std::vector<std::wstring> CheckedList(const std::vector<wchar_t>& buffer, uint32_t count)
{
    const auto size = static_cast<uint32_t>(buffer.size());
    if (count >= size || buffer[count] != 0)
        Fail("a list is not closed inside its buffer");
    const bool cut = size >= 2 && count == size - 2;
    if (count == 0 ? size >= 2 && buffer[1] != 0 : buffer[count - 1] != 0 && !cut)
        Fail("a list does not end in two zeros");
    std::vector<std::wstring> items;
    for (size_t i = 0; i < count; i += items.back().size() + 1) {
        items.emplace_back(buffer.data() + i);
        // An empty item would end the list for every reader, hiding the items after it.
        if (items.back().empty())
            Fail("a list holds an empty item");
    }
    return items;
}

// Room for any list the file can give: never more characters than bytes, plus the zeros.
std::vector<wchar_t> ListBuffer(const std::string& input)
{
    return std::vector<wchar_t>(input.size() + 16);
}

std::vector<std::wstring> SectionNames(const std::string& input, const ProfileText& text)
{
    std::vector<wchar_t> buffer = ListBuffer(input);
    const auto size = static_cast<uint32_t>(buffer.size());
    const std::vector<std::wstring> names =
        CheckedList(buffer, text.GetString(nullptr, nullptr, nullptr, buffer.data(), size));
    std::vector<wchar_t> other = ListBuffer(input);
    if (CheckedList(other, text.GetSectionNames(other.data(), size)) != names)
        Fail("the two ways of listing sections disagree");
    return names;
}

// A few sections and keys are enough.
constexpr size_t kMostRead = 4;

using Values = std::map<std::pair<std::wstring, std::wstring>, std::wstring>;

// Never a value: no line of a file can hold a line end.
constexpr const wchar_t* kAbsent = L"\n";

std::wstring Read(const wchar_t* section, const wchar_t* key, const ProfileText& text, uint32_t size = 256)
{
    std::vector<wchar_t> buffer(size);
    const uint32_t n = text.GetString(section, key, kAbsent, buffer.data(), size);
    if (n >= size || buffer[n] != 0)
        Fail("a value is not closed inside its buffer");
    return std::wstring(buffer.data(), n);
}

// Lists and cut lists of the first sections, and the values of their first keys.
Values ReadEverything(const std::string& input, const std::vector<std::wstring>& sections, const ProfileText& text,
                      bool namesWhole)
{
    Values values;
    for (size_t s = 0; s < sections.size() && s < kMostRead; ++s) {
        const wchar_t* section = sections[s].c_str();
        std::vector<wchar_t> buffer = ListBuffer(input);
        const auto size = static_cast<uint32_t>(buffer.size());
        const std::vector<std::wstring> keys =
            CheckedList(buffer, text.GetString(section, nullptr, nullptr, buffer.data(), size));
        CheckedList(buffer, text.GetSection(section, buffer.data(), size));
        for (uint32_t small : {1u, 2u, 5u}) {
            std::vector<wchar_t> cut(small);
            CheckedList(cut, text.GetString(section, nullptr, nullptr, cut.data(), small));
            CheckedList(cut, text.GetSection(section, cut.data(), small));
        }
        for (size_t k = 0; k < keys.size() && k < kMostRead; ++k) {
            const wchar_t* key = keys[k].c_str();
            const std::wstring value = Read(section, key, text, static_cast<uint32_t>(input.size() + 2));
            if (namesWhole && value == kAbsent)
                Fail("a listed key cannot be read");
            const std::wstring start = Read(section, key, text, 3);
            if (value.compare(0, start.size(), start) != 0)
                Fail("a value cut short is not the start of the value");
            (void)text.GetInt(section, key, -7);
            values[{sections[s], keys[k]}] = value;
        }
    }
    return values;
}

// The wrapper's conversions over the first key found. Each reads the file anew, so each
// input tries two of them (chosen by the input), and the fuzzer meets them all.
void ReadThroughWrapper(const Values& values, const wchar_t* file, unsigned choice)
{
    const CIniFile ini(file);
    const wchar_t* section = values.empty() ? L"A" : values.begin()->first.first.c_str();
    const wchar_t* key = values.empty() ? L"k" : values.begin()->first.second.c_str();
    std::vector<std::wstring> items;
    const std::function<void()> conversions[] = {
        [&] { ini.GetArray(section, key, items); },
        [&] { ini.GetArray(section, key, items, L"", false); },
        [&] {
            unsigned char block[16];
            const size_t available = ini.GetDataBlock(section, key, nullptr, 0, 1);
            if (ini.GetDataBlock(section, key, block, sizeof block, 1) > std::min(available, sizeof block))
                Fail("a data block overran its buffer");
        },
        [&] { (void)ini.GetRect(section, key, {}); },
        [&] { (void)ini.GetInt(section, key, 0, 16); },
        [&] { (void)ini.GetUInt(section, key, 0, 2); },
        [&] { (void)ini.GetBool(section, key, false); },
        [&] { (void)ini.GetDouble(section, key, 0.0); },
        [&] { (void)ini.GetChar(section, key, L'x'); },
        [&] { ini.ListKeys(section, items); },
        [&] {
            if (!ini.HasSection(section) && !values.empty())
                Fail("a listed section is not there");
        },
    };
    constexpr unsigned kCount = std::size(conversions);
    conversions[choice % kCount]();
    conversions[(choice / kCount + 1 + choice) % kCount]();
}

// What a write that adds lines at the end keeps of the file as it was: all of it, but a
// lone last byte of a UTF-16 file, which is written as a whole replacement character.
std::string_view KeptBytes(const std::string& input)
{
    const bool cutUnit = input.starts_with("\xFF\xFE") && input.size() % 2 != 0;
    return std::string_view(input).substr(0, cutUnit ? input.size() - 1 : input.size());
}

bool Contains(const std::vector<std::wstring>& names, const wchar_t* name)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const std::wstring& n) { return TextCase::EqualsIgnoringCase(n, name); });
}

// The values of every section but one, to see that a write left them alone.
Values Without(Values values, const wchar_t* section)
{
    std::erase_if(values, [&](const auto& entry) { return TextCase::EqualsIgnoringCase(entry.first.first, section); });
    return values;
}

constexpr const wchar_t* kSection = L"Fuzz Section";
constexpr const wchar_t* kKey = L"Fuzz Key";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const ProfileText text(input);

    // A name holding a zero lists cut short, so what the list gives may name another
    // section, or none: the checks that look names up again skip such files.
    const bool namesWhole = !HoldsZeroCharacter(input);
    const std::vector<std::wstring> sections = SectionNames(input, text);
    const Values values = ReadEverything(input, sections, text, namesWhole);
    if (text.Modified() || text.Bytes() != input)
        Fail("reading changed the file");

    // The file functions read a real file as the text reads its bytes.
    const std::filesystem::path path = Scratch() / "Settings.ini";
    WriteBytes(path, input);
    const std::wstring wide = Paths::ToWide(path);
    const wchar_t* file = wide.c_str();
    {
        std::vector<wchar_t> buffer = ListBuffer(input);
        const auto bufferSize = static_cast<uint32_t>(buffer.size());
        if (CheckedList(buffer, GetPrivateProfileSectionNames(buffer.data(), bufferSize, file)) != sections)
            Fail("the file lists other sections than its bytes");
        if (!values.empty()) {
            const auto& [name, value] = *values.begin();
            std::vector<wchar_t> read(input.size() + 2);
            const uint32_t n = GetPrivateProfileString(name.first.c_str(), name.second.c_str(), kAbsent, read.data(),
                                                       static_cast<uint32_t>(read.size()), file);
            if (std::wstring(read.data(), n) != value)
                Fail("the file gives another value than its bytes");
        }
    }
    ReadThroughWrapper(values, file, size == 0 ? 0u : data[size - 1]);
    if (ReadBytes(path) != input)
        Fail("reading changed the file");

    // A new value in a section of its own reads back, and leaves the rest alone; the file
    // is written exactly as the text changes.
    const bool existed = Contains(sections, kSection);
    if (!WritePrivateProfileString(kSection, kKey, L"fuzz value", file))
        Fail("cannot write a value");
    const std::string written = ReadBytes(path);
    ProfileText changed(input);
    if (!changed.WriteString(kSection, kKey, L"fuzz value") || changed.Bytes() != written)
        Fail("the file was written other than the text changed");
    ProfileText after(written);
    if (Read(L"FUZZ SECTION", L" fuzz key", after) != L"fuzz value")
        Fail("a value written does not read back");
    if (!existed && !written.starts_with(KeptBytes(input)))
        Fail("adding a section changed the lines before it");
    const std::vector<std::wstring> afterSections = SectionNames(written, after);
    if (namesWhole &&
        Without(ReadEverything(written, afterSections, after, namesWhole), kSection) != Without(values, kSection))
        Fail("a write changed another section");

    // Deleting the key, then the section.
    if (!after.WriteString(kSection, kKey, nullptr) || Read(kSection, kKey, after) != kAbsent)
        Fail("a deleted key still reads");
    if (!after.WriteString(kSection, nullptr, nullptr) ||
        (namesWhole && Contains(SectionNames(written, after), kSection)))
        Fail("a deleted section is still listed");
    const std::string deleted = after.Bytes();
    // At most a line end (and the replacement of a lone byte) is added to the last line.
    if (!existed && (!deleted.starts_with(KeptBytes(input)) || deleted.size() > input.size() + 5))
        Fail("adding and deleting a section did not give the file back");

    // A new value for a key the file already had.
    ProfileText again(input);
    for (const auto& [name, value] : values) {
        if (name.second.empty())
            continue;
        if (!again.WriteString(name.first.c_str(), name.second.c_str(), L"changed") ||
            Read(name.first.c_str(), name.second.c_str(), again) != L"changed")
            Fail("a changed value does not read back");
        break;
    }
    return 0;
}
