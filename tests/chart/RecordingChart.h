// A chart control that records every operation as a line of text ("SetRowCount(8)") and
// keeps the state the drawings read back, so tests compare what a drawing asked for.
#pragma once

#include "chart/ChartControl.h"

#include <QString>

#include <map>
#include <string>
#include <vector>

// A ChartControl that records calls instead of drawing. Most setters both update the public state
// below and append a line to calls. SetRow, SetRowLabel, SetData and the getters only touch state,
// so they never show in the log.
class RecordingChart : public ChartControl {
public:
    // Each entry is the method name and its arguments as Text renders them, e.g.
    // "SetSeriesPenColor(1, 255, 0, 0)" or "Refresh()". Clear empties only this log and leaves the
    // state fields as they are.
    std::vector<std::string> calls;

    // State after the calls, as the control would hold it.
    std::wstring title;
    // Indexed by the Axis value itself, so it holds one title for each of three axes.
    std::wstring axisTitles[3];
    int columns = 0;
    int rows = 0;
    int currentRow = 0;
    // Keyed by currentRow at the time of SetRowLabel, not by an argument.
    std::map<int, std::wstring> labels;   // row -> label
    std::map<int, double> values;         // row -> value of column 1
    double minimum = 0;
    double maximum = 0;
    // -1 means never set, since every real setting overwrites it.
    int perLabel = -1;
    int perTick = -1;
    int dataPointSetting = -1;
    // Holds only the last pen colour set, whichever column it was for.
    int red = -1, green = -1, blue = -1;
    int refreshes = 0;

    void Clear() { calls.clear(); }

    void SetTitleText(const std::wstring& text) override { title = text; Log("SetTitleText", text); }
    void SetShowLegend(bool shown) override { Log("SetShowLegend", shown); }
    void SetColumnCount(int count) override { columns = count; Log("SetColumnCount", count); }
    int GetColumnCount() const override { return columns; }
    void SetChartType(int type) override { Log("SetChartType", type); }
    void SetRowCount(int count) override
    {
        rows = count;
        // Shrinking drops entries only for rows above count. SetRowCount(8) keeps rows up to and
        // including 8 and removes row 9.
        std::erase_if(labels, [count](const auto& entry) { return entry.first > count; });
        std::erase_if(values, [count](const auto& entry) { return entry.first > count; });
        Log("SetRowCount", count);
    }
    int GetRowCount() const override { return rows; }
    void SetRow(int row) override { currentRow = row; }
    void SetRowLabel(const std::wstring& label) override { labels[currentRow] = label; }
    void SetData(int row, int column, double value, bool isNull) override
    {
        // Only column 1 is recorded. A null point is skipped, so any earlier value at that row
        // stays.
        if (column == 1 && !isNull) {
            values[row] = value;
        }
    }
    void Refresh() override
    {
        // Counted as well as logged, so tests can check the number of redraws even after Clear.
        ++refreshes;
        Log("Refresh");
    }
    void SetAxisTitle(Axis axis, const std::wstring& text) override
    {
        axisTitles[axis] = text;
        // The axis is logged as its integer value.
        Log("SetAxisTitle", static_cast<int>(axis), text);
    }
    void SetCategoryScaleAuto(bool automatic) override { Log("SetCategoryScaleAuto", automatic); }
    void SetDivisionsPerLabel(int n) override { perLabel = n; Log("SetDivisionsPerLabel", n); }
    void SetDivisionsPerTick(int n) override { perTick = n; Log("SetDivisionsPerTick", n); }
    void SetValueScaleAuto(bool automatic) override { Log("SetValueScaleAuto", automatic); }
    void SetValueMinimum(double value) override { minimum = value; Log("SetValueMinimum", value); }
    void SetValueMaximum(double value) override { maximum = value; Log("SetValueMaximum", value); }
    void SetMajorDivisions(int n) override { Log("SetMajorDivisions", n); }
    void SetMinorDivisions(int n) override { Log("SetMinorDivisions", n); }
    void SetSeriesPenColor(int column, int r, int g, int b) override
    {
        red = r;
        green = g;
        blue = b;
        Log("SetSeriesPenColor", column, r, g, b);
    }
    void SetDataPointSetting(int column, int value) override
    {
        dataPointSetting = value;
        Log("SetDataPointSetting", column, value);
    }
    void SetCategoryAxisSetting(long value) override { Log("SetCategoryAxisSetting", value); }
    void SetSecondValueAxisSetting(bool value) override { Log("SetSecondValueAxisSetting", value); }

private:
    // Wide text goes through QString to a UTF-8 std::string, so log lines compare as plain
    // strings.
    static std::string Text(const std::wstring& text) { return QString::fromStdWString(text).toStdString(); }
    static std::string Text(bool value) { return value ? "true" : "false"; }
    static std::string Text(int value) { return std::to_string(value); }
    static std::string Text(long value) { return std::to_string(value); }
    // 'g' with 15 digits prints 100.0 as "100" and 0.5 as "0.5", so whole values carry no
    // decimals.
    static std::string Text(double value) { return QString::number(value, 'g', 15).toStdString(); }

    template <class... Args>
    void Log(const char* name, const Args&... args)
    {
        std::string line = std::string(name) + "(";
        bool first = true;
        ((line += (first ? "" : ", ") + Text(args), first = false), ...);
        calls.push_back(line + ")");
    }
};
