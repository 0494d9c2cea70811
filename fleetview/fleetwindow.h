#pragma once

#include "fleet/hosts.h"
#include "fleet/restoreplan.h"
#include "ui_fleetwindow.h"

#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>

class FleetBatch;
class FleetMonitor;
class QTableWidgetItem;

// "设备列表": every device of the fleet at a glance (kept in a hosts file lumoractl reads),
// read in the background every 10 s while shown, with clock sync, backup, restore and
// opening a device in the main window for the chosen rows.
class FleetWindow : public QWidget
{
    Q_OBJECT
public:
    explicit FleetWindow(const QString &listFile, QWidget *parent = nullptr);
    FleetMonitor *monitor() const { return fleet; }

signals:
    // Make this device the main window's device.
    void openRequested(const FleetHost &host);

public slots:
    void on_pushButton_fleet_add_clicked();
    void on_pushButton_fleet_remove_clicked();
    void on_pushButton_fleet_import_clicked();
    void on_pushButton_fleet_refresh_clicked();
    void on_pushButton_fleet_sync_clicked();
    void on_pushButton_fleet_backup_clicked();
    void on_pushButton_fleet_restore_clicked();
    void on_pushButton_fleet_open_clicked();
    void on_tableWidget_fleet_cellDoubleClicked(int row, int column);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildTable();
    void showListProblems();
    void applyChanges();
    bool showRow(int index); // true when a cell of the column the table is sorted by changed
    void showSummary();
    // The device shown in a row of the table, wherever sorting put it.
    FleetHost hostAt(int tableRow) const;
    QList<FleetHost> chosenHosts();
    // Runs an action's batch; one at a time. done() gets it once every device has ended.
    bool refuseWhileActing();
    void run(FleetBatch *batch, const std::function<void(FleetBatch *)> &done);
    void report(const QString &verb, FleetBatch *batch);
    void confirmRestore(FleetBatch *preview, const QJsonObject &backup,
                        const RestoreOptions &options);

    Ui::FleetWindow ui;
    FleetMonitor *fleet;
    QList<QTableWidgetItem *> hostItems; // column 0 of each row, by its place in the monitor
    QSet<int> changed;                   // monitor rows read since the last repaint
    bool unsorted = false;               // a cell of the sorted column changed since the sort
    QTimer repaint;
    bool acting = false;
};
