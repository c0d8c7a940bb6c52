/*
 * Checks BrowseForFolder by installing a ScopedFolderBrowserResponder, which receives the request
 * and the prepared QFileDialog and returns the answer, so no user is needed. The responder also
 * checks the dialog's directory mode, its folders-only option, its title and its parent.
 */
#include "platform/dialogs/FolderBrowser.h"

#include "tests/support/QtTestApp.h"

#include <QFileDialog>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(FolderBrowser, AsksForAFolderWithTheTitleAndInitialFolderAndAnswersTheChoice)
{
    TestApp();
    struct Case {
        const char* name;
        std::optional<std::wstring> answer;
        std::wstring expected;
    };
    const Case cases[] = {
        {"chosen", L"/data/segments", L"/data/segments"},
        {"cancelled", std::nullopt, L""},
    };
    QWidget owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> seen;
        ScopedFolderBrowserResponder responder([&](const FolderBrowseRequest& request, QFileDialog& dialog) {
            seen = {request.title, request.initialFolder};
            EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
            EXPECT_TRUE(dialog.testOption(QFileDialog::ShowDirsOnly));
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select directory"));
            EXPECT_EQ(dialog.parentWidget(), &owner);
            return c.answer;
        });
        // A cancelled answer (nullopt) comes back as an empty string. The request passes the title
        // and the initial folder through unchanged, trailing slash included.
        EXPECT_EQ(BrowseForFolder(&owner, L"Select directory", L"/tmp/Data/"), c.expected);
        EXPECT_EQ(seen, (std::vector<std::wstring>{L"Select directory", L"/tmp/Data/"}));
    }
}

} // namespace
