// Page displays, window and user of the review core, as fakes that keep what was asked of
// them. The strip chart's plot area starts 50 pixels in and shows one second a pixel from
// its window's first second; the full study holds pageSeconds seconds a page.
#pragma once

#include "platform/DialogCodes.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/review/ReviewCore.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

// One object implements all three interfaces. Tests pass it to the core three times and then read
// back, from the public fields, every call it received.
class FakeReviewHost : public ReviewPages, public ReviewCanvas, public ReviewUi {
public:
    // With plotWidth these bound the strip chart's plot area. HitTest and PointToTime use them,
    // and ClientAt inverts PointToTime.
    static constexpr int PlotLeft = 50;
    static constexpr int PlotHeight = 300;

    // The arguments of one SetDataWindow call.
    struct Window {
        int kind;
        unsigned count;
        int tick;
        int start;
        bool absolute;
    };
    // The arguments of one message box.
    struct Box {
        std::wstring text;
        std::optional<std::wstring> caption;
        unsigned type;
    };

    // ---- ReviewPages
    void SetStartTime(int kind, int secondsOfDay) override { startTime[kind] = secondsOfDay; }
    int GetStartTime(int kind) const override { return startTime[kind]; }
    void SetDataWindow(int kind, const std::shared_ptr<SpO2Data>& recording, unsigned count, int tick, int start,
                       bool absolute) override
    {
        windows.push_back({kind, count, tick, start, absolute});
        if (kind == ReportStripChart) {
            stripCount = count;
            const int total = recording ? static_cast<int>(recording->GetSampleCount()) : 0;
            // For the strip chart, the first visible second is start when absolute, otherwise the
            // current first second plus start, clamped to 0 .. total - count. For example, with
            // 3600 samples and a count of 600, +15 from 0 gives 15, and any move past the end
            // stops at 3000. When count exceeds the total, the first second stays 0.
            stripFirst = std::max(0, std::min(absolute ? start : stripFirst + start, total - static_cast<int>(count)));
        }
    }
    void SetAntiAliasing(int kind, bool on) override { antiAliasing[kind] = on; }
    void SetExcludedRanges(int kind, const SpO2Data& recording) override
    {
        ++excludedPushes;
        pushedRanges[kind] = recording.GetExcludedRanges();
    }
    void SetEvents(int, const SpO2Data&) override { ++eventPushes; }
    void Layout(int kind, const RECT& area) override
    {
        ++layouts;
        layoutArea[kind] = area;
    }
    void SetDisplayRanges(int maxSpO2, int minSpO2, int maxPulse, int minPulse, int maxPI, int minPI) override
    {
        ranges = {maxSpO2, minSpO2, maxPulse, minPulse, maxPI, minPI};
    }
    void ShowTrends(bool spo2, bool pulse, bool pi) override { trends = {spo2, pulse, pi}; }
    void SetAxisCaptions() override { ++captionSettings; }
    void ScrollBy(const std::shared_ptr<SpO2Data>& recording, int seconds) override
    {
        scrolls.push_back(seconds);
        // A scroll reuses the relative window move so stripFirst follows it, then drops the record
        // that move added. windows therefore holds only the core's own calls.
        SetDataWindow(ReportStripChart, recording, stripCount, 0, seconds, false);
        windows.pop_back();
    }
    bool HitTest(POINT point) const override
    {
        // The right edge and the row at PlotHeight fall outside the plot.
        return point.x >= PlotLeft && point.x < PlotLeft + plotWidth && point.y >= 0 && point.y < PlotHeight;
    }
    int PointToTime(POINT point) const override
    {
        // The offset is clamped to plotWidth inclusive. With stripFirst 0, a point at x 1000 reads
        // as second 900, and one left of the plot reads as second 0.
        const int x = std::clamp(point.x - PlotLeft, 0, plotWidth);
        return stripFirst + x;
    }
    void SetSelection(POINT anchor) override { selectionAnchors.push_back(anchor); }
    int ComputePageCount(unsigned sampleCount) override
    {
        // Ceiling division: 1800 samples at 600 a page give 3 pages. A zero count still gives one
        // page.
        pageCount = sampleCount == 0 ? 1 : static_cast<int>((sampleCount + pageSeconds - 1) / pageSeconds);
        return pageCount;
    }
    void BuildPageOffsets() override { ++pageOffsetBuilds; }
    void SetCurrentPage(int page) override { currentPage = page; }
    int GetCurrentPage() const override { return currentPage; }

