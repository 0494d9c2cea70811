/*
 * Declares the page that lists a device's plans, edits their names, dates and status, and opens
 * the calendar dialog. The owner sets a session first; the button slots then post requests, and
 * the reply effects bring the answers back.
 */
#pragma once

#include "plans/planselector.h"
#include "ui_planspage.h"

#include "fleet/hosts.h"

#include <QJsonObject>
#include <QWidget>

#include <functional>

class CalendarDialog;
class DeviceSession;

// Page 4: the device's plans.
class PlansPage : public QWidget
{
    Q_OBJECT
public:
    explicit PlansPage(QWidget *parent = nullptr);
    void setSession(DeviceSession *s);
    // Where "应用到所选设备" of the calendar finds the fleet view's chosen devices.
    void setFleetChoice(std::function<QList<FleetHost>()> f) { fleetChoice = std::move(f); }
    // Null until the calendar button is first pressed.
    CalendarDialog *calendarDialog() const { return calendar_dialog; }

    // Reply effects.
    void afterPlanAdded(const QJsonObject &o, int code);
    void applyPlanList(const QJsonObject &o, int code);

public slots:
    void on_pushButton_getfangan_clicked();
    void on_pushButton_23_clicked();
    void on_pushButton_add_plantname_clicked();
    void on_pushButton_24_clicked();
    void on_comboBox_plant_1_currentIndexChanged(int index);
    void on_pushButton_33_clicked();
    void on_pushButton_35_clicked();
    void on_pushButton_34_clicked();
    void on_pushButton_calendar_clicked();

private:
    QJsonObject selectedPlan() const;

    Ui::PlansPage ui;
    DeviceSession *session = nullptr;
    PlanIcons planIcons;
    // The row a rename, status or date command started from, selected again by applyPlanList.
    int plan_index = 0;
    std::function<QList<FleetHost>()> fleetChoice;
    CalendarDialog *calendar_dialog = nullptr;
};
