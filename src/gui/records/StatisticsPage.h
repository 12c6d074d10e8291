#pragma once

#include "core/history/HistoryFigures.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QChart;
class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTimer;

// "统计": what the local task history says about the numbers rented — codes
// and spend per day, success rate and time to the first SMS per project, the
// spread of that time — over a date range and for one project, region or
// operator, with the per-project table under the charts and CSV export of
// both. Reading the history and computing the figures run off the GUI thread.
class StatisticsPage : public QWidget {
    Q_OBJECT
public:
    explicit StatisticsPage(TaskHistory *history, QWidget *parent = nullptr);
    ~StatisticsPage() override;

    // Reads the history anew with the filters as they stand; refreshed()
    // follows once the charts and the table show the answer.
    void refresh();
    // What is shown: the tasks that pass every filter, and their figures.
    const QList<HistoryTask> &shownTasks() const { return m_shown.tasks; }
    const HistoryFigures &shownFigures() const { return m_shown.figures; }
    // No task passes the filters: the page says "暂无记录" instead of charts.
    bool showsNoRecords() const;

    // Write the shown tasks (historyCsv) or the table (figuresCsv) to `path`;
    // a write error is told to the user, and the answer is false.
    bool exportHistory(const QString &path);
    bool exportTable(const QString &path);

    // Asks where to save: (dialog title, suggested file name) -> path, or
    // "" when the user cancels. A save-file dialog unless a test sets another.
    using SavePathPrompt = std::function<QString(const QString &, const QString &)>;
    void setSavePathPrompt(SavePathPrompt prompt) { m_askSavePath = std::move(prompt); }

    // Writes to the history refresh a shown page at most this often (less
    // often when a read takes long).
    static constexpr int RefreshIntervalMs = 1000;
    // The daily charts sum by week beyond this many days, by month beyond
    // the second, and label at most this many of their points.
    static constexpr int WeeklyBeyondDays = 120;
    static constexpr int MonthlyBeyondDays = 3 * 365;
    static constexpr int MaxDayLabels = 7;

signals:
    void refreshed();

protected:
    void showEvent(QShowEvent *e) override;

private:
    // The filters as the controls stand. A missing value takes every task;
    // an empty region or operator is the one chosen as "any" when renting.
    struct Selection {
        qint64 from = 0, to = 0;
        std::optional<QString> pid, region, carrier;
    };
    // One answer: the tasks of the date range reduced by the other filters,
    // their figures, and what the range offers the combo boxes.
    struct View {
        QList<HistoryTask> tasks;
        HistoryFigures figures;
        QList<QPair<QString, QString>> projects; // pid, name; most rented first
        QStringList regions, carriers;
        Selection selection;
    };
    static View makeView(const QList<HistoryTask> &inRange, const Selection &selection);

    Selection selection() const;
    void onHistoryChanged();
    void onFilterChanged();
    void startQuery();
    void showView(View view);
    void fillChoices(const View &view);
    void drawDailyCharts(const View &view);
    void drawProjectCharts(const HistoryFigures &figures);
    void drawDelayChart(const HistoryFigures &figures);
    void fillSummary(const HistoryFigures &figures);
    void fillTable(const HistoryFigures &figures);
    bool writeCsv(const QString &path, const QByteArray &csv);
    void askAndExport(const QString &title, const QString &fileName,
                      bool (StatisticsPage::*write)(const QString &));

    QPointer<TaskHistory> m_history;
    View m_shown;
    SavePathPrompt m_askSavePath;
    // A query or a computation is running; another was asked for meanwhile.
    bool m_busy = false, m_again = false;
    // Written to while hidden: read again when shown.
    bool m_stale = false;
    QTimer *m_refreshTimer = nullptr;
    QElapsedTimer m_refreshClock; // since the last read was asked for

    QDateEdit *m_fromDateEdit = nullptr;
    QDateEdit *m_toDateEdit = nullptr;
    QComboBox *m_projectCombo = nullptr;
    QComboBox *m_regionCombo = nullptr;
    QComboBox *m_carrierCombo = nullptr;
    QPushButton *m_exportHistoryButton = nullptr;
    QPushButton *m_exportTableButton = nullptr;
    QLabel *m_exportStatusLabel = nullptr; // where the last export went
    // The folder of the last export, for the next save dialog.
    static inline QString lastExportFolder;
    QStackedWidget *m_contentStack = nullptr;
    QLabel *m_noRecordsLabel = nullptr;
    QChartView *m_codesPerDayChart = nullptr;
    QChartView *m_spendPerDayChart = nullptr;
    QChartView *m_successRateChart = nullptr;
    QChartView *m_timeToSmsChart = nullptr;
    QChartView *m_delayChart = nullptr;
    QLabel *m_summaryLabel = nullptr;
    QTableWidget *m_figuresTable = nullptr;
};
