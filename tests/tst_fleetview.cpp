// The window's list of all devices ("设备列表"), against one simulator serving several devices:
// one address listed is not served at all and one device answers later than the view waits.
#include "fleet/backupfile.h"
#include "fleet/deviceslots.h"
#include "fleet/fleetactions.h"
#include "fleet/fleetbatch.h"
#include "fleet/fleetcolumns.h"
#include "fleet/fleetmonitor.h"
#include "fleet/hosts.h"
#include "fleetview/fleetwindow.h"
#include "support/privatenetwork.h"
#include "support/windowfixture.h"

#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTableWidget>
#include <QtTest>

namespace
{

const QStringList served = {"127.0.5.1", "127.0.5.2", "127.0.5.3"};
const QString late = "127.0.5.4";
const QString unserved = "127.0.5.9";
const int lateMs = 4000;
// In a network namespace of the test's own: 10.6.0.0/16 leads to a link where nobody answers
// (its devices are silent: a connection waits until it times out), 10.8.0.0/16 has no route
// (network unreachable) and 10.9.0.0/16 is unreachable (no route to host).
const QString quietNetworks = "ip link add v0 type veth peer name v1 && ip link set v1 up && "
                              "ip addr add 10.7.0.1/24 dev v0 && ip link set v0 up && "
                              "ip neigh add 10.7.0.2 lladdr 02:00:00:00:00:02 dev v0 nud permanent "
                              "&& ip route add 10.6.0.0/16 via 10.7.0.2 && "
                              "ip route add unreachable 10.9.0.0/16";
const int viewTimeoutMs = 1500;

// Replaces whatever the file held; a failed open or a short write gives false. Relative paths land
// in the current directory, where the tests also look for fleet.txt.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

} // namespace

class TestFleetView : public QObject
{
    Q_OBJECT
    WindowFixture f{"127.0.0.120"};
    SimFleetProcess fleet{"127.0.5.1-127.0.5.4"};
    QList<SimControl> devices; // served, in order
    // Found among the children of f.window, so not owned here. Null until a test opens the view;
    // the helpers below dereference it unchecked and may be called only after that.
    FleetWindow *view = nullptr;

    QTableWidget *table() const { return view->findChild<QTableWidget *>("tableWidget_fleet"); }
    void click(const char *name) const
    {
        view->findChild<QAbstractButton *>(QString::fromLatin1(name))->click();
    }
    // Looked up afresh on each call, since sorting moves rows. The text has to match exactly as
    // listed: a host entered with a port is not found without it. Gives -1 if there is no such
    // row.
    int rowOf(const QString &host) const
    {
        for (int r = 0; r < table()->rowCount(); ++r)
            if (table()->item(r, HostColumn)->text() == host)
                return r;
        return -1;
    }
    // A missing row reads as an empty string, so a comparison fails with a message instead of
    // dereferencing a null item.
    QString cell(const QString &host, int column) const
    {
        const int r = rowOf(host);
        return r < 0 ? QString() : table()->item(r, column)->text();
    }
    void choose(const QStringList &hosts) const
    {
        // Select adds to what is already selected, so the old selection has to go first; otherwise
        // rows from an earlier call would take part in the next action.
        table()->clearSelection();
        for (const QString &h : hosts)
            table()->selectionModel()->select(table()->model()->index(rowOf(h), 0),
                                              QItemSelectionModel::Select |
                                                  QItemSelectionModel::Rows);
    }
    // Plans beside the default one: the device at i holds `count` of them in all.
    void holdPlans(int i, int count) const
    {
        // Starts from the plans the device has now and appends ids 2 to count, so it relies on the
        // device holding just its default plan. With count 3, ids 2 and 3 join it, making three; a
        // second call on the same device would append those ids again.
        QJsonArray plans = devices[i].state().value("plans").toArray();
        for (int id = 2; id <= count; ++id)
            plans.append(QJsonObject{{"id", id},
                                     {"name", QString("方案%1").arg(id)},
                                     {"status", 1},
                                     {"startdate", "2024-05-01"},
                                     {"enddate", "2024-09-30"}});
        devices[i].setState({{"plans", plans}});
    }
    // Opens the view on a fleet.txt holding these lines and waits until every row was read.
    bool openView(const QByteArray &fleetTxt)
    {
        if (!writeText("fleet.txt", fleetTxt) || !f.openWithDevice())
            return false;
        // f.click() presses a button of the main window, while the class's own click() searches
        // the fleet view, which exists only after this.
        f.click("pushButton_fleetview");
        view = f.window->findChild<FleetWindow *>();
        if (!view || !view->isVisible())
            return false;
        view->monitor()->setTimeout(viewTimeoutMs);
        return waitForReadings();
    }
    bool waitForReadings() const
    {
        // A row is settled once it has left Unread and no reading of its host is running. An empty
        // list passes at once, which lets openView("") work. The limit of 14 seconds leaves room
        // for the late device.
        return QTest::qWaitFor(
            [this] {
                for (const FleetRow &r : view->monitor()->rows())
                    if (r.state == FleetRow::Unread || view->monitor()->isReading(r.host))
                        return false;
                return true;
            },
            lateMs + 10000);
    }
    // Returns at once if any text is already recorded, so a test waiting for a second action's box
    // must first replace the recorder, as restoreOntoTwoRows() does.
    bool waitForBox() const
    {
        return QTest::qWaitFor([this] { return !f.prompts.texts().isEmpty(); }, 20000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.sim->started());
        QVERIFY2(fleet.started(), fleet.output().constData());
        for (const QString &a : served)
            devices << fleet.device(a);
    }
    void init()
    {
        f.reset();
        for (const SimControl &d : devices)
            d.resetDevice();
        // Every reading request to the late device is answered after the view gave up.
        const SimControl slow = fleet.device(late);
        slow.clear();
        for (const char *path :
             {"/user/get_config", "/user/list_plant", "/user/list_alltask", "/user/listfile"})
            slow.canned(path, "{\"res\":true}", 1, lateMs, 100);
        // Drops the pointer to the previous test's view, so that a test forgetting to open one
        // meets null and not a stale window.
        view = nullptr;
    }

