#include "StatisticsPage.h"

#include "core/service/ServiceClient.h"
#include "core/settings/AtomicFile.h"
#include "gui/common/MessageBox.h"
#include "gui/common/UiColours.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <utility>

namespace {

// The per-project charts show the most rented ones; the table shows all.
constexpr int ChartedProjects = 6;
constexpr int MinChartHeight = 240;
constexpr int DefaultDays = 30;

QString secondsText(qint64 ms)
{
    return ms < 0 ? QStringLiteral("—")
                  : QStringLiteral("%1 秒").arg(QString::number(double(ms) / 1000.0, 'f', 1));
}

QString percentText(double rate)
{
    return QString::number(rate * 100.0, 'f', 1) + QLatin1Char('%');
}

QString regionText(const QString &region)
{
    return region.isEmpty() ? QStringLiteral("不限") : region;
}

// A project's name as the charts' axes can hold it.
QString shortLabel(const QString &label)
{
    constexpr int most = 10;
    return label.size() <= most ? label : label.left(most - 1) + QChar(0x2026);
}

QChartView *chartView(const char *name, const QString &title)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setDropShadowEnabled(false);
    chart->setBackgroundBrush(UiColours::taskArea());
    chart->setBackgroundPen(QPen(UiColours::chartGrid()));
    chart->setTitleBrush(UiColours::taskText());
    QFont titleFont = chart->titleFont();
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    chart->setMargins(QMargins(4, 2, 4, 2));
    chart->legend()->setLabelColor(UiColours::taskText());
    chart->legend()->hide();
    auto *view = new QChartView(chart);
    view->setObjectName(QLatin1String(name));
    view->setFrameShape(QFrame::NoFrame);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(MinChartHeight);
    view->setBackgroundBrush(UiColours::taskArea());
    return view;
}

// Empties a chart for the next answer.
void clearChart(QChart *chart)
{
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
}

void styleAxis(QAbstractAxis *axis)
{
    axis->setLabelsBrush(UiColours::taskText());
    axis->setTitleBrush(UiColours::taskText());
    axis->setLinePenColor(UiColours::chartGrid());
    axis->setGridLineColor(UiColours::chartGrid());
}

// A value axis from 0 that holds `most`, with round steps.
QValueAxis *valueAxis(double most, bool whole)
{
    auto *axis = new QValueAxis;
    if (whole && most <= 5) {
        axis->setRange(0, 5);
        axis->setTickCount(6);
    } else {
        axis->setRange(0, most > 0 ? most * 1.05 : 1);
        axis->applyNiceNumbers();
        axis->setMin(0);
    }
    axis->setLabelFormat(whole || axis->max() >= 10 ? QStringLiteral("%.0f")
                                                    : QStringLiteral("%.1f"));
    styleAxis(axis);
    return axis;
}

QBarSet *barSet(const QString &name, int colour)
{
    auto *set = new QBarSet(name);
    set->setColor(UiColours::chartSeries(colour));
    set->setBorderColor(UiColours::chartSeries(colour));
    set->setLabelColor(UiColours::taskText());
    return set;
}

void showBarLabels(QAbstractBarSeries *series)
{
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsPrecision(3);
}

QComboBox *choiceCombo(const char *name)
{
    auto *combo = new QComboBox;
    combo->setObjectName(QLatin1String(name));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setMinimumContentsLength(6);
    combo->addItem(QStringLiteral("全部"));
    return combo;
}

// Fills a combo with "全部" and `choices` (value, text), keeping what was
// chosen even when the new range lacks it, so a filter never changes by itself.
void refill(QComboBox *combo, const QList<QPair<QString, QString>> &choices)
{
    const QVariant chosen = combo->currentData();
    const QString chosenText = combo->currentText();
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItem(QStringLiteral("全部"));
    for (const auto &[value, text] : choices)
        combo->addItem(text, value);
    if (!chosen.isValid())
        return;
    int at = combo->findData(chosen);
    if (at < 0) {
        combo->addItem(chosenText, chosen);
        at = combo->count() - 1;
    }
    combo->setCurrentIndex(at);
}

