// The user block and the user dialog meet in one fill and one take: typed heights and
// weights reach the block as thousandths rounded to the nearest, and come back as typed.
#include "spo2/recording/dialogs/UserInfoFill.h"

#include "common/files/RecordFile.h"
#include "spo2/recording/UserUnits.h"
#include "spo2/recording/dialogs/DlgUserInfo.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

namespace {

TEST(UserInfoFillTest, TypedValuesBecomeTheNearestThousandths)
{
    const std::pair<double, int> cases[] = {
        {128.2, 128200}, {64.1, 64100}, {172.5, 172500}, {175.9999, 176000},
        {60.0019, 60002}, {0.0004, 0},  {0, 0},          {-1.0005, -1001},
    };
    for (const auto& [typed, stored] : cases) {
        EXPECT_EQ(ThousandthsOf(typed), stored) << typed;
    }
    EXPECT_DOUBLE_EQ(FromThousandths(128200), 128.2);
}

TEST(UserInfoFillTest, FillAndTakeCarryEveryFieldBothWays)
{
    TestApp();
    SpO2UserInfo user;
    user.SetName(L"Kim");
    user.SetNationality(L"NL");
    user.SetComment(L"night");
    user.SetAge(52);
    user.SetSex(2);
    user.SetHeight(128200);
    user.SetWeight(64100);
    CDlgUserInfo dialog(nullptr);
    FillUserInfoDialog(dialog, user);
    EXPECT_DOUBLE_EQ(dialog.GetHeight(), 128.2);
    EXPECT_DOUBLE_EQ(dialog.GetWeight(), 64.1);
    EXPECT_EQ(dialog.GetName(), L"Kim");
    EXPECT_EQ(dialog.GetAge(), 52);
    EXPECT_EQ(dialog.GetSex(), 2);

    SpO2UserInfo back;
    TakeUserInfoDialog(dialog, back);
    EXPECT_EQ(back.GetHeight(), 128200) << "not 128199";
    EXPECT_EQ(back.GetWeight(), 64100) << "not 64099";
    EXPECT_EQ(back.GetNameText(), L"Kim");
    EXPECT_EQ(back.GetNationalityText(), L"NL");
    EXPECT_EQ(back.GetCommentText(), L"night");
    EXPECT_EQ(back.GetAge(), 52);
    EXPECT_EQ(back.GetSex(), 2);
}

} // namespace
