// The "sort" combo box style: items in the order of a sorted Windows list, with their data.
#include "platform/dialogs/DialogTemplate.h"

#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

namespace {

// Builds a dialog with a single combo box, id 7, at 5,5 and 60 by 60, whose style list is the
// given text. TestApp() runs first so that a Qt application exists before any widget is made.
std::unique_ptr<QDialog> Build(const char* styles)
{
    TestApp();
    const auto dialogTemplate = DialogTemplate::Parse(
        QStringLiteral("DIALOG 0 0 100 40 \"\" popup\nCONTROL 7 combobox 5 5 60 60 \"\" %1\n").arg(QLatin1String(styles)));
    EXPECT_TRUE(dialogTemplate.has_value());
    return BuildDialog(*dialogTemplate, nullptr);
}

// Collects the item texts in index order, so that a whole list can be compared in one EXPECT_EQ.
QStringList Texts(const QComboBox& combo)
{
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts << combo.itemText(i);
    return texts;
}

TEST(SortedComboBox, ItemsTakeTheirPlaceAndKeepTheirData)
{
    auto dialog = Build("dropdown sort");
    auto* combo = FindControl<QComboBox>(dialog.get(), 7);
    ASSERT_NE(combo, nullptr);
    combo->addItem(QStringLiteral("2_y"), 2);
    combo->addItem(QStringLiteral("10_x"), 10);
    combo->addItem(QStringLiteral("1_z"), 1);
    combo->addItem(QStringLiteral("b"), 20);
    combo->addItem(QStringLiteral("A"), 21);
    combo->addItem(QStringLiteral("_a"), 22);
    combo->addItem(QStringLiteral("2_y"), 3);
    // Symbols before digits before letters, letters ignoring case; equal texts in the order
    // they came.
    EXPECT_EQ(Texts(*combo), (QStringList{"_a", "1_z", "10_x", "2_y", "2_y", "A", "b"}));
    // Each item keeps the value it was added with. The two "2_y" items carry 2, then 3, which
    // matches the order in which they arrived.
    const QList<int> data = {22, 1, 10, 2, 3, 21, 20};
    for (int i = 0; i < combo->count(); ++i)
        EXPECT_EQ(combo->itemData(i).toInt(), data[i]) << i;

    // The selection stays on its item when others arrive.
    combo->setCurrentIndex(combo->findText(QStringLiteral("10_x")));
    // "0" sorts just after "_a", so "10_x" moves from index 2 to index 3 while it stays the
    // current item.
    combo->addItem(QStringLiteral("0"), 0);
    EXPECT_EQ(combo->currentText(), QStringLiteral("10_x"));
    EXPECT_EQ(combo->currentData().toInt(), 10);
    combo->clear();
    // After clear() the box is empty, so the first item added becomes current, as its data 5
    // shows.
    combo->addItem(QStringLiteral("x"), 5);
    EXPECT_EQ(combo->currentData().toInt(), 5);
}

TEST(SortedComboBox, WithoutTheStyleItemsStayInOrderAndTypedTextNeverBecomesAnItem)
{
    auto dialog = Build("dropdown");
    auto* combo = FindControl<QComboBox>(dialog.get(), 7);
    ASSERT_NE(combo, nullptr);
    combo->addItem(QStringLiteral("2_y"));
    combo->addItem(QStringLiteral("10_x"));
    EXPECT_EQ(Texts(*combo), (QStringList{"2_y", "10_x"}));
    EXPECT_EQ(combo->insertPolicy(), QComboBox::NoInsert);
    combo->lineEdit()->setText(QStringLiteral("typed"));
    // Emitting returnPressed through the meta-object stands in for pressing Enter in the edit;
    // with NoInsert the count stays at 2.
    QMetaObject::invokeMethod(combo->lineEdit(), "returnPressed");
    EXPECT_EQ(combo->count(), 2);
}

TEST(SortedComboBox, TheStyleBelongsToComboBoxes)
{
    QString error;
    // "sort" on a listbox is rejected at parse time. Parse returns no template and sets an error
    // that names the line.
    EXPECT_FALSE(DialogTemplate::Parse(QStringLiteral("DIALOG 0 0 9 9 \"\"\nCONTROL 1 listbox 0 0 9 9 \"\" sort\n"), &error));
    EXPECT_EQ(error, QStringLiteral("line 2: unknown style \"sort\""));
}

} // namespace
