// What the page drawing tests share: the built-in texts, the report state and print scale as
// at start, a recording whose statistics are the program's, and an image to draw a page into.
#pragma once

#include "platform/painting/Dc.h"
#include "platform/painting/Fonts.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/recording/ReportStatistics.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/ReportState.h"
#include "tests/spo2/report/NightBuilder.h"
#include "tests/support/GuiTestApp.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <memory>

class PageFixture : public ::testing::Test {
protected:
    // Before any member a derived fixture paints with.
    PageFixture()
    {
        GuiTestApp();
        RegisterDialogFonts();
    }
    void SetUp() override
    {
        GuiTestApp();
        LoadLanguage(L"");
        ResetReportState();
        GetDesaturationCriteria() = 88;
    }
    void TearDown() override
    {
        ResetReportState();
        ComputeReportStatistics(GetReportStatistics(), *NightBuilder().Build());
    }

    // Loads the recording as the review does: its statistics become the program's.
    const SpO2Data& Load(const NightBuilder& night)
    {
        m_data = night.Build();
        ComputeReportStatistics(GetReportStatistics(), *m_data);
        return *m_data;
    }

    static QImage WhitePage(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    }

    std::unique_ptr<SpO2Data> m_data;
};