QDateEdit *dateEdit(const char *name, QDate date)
{
    auto *edit = new QDateEdit(date);
    edit->setObjectName(QLatin1String(name));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return edit;
}

} // namespace

StatisticsPage::StatisticsPage(TaskHistory *history, QWidget *parent)
    : QWidget(parent), m_history(history)
{
    setObjectName(QStringLiteral("statisticsPage"));
    setWindowTitle(QStringLiteral("统计"));
    m_askSavePath = [this](const QString &title, const QString &fileName) {
        // The folder of the last export of this run, else the documents.
        const QString dir =
            lastExportFolder.isEmpty()
                ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                : lastExportFolder;
        return QFileDialog::getSaveFileName(this, title, QDir(dir).filePath(fileName),
                                            QStringLiteral("CSV 文件 (*.csv)"));
    };

    auto *outer = new QVBoxLayout(this);
    auto *filters = new QHBoxLayout;
    const QDate today = QDate::currentDate();
    m_fromDateEdit = dateEdit("fromDateEdit", today.addDays(1 - DefaultDays));
    m_toDateEdit = dateEdit("toDateEdit", today);
    m_projectCombo = choiceCombo("projectCombo");
    m_regionCombo = choiceCombo("regionCombo");
    m_carrierCombo = choiceCombo("carrierCombo");
    auto addLabelled = [filters](const QString &caption, QWidget *field) {
        auto *label = new QLabel(caption);
        label->setBuddy(field);
        filters->addWidget(label);
        filters->addWidget(field);
    };
    addLabelled(QStringLiteral("从"), m_fromDateEdit);
    addLabelled(QStringLiteral("至"), m_toDateEdit);
    addLabelled(QStringLiteral("项目"), m_projectCombo);
    addLabelled(QStringLiteral("地区"), m_regionCombo);
    addLabelled(QStringLiteral("运营商"), m_carrierCombo);
    filters->addStretch();
    m_exportHistoryButton = new QPushButton(QStringLiteral("导出记录"));
    m_exportHistoryButton->setObjectName(QStringLiteral("exportHistoryButton"));
    m_exportTableButton = new QPushButton(QStringLiteral("导出表格"));
    m_exportTableButton->setObjectName(QStringLiteral("exportTableButton"));
    filters->addWidget(m_exportHistoryButton);
    filters->addWidget(m_exportTableButton);
    outer->addLayout(filters);
    m_exportStatusLabel = new QLabel;
    m_exportStatusLabel->setObjectName(QStringLiteral("exportStatusLabel"));
    m_exportStatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_exportStatusLabel->hide();
    outer->addWidget(m_exportStatusLabel);

    m_contentStack = new QStackedWidget;
    m_contentStack->setObjectName(QStringLiteral("contentStack"));
    m_noRecordsLabel = new QLabel(QStringLiteral("暂无记录"));
    m_noRecordsLabel->setObjectName(QStringLiteral("noRecordsLabel"));
    m_noRecordsLabel->setAlignment(Qt::AlignCenter);
    m_contentStack->addWidget(m_noRecordsLabel);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("statisticsContent"));
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    m_codesPerDayChart = chartView("codesPerDayChart", QStringLiteral("每日验证码"));
    m_spendPerDayChart = chartView("spendPerDayChart", QStringLiteral("每日花费（元）"));
    m_successRateChart = chartView("successRateChart", QStringLiteral("各项目成功率（%）"));
    m_timeToSmsChart = chartView("timeToSmsChart", QStringLiteral("各项目收到短信用时（秒）"));
    m_delayChart =
        chartView("delayChart", QStringLiteral("收到短信用时分布（收到短信的号码，秒）"));
    grid->addWidget(m_codesPerDayChart, 0, 0);
    grid->addWidget(m_spendPerDayChart, 0, 1);
    grid->addWidget(m_successRateChart, 1, 0);
    grid->addWidget(m_timeToSmsChart, 1, 1);
    grid->addWidget(m_delayChart, 2, 0);
    auto *summaryBox = new QGroupBox(QStringLiteral("合计"));
    summaryBox->setObjectName(QStringLiteral("summaryBox"));
    auto *summaryLayout = new QVBoxLayout(summaryBox);
    m_summaryLabel = new QLabel;
    m_summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    m_summaryLabel->setTextFormat(Qt::PlainText);
    m_summaryLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    summaryLayout->addWidget(m_summaryLabel);
    grid->addWidget(summaryBox, 2, 1);

    m_figuresTable = new QTableWidget(0, 7);
    m_figuresTable->setObjectName(QStringLiteral("figuresTable"));
    m_figuresTable->setHorizontalHeaderLabels(
        {QStringLiteral("项目"), QStringLiteral("租用"), QStringLiteral("验证码"),
         QStringLiteral("成功率"), QStringLiteral("用时中位数"), QStringLiteral("用时 P90"),
         QStringLiteral("花费（元）")});
    m_figuresTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_figuresTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_figuresTable->verticalHeader()->hide();
    m_figuresTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_figuresTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->addWidget(m_figuresTable, 3, 0, 1, 2);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("statisticsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    m_contentStack->addWidget(scroll);
    outer->addWidget(m_contentStack, 1);

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(RefreshIntervalMs);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] {
        if (isVisible())
            refresh();
        else
            m_stale = true; // hidden while the refresh waited
    });
    if (m_history)
        connect(m_history, &TaskHistory::changed, this, &StatisticsPage::onHistoryChanged);

    // A range the wrong way round is put right by moving the other end.
    connect(m_fromDateEdit, &QDateEdit::dateChanged, this, [this](QDate from) {
        if (m_toDateEdit->date() < from) {
            const QSignalBlocker block(m_toDateEdit);
            m_toDateEdit->setDate(from);
        }
        onFilterChanged();
    });
    connect(m_toDateEdit, &QDateEdit::dateChanged, this, [this](QDate to) {
        if (m_fromDateEdit->date() > to) {
            const QSignalBlocker block(m_fromDateEdit);
            m_fromDateEdit->setDate(to);
        }
        onFilterChanged();
    });
    for (QComboBox *combo : {m_projectCombo, m_regionCombo, m_carrierCombo})
        connect(combo, &QComboBox::currentIndexChanged, this, &StatisticsPage::onFilterChanged);
    connect(m_exportHistoryButton, &QPushButton::clicked, this, [this] {
        askAndExport(QStringLiteral("导出记录"), QStringLiteral("任务记录.csv"),
                     &StatisticsPage::exportHistory);
    });
    connect(m_exportTableButton, &QPushButton::clicked, this, [this] {
        askAndExport(QStringLiteral("导出表格"), QStringLiteral("项目统计.csv"),
                     &StatisticsPage::exportTable);
    });
    m_exportHistoryButton->setEnabled(false);
    m_exportTableButton->setEnabled(false);
    // The read runs while the page is laid out and first painted.
    refresh();
}