    // ---- ReviewCanvas
    RECT ClientRect() const override { return client; }
    int ScreenWidth() const override { return screenWidth; }
    // Records the room and font the core measures with, and always answers with userBlockHeight.
    // Tests use that height to check the user block's rectangle.
    int MeasureUserBlock(const RECT& room, int fontHeight) override
    {
        measuredIn = room;
        measuredFont = fontHeight;
        return userBlockHeight;
    }
    void Redraw(const ReviewCore&) override { ++redraws; }
    void Blit(const ReviewCore&) override { ++blits; }
    void DrawSelection(const ReviewCore&, POINT current) override { drawnSelections.push_back(current); }
    void ShowValuesAt(const ReviewCore&, POINT point) override { valuesShown.push_back(point); }

    // ---- ReviewUi
    int MessageBox(const std::wstring& text, const std::optional<std::wstring>& caption, unsigned type) override
    {
        boxes.push_back({text, caption, type});
        // Answers queued in answers are given in order. Once none remain, every box is answered
        // IDOK.
        if (answers.empty())
            return IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::wstring> ChooseSaveFile(const std::wstring& filter) override
    {
        saveFilter = filter;
        return saveChoice;
    }
    int RunExcludeDialog(const ExclusionList& list, int focusTime, std::vector<int>& chosen) override
    {
        ++excludeDialogs;
        shownList = list;
        shownFocus = focusTime;
        chosen = excludeChosen;
        return excludeResult;
    }
    bool RunAnalysisParamsDialog(AnaParamValues& values) override
    {
        shownParams = values;
        // A null paramsAnswer acts as a cancel and leaves the values as they were. Otherwise the
        // answer replaces them.
        if (!paramsAnswer)
            return false;
        values = *paramsAnswer;
        return true;
    }
    int TrackContextMenu(const ContextMenuState& state, POINT screenPoint) override
    {
        menus.push_back(state);
        menuAt = screenPoint;
        return menuCommand;
    }
    void NotifyParent() override { ++notifies; }

    // Client point of a second on the strip chart (y: page row), given the core's layout.
    POINT ClientAt(const ReviewCore& review, int second, int y = 100) const
    {
        // x places the second on the plot from the current stripFirst. y is shifted by the page
        // point of the client origin, which takes the page's scroll out.
        const POINT origin = review.ToPagePoint({0, 0});
        return {PlotLeft + second - stripFirst, y - origin.y};
    }
    void ResetCounts()
    {
        redraws = blits = 0;
        drawnSelections.clear();
        valuesShown.clear();
        scrolls.clear();
        notifies = 0;
    }

    // Pages
    int startTime[5] = {};
    std::vector<Window> windows;
    int stripFirst = 0;
    unsigned stripCount = 0;
    bool antiAliasing[5] = {};
    int excludedPushes = 0;
    int eventPushes = 0;
    SpO2Data::RangeMap pushedRanges[5];
    int layouts = 0;
    int captionSettings = 0;
    RECT layoutArea[5] = {};
    std::vector<int> ranges;
    std::vector<bool> trends;
    std::vector<int> scrolls;
    // From PlotLeft at 50, this shows seconds stripFirst to stripFirst + 899 on pixels 50 to 949.
    int plotWidth = 900;
    std::vector<POINT> selectionAnchors;
    // Drives ComputePageCount, so tests set it before loading.
    unsigned pageSeconds = 3600;
    int pageCount = 1;
    int pageOffsetBuilds = 0;
    int currentPage = 1;
    // Canvas
    RECT client{0, 0, 1000, 700};
    // The page buffer widens to this when the client is narrower.
    int screenWidth = 1920;
    int userBlockHeight = 60;
    RECT measuredIn{};
    int measuredFont = 0;
    int redraws = 0;
    int blits = 0;
    std::vector<POINT> drawnSelections;
    std::vector<POINT> valuesShown;
    // User
    std::vector<Box> boxes;
    std::deque<int> answers;
    std::optional<std::wstring> saveChoice;
    std::wstring saveFilter;
    int excludeDialogs = 0;
    ExclusionList shownList;
    // Stays -2 until RunExcludeDialog sets it.
    int shownFocus = -2;
    std::vector<int> excludeChosen;
    int excludeResult = IDOK;
    std::optional<AnaParamValues> shownParams;
    std::optional<AnaParamValues> paramsAnswer;
    std::vector<ContextMenuState> menus;
    POINT menuAt{};
    int menuCommand = 0;
    int notifies = 0;
};
