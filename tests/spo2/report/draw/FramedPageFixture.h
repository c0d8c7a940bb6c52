// What a page needs to be drawn through the page frame in a test: a program folder with an
// SpO2.ini, a user with a name, a title and a user block, the report state at its start.
#pragma once

#include "common/files/RecordFile.h"
#include "common/language/LngTable.h"
#include "common/text/CodePage.h"
#include "platform/painting/Fonts.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/report/ReportFrame.h"
#include "spo2/report/ReportHeader.h"
#include "spo2/report/ReportState.h"
#include "tests/support/GuiTestApp.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

class FramedPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiTestApp();
        RegisterDialogFonts();
        ResetReportState();
        WriteFileBytes(m_folder / "SpO2.ini",
                       std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(L"[General]\r\nHeight Unit=0\r\n"));
        GetSpO2Ini().Parse();
        LoadLanguage(L"");
        m_user.SetName(std::wstring(L"Grace Hopper"));
        m_user.SetAge(71);
        m_user.SetSex(2);
        m_user.SetHeight(168000);
    }
    void TearDown() override { ResetReportState(); }

    ReportFrameParts Parts(int kind, bool print) const
    {
        ReportFrameParts parts;
        parts.kind = kind;
        parts.title = &m_title;
        parts.user = &m_info;
        parts.signature = {L"", false, L"Dr. Example", true};
        parts.print = print;
        return parts;
    }

    TempProgramFolder m_folder;
    SpO2UserInfo m_user;
    SpO2DateTime m_start{2024, 3, 5, 23, 10, 0};
    CDrawReportTitle m_title;
    CDrawUserInfo m_info{&m_user, &m_start};
};
