#include "chart/dialogs/QtChartControl.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QLegend>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

QString FromWide(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

// The category axis takes each label once; a repeated label (two rows of one date) gets
// invisible zero-width spaces until it is new.
QString UniqueLabel(const QString& label, const QStringList& taken)
{
    QString unique = label;
    while (taken.contains(unique)) {
        unique += QChar(0x200B);
    }
    return unique;
}

} // namespace

QtChartControl::QtChartControl(QWidget* parent)
    : m_chart(new QChart)
    // Made with our chart: a view made without one makes a chart of its own, which
    // setChart would only set aside, never delete.
    , m_view(new QChartView(m_chart, parent)) // the view owns the chart, the chart its axes and series
    , m_categoryAxis(new QCategoryAxis)
    , m_valueAxis(new QValueAxis)
    , m_labelRoom(new QValueAxis)
{
    m_view->setRenderHint(QPainter::Antialiasing);
    // A drawing changes items all over the plot, and the point labels reach past their
    // series' bounds, so a partial update would leave the old chart's labels behind.
    m_view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    m_view->setObjectName(QStringLiteral("chartView"));
    QFont titleFont = m_chart->titleFont();
    titleFont.setPointSize(titleFont.pointSize() + 3);
    titleFont.setBold(true);
    m_chart->setTitleFont(titleFont);
    m_categoryAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Labels that do not fit are turned upright (FitLabels), never cut to "...".
    m_categoryAxis->setTruncateLabels(false);
    m_chart->addAxis(m_categoryAxis, Qt::AlignBottom);
    m_chart->addAxis(m_valueAxis, Qt::AlignLeft);
    // An unmarked axis above the plot only keeps a line of room for the values of the
    // highest points, which stand above their points.
    m_labelRoom->setLineVisible(false);
    m_labelRoom->setGridLineVisible(false);
    m_labelRoom->setMinorGridLineVisible(false);
    m_labelRoom->setShadesVisible(false);
    m_labelRoom->setTitleVisible(false);
    m_labelRoom->setLabelsColor(Qt::transparent);
    m_labelRoom->setTickCount(2);
    m_labelRoom->setVisible(false);
    m_chart->addAxis(m_labelRoom, Qt::AlignTop);
    QObject::connect(m_chart, &QChart::plotAreaChanged, m_chart, [this] { FitLabels(); });
    Refresh();
}

QtChartControl::~QtChartControl() = default;

QLineSeries* QtChartControl::Series(int column) const
{
    return column >= 1 && column <= static_cast<int>(m_series.size()) ? m_series[column - 1] : nullptr;
}

double QtChartControl::RowX(int row) const
{
    return (row - 0.5) / std::max(GetRowCount(), 1);
}

QString QtChartControl::ShownRowLabel(int row) const
{
    for (const auto& [labelledRow, label] : m_shownLabels) {
        if (labelledRow == row) {
            return label;
        }
    }
    return QString();
}

void QtChartControl::SetTitleText(const std::wstring& text)
{
    m_title = FromWide(text);
}

void QtChartControl::SetShowLegend(bool shown)
{
    m_legend = shown;
}

void QtChartControl::SetColumnCount(int count)
{
    m_columns.resize(static_cast<size_t>(std::max(count, 0)));
    for (Column& column : m_columns) {
        column.values.resize(static_cast<size_t>(m_rowLabels.size()));
    }
}

int QtChartControl::GetColumnCount() const
{
    return static_cast<int>(m_columns.size());
}

void QtChartControl::SetChartType(int type)
{
    m_chartType = type; // every type is drawn as lines, the only one Drevik asks for
}

void QtChartControl::SetRowCount(int count)
{
    const int rows = std::max(count, 0);
    while (m_rowLabels.size() > rows) {
        m_rowLabels.removeLast();
    }
    while (m_rowLabels.size() < rows) {
        m_rowLabels.append(QString());
    }
    for (Column& column : m_columns) {
        column.values.resize(static_cast<size_t>(rows), 0.0);
    }
}

int QtChartControl::GetRowCount() const
{
    return static_cast<int>(m_rowLabels.size());
}

void QtChartControl::SetRow(int row)
{
    m_currentRow = row;
}

void QtChartControl::SetRowLabel(const std::wstring& label)
{
    if (m_currentRow >= 1 && m_currentRow <= m_rowLabels.size()) {
        m_rowLabels[m_currentRow - 1] = FromWide(label);
    }
}

void QtChartControl::SetData(int row, int column, double value, bool isNull)
{
    if (column < 1 || column > GetColumnCount() || row < 1 || row > GetRowCount()) {
        return;
    }
    auto& cell = m_columns[static_cast<size_t>(column - 1)].values[static_cast<size_t>(row - 1)];
    cell = isNull ? std::nullopt : std::optional<double>(value);
}

