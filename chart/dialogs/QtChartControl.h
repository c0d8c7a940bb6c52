// The chart control over Qt Charts: a QChartView showing one QChart with a line series per
// column, a QCategoryAxis for the rows and a QValueAxis for the values. Settings are kept
// and shown at Refresh, as the drawings expect.
#pragma once

#include "chart/ChartControl.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QWidget;

class QChart;
class QChartView;
class QCategoryAxis;
class QLineSeries;
class QValueAxis;

class QtChartControl : public ChartControl {
public:
    // The view becomes a child of `parent`.
    explicit QtChartControl(QWidget* parent);
    ~QtChartControl() override;
    QtChartControl(const QtChartControl&) = delete;
    QtChartControl& operator=(const QtChartControl&) = delete;

    QChartView* View() const { return m_view; }
    QChart* Chart() const { return m_chart; }
    QCategoryAxis* CategoryAxisItem() const { return m_categoryAxis; }
    QValueAxis* ValueAxisItem() const { return m_valueAxis; }
    // Whether room is kept above the plot for the values of its highest points.
    bool LabelRoomKept() const;
    // The series of a column (from 1) as last refreshed; null when there is none.
    QLineSeries* Series(int column) const;

    int ChartType() const { return m_chartType; }
    int DataPointSetting(int column) const
    {
        return column >= 1 && column <= GetColumnCount() ? m_columns[static_cast<size_t>(column - 1)].dataPointSetting : 0;
    }
    // Whether the column's values are shown beside its points now.
    bool PointValuesShown(int column) const;
    int DivisionsPerTick() const { return m_perTick; }
    long CategoryAxisSetting() const { return m_categoryAxisSetting; }
    bool SecondValueAxisSetting() const { return m_secondValueAxisSetting; }
    // The label that row `row` (from 1) shows on the category axis; empty when unlabelled.
    QString ShownRowLabel(int row) const;

    void SetTitleText(const std::wstring& text) override;
    void SetShowLegend(bool shown) override;
    void SetColumnCount(int count) override;
    int GetColumnCount() const override;
    void SetChartType(int type) override;
    void SetRowCount(int count) override;
    int GetRowCount() const override;
    void SetRow(int row) override;
    void SetRowLabel(const std::wstring& label) override;
    void SetData(int row, int column, double value, bool isNull) override;
    void Refresh() override;
    void SetAxisTitle(Axis axis, const std::wstring& text) override;
    void SetCategoryScaleAuto(bool automatic) override;
    void SetDivisionsPerLabel(int rows) override;
    void SetDivisionsPerTick(int rows) override;
    void SetValueScaleAuto(bool automatic) override;
    void SetValueMinimum(double minimum) override;
    void SetValueMaximum(double maximum) override;
    void SetMajorDivisions(int count) override;
    void SetMinorDivisions(int count) override;
    void SetSeriesPenColor(int column, int red, int green, int blue) override;
    void SetDataPointSetting(int column, int value) override;
    void SetCategoryAxisSetting(long value) override;
    void SetSecondValueAxisSetting(bool value) override;

private:
    struct Column {
        QColor color = Qt::black;
        int dataPointSetting = 0;
        std::vector<std::optional<double>> values; // one per row; empty = null
    };

    void ApplySeries();
    // Where row r (from 1) stands on the category axis: the middle of its slot.
    double RowX(int row) const;
    void ApplyCategoryAxis();
    void ApplyValueAxis();
    // Turns the category labels upright when they would not fit side by side, and shows the
    // values at the points when the data-point setting asks for them and they fit.
    void FitLabels();

    QChart* m_chart = nullptr; // made before the view that shows it
    QChartView* m_view = nullptr;
    QCategoryAxis* m_categoryAxis = nullptr;
    QValueAxis* m_valueAxis = nullptr;
    QValueAxis* m_labelRoom = nullptr;
    std::vector<QLineSeries*> m_series;

    QString m_title;
    bool m_legend = true;
    int m_chartType = LineChart;
    std::vector<Column> m_columns;
    QStringList m_rowLabels;
    int m_currentRow = 1;
    QString m_axisTitles[3];
    bool m_categoryAuto = true;
    int m_perLabel = 1;
    int m_perTick = 1;
    bool m_valueAuto = true;
    double m_minimum = 0;
    double m_maximum = 100;
    int m_major = 5;
    int m_minor = 1;
    long m_categoryAxisSetting = 0;
    bool m_secondValueAxisSetting = false;
    // The label of each labelled row as shown (made unique for the axis).
    std::vector<std::pair<int, QString>> m_shownLabels;
    int m_shownRowCount = -1;
};
