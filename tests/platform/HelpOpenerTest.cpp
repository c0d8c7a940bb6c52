#include "platform/dialogs/HelpOpener.h"

#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Only an existing file inside the program folder is opened; everything else answers false,
// so the caller shows its "no help" message.
TEST(HelpOpener, OpensOnlyAnExistingFileInsideTheProgramFolder)
{
    TestApp();
    TempFolder root;
    const fs::path program = root / "program";
    fs::create_directories(program / "Help");
    fs::create_directories(root / "elsewhere");
    WriteFileBytes(program / "Help" / "SpO2.pdf", "help");
    WriteFileBytes(program / "Readme.txt", "readme");
    WriteFileBytes(root / "elsewhere" / "tool.sh", "#!/bin/sh\n");
    fs::create_symlink(root / "elsewhere" / "tool.sh", program / "Help" / "link.pdf");

    struct Case {
        const char* name;
        std::wstring file;
        std::string opened; // relative to the program folder; empty: nothing opened
    };
    const std::wstring outside = (root / "elsewhere" / "tool.sh").wstring();
    const std::wstring insideAbsolute = (program / "Readme.txt").wstring();
    const Case cases[] = {
        {"relative with backslashes", L"Help\\SpO2.pdf", "Help/SpO2.pdf"},
        {"relative with slashes", L"Help/SpO2.pdf", "Help/SpO2.pdf"},
        {"absolute, inside", insideAbsolute, "Readme.txt"},
        {"through .. back inside", L"Help\\..\\Readme.txt", "Readme.txt"},
        {"missing file", L"Help\\Missing.pdf", ""},
        {"empty name", L"", ""},
        {"a folder", L"Help", ""},
        {"the folder itself", L".", ""},
        {"absolute, outside", outside, ""},
        {".. out of the folder", L"..\\elsewhere\\tool.sh", ""},
        {"a link that leads outside", L"Help\\link.pdf", ""},
    };
    std::vector<QUrl> opened;
    ScopedUrlOpener opener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        EXPECT_EQ(OpenHelpFile(program, c.file), !c.opened.empty());
        if (c.opened.empty()) {
            EXPECT_TRUE(opened.empty());
        } else {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(fs::canonical(program / c.opened).string())));
        }
    }
}

TEST(HelpOpener, ADesktopThatCannotOpenItAnswersFalse)
{
    TestApp();
    TempFolder program;
    WriteFileBytes(program / "help.txt", "help");
    ScopedUrlOpener opener([](const QUrl&) { return false; });
    EXPECT_FALSE(OpenHelpFile(program.Path(), L"help.txt"));
}

} // namespace
