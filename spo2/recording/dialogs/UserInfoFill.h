// The one way a user block and the user information dialog meet: the dialog filled from a
// block, and the block taken from the dialog, height and weight through the stored
// thousandths rounded to the nearest.
#pragma once

class CDlgUserInfo;
class SpO2UserInfo;

// Age, height, weight, name, nationality, comment and sex into the dialog.
void FillUserInfoDialog(CDlgUserInfo& dialog, const SpO2UserInfo& user);
// The same seven fields back, in the same order.
void TakeUserInfoDialog(const CDlgUserInfo& dialog, SpO2UserInfo& user);
