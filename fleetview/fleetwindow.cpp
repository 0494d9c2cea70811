#include "fleetview/fleetwindow.h"

#include "fleet/backupfile.h"
#include "fleet/cli.h"
#include "fleet/fleetactions.h"
#include "fleet/fleetbatch.h"
#include "fleet/fleetcolumns.h"
#include "fleet/fleetmonitor.h"
#include "fleet/hostresolver.h"
#include "fleet/onedevice.h"
#include "fleet/restorereport.h"
#include "fleetview/plaincelldelegate.h"
#include "widgets/prompts.h"
#include "widgets/tablerows.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QSignalBlocker>

namespace
{

const int refreshMs = 10000;
const int rowsPerRepaint = 40;
const int sortRole = Qt::UserRole + 1;
const int indexRole = Qt::UserRole + 2; // the row's place in the monitor's list
const QString title = QStringLiteral("设备列表");

// Sorts by the column's key: numbers as numbers, hosts in natural order.
class FleetItem : public QTableWidgetItem
{
public:
    bool operator<(const QTableWidgetItem &other) const override
    {
        return fleetSortKeyLess(data(sortRole), other.data(sortRole));
    }
};

} // namespace

FleetWindow::FleetWindow(const QString &listFile, QWidget *parent)
    : QWidget(parent, Qt::Window), fleet(new FleetMonitor(listFile, this))
{
    ui.setupUi(this);
    ui.tableWidget_fleet->setColumnCount(FleetColumnCount);
    ui.tableWidget_fleet->setHorizontalHeaderLabels(fleetColumnTitles());
    ui.tableWidget_fleet->horizontalHeader()->setSectionResizeMode(StateColumn,
                                                                   QHeaderView::Stretch);
    ui.tableWidget_fleet->sortByColumn(HostColumn, Qt::AscendingOrder);
    ui.tableWidget_fleet->setItemDelegate(new PlainCellDelegate(ui.tableWidget_fleet));
    setRowsOneLineHigh(ui.tableWidget_fleet);
    // Readings end one by one; the table is repainted with what came at most every 200 ms.
    repaint.setSingleShot(true);
    repaint.setInterval(200);
    connect(&repaint, &QTimer::timeout, this, &FleetWindow::applyChanges);
    connect(fleet, &FleetMonitor::listChanged, this, &FleetWindow::buildTable);
    connect(fleet, &FleetMonitor::rowUpdated, this, [this](int index) {
        changed.insert(index);
        if (!repaint.isActive())
            repaint.start();
    });
    QString why;
    fleet->load(&why); // shown above the table
}

// Above the table: the list file's bad lines (the good ones are in the table; nothing changes
// those lines), or why the file cannot be read.
void FleetWindow::showListProblems()
{
    QStringList lines;
    if (!fleet->unreadable().isEmpty())
        lines << QStringLiteral("无法读取设备列表：") + fleet->unreadable();
    const QList<HostsFile::BadLine> bad = fleet->badLines();
    if (!bad.isEmpty())
        lines << QStringLiteral(
                     "设备列表中有 %1 行不是设备地址（这些行保持原样，请在文件中改正）：")
                     .arg(bad.size());
    // A file that is mostly something else would make a label taller than any screen.
    constexpr int namedAtMost = 20;
    for (int i = 0; i < bad.size() && i < namedAtMost; ++i)
        lines << bad[i].message();
    if (bad.size() > namedAtMost)
        lines << QStringLiteral("……另有 %1 行").arg(bad.size() - namedAtMost);
    ui.label_fleet_problems->setText(lines.join('\n'));
    ui.label_fleet_problems->setVisible(!lines.isEmpty());
}

void FleetWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(0, fleet, [this] { fleet->refresh(); }); // once the window is up
    fleet->refreshEvery(refreshMs);
}

void FleetWindow::hideEvent(QHideEvent *event)
{
    // Zero ends the repeated reading while the window is hidden; showEvent() starts it again.
    fleet->refreshEvery(0);
    QWidget::hideEvent(event);
}

void FleetWindow::buildTable()
{
    QTableWidget *table = ui.tableWidget_fleet;
    table->setSortingEnabled(false);
    table->clearContents();
    table->setRowCount(fleet->rows().size());
    hostItems.clear();
    showListProblems();
    for (int row = 0; row < fleet->rows().size(); ++row) {
        for (int column = 0; column < FleetColumnCount; ++column)
            table->setItem(row, column, new FleetItem);
        table->item(row, HostColumn)->setData(indexRole, row);
        hostItems << table->item(row, HostColumn);
        changed.insert(row);
    }
    applyChanges();
}

