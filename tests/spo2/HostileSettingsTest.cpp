// SpO2's real start-up over settings and language files that users really have: broken,
// protected, replaced by something that is no file, or in a folder whose name is not
// UTF-8. Each case runs in a process of its own (with a scripted user), all at once.
#include "common/text/CodePage.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/LogText.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Utf16(std::wstring_view text)
{
    return CodePage::WideToUtf16Le(text);
}

// Raw UTF-16LE code units, for text that no wide literal can spell.
std::string Units(std::initializer_list<char16_t> units)
{
    std::string bytes;
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

// Everything the start-up and the main window add, as the program writes it: a run over
// this file changes nothing, so it is never saved.
std::string CompleteSettings(const std::wstring& language = L"English.lng", const std::string& moreGeneral = {})
{
    return "\xFF\xFE" + Utf16(L"[General]\r\nLanguage=" + language + L"\r\n") + moreGeneral +
        Utf16(L"\r\n[Password]\r\nShowPassword=0\r\n\r\n[Display Setting]\r\n\r\n[Signature Info]\r\n\r\n"
              L"[Scan]\r\n\r\n[BLE Socket]\r\nPort=8888\r\n\r\n");
}

void PutSettings(const fs::path& program, const std::string& bytes, mode_t mode = 0600)
{
    WriteFileBytes(program / "SpO2.ini", bytes);
    ::chmod((program / "SpO2.ini").c_str(), mode);
}

// What is at a path, to compare before and after: the kind, and the bytes of a file.
std::string Snapshot(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return "missing";
    }
    if (S_ISLNK(st.st_mode)) {
        return "link to " + fs::read_symlink(path).string();
    }
    if (S_ISFIFO(st.st_mode)) {
        return "fifo";
    }
    if (S_ISDIR(st.st_mode)) {
        return "folder";
    }
    return "file " + std::to_string(st.st_mode & 07777) + " " + ReadFileBytes(path);
}

struct HostileStart {
    const char* name;
    // Prepares the program folder (which already holds the language files and a log folder).
    std::function<void(const fs::path& program)> make;
    bool box;                 // the settings box is shown (once)
    const wchar_t* logged;    // a part of the log line, or empty for no log line at all
    // Checks SpO2.ini afterwards; without one it must be exactly as it was.
    std::function<void(const fs::path& program)> afterwards;
    const char* folderName = "program";
};

const std::vector<HostileStart>& Cases()
{
    static const std::vector<HostileStart> cases = {
        {"Junk", [](const fs::path& p) { PutSettings(p, std::string("\x01\x80\xFFjunk\0\x9C[General]", 18)); }, true,
         L"cannot be read: it is neither UTF-16LE"},
        {"WrongByteOrder",
         [](const fs::path& p) { PutSettings(p, std::string("\xFE\xFF\0[\0G\0]\0\r\0\n", 12)); }, true,
         L"cannot be read: it is neither UTF-16LE"},
        {"NoReadRight", [](const fs::path& p) { PutSettings(p, CompleteSettings(), 0200); }, true,
         L"cannot be read: Permission denied"},
        {"ReadOnlyFile", [](const fs::path& p) { PutSettings(p, CompleteSettings(), 0444); }, true,
         L"cannot be saved: it is read-only"},
        {"ReadOnlyFolder",
         [](const fs::path& p) {
             PutSettings(p, CompleteSettings());
             ::chmod(p.c_str(), 0555);
         },
         true, L"cannot be saved: its folder cannot be written to"},
        {"FolderInItsPlace", [](const fs::path& p) { fs::create_directory(p / "SpO2.ini"); }, true,
         L"cannot be read: it is a folder"},
        {"Fifo", [](const fs::path& p) { ::mkfifo((p / "SpO2.ini").c_str(), 0600); }, true,
         L"cannot be read: it is not a regular file"},
        {"LinkToEndlessDevice", [](const fs::path& p) { fs::create_symlink("/dev/zero", p / "SpO2.ini"); }, true,
         L"cannot be read: a symbolic link is in its place"},
        {"Oversized",
         [](const fs::path& p) {
             std::string bytes = CompleteSettings();
             bytes.resize(6 * 1024 * 1024, ' ');
             PutSettings(p, bytes);
         },
         true, L"cannot be read: it is larger than"},
        {"StoredLanguageIsAFifo",
         [](const fs::path& p) {
             PutSettings(p, CompleteSettings(L"Fifo.lng"));
             ::mkfifo((p / "Language/Fifo.lng").c_str(), 0600);
         },
         false, L"Fifo.lng cannot be read: it is not a regular file"},
        {"StoredLanguageLinksToEndlessZeros",
         [](const fs::path& p) {
             PutSettings(p, CompleteSettings(L"Zero.lng"));
             fs::create_symlink("/dev/zero", p / "Language/Zero.lng");
         },
         false, L"Zero.lng cannot be read: it is not a regular file"},
        // U+FFFF and unpaired surrogates, in a file that lacks a section, so it is saved.
        {"FfffAndLoneSurrogates",
         [](const fs::path& p) {
             std::string bytes = CompleteSettings(L"English.lng", Units({'L', 'o', 'n', 'e', '=', 'x', 0xD800, 'y', '\r', '\n',
                                                                          'N', 'o', 't', 'e', '=', 0xFFFF, 'b', '\r', '\n',
                                                                          'T', 'a', 'i', 'l', '=', 0xDC00, '\r', '\n'}));
             bytes.resize(bytes.size() - Utf16(L"[BLE Socket]\r\nPort=8888\r\n\r\n").size());
             PutSettings(p, bytes);
         },
         false, L"",
         [](const fs::path& p) {
             EXPECT_EQ(ReadFileBytes(p / "SpO2.ini"),
                       CompleteSettings(L"English.lng", Units({'L', 'o', 'n', 'e', '=', 'x', 0xD800, 'y', '\r', '\n',
                                                                'N', 'o', 't', 'e', '=', 0xFFFF, 'b', '\r', '\n',
                                                                'T', 'a', 'i', 'l', '=', 0xDC00, '\r', '\n'})));
         }},
        // A first start in a folder named in Latin-1: the chooser lists the language files,
        // the chosen one loads and is stored.
        {"NonUtf8FolderName", [](const fs::path&) {}, false, L"",
         [](const fs::path& p) {
             EXPECT_NE(ReadFileBytes(p / "SpO2.ini").find(Utf16(L"[General]\r\nLanguage=German.lng\r\n")),
                       std::string::npos);
             EXPECT_TRUE(fs::is_directory(p / "Data"));
         },
         "Programm-f\xFCr-caf\xE9"},
    };
    return cases;
}

