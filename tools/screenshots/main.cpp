// Renders the main window's pages to PNG files for the README. Run by
// scripts/screenshots.sh against the device simulator's demo week; the MP3 files in the
// folder given second go through the batch upload.
#include "app/mainwindow.h"
#include "broadcast/broadcastpanel.h"
#include "broadcast/castlink.h"
#include "devicecfg/mixerpage.h"
#include "devicecfg/settingspage.h"
#include "files/batchupload.h"
#include "files/filespage.h"
#include "fleet/fleetmonitor.h"
#include "fleetview/fleetwindow.h"
#include "liveroom/giftpage.h"
#include "liveroom/line_ctrl.h"
#include "overlays/overlaypage.h"
#include "overlays/overlays.h"
#include "plans/calendardialog.h"
#include "plans/planspage.h"
#include "plans/taskspage.h"
#include "plans/weekviewdialog.h"
#include "widgets/prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QListWidget>
#include <QQuickWidget>
#include <QStackedWidget>
#include <QTextCodec>
#include <QTimer>

#include <memory>

namespace
{

// The broadcast side of the window during a broadcast to the window's device, a device of the
// fleet and an address nothing answers on, once that one was retried.
void shootGroupPaging(MainWindow &window, const QString &out)
{
    // The lookups here go by type and object name, so renaming one of these widgets in the form
    // breaks this step without a compile error.
    auto *panel = window.findChild<BroadcastPanel *>();
    auto *targets = panel->findChild<QListWidget *>("listWidget_cast_targets");
    for (int i = 0; i < targets->count(); ++i) {
        // The host is read from the item's user data, not from its label. Targets with other hosts
        // keep the check state they already had.
        const QString host = targets->item(i)->data(Qt::UserRole).toString();
        if (host == "127.0.3.1" || host == "127.0.3.9")
            targets->item(i)->setCheckState(Qt::Checked);
    }
    auto *inputs = panel->findChild<QComboBox *>("comboBox_yinyuan2");
    // findText() gives -1 when the source is not listed. The test keeps the current choice in that
    // case, where setCurrentIndex(-1) would clear it.
    if (inputs->findText("tone.monitor") >= 0)
        inputs->setCurrentIndex(inputs->findText("tone.monitor"));
    auto *button = panel->findChild<QAbstractButton *>("pushButton_29");
    button->click();
    // Two whole retry periods and 1.5 seconds more, so that the picture shows the unanswered
    // target after a retry. With panel as the context, the shot is dropped if the panel goes
    // first.
    QTimer::singleShot(CastLink::RetryMs * 2 + 1500, panel, [panel, button, out] {
        panel->grab().save(QDir(out).filePath("grouppaging.png"));
        // The grab lies between two clicks of the same button. This is the last picture of the
        // chain, so quitting here is what lets main() return.
        button->click();
        QApplication::quit();
    });
}

// The fleet view over the devices of fleet.txt, once each was read, then the broadcast.
void shootFleet(MainWindow &window, const QString &out)
{
    // The slot is called before the view is looked up, so a view that the slot itself creates is
    // found too.
    window.findChild<SettingsPage *>()->on_pushButton_fleetview_clicked();
    auto *view = window.findChild<FleetWindow *>();
    view->resize(1100, 330);
    // The lambda needs the handle of its own connection, which connect() returns only after the
    // lambda was made. Both therefore share one heap object, filled in by the assignment.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(view->monitor(), &FleetMonitor::readingsFinished, view,
                             [&window, view, out, once] {
                                 // One round of readings is enough: left connected, a later round
                                 // would take the picture again and start a second broadcast.
                                 QObject::disconnect(*once);
                                 // The delay returns to the event loop, so the last readings can
                                 // be painted before the grab.
                                 QTimer::singleShot(500, view, [&window, view, out] {
                                     view->grab().save(QDir(out).filePath("fleetview.png"));
                                     view->hide();
                                     shootGroupPaging(window, out);
                                 });
                             });
}

// The week view of the current week, then the batch upload of every MP3 in musicDir, then the
// fleet view.
void shootWeekAndBatch(MainWindow &window, const QString &out, const QString &musicDir)
{
    // The overlay windows were shown by the timer step in main() and are done with by now.
    const OverlayPage *overlays = window.findChild<OverlayPage *>();
    for (QWidget *w : {static_cast<QWidget *>(overlays->playerWindow()),
                       static_cast<QWidget *>(overlays->queueWindow()),
                       static_cast<QWidget *>(overlays->rulesWindow())})
        w->hide();
    window.findChild<TasksPage *>()->on_pushButton_weekview_clicked();
    auto *week = window.findChild<WeekViewDialog *>();
    // The rest of the chain hangs on this signal. It has to come after this connect(): one emitted
    // while the slot above was still running would go unseen.
    QObject::connect(week, &WeekViewDialog::loaded, &window, [&window, week, out, musicDir] {
        QTimer::singleShot(300, &window, [&window, week, out, musicDir] {
            week->grab().save(QDir(out).filePath("weekview.png"));
            week->hide();
            // The school calendar of the working folder, month by month.
            window.findChild<PlansPage *>()->on_pushButton_calendar_clicked();
            CalendarDialog *calendar = window.findChild<PlansPage *>()->calendarDialog();
            calendar->resize(1240, 640);
            // The calendar is grabbed in the same pass, with no timer, so the pending resize and
            // layout events are handled here first.
            QApplication::processEvents();
            calendar->grab().save(QDir(out).filePath("calendar.png"));
            calendar->hide();
            // Index 7 is the page that main() saves as "files"; it has to be in front because the
            // whole window is grabbed once the uploads end.
            window.findChild<QStackedWidget *>("stackedWidget")->setCurrentIndex(7);
            // Connected before add() is called below, so the end of even a very short batch is not
            // missed.
            QObject::connect(window.findChild<FilesPage *>()->batchUpload(), &BatchUpload::finished,
                             &window, [&window, out] {
                                 QTimer::singleShot(500, &window, [&window, out] {
                                     window.grab().save(QDir(out).filePath("batchupload.png"));
                                     shootFleet(window, out);
                                 });
                             });
            // Sorted by name, so the rows come in the same order for the same folder. Absolute
            // paths keep the files reachable whatever the working folder.
            QStringList paths;
            for (const QFileInfo &f :
                 QDir(musicDir).entryInfoList({"*.mp3"}, QDir::Files, QDir::Name))
                paths << f.absoluteFilePath();
            window.findChild<FilesPage *>()->batchUpload()->add(paths);
        });
    });
}

} // namespace

