/*
 * Copies a recording's user data into the user information dialog and back. On the way in, the
 * stored thousandths become centimetres and kilograms; on the way out they are rounded back to
 * thousandths. For example, a height stored as 175500 shows as 175.5 cm.
 */
#include "spo2/recording/dialogs/UserInfoFill.h"

#include "common/files/RecordFile.h"
#include "spo2/recording/UserUnits.h"
#include "spo2/recording/dialogs/DlgUserInfo.h"

void FillUserInfoDialog(CDlgUserInfo& dialog, const SpO2UserInfo& user)
{
    dialog.SetAge(user.GetAge());
    dialog.SetHeight(FromThousandths(user.GetHeight()));
    dialog.SetWeight(FromThousandths(user.GetWeight()));
    dialog.SetName(user.GetNameText());
    dialog.SetNationality(user.GetNationalityText());
    dialog.SetComment(user.GetCommentText());
    dialog.SetSex(user.GetSex());
}

void TakeUserInfoDialog(const CDlgUserInfo& dialog, SpO2UserInfo& user)
{
    user.SetAge(dialog.GetAge());
    user.SetHeight(ThousandthsOf(dialog.GetHeight()));
    user.SetWeight(ThousandthsOf(dialog.GetWeight()));
    user.SetName(dialog.GetName());
    user.SetNationality(dialog.GetNationality());
    user.SetComment(dialog.GetComment());
    user.SetSex(dialog.GetSex());
}