    // Every listed device gets a row; the unserved and the late one are offline with a reason
    // and stand out; the late one holds up no other row.
    void rowsAndStates()
    {
        // The view is opened by hand here and not through openView(), because rowUpdated has to be
        // connected before the wait for readings starts. The file has five lines, but the one
        // starting with # gives no row, hence the four rows expected below.
        QVERIFY(writeText("fleet.txt", "# the school\n" + served[0].toUtf8() + "\n" +
                                           served[1].toUtf8() + "\n" + unserved.toUtf8() + "\n" +
                                           late.toUtf8() + "\n"));
        QVERIFY(f.openWithDevice());
        QStringList readWhileLateWaited;
        f.click("pushButton_fleetview");
        view = f.window->findChild<FleetWindow *>();
        QVERIFY(view && view->isVisible());
        view->monitor()->setTimeout(viewTimeoutMs);
        FleetHost lateHost;
        QString why;
        QVERIFY(parseHost(late, &lateHost, &why));
        connect(view->monitor(), &FleetMonitor::rowUpdated, this, [&](int index) {
            const FleetRow &r = view->monitor()->rows()[index];
            // Notes only hosts that came online while the late one was still being read; one that
            // finished before or after that span is left out, so the list proves that the readings
            // overlap.
            if (r.state == FleetRow::Online && view->monitor()->isReading(lateHost))
                readWhileLateWaited << r.host.entered;
        });
        QVERIFY(waitForReadings());
        QTest::qWait(400); // the table is repainted with what came

        QCOMPARE(table()->rowCount(), 4);
        for (const QString &h : {served[0], served[1]}) {
            QCOMPARE(cell(h, StateColumn), QString("在线"));
            QCOMPARE(cell(h, VersionColumn), QString("5"));
            QVERIFY(!cell(h, SerialColumn).isEmpty());
            QCOMPARE(cell(h, PlansColumn), QString("1"));
            QVERIFY(!cell(h, UpdatedColumn).isEmpty());
            // A default brush means no background was set on the item; the offline rows below must
            // have one.
            QVERIFY(table()->item(rowOf(h), StateColumn)->background() == QBrush());
        }
        for (const QString &h : {unserved, late}) {
            QVERIFY2(cell(h, StateColumn).startsWith("离线："), qPrintable(cell(h, StateColumn)));
            QVERIFY(table()->item(rowOf(h), HostColumn)->background() != QBrush());
        }
        QVERIFY(readWhileLateWaited.contains(served[0]));
        QVERIFY(readWhileLateWaited.contains(served[1]));
    }