StatisticsPage::~StatisticsPage() = default;

bool StatisticsPage::showsNoRecords() const
{
    return m_contentStack->currentWidget() == m_noRecordsLabel;
}

void StatisticsPage::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (m_stale)
        refresh();
}

void StatisticsPage::onHistoryChanged()
{
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    // The first write of a burst starts the wait; the rest ride along.
    if (!m_refreshTimer->isActive())
        m_refreshTimer->start();
}

void StatisticsPage::onFilterChanged()
{
    refresh();
}

void StatisticsPage::refresh()
{
    m_stale = false;
    if (m_busy) {
        m_again = true;
        return;
    }
    startQuery();
}

StatisticsPage::Selection StatisticsPage::selection() const
{
    Selection s;
    s.from = QDateTime(m_fromDateEdit->date(), QTime(0, 0)).toMSecsSinceEpoch();
    s.to = QDateTime(m_toDateEdit->date().addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
    auto chosen = [](const QComboBox *combo) -> std::optional<QString> {
        const QVariant v = combo->currentData();
        return v.isValid() ? std::optional(v.toString()) : std::nullopt;
    };
    s.pid = chosen(m_projectCombo);
    s.region = chosen(m_regionCombo);
    s.carrier = chosen(m_carrierCombo);
    return s;
}

void StatisticsPage::startQuery()
{
    m_busy = true;
    m_refreshClock.start();
    const Selection chosen = selection();
    auto compute = [this, chosen](const QList<HistoryTask> &inRange) {
        if (m_again) {
            m_again = false;
            startQuery();
            return;
        }
        auto *watcher = new QFutureWatcher<View>(this);
        connect(watcher, &QFutureWatcher<View>::finished, this, [this, watcher] {
            View view = watcher->result();
            watcher->deleteLater();
            if (m_again) {
                m_again = false;
                startQuery();
                return;
            }
            m_busy = false;
            // A long history takes long to read: the writes of running tasks
            // then refresh the page less often, so reading never takes over.
            m_refreshTimer->setInterval(
                int(std::max<qint64>(RefreshIntervalMs, 4 * m_refreshClock.elapsed())));
            showView(std::move(view));
        });
        watcher->setFuture(QtConcurrent::run(&StatisticsPage::makeView, inRange, chosen));
    };
    if (!m_history) {
        compute({});
        return;
    }
    HistoryFilter filter;
    filter.from = chosen.from;
    filter.to = chosen.to;
    // The history holds every account that logged in on this computer; the
    // page shows the one logged in.
    filter.account = currentUser.userName;
    m_history->query(filter, this, compute);
}

StatisticsPage::View StatisticsPage::makeView(const QList<HistoryTask> &inRange,
                                              const Selection &selection)
{
    View view;
    view.selection = selection;
    struct ProjectSeen {
        QString name;
        int rented = 0;
    };
    QHash<QString, ProjectSeen> projects;
    QSet<QString> regions, carriers;
    const bool everyTask = !selection.pid && !selection.region && !selection.carrier;
    if (everyTask)
        view.tasks = inRange; // shared, not copied
    // Tasks come in runs of one project, region or operator now and then:
    // the last one found is tried before the sets.
    const QString *lastPid = nullptr, *lastRegion = nullptr, *lastCarrier = nullptr;
    ProjectSeen *lastProject = nullptr;
    for (const HistoryTask &t : inRange) {
        if (!lastPid || t.pid != *lastPid) {
            lastProject = &projects[t.pid];
            lastPid = &t.pid;
        }
        ++lastProject->rented;
        if (!t.project.isEmpty())
            lastProject->name = t.project;
        if (!lastRegion || t.region != *lastRegion) {
            regions.insert(t.region);
            lastRegion = &t.region;
        }
        if (!lastCarrier || t.carrier != *lastCarrier) {
            carriers.insert(t.carrier);
            lastCarrier = &t.carrier;
        }
        if (!everyTask && (!selection.pid || t.pid == *selection.pid) &&
            (!selection.region || t.region == *selection.region) &&
            (!selection.carrier || t.carrier == *selection.carrier))
            view.tasks.append(t);
    }
    for (auto it = projects.cbegin(); it != projects.cend(); ++it)
        view.projects.append({it.key(), it->name.isEmpty() ? it.key() : it->name});
    std::sort(view.projects.begin(), view.projects.end(), [&projects](auto &a, auto &b) {
        const int ra = projects[a.first].rented, rb = projects[b.first].rented;
        return ra != rb ? ra > rb : a.second < b.second;
    });
    view.regions = QStringList(regions.cbegin(), regions.cend());
    view.carriers = QStringList(carriers.cbegin(), carriers.cend());
    view.regions.sort();
    view.carriers.sort();
    view.figures = computeFigures(view.tasks);
    return view;
}

void StatisticsPage::showView(View view)
{
    m_shown = std::move(view);
    fillChoices(m_shown);
    const bool empty = m_shown.figures.rented == 0;
    m_exportHistoryButton->setEnabled(!empty);
    m_exportTableButton->setEnabled(!empty);
    if (empty) {
        m_contentStack->setCurrentWidget(m_noRecordsLabel);
    } else {
        drawDailyCharts(m_shown);
        drawProjectCharts(m_shown.figures);
        drawDelayChart(m_shown.figures);
        fillSummary(m_shown.figures);
        fillTable(m_shown.figures);
        m_contentStack->setCurrentIndex(1);
    }
    emit refreshed();
}

void StatisticsPage::fillChoices(const View &view)
{
    refill(m_projectCombo, view.projects);
    // "全部" takes every task; the empty value is the tasks rented without
    // an area chosen, said so, so the two do not read alike.
    auto pairs = [](const QStringList &values, const QString &none) {
        QList<QPair<QString, QString>> out;
        for (const QString &v : values)
            out.append({v, v.isEmpty() ? none : v});
        return out;
    };
    refill(m_regionCombo, pairs(view.regions, QStringLiteral("不限（未选地区）")));
    refill(m_carrierCombo, pairs(view.carriers, regionText(QString())));
}

void StatisticsPage::drawDailyCharts(const View &view)
{
    // The days from the first to the last that hold tasks (the figures give
    // each of them, days without tasks as zero): a range of years asked for
    // draws no point for each of its days. A long span is summed by week or
    // by month, so the chart stays readable and quick to draw.
    const QList<DayFigures> &days = view.figures.days;
    if (days.isEmpty())
        return;
    const qint64 span = days.first().day.daysTo(days.last().day) + 1;
    enum class Grain { Day, Week, Month };
    const Grain grain = span > MonthlyBeyondDays  ? Grain::Month
                        : span > WeeklyBeyondDays ? Grain::Week
                                                  : Grain::Day;
    auto startOf = [grain](QDate d) {
        switch (grain) {
        case Grain::Week:
            return d.addDays(1 - d.dayOfWeek());
        case Grain::Month:
            return QDate(d.year(), d.month(), 1);
        case Grain::Day:
            break;
        }
        return d;
    };
    QList<DayFigures> points;
    for (const DayFigures &d : days) {
        const QDate start = startOf(d.day);
        if (points.isEmpty() || points.last().day != start) {
            points.append(DayFigures{});
            points.last().day = start;
        }
        DayFigures &p = points.last();
        p.rented += d.rented;
        p.codes += d.codes;
        p.spentMilli += d.spentMilli;
    }
    const QString suffix = grain == Grain::Month  ? QStringLiteral("（按月）")
                           : grain == Grain::Week ? QStringLiteral("（按周）")
                                                  : QString();
    const QString format = grain == Grain::Month ? QStringLiteral("yyyy-MM")
                           : span > 366          ? QStringLiteral("yy-MM-dd")
                                                 : QStringLiteral("MM-dd");
    // A label under each point; of many, under every n-th one.
    const qsizetype count = points.size();
    const qsizetype step = (count + MaxDayLabels - 1) / MaxDayLabels;

    auto draw = [&](QChartView *target, const QString &title, int colour, bool whole,
                    auto valueOf) {
        QChart *chart = target->chart();
        clearChart(chart);
        chart->setTitle(title + suffix);
        auto *series = new QLineSeries;
        QPen pen(UiColours::chartSeries(colour));
        pen.setWidth(2);
        series->setPen(pen);
        series->setPointsVisible(count <= 62);
        double most = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const double v = valueOf(points[i]);
            most = std::max(most, v);
            series->append(double(i), v);
        }
        chart->addSeries(series);
        auto *x = new QCategoryAxis;
        x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        // The labels are short dates: drawn whole, never cut to "1…".
        x->setTruncateLabels(false);
        // Half a point's room at each end: a single point stands in the middle.
        x->setRange(-0.5, double(count) - 0.5);
        for (qsizetype i = 0; i < count; i += step)
            x->append(points[i].day.toString(format), double(i));
        x->setGridLineVisible(false);
        styleAxis(x);
        chart->addAxis(x, Qt::AlignBottom);
        series->attachAxis(x);
        QValueAxis *y = valueAxis(most, whole);
        chart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(y);
    };
    draw(m_codesPerDayChart, QStringLiteral("每日验证码"), 1, true,
         [](const DayFigures &d) { return double(d.codes); });
    draw(m_spendPerDayChart, QStringLiteral("每日花费（元）"), 2, false,
         [](const DayFigures &d) { return double(d.spentMilli) / 1000.0; });
}

