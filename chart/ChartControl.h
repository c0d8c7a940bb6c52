// The chart control as Drevik drives it: one chart of rows (categories) and columns (series)
// with a title, a category axis, a value axis and per-series settings. These are all the
// operations the drawings use; each drawing ends with Refresh, which shows what was set.
//
// Rows and columns count from 1. Axis 0 is the category axis, 1 the value axis, 2 the
// second value axis.
#pragma once

#include <string>

class ChartControl {
public:
    enum Axis { CategoryAxis = 0, ValueAxis = 1, SecondValueAxis = 2 };
    // The only chart type Drevik uses: lines joining the rows' values.
    static constexpr int LineChart = 3;

    virtual ~ChartControl() = default;

    virtual void SetTitleText(const std::wstring& text) = 0;
    virtual void SetShowLegend(bool shown) = 0;
    virtual void SetColumnCount(int count) = 0;
    virtual int GetColumnCount() const = 0;
    virtual void SetChartType(int type) = 0;
    // Rows beyond a smaller count are dropped; new rows have no label and the value 0.
    virtual void SetRowCount(int count) = 0;
    virtual int GetRowCount() const = 0;
    // The current row, which SetRowLabel labels.
    virtual void SetRow(int row) = 0;
    virtual void SetRowLabel(const std::wstring& label) = 0;
    // A value of the data grid; a set null flag leaves the point out.
    virtual void SetData(int row, int column, double value, bool isNull) = 0;
    virtual void Refresh() = 0;

    virtual void SetAxisTitle(Axis axis, const std::wstring& text) = 0;

    // Category axis: with automatic scaling off, a label at every n-th row from the first
    // and a tick at every m-th. A count of 0 labels (ticks) every row.
    virtual void SetCategoryScaleAuto(bool automatic) = 0;
    virtual void SetDivisionsPerLabel(int rows) = 0;
    virtual void SetDivisionsPerTick(int rows) = 0;

    // Value axis: with automatic scaling off, minimum to maximum in `major` divisions, each
    // split into `minor` parts.
    virtual void SetValueScaleAuto(bool automatic) = 0;
    virtual void SetValueMinimum(double minimum) = 0;
    virtual void SetValueMaximum(double maximum) = 0;
    virtual void SetMajorDivisions(int count) = 0;
    virtual void SetMinorDivisions(int count) = 0;

    virtual void SetSeriesPenColor(int column, int red, int green, int blue) = 0;
    // The setting of a series' default data point: 1 shows each row's value beside its
    // point (where the values fit side by side), 0 shows none.
    virtual void SetDataPointSetting(int column, int value) = 0;

    // Two settings the viewer makes once at set-up without a visible role in this control:
    // a long-valued one of the category axis (set to 0) and a boolean one of the second
    // value axis (set to true). They are kept and change nothing shown.
    virtual void SetCategoryAxisSetting(long value) = 0;
    virtual void SetSecondValueAxisSetting(bool value) = 0;
};