    // Thousands of listed devices that fail inside their own start (no route to the network,
    // no route to the host) on a thread with a small stack: each ends on its own, named by
    // its reason, and the readings' thread lives on. Only inside a network namespace of the
    // test's own, where those addresses lead nowhere.
    void manyUnreachableDevices()
    {
        RUN_IN_PRIVATE_NETWORK(quietNetworks + " && ulimit -s 512");
        QByteArray list;
        for (int i = 0; i < 1500; ++i)
            list += QString("10.8.%1.%2\n10.9.%1.%2\n").arg(i / 200).arg(i % 200 + 1).toUtf8();
        list += served[0].toUtf8() + "\n";
        QVERIFY(writeText("many.txt", list));
        FleetMonitor monitor("many.txt");
        QString why;
        QVERIFY2(monitor.load(&why), qPrintable(why));
        QCOMPARE(monitor.rows().size(), 3001);
        QSignalSpy finished(&monitor, &FleetMonitor::readingsFinished);
        monitor.refresh();
        QVERIFY(finished.wait(120000));
        QMap<FailureReason, int> reasons;
        for (const FleetRow &r : monitor.rows())
            ++reasons[r.state == FleetRow::Online ? FailureReason::None : r.failure];
        QCOMPARE(reasons.value(FailureReason::NetworkUnreachable), 1500);
        QCOMPARE(reasons.value(FailureReason::NoRouteToHost), 1500);
        QCOMPARE(reasons.value(FailureReason::None), 1);
        QCOMPARE(fleetCellText(monitor.rows()[0], StateColumn, false),
                 QString("离线：network unreachable"));
        QCOMPARE(fleetCellText(monitor.rows()[1], StateColumn, false),
                 QString("离线：no route to host"));
    }