void StatisticsPage::drawProjectCharts(const HistoryFigures &figures)
{
    // The most rented project on top: a horizontal bar chart's first category is at the bottom.
    const QList<GroupFigures> charted = figures.projects.mid(0, ChartedProjects);
    // The table lists every project; the charts say when they show fewer.
    const QString fewer = figures.projects.size() > ChartedProjects
                              ? QStringLiteral("（前%1个项目）").arg(ChartedProjects)
                              : QString();
    m_successRateChart->chart()->setTitle(QStringLiteral("各项目成功率（%）") + fewer);
    m_timeToSmsChart->chart()->setTitle(QStringLiteral("各项目收到短信用时（秒）") + fewer);
    QStringList names;
    for (auto it = charted.crbegin(); it != charted.crend(); ++it)
        names.append(shortLabel(it->label));
    auto categories = [&names] {
        auto *axis = new QBarCategoryAxis;
        axis->append(names);
        styleAxis(axis);
        axis->setGridLineVisible(false);
        // The names are short already; cut by the axis they read as "...".
        axis->setTruncateLabels(false);
        return axis;
    };

    QChart *rateChart = m_successRateChart->chart();
    clearChart(rateChart);
    auto *rates = barSet(QStringLiteral("成功率"), 0);
    for (auto it = charted.crbegin(); it != charted.crend(); ++it)
        rates->append(it->successRate * 100.0);
    auto *rateSeries = new QHorizontalBarSeries;
    rateSeries->append(rates);
    showBarLabels(rateSeries);
    rateChart->addSeries(rateSeries);
    QBarCategoryAxis *rateNames = categories();
    rateChart->addAxis(rateNames, Qt::AlignLeft);
    rateSeries->attachAxis(rateNames);
    // Room past 100 for the label of a full bar; the ticks stop at 100.
    auto *rateAxis = new QValueAxis;
    rateAxis->setRange(0, 112);
    rateAxis->setTickType(QValueAxis::TicksDynamic);
    rateAxis->setTickAnchor(0);
    rateAxis->setTickInterval(20);
    rateAxis->setLabelFormat(QStringLiteral("%.0f"));
    styleAxis(rateAxis);
    rateChart->addAxis(rateAxis, Qt::AlignBottom);
    rateSeries->attachAxis(rateAxis);

    QChart *timeChart = m_timeToSmsChart->chart();
    clearChart(timeChart);
    auto *medians = barSet(QStringLiteral("中位数"), 0);
    auto *p90s = barSet(QStringLiteral("P90"), 3);
    double most = 0;
    for (auto it = charted.crbegin(); it != charted.crend(); ++it) {
        medians->append(it->medianToSmsMs < 0 ? 0.0 : double(it->medianToSmsMs) / 1000.0);
        p90s->append(it->p90ToSmsMs < 0 ? 0.0 : double(it->p90ToSmsMs) / 1000.0);
        most = std::max(most, double(it->p90ToSmsMs) / 1000.0);
    }
    // Two bars a project leave no room for labels; the table has the figures.
    auto *timeSeries = new QHorizontalBarSeries;
    timeSeries->append(medians);
    timeSeries->append(p90s);
    timeChart->addSeries(timeSeries);
    QBarCategoryAxis *timeNames = categories();
    timeChart->addAxis(timeNames, Qt::AlignLeft);
    timeSeries->attachAxis(timeNames);
    QValueAxis *timeAxis = valueAxis(most, false);
    timeChart->addAxis(timeAxis, Qt::AlignBottom);
    timeSeries->attachAxis(timeAxis);
    timeChart->legend()->setAlignment(Qt::AlignBottom);
    timeChart->legend()->show();

    // Each project's name needs a line of the axis font (with a larger
    // desktop font, the axis drops every other name when the bars are
    // narrower): the charts grow with the number of bars. Beside the bars,
    // the title, the value axis and (for the times) the legend take their
    // lines.
    const int line = QFontMetrics(timeNames->labelsFont()).lineSpacing();
    const int bars = int(charted.size());
    m_successRateChart->setMinimumHeight(std::max(MinChartHeight, line * (4 + bars * 3 / 2)));
    m_timeToSmsChart->setMinimumHeight(std::max(MinChartHeight, line * (6 + bars * 2)));
}