void FleetWindow::applyChanges()
{
    QTableWidget *table = ui.tableWidget_fleet;
    // A bounded share a turn of the event loop, so that hundreds of rows read at once do not
    // hold the window up; the rest follows at once. The view is sorted (only when a cell of the
    // column it is sorted by changed) and summed up once, when all are in.
    QList<int> now = changed.values();
    const bool more = now.size() > rowsPerRepaint;
    if (more) {
        now = now.mid(0, rowsPerRepaint);
        QTimer::singleShot(0, this, &FleetWindow::applyChanges);
    }
    {
        // Cells tell the view nothing one by one, nor sort themselves.
        const QSignalBlocker quiet(table->model());
        for (int index : qAsConst(now)) {
            changed.remove(index);
            // An index may be left over from a longer list, hence the range check. unsorted is a
            // member, so a change seen in an early share still causes the sort after the last one.
            if (index < fleet->rows().size() && showRow(index))
                unsorted = true;
        }
    }
    if (more)
        return;
    const QHeaderView *header = table->horizontalHeader();
    // After buildTable() sorting is off, and turning it on sorts by the header's indicator.
    // Otherwise the sort must be asked for, because the blocked signals kept the table from doing
    // it. The blocker's scope has ended by now, so the view hears of the moved rows.
    if (!table->isSortingEnabled())
        table->setSortingEnabled(true); // sorts
    else if (unsorted)
        table->sortItems(header->sortIndicatorSection(), header->sortIndicatorOrder());
    unsorted = false;
    showSummary();
}

bool FleetWindow::showRow(int index)
{
    QTableWidget *table = ui.tableWidget_fleet;
    const int sortedBy = table->horizontalHeader()->sortIndicatorSection();
    bool sortedCellChanged = false;
    const FleetRow &r = fleet->rows()[index];
    const int row = hostItems[index]->row();
    const bool reading = fleet->isReading(r.host);
    // A dark red, readable under the light text of the program's style.
    const QBrush background = rowStandsOut(r) ? QBrush(QColor(158, 52, 52)) : QBrush();
    for (int column = 0; column < FleetColumnCount; ++column) {
        QTableWidgetItem *item = table->item(row, column);
        const QString text = fleetCellText(r, column, reading);
        const QVariant key = fleetSortKey(r, column); // finer than the text: offsets, times
        if (item->text() == text && item->data(sortRole) == key && item->background() == background)
            continue;
        item->setText(text);
        item->setData(sortRole, key);
        item->setBackground(background);
        if (column == StateColumn)
            item->setToolTip(r.state == FleetRow::Offline ? r.reason : QString());
        sortedCellChanged = sortedCellChanged || column == sortedBy;
        const QRect cell = table->visualItemRect(item);
        if (cell.intersects(table->viewport()->rect()))
            table->viewport()->update(cell); // only what changed is painted again
    }
    return sortedCellChanged;
}

void FleetWindow::showSummary()
{
    int online = 0;
    int offline = 0;
    int attention = 0;
    for (const FleetRow &r : fleet->rows()) {
        // A true comparison adds 1. A row that stands out is counted under attention as well as
        // under its state.
        online += r.state == FleetRow::Online;
        offline += r.state == FleetRow::Offline;
        attention += rowStandsOut(r);
    }
    ui.label_fleet_summary->setText(QStringLiteral("共 %1 台，在线 %2 台，离线 %3 台，需注意 %4 台")
                                        .arg(fleet->rows().size())
                                        .arg(online)
                                        .arg(offline)
                                        .arg(attention));
}

FleetHost FleetWindow::hostAt(int tableRow) const
{
    const int index = ui.tableWidget_fleet->item(tableRow, HostColumn)->data(indexRole).toInt();
    return fleet->rows()[index].host;
}

QList<FleetHost> FleetWindow::selectedHosts() const
{
    QList<FleetHost> hosts;
    for (const QModelIndex &index : ui.tableWidget_fleet->selectionModel()->selectedRows())
        hosts << hostAt(index.row());
    return hosts;
}

QList<FleetHost> FleetWindow::chosenHosts()
{
    const QList<FleetHost> hosts = selectedHosts();
    if (hosts.isEmpty())
        Prompts::information(this, title, QStringLiteral("请先在列表中选择设备"));
    return hosts;
}

void FleetWindow::on_pushButton_fleet_add_clicked()
{
    QString why;
    if (!fleet->add(ui.lineEdit_fleet_host->text(), &why)) {
        Prompts::information(this, title, QStringLiteral("添加失败：") + why);
        return;
    }
    ui.lineEdit_fleet_host->clear();
}

