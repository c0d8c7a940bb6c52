// The folder chooser over the suite's folder browser: the title and the initial folder
// handed over (the initial folder only when one is given), the chosen path read back, and
// a cancel leaving the path as it was.
#include "ecg/shell/dialogs/FolderDialog.h"

#include "platform/dialogs/FolderBrowser.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class FolderDialogTest : public testing::Test {
protected:
    static void SetUpTestSuite() { TestApp(); }
};

TEST_F(FolderDialogTest, HandsOverAndReadsBack)
{
    const struct {
        const char* name;
        QString initial;
        QString title;
        std::optional<std::wstring> answer;
        int result;
        QString path;
    } cases[] = {
        {"chosen", "/tmp/csv", "Export folder", std::wstring(L"/home/user/out"), 1, "/home/user/out"},
        {"no initial folder", "", "", std::wstring(L"/srv/x"), 1, "/srv/x"},
        {"cancelled", "/tmp/csv", "Export folder", std::nullopt, 0, "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FolderBrowseRequest seen;
        ScopedFolderBrowserResponder responder([&](const FolderBrowseRequest& request, QFileDialog&) {
            seen = request;
            return c.answer;
        });
        CFolderDialog dialog;
        dialog.m_strPath = "kept";
        dialog.m_strInitialFolder = c.initial;
        dialog.m_strTitle = c.title;
        EXPECT_EQ(dialog.m_ulFlags, 9u);
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(dialog.m_strPath, c.path);
        EXPECT_EQ(seen.initialFolder, c.initial.toStdWString());
        EXPECT_EQ(seen.title, c.title.toStdWString());
    }
}

} // namespace