void QtChartControl::SetAxisTitle(Axis axis, const std::wstring& text)
{
    if (axis >= CategoryAxis && axis <= SecondValueAxis) {
        m_axisTitles[axis] = FromWide(text);
    }
}

void QtChartControl::SetCategoryScaleAuto(bool automatic)
{
    m_categoryAuto = automatic;
}

void QtChartControl::SetDivisionsPerLabel(int rows)
{
    m_perLabel = rows;
}

void QtChartControl::SetDivisionsPerTick(int rows)
{
    m_perTick = rows;
}

void QtChartControl::SetValueScaleAuto(bool automatic)
{
    m_valueAuto = automatic;
}

void QtChartControl::SetValueMinimum(double minimum)
{
    m_minimum = minimum;
}

void QtChartControl::SetValueMaximum(double maximum)
{
    m_maximum = maximum;
}

void QtChartControl::SetMajorDivisions(int count)
{
    m_major = count;
}

void QtChartControl::SetMinorDivisions(int count)
{
    m_minor = count;
}

void QtChartControl::SetSeriesPenColor(int column, int red, int green, int blue)
{
    if (column >= 1 && column <= GetColumnCount()) {
        m_columns[static_cast<size_t>(column - 1)].color = QColor(red, green, blue);
    }
}

void QtChartControl::SetDataPointSetting(int column, int value)
{
    if (column >= 1 && column <= GetColumnCount()) {
        m_columns[static_cast<size_t>(column - 1)].dataPointSetting = value;
    }
}

void QtChartControl::SetCategoryAxisSetting(long value)
{
    m_categoryAxisSetting = value;
}

void QtChartControl::SetSecondValueAxisSetting(bool value)
{
    m_secondValueAxisSetting = value;
}

void QtChartControl::Refresh()
{
    // Only what changed is handed on: every setting the chart is given again lays out its
    // axes anew, and the category labels are the costly part of that.
    if (m_chart->title() != m_title) {
        m_chart->setTitle(m_title);
    }
    if (m_chart->legend()->isVisible() != m_legend) {
        m_chart->legend()->setVisible(m_legend);
    }
    ApplySeries();
    ApplyCategoryAxis();
    ApplyValueAxis();
    FitLabels();
    m_view->viewport()->update();
}

void QtChartControl::ApplySeries()
{
    while (m_series.size() > m_columns.size()) {
        QLineSeries* series = m_series.back();
        m_series.pop_back();
        m_chart->removeSeries(series);
        delete series;
    }
    while (m_series.size() < m_columns.size()) {
        auto* series = new QLineSeries;
        series->setName(QStringLiteral("C%1").arg(m_series.size() + 1));
        m_chart->addSeries(series);
        series->attachAxis(m_categoryAxis);
        series->attachAxis(m_valueAxis);
        m_series.push_back(series);
    }
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const Column& column = m_columns[i];
        QLineSeries* series = m_series[i];
        QPen pen(column.color);
        pen.setWidthF(2.0);
        if (series->pen() != pen) {
            series->setPen(pen);
        }
        if (series->pointLabelsFormat() != QStringLiteral("@yPoint")) {
            series->setPointLabelsFormat(QStringLiteral("@yPoint"));
        }
        if (series->pointLabelsClipping()) {
            series->setPointLabelsClipping(false); // the top values stand above the plot
        }
        if (series->pointLabelsColor() != column.color) {
            series->setPointLabelsColor(column.color);
        }
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(column.values.size()));
        for (size_t row = 0; row < column.values.size(); ++row) {
            if (column.values[row]) {
                points.append(QPointF(RowX(static_cast<int>(row) + 1), *column.values[row]));
            }
        }
        series->replace(points);
    }
}

void QtChartControl::ApplyCategoryAxis()
{
    if (m_categoryAxis->titleText() != m_axisTitles[CategoryAxis]) {
        m_categoryAxis->setTitleText(m_axisTitles[CategoryAxis]);
    }
    // The axis runs from 0 to 1 whatever the number of rows, row r's slot being the r-th of
    // as many equal slots: a new range makes the axis lay out at once every label it holds,
    // the old chart's labels too, only for them to be thrown away.
    const int rows = GetRowCount();
    if (m_categoryAxis->startValue() != 0.0) {
        m_categoryAxis->setStartValue(0.0);
    }
    if (m_categoryAxis->min() != 0.0 || m_categoryAxis->max() != 1.0) {
        m_categoryAxis->setRange(0.0, 1.0);
    }
    // A count of 0 (fewer than thirty rows in the daily charts) labels every row. Ticks and
    // grid lines stand at the labelled rows.
    const int step = m_categoryAuto || m_perLabel <= 0 ? 1 : m_perLabel;
    std::vector<std::pair<int, QString>> shown;
    QStringList taken;
    for (int row = 1; row <= rows; row += step) {
        const QString label = UniqueLabel(m_rowLabels[row - 1], taken);
        taken.append(label);
        shown.emplace_back(row, label);
    }
    // The axis makes a text item of every label anew when its categories change, the most
    // costly part of a drawing; a redraw with the same labels (the kind toggle) keeps them.
    if (shown == m_shownLabels && rows == m_shownRowCount && !m_categoryAxis->categoriesLabels().isEmpty()) {
        return;
    }
    for (const QString& label : m_categoryAxis->categoriesLabels()) {
        m_categoryAxis->remove(label);
    }
    for (const auto& [row, label] : shown) {
        m_categoryAxis->append(label, RowX(row));
    }
    if (rows == 0) {
        // An axis without categories loses its line and its title's place; one unlabelled
        // category over the empty slot keeps it drawn.
        m_categoryAxis->append(QString(), 1.0);
    }
    m_shownLabels = std::move(shown);
    m_shownRowCount = rows; // the labels' places depend on it
}