void FleetWindow::on_pushButton_fleet_remove_clicked()
{
    const QList<FleetHost> hosts = chosenHosts();
    QString why;
    // chosenHosts() has already reported an empty choice, so it must neither reach remove() nor
    // raise a second message.
    if (!hosts.isEmpty() && !fleet->remove(hosts, &why))
        Prompts::information(this, title, QStringLiteral("删除失败：") + why);
}

void FleetWindow::on_pushButton_fleet_import_clicked()
{
    const QString path = Prompts::openFileName(QStringLiteral("导入设备列表"), QDir::currentPath(),
                                               QStringLiteral("*.txt"));
    if (path.isEmpty())
        return;
    int added = 0;
    QString skipped;
    QString why;
    if (!fleet->import(path, &added, &skipped, &why))
        Prompts::information(this, title, QStringLiteral("导入失败：") + why);
    else if (skipped.isEmpty())
        Prompts::information(this, title, QStringLiteral("已导入 %1 台设备").arg(added));
    else
        Prompts::information(
            this, title,
            QStringLiteral("已导入 %1 台设备；以下行不是设备地址，未导入：\n").arg(added) +
                skipped);
}

void FleetWindow::on_pushButton_fleet_refresh_clicked()
{
    fleet->refresh();
}

// Names are resolved first: one device written two ways gets one job, the other is refused.
void FleetWindow::run(FleetBatch *batch, const std::function<void(FleetBatch *)> &done)
{
    acting = true;
    cancelled = false;
    current = batch;
    ui.pushButton_fleet_cancel->setVisible(true);
    ui.pushButton_fleet_cancel->setEnabled(true);
    connect(batch, &FleetBatch::finished, this, [this, batch, done] {
        acting = false;
        current = nullptr;
        ui.pushButton_fleet_cancel->setVisible(false);
        batch->deleteLater();
        done(batch);
        if (closeWhenDone)
            close();
    });
    QList<FleetHost> hosts;
    for (DeviceJob *job : batch->jobs())
        hosts << job->host();
    auto *resolver = new HostResolver(batch);
    connect(resolver, &HostResolver::done, batch, [batch, resolver] {
        refuseSecondJobs(batch->jobs(), resolver->results());
        batch->start();
    });
    resolver->resolve(hosts);
}

// The requests in flight end; nothing new is sent. The report says what was done.
void FleetWindow::on_pushButton_fleet_cancel_clicked()
{
    if (!current)
        return;
    ui.pushButton_fleet_cancel->setEnabled(false);
    cancelled = true;
    current->interrupt();
}

void FleetWindow::closeEvent(QCloseEvent *event)
{
    if (!acting || closeWhenDone) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    if (!Prompts::question(this, title,
                           QStringLiteral("操作还在进行。关闭窗口将中止它（已发出的请求会完成），"
                                          "然后报告已完成的部分。确定关闭吗？")))
        return;
    closeWhenDone = true;
    on_pushButton_fleet_cancel_clicked();
}

// Per device, as lumoractl reports it; the rows acted on are read again.
void FleetWindow::report(const QString &verb, FleetBatch *batch)
{
    QList<FleetHost> hosts;
    for (DeviceJob *job : batch->jobs())
        hosts << job->host();
    fleet->refresh(hosts);
    // Failures first; any number of devices fits the box.
    QList<QJsonObject> failed;
    QList<QJsonObject> succeeded;
    for (const QJsonObject &r : batch->results())
        (r.value("ok").toBool() ? succeeded : failed) << r;
    const QString summary = QStringLiteral("共 %1 台：成功 %2 台，失败 %3 台")
                                .arg(failed.size() + succeeded.size())
                                .arg(succeeded.size())
                                .arg(failed.size());
    QString details = textReport(verb, failed + succeeded).trimmed();
    for (const QString &note : sharedSerialNotes(batch->results()))
        details += QStringLiteral("\n注意：") + note;
    Prompts::report(this, title, summary, details);
}

bool FleetWindow::refuseWhileActing()
{
    if (acting)
        Prompts::information(this, title, QStringLiteral("上一个操作还在进行，请等它结束"));
    return acting;
}

void FleetWindow::on_pushButton_fleet_sync_clicked()
{
    if (refuseWhileActing())
        return;
    const QList<FleetHost> hosts = chosenHosts();
    if (!hosts.isEmpty())
        run(syncClocks(hosts, this), [this](FleetBatch *b) { report("sync-clock", b); });
}

void FleetWindow::on_pushButton_fleet_backup_clicked()
{
    if (refuseWhileActing())
        return;
    const QList<FleetHost> hosts = chosenHosts();
    if (hosts.isEmpty())
        return;
    const QString folder = Prompts::folderName(QStringLiteral("备份到文件夹"), QDir::currentPath());
    if (!folder.isEmpty())
        run(backUpInto(hosts, folder, this), [this](FleetBatch *b) { report("backup", b); });
}

