#pragma once

#include "app/mainwindow.h"
#include "deviceapi/devicesession.h"
#include "simprocess.h"
#include "widgets/prompts.h"
#include "workdir.h"

#include <QAbstractButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QTextCodec>

#include <memory>

// A main window in a fresh working directory, talking to its own device simulator, with
// message boxes recorded instead of shown.
class WindowFixture
{
public:
    explicit WindowFixture(const QString &simAddress) : address(simAddress)
    {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        sim = std::make_unique<SimProcess>(simAddress);
        Prompts::install(&prompts);
    }
    ~WindowFixture() { Prompts::install(nullptr); }

    // Before each test: a new working directory and a simulator that forgot the last one.
    void reset()
    {
        window.reset();
        dir.reset(); // back to the starting folder before the next one is entered
        dir = std::make_unique<WorkDir>();
        prompts = Prompts::Recorder();
        sim->clear();
    }
    void storeSetting(const QString &file, const QString &key, const QString &value) const
    {
        QSettings s(file, QSettings::IniFormat);
        s.setValue(key, value);
    }
    // Opens the window against the simulator and waits for the start-up plan list.
    bool openWithDevice()
    {
        storeSetting("ip_sv.ini", "Settings/IPV4", address);
        if (!open() || !waitForRequests("/user/list_plant", 1))
            return false;
        QTest::qWait(100);
        return true;
    }
    bool open()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    bool waitForRequests(const QString &path, int count) const
    {
        return QTest::qWaitFor([&] { return sim->requestsTo(path).size() >= count; }, 10000);
    }
    // A page of the window (or another part of it) by its class.
    template <class T> T *page() const { return window->findChild<T *>(); }
    DeviceSession *session() const { return window->session(); }
    template <class T = QWidget> T *child(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }
    void click(const char *name) const { child<QAbstractButton>(name)->click(); }
    int page() const { return child<QStackedWidget>("stackedWidget")->currentIndex(); }

    QString address;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<WorkDir> dir;
    std::unique_ptr<MainWindow> window;
    Prompts::Recorder prompts;
};
