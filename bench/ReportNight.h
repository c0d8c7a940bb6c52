// What the report benchmarks print: a 24-hour night (or a recording of any length) with PI and
// a pulse rise every half hour, every trend shown, and the full study's page count on a page
// of a given size.
#pragma once

#include "platform/painting/Dc.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/FullStudyDisplay.h"
#include "spo2/report/ReportState.h"
#include "spo2/report/draw/ReportWorker.h"
#include "tests/support/LongRecording.h"

#include <QImage>
#include <QPainter>

#include <memory>
#include <vector>

// Resets the report settings to every trend shown and makes a recording of that many seconds
// with a pulse rise every half hour.
inline std::shared_ptr<SpO2Data> MakeReportRecording(int seconds)
{
    ResetReportState();
    SetShowSpO2Trend(true);
    SetShowPulseTrend(true);
    SetShowPITrend(true);
    LongRecordingOptions options;
    options.seconds = seconds;
    options.pulseRiseEvery = 1800;
    const std::vector<SpO2Sample4> samples = GenerateLongSamples(options);
    return std::make_shared<SpO2Data>(samples.data(), static_cast<int>(samples.size()));
}

// The same for a 24-hour night.
inline std::shared_ptr<SpO2Data> MakeReportNight()
{
    return MakeReportRecording(24 * 3600);
}

// The pages the renderer's full study has on a page of that many pixels at that resolution.
inline int FullStudyPageCount(ReportWorker& renderer, int width, int height, int dpi)
{
    QImage scratch(10, 10, QImage::Format_RGB32);
    QPainter painter(&scratch);
    CDC dc(painter);
    renderer.SetPageMetrics(width, height, dpi, dpi);
    renderer.RenderPage(dc, 1);
    return renderer.FullStudyPage()->GetPageCount();
}