    // One budget of descriptors for the whole process: under a low limit on open files, the
    // readings of 400 silent devices leave room for a backup of the 20 live ones meanwhile.
    void sharedDescriptorBudget()
    {
        RUN_IN_PRIVATE_NETWORK(quietNetworks + " && ulimit -n 700");
        SimFleetProcess live("127.0.6.1-127.0.6.20");
        QVERIFY2(live.started(), live.output().constData());
        QByteArray list;
        QList<FleetHost> liveHosts;
        for (int i = 1; i <= 400; ++i) {
            list += QString("10.6.%1.%2\n").arg(i / 200).arg(i % 200 + 1).toUtf8();
            if (i % 20 == 0) {
                FleetHost h;
                QString why;
                QVERIFY(parseHost(QString("127.0.6.%1").arg(i / 20), &h, &why));
                liveHosts << h;
                list += h.host.toUtf8() + "\n";
            }
        }
        QVERIFY(writeText("budget.txt", list));
        FleetMonitor monitor("budget.txt");
        QString why;
        QVERIFY(monitor.load(&why));
        monitor.setTimeout(3000);
        QSignalSpy read(&monitor, &FleetMonitor::readingsFinished);
        monitor.refresh();
        QTRY_VERIFY(DeviceSlots::shared().inUse() >= DeviceSlots::shared().total() / 2);
        QTemporaryDir folder;
        FleetBatch *backup = backUpInto(liveHosts, folder.path(), this);
        QSignalSpy done(backup, &FleetBatch::finished);
        backup->start();
        QVERIFY(done.wait(60000));
        QStringList failed;
        for (DeviceJob *job : backup->jobs())
            if (!backup->succeeded(job))
                failed << job->host().display() + ": " + backup->error(job);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join('\n')));
        QVERIFY(read.wait(60000));
        int timedOut = 0;
        for (const FleetRow &r : monitor.rows())
            timedOut += r.failure == FailureReason::TimedOut;
        QCOMPARE(timedOut, 400);
        delete backup;
        QCOMPARE(DeviceSlots::shared().inUse(), 0);
        {
            FleetMonitor dropped("budget.txt");
            QVERIFY(dropped.load(&why));
            dropped.refresh();
            QTRY_VERIFY(DeviceSlots::shared().inUse() > 0);
        } // while reading: its slots go back
        QTRY_COMPARE(DeviceSlots::shared().inUse(), 0);
    }

    // A refresh that changes the column the table is sorted by puts the rows in order again;
    // one that leaves it as it was keeps them where they are.
    void rowsFollowTheSortedColumn()
    {
        QVERIFY(openView((served[0] + "\n" + served[1] + "\n").toUtf8()));
        QTest::qWait(400); // the table is repainted with what came
        table()->sortItems(HostColumn, Qt::AscendingOrder);
        QCOMPARE(rowOf(served[0]), 0);

        // The second device now has two plans and the first still one, so the plan counts differ
        // from the order the next sort has to produce only after the later change.
        holdPlans(1, 2);
        click("pushButton_fleet_refresh");
        QTRY_COMPARE(cell(served[1], PlansColumn), QString("2"));
        QCOMPARE(rowOf(served[0]), 0); // sorted by host: nothing moved

        // Ascending by plans gives 1, 2, so the first host stays on top. Raising it to three makes
        // the counts 3 and 2, and the refresh alone must move it to row 1.
        table()->sortItems(PlansColumn, Qt::AscendingOrder);
        QCOMPARE(rowOf(served[0]), 0);
        holdPlans(0, 3);
        click("pushButton_fleet_refresh");
        QTRY_COMPARE(cell(served[0], PlansColumn), QString("3"));
        QCOMPARE(rowOf(served[0]), 1); // three plans after two
    }

    // What a refresh changed reaches the screen, though only the changed cells are painted
    // again: each cell shows what a full painting of the window shows.
    void changedCellsReachTheScreen()
    {
        QVERIFY(openView((served[0] + "\n" + served[1] + "\n").toUtf8()));
        // Takes one cell's picture either from the screen or from a fresh rendering by grab(). The
        // cell's rectangle is in viewport coordinates, so it is mapped to the view before cutting
        // it out; the cut fits as long as one widget unit is one image pixel.
        const auto shown = [this](const QString &host, int column, bool onScreen) {
            const QRect cell = table()->visualItemRect(table()->item(rowOf(host), column));
            const QRect inView(table()->viewport()->mapTo(view, cell.topLeft()), cell.size());
            const QPixmap all = onScreen ? view->screen()->grabWindow(view->winId()) : view->grab();
            return all.toImage().copy(inView);
        };
        // A region that was not repainted after a change keeps its old pixels on the screen while
        // grab() draws the new ones, so the two pictures differ.
        const auto upToDate = [&](const QString &host) {
            for (int column : {PlansColumn, StateColumn})
                if (shown(host, column, true) != shown(host, column, false))
                    return false;
            return true;
        };
        // Settles the starting picture first, so that a later difference can come only from the
        // refresh.
        QTRY_VERIFY(upToDate(served[1]));
        holdPlans(1, 2);
        click("pushButton_fleet_refresh");
        QTRY_COMPARE(cell(served[1], PlansColumn), QString("2"));
        QTRY_VERIFY(upToDate(served[1]));
        // Going offline: the whole row turns red.
        for (const char *path :
             {"/user/get_config", "/user/list_plant", "/user/list_alltask", "/user/listfile"})
            devices[1].canned(path, "{\"res\":true}", 1, lateMs, 100);
        click("pushButton_fleet_refresh");
        // The row goes offline only after the view's timeout, so the wait is 9 seconds here,
        // longer than the default of QTRY_VERIFY.
        QTRY_VERIFY_WITH_TIMEOUT(cell(served[1], StateColumn).startsWith("离线"), lateMs + 5000);
        QTRY_VERIFY(upToDate(served[1]));
        const QImage state = shown(served[1], StateColumn, true);
        // Sampled four pixels from the right edge at half height, to meet the background and not
        // the text. For a cell 100 wide and 30 high that is the point (96, 15).
        QCOMPARE(state.pixelColor(state.width() - 4, state.height() / 2), QColor(158, 52, 52));
    }

    // The list is kept in fleet.txt as lumoractl --hosts reads it.
    void addRemoveImport()
    {
        QVERIFY(openView(""));
        auto *edit = view->findChild<QLineEdit *>("lineEdit_fleet_host");
        for (const QString &text : {served[0], served[1] + ":12080", QString("[::1]:9")}) {
            edit->setText(text);
            click("pushButton_fleet_add");
        }
        QCOMPARE(f.prompts.texts(), QStringList());
        for (const QString &bad : {QString("not a host!"), served[0]}) {
            edit->setText(bad);
            click("pushButton_fleet_add");
        }
        QCOMPARE(f.prompts.texts().size(), 2);
        QVERIFY(f.prompts.texts()[0].startsWith("添加失败："));
        QVERIFY(f.prompts.texts()[1].contains("already listed"));

        choose({"[::1]:9"});
        click("pushButton_fleet_remove");
        QVERIFY(writeText("more.txt", served[1].toUtf8() + "\n" + served[2].toUtf8() +
                                          " # hall\n\n" + late.toUtf8() + "\n"));
        f.prompts.nextFileNames << QDir::current().filePath("more.txt");
        click("pushButton_fleet_import");
        QCOMPARE(f.prompts.texts().last(), QString("已导入 2 台设备"));

        HostsFile kept;
        QString why;
        QVERIFY2(HostsFile::read("fleet.txt", &kept, &why), qPrintable(why));
        QStringList texts;
        for (const FleetHost &h : kept.hosts())
            texts << h.entered;
        QCOMPARE(texts, (QStringList{served[0], served[1] + ":12080", served[2], late}));
        QCOMPARE(table()->rowCount(), 4);
    }

    // A list with bad lines: the good rows are shown and the bad lines above the table; an
    // add, an import or a removal keeps the bad lines, the comments and the hand edits made
    // while the window is open, in their order.
    void badLinesAndHandEdits_data()
    {
        QTest::addColumn<QString>("change"); // add, import, remove
        QTest::newRow("add") << "add";
        QTest::newRow("import") << "import";
        QTest::newRow("remove") << "remove";
    }
    void badLinesAndHandEdits()
    {
        QFETCH(QString, change);
        const QByteArray original = "# the school\n" + served[0].toUtf8() +
                                    "  # hall\n192.168.001.010\n\n" + served[1].toUtf8() +
                                    "\nnot a host!\n";
        QVERIFY(openView(original));
        auto *problems = view->findChild<QLabel *>("label_fleet_problems");
        QVERIFY(problems->isVisible());
        QVERIFY2(problems->text().contains("line 3: 192.168.001.010: "),
                 qPrintable(problems->text()));
        QVERIFY(problems->text().contains("line 6: "));
        QCOMPARE(table()->rowCount(), 2);
        QTRY_COMPARE(cell(served[1], StateColumn), QString("在线"));

        // Added by hand while the window is open.
        QFile list("fleet.txt");
        QVERIFY(list.open(QIODevice::Append));
        list.write(served[2].toUtf8() + " # added by hand\n");
        list.close();
        QByteArray expected = original + served[2].toUtf8() + " # added by hand\n";
        if (change == "add") {
            view->findChild<QLineEdit *>("lineEdit_fleet_host")->setText(late);
            click("pushButton_fleet_add");
            expected += late.toUtf8() + "\n";
        } else if (change == "import") {
            QVERIFY(writeText("more.txt", late.toUtf8() + "\n0x7f.0.0.1\n"));
            f.prompts.nextFileNames << QDir::current().filePath("more.txt");
            click("pushButton_fleet_import");
            QVERIFY(f.prompts.texts().last().startsWith("已导入 1 台设备；"));
            QVERIFY(f.prompts.texts().last().contains("line 2: 0x7f.0.0.1: "));
            expected += late.toUtf8() + "\n";
        } else {
            choose({served[0]});
            click("pushButton_fleet_remove");
            expected.replace(served[0].toUtf8() + "  # hall\n", "");
        }
        QVERIFY(list.open(QIODevice::ReadOnly));
        QCOMPARE(list.readAll(), expected);
        QCOMPARE(table()->rowCount(), change == "remove" ? 2 : 4);
        QVERIFY(rowOf(served[2]) >= 0);
        QVERIFY(problems->text().contains(change == "remove" ? "line 2: 192.168.001.010: "
                                                             : "line 3: 192.168.001.010: "));
    }

    // A file that is mostly not hosts (another list saved over it): the first bad lines are
    // named and the rest counted, in a box of a few lines, not one line per bad line.
    void manyBadLines()
    {
        QByteArray text = served[0].toUtf8() + "\n";
        for (int i = 0; i < 5000; ++i)
            text += "room " + QByteArray::number(i) + ";bell\n";
        QVERIFY(openView(text));
        const QString shown = view->findChild<QLabel *>("label_fleet_problems")->text();
        QVERIFY2(shown.count('\n') < 30, qPrintable(shown.left(2000)));
        QVERIFY(shown.contains("line 2: room 0;bell: "));
        QVERIFY2(shown.contains("5000"), qPrintable(shown));
        QCOMPARE(table()->rowCount(), 1);
    }

    // A hand edit is shown at the next reading of all rows, without a change in the window.
    void handEditIsFollowed()
    {
        QVERIFY(openView(served[0].toUtf8() + "\n"));
        QVERIFY(
            writeText("fleet.txt", served[0].toUtf8() + "\n" + served[1].toUtf8() + "\nbad!\n"));
        click("pushButton_fleet_refresh");
        QTRY_COMPARE(table()->rowCount(), 2);
        QTRY_COMPARE(cell(served[1], StateColumn), QString("在线"));
        QVERIFY(view->findChild<QLabel *>("label_fleet_problems")->text().contains("line 3: "));
    }

    // Sync on two rows sets those clocks and no other.
    void syncTwoRows()
    {
        QVERIFY(openView(served.join('\n').toUtf8()));
        // The third device is listed but not selected, so its count of zero below shows that the
        // action follows the selection.
        choose({served[0], served[1]});
        click("pushButton_fleet_sync");
        QVERIFY(waitForBox());
        const QString report = f.prompts.texts().first();
        QVERIFY2(report.count("clock set to") == 2, qPrintable(report));
        QCOMPARE(devices[0].requestsTo("/user/set_Time").size(), 1);
        QCOMPARE(devices[1].requestsTo("/user/set_Time").size(), 1);
        QCOMPARE(devices[2].requestsTo("/user/set_Time").size(), 0);
    }

    // One backup file per device into the chosen folder, named as lumoractl names them.
    // A folder that holds an older backup of a device keeps it beside the new one, dated; the
    // report says where it went.
    void backupThreeRows()
    {
        QVERIFY(openView(served.join('\n').toUtf8()));
        QVERIFY(QDir().mkpath("backups"));
        FleetHost first;
        QString why;
        QVERIFY(parseHost(served[0], &first, &why));
        const QByteArray older = "{\"an older backup\": true}\n";
        QVERIFY(writeText(QDir("backups").filePath(backupFileName(first)), older));
        choose(served);
        f.prompts.nextFileNames << QDir::current().filePath("backups");
        click("pushButton_fleet_backup");
        QVERIFY(waitForBox());
        for (const QString &h : served) {
            FleetHost host;
            QVERIFY(parseHost(h, &host, &why));
            QJsonObject doc;
            const QString path = QDir("backups").filePath(backupFileName(host));
            QCOMPARE(loadBackup(path, &doc), QString());
            QCOMPARE(doc.value("device").toObject().value("host").toString(), host.display());
        }
        const QString report = f.prompts.texts().first();
        QCOMPARE(report.count("wrote"), 3);
        QVERIFY2(report.startsWith("共 3 台：成功 3 台，失败 0 台"), qPrintable(report));
        const QStringList kept = QDir("backups").entryList({"127.0.5.1_12080 *.json"}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QVERIFY2(report.contains("the older backup kept as ") && report.contains(kept.first()),
                 qPrintable(report));
        QFile keptFile(QDir("backups").filePath(kept.first()));
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(keptFile.readAll(), older);
    }

    // Closing the window while an action runs asks first; then the action is cut short (no new
    // request; those in flight end), the report says what became of each device, and it closes.
    void closingWhileActing()
    {
        QVERIFY(openView(served[0].toUtf8() + "\n" + late.toUtf8() + "\n"));
        QVERIFY(QDir().mkpath("backups"));
        choose({served[0], late});
        f.prompts.nextFileNames << QDir::current().filePath("backups");
        click("pushButton_fleet_backup");
        QVERIFY(view->findChild<QAbstractButton *>("pushButton_fleet_cancel")->isVisible());
        QTRY_VERIFY(QFile::exists("backups/127.0.5.1_12080.json")); // the late one still runs
        f.prompts.nextAnswers << true;
        QVERIFY(!view->close()); // asked, and kept open until the action ends
        QCOMPARE(f.prompts.texts().size(), 1);
        QVERIFY2(f.prompts.texts()[0].startsWith("操作还在进行"), qPrintable(f.prompts.texts()[0]));
        QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), 20000);
        QCOMPARE(f.prompts.texts().size(), 2);
        // The late device's reading requests were all out: they end, and its backup with them.
        const QString report = f.prompts.texts()[1];
        QVERIFY2(report.startsWith("共 2 台：成功 2 台，失败 0 台") && report.count("wrote") == 2,
                 qPrintable(report));
    }

    // One backup onto two devices: the question lists both, and after yes both hold it.
    void restoreOntoTwoRows()
    {
        QVERIFY(openView(served.join('\n').toUtf8()));
        // Gives the source a second plan, so that the targets holding two plans at the end can be
        // told from targets left with their default one.
        devices[0].setState({{"plans", QJsonArray{SimControl::defaultPlan(),
                                                  QJsonObject{{"id", 2},
                                                              {"name", "早操"},
                                                              {"status", 1},
                                                              {"startdate", "2024-09-01"},
                                                              {"enddate", "2025-07-01"}}}}});
        choose({served[0]});
        f.prompts.nextFileNames << QDir::current().filePath("backups");
        QVERIFY(QDir().mkpath("backups"));
        click("pushButton_fleet_backup");
        QVERIFY(waitForBox());
        // Clears the backup's report, so that waitForBox() and shown.first() below refer to the
        // restore. The file name and the answer are queued on the new recorder, so they have to
        // come after this line.
        f.prompts = Prompts::Recorder();

        FleetHost source;
        QString why;
        QVERIFY(parseHost(served[0], &source, &why));
        choose({served[1], served[2]});
        f.prompts.nextFileNames << QDir("backups").absoluteFilePath(backupFileName(source));
        f.prompts.nextAnswers << true;
        click("pushButton_fleet_restore");
        QVERIFY(waitForBox());
        QCOMPARE(f.prompts.shown.first().title, QString("恢复设备配置"));
        const QString question = f.prompts.shown.first().text;
        // The hosts were listed without a port, yet the question names each with its port 12080.
        QVERIFY2(question.contains(served[1] + ":12080") &&
                     question.contains("确定恢复这 2 台设备吗？"),
                 qPrintable(question));
        // The first box is the question; the second appears after the answer, and the devices are
        // checked only then.
        QVERIFY(QTest::qWaitFor([this] { return f.prompts.shown.size() == 2; }, 20000));
        for (int i : {1, 2}) {
            const QJsonArray plans = devices[i].state().value("plans").toArray();
            QCOMPARE(plans.size(), 2);
        }
    }

    // Opening a row makes it the window's device: the pages' next request goes there.
    void openingADevice()
    {
        QVERIFY(openView(served.join('\n').toUtf8()));
        table()->setFocus();
        const int row = rowOf(served[1]);
        // visualItemRect() gives viewport coordinates, which is why the mouse events go to the
        // viewport and not to the table itself.
        const QPoint at = table()->visualItemRect(table()->item(row, HostColumn)).center();
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(QTest::qWaitFor([this] { return f.session()->url("").contains(served[1]); }, 5000));
        // Reading the fleet already asked this device for its plans, so only a count that grows
        // after the click shows that the page's request went there.
        const int before = devices[1].requestsTo("/user/list_plant").size();
        f.click("pushButton_getfangan");
        QVERIFY(QTest::qWaitFor(
            [&] { return devices[1].requestsTo("/user/list_plant").size() > before; }, 10000));
    }
};

QTEST_MAIN(TestFleetView)
#include "tst_fleetview.moc"