void FleetWindow::on_pushButton_fleet_restore_clicked()
{
    if (refuseWhileActing())
        return;
    const QList<FleetHost> hosts = chosenHosts();
    if (hosts.isEmpty())
        return;
    const QString path = Prompts::openFileName(QStringLiteral("恢复设备配置"), QDir::currentPath(),
                                               QStringLiteral("*.json"));
    if (path.isEmpty())
        return;
    QJsonObject backup;
    const QString problem = loadBackup(path, &backup);
    if (!problem.isEmpty()) {
        Prompts::information(this, title, QStringLiteral("恢复失败：") + problem);
        return;
    }
    // Audio files kept beside the backup are uploaded where a device lacks them. The operator
    // sees what would change on each device, and which are not the backup's, before any is sent.
    RestoreOptions options;
    options.localFiles = localAudioFiles(QFileInfo(path).absolutePath());
    options.force = true; // the question names every device that is not the backup's
    // The preview may end after this function has returned, so the lambda holds copies of backup
    // and options. The true asks for a dry run; confirmRestore() passes false.
    run(restoreOnto(hosts, backup, options, true, this),
        [=](FleetBatch *preview) { confirmRestore(preview, backup, options); });
}

// One line a device, then the changes of the first one to change (a backup usually makes the
// same changes everywhere), and the question.
void FleetWindow::confirmRestore(FleetBatch *preview, const QJsonObject &backup,
                                 const RestoreOptions &options)
{
    if (cancelled)
        return; // cancelled (or the window closed) while the devices were being looked at
    const int shownSteps = 30;
    QList<FleetHost> targets;
    QStringList refusedLines; // devices that cannot be restored come first
    QStringList lines;
    QStringList firstSteps;
    int unchanged = 0;
    for (DeviceJob *job : preview->jobs()) {
        const RestoreReport r = RestoreReport::read(job->result());
        const QString host = job->host().display();
        if (!r.previewed) {
            refusedLines << QStringLiteral("%1：无法读取，不恢复（%2）").arg(host, r.error);
            continue;
        }
        if (r.wouldDo.isEmpty()) {
            ++unchanged;
            lines << QStringLiteral("%1：无需修改").arg(host);
            continue;
        }
        QString line = QStringLiteral("%1：将进行 %2 项修改").arg(host).arg(r.wouldDo.size());
        if (!r.otherDevice.isEmpty())
            line += QStringLiteral("；注意：这不是备份所来自的设备（%1）").arg(r.otherDevice);
        if (!r.missingFiles.isEmpty())
            line += QStringLiteral("；缺少音频文件：") + r.missingFiles.join(QStringLiteral("、"));
        lines << line;
        if (targets.isEmpty())
            firstSteps = r.wouldDo;
        targets << job->host();
    }
    lines = refusedLines + lines;
    for (const QString &note : sharedSerialNotes(preview->results()))
        lines << QStringLiteral("注意：") + note;
    const QString counts = QStringLiteral("共 %1 台：%2 台将修改，%3 台无需修改，%4 台无法读取")
                               .arg(preview->jobs().size())
                               .arg(targets.size())
                               .arg(unchanged)
                               .arg(refusedLines.size());
    if (targets.isEmpty()) {
        Prompts::report(this, title, counts, lines.join('\n'));
        return;
    }
    lines << QStringLiteral("%1 的修改：").arg(targets.first().display());
    for (const QString &step : firstSteps.mid(0, shownSteps))
        lines << "  " + step;
    if (firstSteps.size() > shownSteps)
        lines << QStringLiteral("  ……（另有 %1 项）").arg(firstSteps.size() - shownSteps);
    if (!Prompts::report(this, QStringLiteral("恢复设备配置"),
                         counts + QStringLiteral("。确定恢复这 %1 台设备吗？").arg(targets.size()),
                         lines.join('\n'), true))
        return;
    run(restoreOnto(targets, backup, options, false, this),
        [this](FleetBatch *b) { report("restore", b); });
}

void FleetWindow::on_pushButton_fleet_open_clicked()
{
    const QList<FleetHost> hosts = chosenHosts();
    // With several rows selected, only the first host is opened.
    if (!hosts.isEmpty())
        emit openRequested(hosts.first());
}

void FleetWindow::on_tableWidget_fleet_cellDoubleClicked(int row, int)
{
    // row is a position in the sorted table, not a monitor index, so it goes through hostAt().
    emit openRequested(hostAt(row));
}
