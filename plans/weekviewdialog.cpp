/*
 * Shows one week of the device's schedule as a grid, with lists of conflicts and time errors
 * beside it. load() starts a fetch, and its result fills the plans, tasks, options and clock
 * offset kept here. showWeek() works the week out from those members, so paging through weeks
 * sends no request. The buttons step from the Monday of the week on screen, which therefore has to
 * be valid from the start.
 */
#include "plans/weekviewdialog.h"

#include "plans/weekgrid.h"
#include "plans/weekschedulefetch.h"
#include "widgets/prompts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include <utility>

namespace
{

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Otherwise Enter in the dialog could press one of these buttons, as QDialog makes its push
    // buttons auto-default.
    b->setAutoDefault(false);
    return b;
}

QListWidget *list(QWidget *parent, const char *name)
{
    auto *l = new QListWidget(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

WeekViewDialog::WeekViewDialog(QWidget *parent)
    : QDialog(parent), fetch(new WeekScheduleFetch(this)), weekGrid(new WeekGrid),
      status(new QLabel(this)), conflicts(list(this, "listWidget_conflicts")),
      timeErrors(list(this, "listWidget_timeerrors"))
{
    setWindowTitle(QStringLiteral("周视图"));
    resize(1280, 860);
    status->setObjectName(QStringLiteral("label_weekstatus"));
    weekGrid->setObjectName(QStringLiteral("weekGrid"));

    auto *prev = button(this, "pushButton_week_prev", QStringLiteral("上一周"));
    auto *current = button(this, "pushButton_week_current", QStringLiteral("本周"));
    auto *next = button(this, "pushButton_week_next", QStringLiteral("下一周"));
    auto *save = button(this, "pushButton_week_export", QStringLiteral("导出图片"));
    auto *bar = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(prev), static_cast<QWidget *>(current),
                       static_cast<QWidget *>(next)})
        bar->addWidget(w);
    bar->addWidget(status, 1);
    bar->addWidget(save);

    auto *scroll = new QScrollArea;
    // The grid was created without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(weekGrid);
    scroll->setWidgetResizable(true);
    auto *side = new QWidget;
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(new QLabel(QStringLiteral("冲突（同一时间、同一分区）：")));
    sideLayout->addWidget(conflicts, 3);
    sideLayout->addWidget(
        new QLabel(QStringLiteral("时间错误（结束时间不在开始时间之后，图中未画出）：")));
    sideLayout->addWidget(timeErrors, 1);
    auto *split = new QSplitter;
    split->addWidget(scroll);
    split->addWidget(side);
    split->setSizes({960, 300});

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(split, 1);

    connect(prev, &QPushButton::clicked, this, [this] { showWeek(week.monday.addDays(-7)); });
    connect(current, &QPushButton::clicked, this, [this] { showWeek(today()); });
    connect(next, &QPushButton::clicked, this, [this] { showWeek(week.monday.addDays(7)); });
    connect(save, &QPushButton::clicked, this, &WeekViewDialog::exportImage);
    connect(weekGrid, &WeekGrid::blockActivated, this, &WeekViewDialog::taskActivated);
    connect(fetch, &WeekScheduleFetch::fetched, this,
            [this](const QJsonObject &config, const QJsonArray &p, const QJsonArray &t) {
                // Options and clock offset are set before today() and showWeek() run, since both
                // results depend on them.
                options = weekOptions(config);
                const QDateTime clock = deviceClockOf(config);
                // Cleared first, so a reply without a readable clock does not keep the offset of
                // an earlier one.
                clockOffsetSecs.reset();
                // Positive when the device is ahead: device 10:05:00 against computer 10:00:00
                // gives 300.
                if (clock.isValid())
                    clockOffsetSecs = QDateTime::currentDateTime().secsTo(clock);
                weekGrid->setToday(today());
                plans = p;
                tasks = t;
                // Replaces the reading message with the settings problem, or with nothing when
                // there was none. The text is then cleared so that it does not show up again after
                // the next load.
                setStatus(configUnread);
                configUnread.clear();
                showWeek(shownOnce ? week.monday : today());
                shownOnce = true;
                emit loaded();
            });
    connect(fetch, &WeekScheduleFetch::failed, this, &WeekViewDialog::setStatus);
    // The week is shown all the same, on this computer's clock with zones in effect.
    connect(fetch, &WeekScheduleFetch::configUnread, this, [this](const QString &why) {
        // Only stored here, because fetched() follows and sets the status line itself.
        configUnread =
            QStringLiteral("无法读取设备的设置（%1）：按本机时钟显示，分区按生效处理").arg(why);
    });
    // Lays out an empty week, which gives week.monday a valid date before anything is loaded.
    showWeek(QDate::currentDate());
}

void WeekViewDialog::load(const QString &baseUrl)
{
    // Another device's week would offer its tasks, whose ids are not this device's.
    if (baseUrl != std::exchange(device, baseUrl)) {
        plans = tasks = QJsonArray();
        options = WeekOptions();
        clockOffsetSecs.reset();
        showWeek(shownOnce ? week.monday : today());
    }
    // Set before fetch(), which emits failed() during the call when the address is empty; the
    // other way round this text would cover the reason.
    setStatus(QStringLiteral("读取中..."));
    fetch->fetch(baseUrl);
}

QDate WeekViewDialog::today() const
{
    const QDateTime now = QDateTime::currentDateTime();
    // Tests whether an offset is present, not its value, as 0 is a real offset. At 23:58 with an
    // offset of 300 seconds the result is already the next day.
    return (clockOffsetSecs ? now.addSecs(*clockOffsetSecs) : now).date();
}

void WeekViewDialog::setStatus(const QString &text)
{
    status->setText(text);
}

void WeekViewDialog::showWeek(const QDate &day)
{
    // Accepts any day of the week wanted. The new week replaces the old one before the grid and
    // both lists are filled from it.
    week = weekSchedule(plans, tasks, day, options);
    weekGrid->setWeek(week);
    conflicts->clear();
    for (const ScheduleConflict &c : qAsConst(week.conflicts))
        conflicts->addItem(conflictText(week, c));
    timeErrors->clear();
    for (const QJsonObject &t : qAsConst(week.timeErrors))
        timeErrors->addItem(QStringLiteral("%1 %2-%3")
                                .arg(t.value("name").toString(), t.value("starttime").toString(),
                                     t.value("endtime").toString()));
}

void WeekViewDialog::exportImage()
{
    const QString suggested =
        QStringLiteral("周视图-%1.png").arg(week.monday.toString(QStringLiteral("yyyy-MM-dd")));
    QString path =
        Prompts::saveFileName(QStringLiteral("导出图片"), suggested, QStringLiteral("*.png"));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        path += QLatin1String(".png");
    // grab() renders the whole grid widget, including what is scrolled out of view. The format is
    // named, so it does not depend on the file's extension.
    if (!weekGrid->grab().save(path, "PNG"))
        Prompts::information(this, QStringLiteral("错误"), QStringLiteral("图片保存失败"));
}