void QtChartControl::ApplyValueAxis()
{
    if (m_valueAxis->titleText() != m_axisTitles[ValueAxis]) {
        m_valueAxis->setTitleText(m_axisTitles[ValueAxis]);
    }
    double minimum = m_minimum;
    double maximum = m_maximum;
    if (m_valueAuto) {
        minimum = 0;
        maximum = 1;
        for (const Column& column : m_columns) {
            for (const auto& value : column.values) {
                if (value) {
                    minimum = std::min(minimum, *value);
                    maximum = std::max(maximum, *value);
                }
            }
        }
    }
    if (maximum <= minimum) {
        maximum = minimum + 1;
    }
    const int major = std::max(m_major, 1);
    if (m_valueAxis->min() != minimum || m_valueAxis->max() != maximum) {
        m_valueAxis->setRange(minimum, maximum);
    }
    if (m_valueAxis->tickCount() != major + 1) {
        m_valueAxis->setTickCount(major + 1);
    }
    if (m_valueAxis->minorTickCount() != std::max(m_minor - 1, 0)) {
        m_valueAxis->setMinorTickCount(std::max(m_minor - 1, 0));
    }
    const double step = (maximum - minimum) / major;
    const bool whole = std::abs(step - std::round(step)) < 1e-9 && std::abs(minimum - std::round(minimum)) < 1e-9;
    const QString format = whole ? QStringLiteral("%.0f") : QStringLiteral("%.1f");
    if (m_valueAxis->labelFormat() != format) {
        m_valueAxis->setLabelFormat(format);
    }
}

bool QtChartControl::PointValuesShown(int column) const
{
    QLineSeries* series = Series(column);
    return series && series->pointLabelsVisible();
}

void QtChartControl::FitLabels()
{
    // The plot's width decides; turning the category labels changes only its height, so
    // the choice settles at once.
    double plotWidth = m_chart->plotArea().width();
    if (plotWidth <= 0) {
        plotWidth = m_chart->size().width() * 0.85;
    }
    if (!m_shownLabels.empty()) {
        const QFontMetrics metrics(m_categoryAxis->labelsFont());
        int widest = 0;
        for (const auto& entry : m_shownLabels) {
            widest = std::max(widest, metrics.horizontalAdvance(entry.second));
        }
        const int angle = widest + 8 > plotWidth / static_cast<double>(m_shownLabels.size()) ? -90 : 0;
        if (m_categoryAxis->labelsAngle() != angle) {
            m_categoryAxis->setLabelsAngle(angle);
        }
    }
    // Values beside the points where they fit side by side; a year of daily rows would
    // only bury the line under numbers.
    const double spacing = plotWidth / static_cast<double>(std::max(GetRowCount(), 1));
    bool anyShown = false;
    for (size_t i = 0; i < m_series.size() && i < m_columns.size(); ++i) {
        QLineSeries* series = m_series[i];
        const QFontMetrics metrics(series->pointLabelsFont());
        // Where not even one digit fits, there is nothing to measure.
        bool shown = m_columns[i].dataPointSetting != 0 && metrics.horizontalAdvance(QLatin1Char('0')) + 4 <= spacing;
        if (shown) {
            int widest = 0;
            for (const QPointF& point : series->points()) {
                widest = std::max(widest, metrics.horizontalAdvance(QString::number(point.y())));
            }
            shown = widest + 4 <= spacing;
        }
        if (series->pointLabelsVisible() != shown) {
            series->setPointLabelsVisible(shown);
        }
        if (shown && m_labelRoom->labelsFont() != series->pointLabelsFont()) {
            m_labelRoom->setLabelsFont(series->pointLabelsFont());
        }
        anyShown = anyShown || shown;
    }
    // The room changes only the plot's height, so this settles at once too.
    if (m_labelRoom->isVisible() != anyShown) {
        m_labelRoom->setVisible(anyShown);
    }
}

bool QtChartControl::LabelRoomKept() const
{
    return m_labelRoom->isVisible();
}