// One case's run: its folder, its process and what it printed.
struct CaseRun {
    const HostileStart* start = nullptr;
    TempFolder root;
    TempFolder socketFolder; // socket paths are short
    fs::path program;
    std::string before;
    std::unique_ptr<QProcess> process;
    QStringList lines;
    bool finished = false;
};


size_t Count(const std::wstring& text, const std::wstring& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

TEST(HostileSettings, NeverHangCrashOrOverwriteAndAreReportedOnce)
{
    TestApp();
    const fs::path languages = SourceFolder() / "res" / "spo2" / "Language";
    std::vector<std::unique_ptr<CaseRun>> runs;
    for (const HostileStart& start : Cases()) {
        auto run = std::make_unique<CaseRun>();
        run->start = &start;
        run->program = run->root.Path() / start.folderName;
        fs::create_directories(run->program / "Language");
        fs::create_directories(run->program / "log");
        for (const char* file : {"English.lng", "German.lng"}) {
            fs::copy_file(languages / file, run->program / "Language" / file);
        }
        start.make(run->program);
        run->before = Snapshot(run->program / "SpO2.ini");

        run->process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("SPO2_INSTANCE_NAME", QString::fromStdString((run->socketFolder / "spo2").string()));
        run->process->setProcessEnvironment(environment);
        run->process->setProcessChannelMode(QProcess::SeparateChannels);
        // The folder goes over as its bytes in hex: its name need not be UTF-8.
        run->process->start(SCRIPTED_START, {QString::fromLatin1(QByteArray(run->program.c_str()).toHex())});
        runs.push_back(std::move(run));
    }

    for (auto& run : runs) {
        SCOPED_TRACE(run->start->name);
        // Every case ends by itself: no start may wait on a file for ever.
        run->finished = run->process->waitForFinished(60000);
        if (!run->finished) {
            run->process->kill();
            run->process->waitForFinished(5000);
        }
        EXPECT_TRUE(run->finished) << "hangs";
        EXPECT_EQ(run->process->exitStatus(), QProcess::NormalExit) << "crashed";
        EXPECT_EQ(run->process->exitCode(), 0);
        run->lines = QString::fromUtf8(run->process->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        const QString errors = QString::fromUtf8(run->process->readAllStandardError());
        EXPECT_TRUE(run->lines.contains("END")) << run->lines.join('\n').toStdString() << errors.toStdString();
        EXPECT_FALSE(run->lines.filter("MAIN ").isEmpty()) << "the main window never opened";

        const QStringList boxes = run->lines.filter("BOX ");
        EXPECT_EQ(boxes.size(), run->start->box ? 1 : 0) << boxes.join('\n').toStdString();
        if (run->start->box && !boxes.isEmpty()) {
            EXPECT_TRUE(boxes[0].contains("The settings cannot be read or saved")) << boxes[0].toStdString();
            EXPECT_TRUE(boxes[0].contains("Changes made in this run will not be kept")) << boxes[0].toStdString();
            EXPECT_TRUE(boxes[0].startsWith("BOX Venmora | ")) << boxes[0].toStdString();
        }

        const std::wstring log = LogText(run->program);
        if (*run->start->logged) {
            // A store logs its problem once; a language file each time it is asked for.
            const size_t count = Count(log, run->start->logged);
            EXPECT_TRUE(run->start->box ? count == 1 : count >= 1) << QString::fromStdWString(log).toStdString();
        } else {
            EXPECT_TRUE(log.empty()) << QString::fromStdWString(log).toStdString();
        }

        ::chmod(run->program.c_str(), 0700);
        if (run->start->afterwards) {
            run->start->afterwards(run->program);
        } else {
            EXPECT_EQ(Snapshot(run->program / "SpO2.ini"), run->before);
        }
    }

    // The Latin-1 folder's first start: the chooser listed the files and German loaded.
    const auto& latin = runs.back();
    ASSERT_STREQ(latin->start->name, "NonUtf8FolderName");
    EXPECT_TRUE(latin->lines.contains("CHOOSER 2")) << latin->lines.join('\n').toStdString();
    EXPECT_TRUE(latin->lines.contains("MAIN German.lng")) << latin->lines.join('\n').toStdString();
}

} // namespace
