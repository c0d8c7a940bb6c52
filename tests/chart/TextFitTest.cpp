// Drevik's two dialogs in every shipped language, for both chart families, and the boxes it
// shows ("No data found." without step.db, and the refusal of the day's step file, whose
// header claims more values than a record holds, on the five-minute view): each control's
// text fits its control with the dialog's font, and each caption its title bar; a failure
// lists the offenders. Shots in English, Chinese and Russian go under
// build/shots/textfit/Drevik/.
#include "chart/dialogs/ChartDlg.h"
#include "platform/dialogs/MessageBox.h"
#include "tests/chart/ChartFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/dialogs/ProgramDialogs.h"
#include "tests/support/dialogs/TextFit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>

namespace {

struct LanguageCase {
    const char* name;
    int index;
};

// Test names print the case name, not the bytes.
void PrintTo(const LanguageCase& c, std::ostream* os)
{
    *os << c.name;
}

class DrevikTextFit : public ChartFolder, public ::testing::WithParamInterface<LanguageCase> {
protected:
    void SetUp() override
    {
        ChartFolder::SetUp();
        TestApp();
        std::filesystem::remove(m_folder / "english.ini");
        CopyShippedLanguages();
        SetChartLanguage(GetParam().index);
        // The day's step file: a header that claims the largest count, and a hole after it.
        const std::filesystem::path step = m_folder / "Data" / "20210603000000_20210603080000.step";
        WriteStepFile(step.filename().string(), StepFileBuilder::Day(0, INT32_MAX));
        std::filesystem::resize_file(step, 28 + 4 * std::uintmax_t{INT32_MAX});
    }

    ScopedMsgBoxResponder m_responder{[](const MsgBoxRequest&, QMessageBox&) { return 1; }};
};

TEST_P(DrevikTextFit, EveryTextFitsItsControl)
{
    const QString language = QString::fromLatin1(GetParam().name);
    const bool shots = language == "English" || language == "Chinese" || language == "Russian";
    MisfitTable table;
    std::set<QString> seen;
    // Every box shown meanwhile, as it shows.
    std::set<std::wstring> boxes;
    const ScopedMsgBoxResponder boxChecker([&](const MsgBoxRequest& request, QMessageBox& box) {
        box.show();
        QCoreApplication::processEvents();
        const QString shown = QStringLiteral("box \"%1\"").arg(QString::fromStdWString(request.text));
        table.Add(shown, language, FindTextMisfits(box));
        if (boxes.insert(request.text).second && shots) {
            SaveDialogShot(box, QStringLiteral("textfit/Drevik/") + language, QStringLiteral("box%1").arg(boxes.size()));
        }
        box.close();
        return 1;
    });
    const auto check = [&](TemplateDialog& dialog, const QString& name, const QString& state) {
        dialog.InitDialog();
        dialog.show();
        QCoreApplication::processEvents();
        const QString shown = state.isEmpty() ? name : name + QLatin1Char('/') + state;
        table.Add(shown, language, FindTextMisfits(dialog));
        if (shots) {
            SaveDialogShot(dialog, QStringLiteral("textfit/Drevik/") + language, shown);
        }
        if (auto* fiveMinutes = dialog.GetDlgItem<QPushButton>(CChartDlg::IDC_FIVE_MINUTE);
            fiveMinutes && fiveMinutes->isVisible()) {
            fiveMinutes->click();
        }
        dialog.close();
        seen.insert(name);
    };
    {
        CChartAboutDlg about;
        check(about, QStringLiteral("CChartAboutDlg"), {});
    }
    for (const bool spo2 : {true, false}) {
        GetChartOptions().spo2 = spo2;
        CChartDlg chart;
        check(chart, QStringLiteral("CChartDlg"), spo2 ? QStringLiteral("spo2") : QStringLiteral("steps"));
    }
    QStringList templates = DrevikDialogTemplates();
    templates.sort();
    EXPECT_EQ(QStringList(seen.begin(), seen.end()), templates);
    EXPECT_EQ(boxes.count(LoadChartText(L"nodata")), 1u) << "the box of a search without data is looked at";
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                            [](const std::wstring& text) { return text.find(L".step\n\n") != std::wstring::npos; }),
              1)
        << "the refusal of the day's step file is looked at";
    EXPECT_TRUE(table.Empty()) << table.Count() << " texts do not fit:\n" << table.Table().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, DrevikTextFit,
                         ::testing::Values(LanguageCase{"English", 0}, LanguageCase{"Chinese", 1},
                                           LanguageCase{"Dutch", 2}, LanguageCase{"French", 3},
                                           LanguageCase{"German", 4}, LanguageCase{"Italian", 5},
                                           LanguageCase{"Spanish", 6}, LanguageCase{"Russian", 7}),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

} // namespace