void StatisticsPage::drawDelayChart(const HistoryFigures &figures)
{
    QChart *chart = m_delayChart->chart();
    clearChart(chart);
    const QList<int> edges = smsDelayBucketEdgesSec();
    // Bucket i holds delays from edge i-1 up to, not including, edge i. (No
    // "<" in a label: the axis takes its labels for rich text.)
    QStringList names;
    for (int i = 0; i <= edges.size(); ++i) {
        if (i == 0)
            names.append(QStringLiteral("0–%1").arg(edges.value(0)));
        else if (i == edges.size())
            names.append(QStringLiteral("≥%1").arg(edges.last()));
        else
            names.append(QStringLiteral("%1–%2").arg(edges[i - 1]).arg(edges[i]));
    }
    auto *counts = barSet(QStringLiteral("任务数"), 0);
    int most = 0;
    for (int i = 0; i < names.size(); ++i) {
        const int n = figures.smsDelayCounts.value(i);
        counts->append(n);
        most = std::max(most, n);
    }
    auto *series = new QBarSeries;
    series->append(counts);
    showBarLabels(series);
    chart->addSeries(series);
    auto *axis = new QBarCategoryAxis;
    axis->append(names);
    styleAxis(axis);
    axis->setGridLineVisible(false);
    axis->setTruncateLabels(false);
    chart->addAxis(axis, Qt::AlignBottom);
    series->attachAxis(axis);
    QValueAxis *y = valueAxis(most * 1.15, true);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
}

