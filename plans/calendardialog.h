#pragma once

#include "calendar/schoolcalendar.h"
#include "fleet/hosts.h"

#include <QDialog>
#include <QJsonObject>

#include <functional>

class CalendarMonthView;
class DeviceSession;
class FleetBatch;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableWidget;

// "校历": the school calendar's entries as a table (add, edit, remove, import .ics, open and
// save the file), the term month by month, and applying it to the window's device or to the
// fleet view's chosen devices, each after its dry run's changes and a question.
class CalendarDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CalendarDialog(QWidget *parent = nullptr);
    void setSession(DeviceSession *s) { session = s; }
    // The fleet view's chosen devices (none when it is not open).
    void setFleetChoice(std::function<QList<FleetHost>()> f) { fleetChoice = std::move(f); }
    // Reads a calendar file into the dialog; false (with a box) when it is refused.
    bool openFile(const QString &path);
    const SchoolCalendar &calendar() const { return cal; }
    CalendarMonthView *monthView() const { return months; }

signals:
    // A calendar was applied (done or not): the device's plans may have changed.
    void applied();

private:
    void showCalendar();
    void entryChosen();
    bool entryFromEditor(CalendarEntry *e);
    void addEntry();
    void editEntry();
    void removeEntry();
    void openClicked();
    void saveClicked();
    void importClicked();
    void applyHere();
    void applyFleet();
    void apply(const QList<FleetHost> &hosts);
    void run(FleetBatch *batch, const std::function<void(const QList<QJsonObject> &)> &done);

    SchoolCalendar cal;
    QString path;
    QString readText; // the file as last read or saved: saving over other edits asks first
    // The calendar's text when last opened or saved: opening another file over edits asks.
    QString savedText = calendarText(SchoolCalendar());
    DeviceSession *session = nullptr;
    std::function<QList<FleetHost>()> fleetChoice;
    bool applying = false;

    QTableWidget *table;
    QComboBox *kind;
    QDateEdit *first;
    QDateEdit *last;
    QComboBox *weekday;
    QLineEdit *plan;
    QLabel *status;
    CalendarMonthView *months;
};
