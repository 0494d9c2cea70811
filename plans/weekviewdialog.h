#pragma once

#include "plans/weekschedule.h"

#include <QDialog>

#include <optional>

class QLabel;
class QListWidget;
class WeekGrid;
class WeekScheduleFetch;

// "周视图": what the device plays in one week and where its tasks collide, from the device's
// plans and tasks fetched on load().
class WeekViewDialog : public QDialog
{
    Q_OBJECT
public:
    explicit WeekViewDialog(QWidget *parent = nullptr);

    // Fetches the plans and tasks again (baseUrl: the device's base address) and shows the
    // week on screen, the current week the first time. The week of another device than the one
    // read before goes at once.
    void load(const QString &baseUrl);
    void showWeek(const QDate &day);
    const WeekSchedule &schedule() const { return week; }
    WeekGrid *grid() const { return weekGrid; }

signals:
    void loaded();
    void taskActivated(QJsonObject task);

private:
    void exportImage();
    void setStatus(const QString &text);
    // Today by the device's clock when it is known, else by this computer's.
    QDate today() const;

    WeekScheduleFetch *fetch;
    WeekGrid *weekGrid;
    QLabel *status;
    QListWidget *conflicts;
    QListWidget *timeErrors;
    QJsonArray plans;
    QJsonArray tasks;
    WeekOptions options;
    std::optional<qint64> clockOffsetSecs; // device clock minus this computer's
    WeekSchedule week;
    bool shownOnce = false; // a later load keeps the week on screen
    QString configUnread;   // why this load could not read the device's settings
    QString device;         // the base address the week shown is read from
};