void StatisticsPage::fillSummary(const HistoryFigures &figures)
{
    const double rate = figures.rented > 0 ? double(figures.codes) / figures.rented : 0.0;
    m_summaryLabel->setText(QStringLiteral("租用号码：%1\n收到验证码：%2\n成功率：%3\n"
                                           "收到短信用时中位数：%4\n收到短信用时 P90：%5\n"
                                           "花费：%6 元")
                                .arg(figures.rented)
                                .arg(figures.codes)
                                .arg(percentText(rate), secondsText(figures.medianToSmsMs),
                                     secondsText(figures.p90ToSmsMs),
                                     yuanShownText(figures.spentMilli)));
}

void StatisticsPage::fillTable(const HistoryFigures &figures)
{
    m_figuresTable->setRowCount(int(figures.projects.size()));
    int row = 0;
    for (const GroupFigures &g : figures.projects) {
        const QStringList cells{g.label,
                                QString::number(g.rented),
                                QString::number(g.codes),
                                percentText(g.successRate),
                                secondsText(g.medianToSmsMs),
                                secondsText(g.p90ToSmsMs),
                                yuanShownText(g.spentMilli)};
        for (int col = 0; col < cells.size(); ++col) {
            auto *item = new QTableWidgetItem(cells[col]);
            if (col > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (col == 0)
                item->setToolTip(g.key);
            m_figuresTable->setItem(row, col, item);
        }
        ++row;
    }
    // Every row shows: the page scrolls, not the table.
    int height =
        m_figuresTable->horizontalHeader()->sizeHint().height() + 2 * m_figuresTable->frameWidth();
    for (int r = 0; r < m_figuresTable->rowCount(); ++r)
        height += m_figuresTable->rowHeight(r);
    m_figuresTable->setFixedHeight(height);
}

bool StatisticsPage::writeCsv(const QString &path, const QByteArray &csv)
{
    // Account data: written like the client's own files, for the owner only.
    QString why;
    if (replaceFileOwnerOnly(path, csv, &why)) {
        lastExportFolder = QFileInfo(path).absolutePath();
        m_exportStatusLabel->setText(
            QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(path)));
        m_exportStatusLabel->show();
        return true;
    }
    showMessageBox(QStringLiteral("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(path), why),
                   QStringLiteral("导出失败"), MessageKind::Warning);
    return false;
}

bool StatisticsPage::exportHistory(const QString &path)
{
    return writeCsv(path, historyCsv(m_shown.tasks));
}

bool StatisticsPage::exportTable(const QString &path)
{
    return writeCsv(path, figuresCsv(m_shown.figures));
}

void StatisticsPage::askAndExport(const QString &title, const QString &fileName,
                                  bool (StatisticsPage::*write)(const QString &))
{
    const QString path = m_askSavePath ? m_askSavePath(title, fileName) : QString();
    if (!path.isEmpty())
        (this->*write)(path);
}
