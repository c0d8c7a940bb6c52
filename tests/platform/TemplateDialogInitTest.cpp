// A dialog that ends itself while it initialises is never shown, as on Windows.
#include "platform/dialogs/TemplateDialog.h"

#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace {

// Names its template "CDlgInput", can end itself inside OnInitDialog, and notes whether a show
// event ever reached it.
class EndsInInit : public TemplateDialog {
public:
    explicit EndsInInit(bool end) : TemplateDialog(QStringLiteral("CDlgInput")), m_end(end) {}
    bool shownOnce = false;

protected:
    bool OnInitDialog() override
    {
        if (m_end)
            EndDialog(IDCANCEL);
        return true;
    }
    void showEvent(QShowEvent* event) override
    {
        shownOnce = true;
        TemplateDialog::showEvent(event);
    }

private:
    bool m_end;
};

TEST(TemplateDialogInit, EndedWhileInitialisingItNeverShows)
{
    TestApp();
    EndsInInit ended(true);
    // EndDialog during initialisation makes DoModal return IDCANCEL without the dialog ever being
    // shown.
    EXPECT_EQ(ended.DoModal(), IDCANCEL);
    EXPECT_FALSE(ended.shownOnce);

    EndsInInit shown(false);
    // The zero-delay timer fires only once DoModal's event loop runs, which is after the show, so
    // the dialog ends with IDOK and shownOnce is true.
    QTimer::singleShot(0, &shown, [&shown] { shown.EndDialog(IDOK); });
    EXPECT_EQ(shown.DoModal(), IDOK);
    EXPECT_TRUE(shown.shownOnce);
}

} // namespace