// The pictures are taken in a chain of timers and signals, each step starting the next. The
// lambdas hold main()'s locals by reference, which works because main() stays in app.exec() until
// the chain quits.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // On Unix, Qt decodes the program's arguments with this codec as well, so it is set before
    // they are read.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    const QString out = app.arguments().value(1, "screenshots");
    // QPixmap and QImage do not create folders when saving; mkpath() also succeeds when the folder
    // is already there.
    QDir().mkpath(out);
    // Installed before the window is built, so that prompts from its constructor are caught too.
    // Declared first, it also outlives the window.
    Prompts::Recorder quiet; // no modal boxes while rendering
    Prompts::install(&quiet);

    MainWindow window;
    window.show();
    // These slots are called directly, in place of clicks, ahead of the 1.5 second wait that gives
    // the pages time to fill.
    window.findChild<SettingsPage *>()->on_pushButton_71_clicked();
    window.findChild<MixerPage *>()->on_pushButton_27_clicked();
    window.findChild<FilesPage *>()->flash_filelist();
    window.findChild<TasksPage *>()->on_pushButton_25_clicked();
    auto *stack = window.findChild<QStackedWidget *>("stackedWidget");
    // Index in the stacked widget and file name without its ending: {2, "tasks"} is saved as
    // tasks.png. The indexes must follow the order of the pages in the form.
    const QList<QPair<int, QString>> pages = {
        {2, "tasks"}, {3, "settings"}, {4, "plans"}, {5, "mixer"}, {7, "files"}};
    QTimer::singleShot(1500, [&] {
        for (const auto &p : pages) {
            stack->setCurrentIndex(p.first);
            // Lets the page just switched to be laid out before the grab.
            QApplication::processEvents();
            window.grab().save(QDir(out).filePath(p.second + ".png"));
        }
        // The overlay windows, with sample content, on their transparent background.
        line_ctrl *controller = window.findChild<GiftPage *>()->controller();
        const OverlayPage *overlayPage = window.findChild<OverlayPage *>();
        // The controller's signals are emitted from here, so the overlays get content without a
        // live room.
        emit controller->current1(":/image/sample_avatar.png", "小明", "x2 转一圈",
                                  ":/image/gift_2.png");
        // Four waiting entries, numbered 1 to 4, from 观众1 to 观众4.
        for (int i = 0; i < 4; ++i)
            emit controller->add_in_waitList(5, i + 1, 2, QString("观众%1").arg(i + 1),
                                             ":/image/sample_avatar.png", "玫瑰",
                                             ":/image/gift_2.png", "s", "1");
        QJsonArray rules;
        // arg() replaces every %1 in the text, so i = 3 gives "礼物3 开关3秒" with the picture
        // gift_3.png.
        for (int i = 1; i <= 5; ++i)
            rules.append(QJsonObject{{"imageurl", QString(":/image/gift_%1.png").arg(i)},
                                     {"lwinfo", QString("礼物%1 开关%1秒").arg(i)},
                                     {"wzc", "#83efbd"},
                                     {"mbc", "white"},
                                     {"tsize", 24}});
        overlayPage->rulesWindow()->in_json(0, rules);
        const QList<QPair<OverlayWindow *, QString>> overlays = {
            {overlayPage->playerWindow(), "overlay-player"},
            {overlayPage->queueWindow(), "overlay-queue"},
            {overlayPage->rulesWindow(), "overlay-rules"}};
        for (const auto &o : overlays)
            o.first->show();
        // The list is copied because it belongs to the outer lambda, which has returned when this
        // timer fires. What is taken by reference and used here lives in main().
        QTimer::singleShot(1500, [&, overlays] {
            // Reads the frame the Quick scene rendered, with its alpha channel, which PNG keeps.
            for (const auto &o : overlays)
                o.first->quickWidget->grabFramebuffer().save(QDir(out).filePath(o.second + ".png"));
            // Without a second argument the folder is an empty path, which QDir takes as the
            // current folder.
            shootWeekAndBatch(window, out, app.arguments().value(2));
        });
    });
    return app.exec();
}
