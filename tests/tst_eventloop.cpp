// The event loop for threads with thousands of sockets: sockets, timers, posted events and
// quitting, on a thread of its own as the fleet readings use it.
#include "fleet/epolldispatcher.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace
{

// A thread running the loop under test, and a way to run code on it.
class LoopThread
{
public:
    LoopThread()
    {
        if (QAbstractEventDispatcher *loop = eventDispatcherForManySockets())
            thread.setEventDispatcher(loop);
        context.moveToThread(&thread);
        thread.start();
    }
    ~LoopThread()
    {
        thread.quit();
        thread.wait();
    }
    template <class F> void run(F f) { QMetaObject::invokeMethod(&context, f); }
    bool ended() { return thread.wait(10000); }

    QThread thread;
    QObject context;
};

} // namespace

class TestEventLoop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
#ifndef Q_OS_LINUX
        QSKIP("Qt's own loop is kept here");
#endif
    }

    // Many connections at once, each echoed back: connecting, reading, writing and closing.
    void socketsComeAndGo()
    {
        constexpr int clients = 300;
        QAtomicInt answered = 0, closed = 0, listening = -1;
        LoopThread t; // ends before what its handlers use
        t.run([&] {
            auto *server = new QTcpServer(&t.context);
            listening = server->listen(QHostAddress("127.0.0.97"));
            connect(server, &QTcpServer::newConnection, server, [server] {
                while (QTcpSocket *peer = server->nextPendingConnection()) {
                    connect(peer, &QTcpSocket::readyRead, peer, [peer] {
                        peer->write(peer->readAll().toUpper());
                        peer->disconnectFromHost();
                    });
                    connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
                }
            });
            for (int i = 0; i < clients; ++i) {
                auto *c = new QTcpSocket(&t.context);
                const QByteArray ask = "ping " + QByteArray::number(i);
                connect(c, &QTcpSocket::connected, c, [c, ask] { c->write(ask); });
                connect(c, &QTcpSocket::readyRead, c, [c, ask, &answered] {
                    if (c->readAll() == ask.toUpper())
                        ++answered;
                });
                connect(c, &QTcpSocket::disconnected, c, [c, &closed] {
                    ++closed;
                    c->deleteLater();
                });
                c->connectToHost(server->serverAddress(), server->serverPort());
            }
        });
        QTRY_VERIFY(listening != -1);
        QVERIFY(listening);
        QTRY_COMPARE_WITH_TIMEOUT(int(closed), clients, 20000);
        QCOMPARE(int(answered), clients);
    }

    // Timers fire in the order they are due, never before, repeat until killed, and a killed
    // one never fires; one restarted by a handler of the same turn waits its new interval.
    void timersKeepTheirTimes()
    {
        QMutex lock;
        QStringList fired;
        QList<qint64> early; // how much too early each fired, when it was
        QAtomicInt repeats = 0, done = 0;
        LoopThread t; // ends before what its handlers use
        t.run([&] {
            auto clock = std::make_shared<QElapsedTimer>();
            clock->start();
            const auto note = [&, clock](const QString &name, int dueMs) {
                QMutexLocker l(&lock);
                fired << name;
                if (clock->elapsed() < dueMs)
                    early << dueMs - clock->elapsed();
            };
            QTimer::singleShot(60, &t.context, [=] { note("60", 60); });
            QTimer::singleShot(20, &t.context, [=] { note("20", 20); });
            QTimer::singleShot(40, &t.context, [=] { note("40", 40); });
            QTimer::singleShot(0, &t.context, [=] { note("0", 0); });
            auto *never = new QTimer(&t.context);
            connect(never, &QTimer::timeout, &t.context, [=] { note("killed", 0); });
            never->start(30);
            auto *repeating = new QTimer(&t.context);
            connect(repeating, &QTimer::timeout, &t.context, [=, &repeats] {
                if (++repeats == 3)
                    repeating->stop();
                never->stop();
            });
            repeating->start(5);
            auto *restarted = new QTimer(&t.context);
            restarted->setSingleShot(true);
            connect(restarted, &QTimer::timeout, &t.context, [=] { note("restarted", 20 + 100); });
            QTimer::singleShot(20, restarted, [restarted] { restarted->start(100); });
            restarted->start(20); // due with the one that restarts it
            QTimer::singleShot(200, &t.context, [&] { ++done; });
        });
        QTRY_COMPARE_WITH_TIMEOUT(int(done), 1, 10000);
        QMutexLocker l(&lock);
        QCOMPARE(fired, (QStringList{"0", "20", "40", "60", "restarted"}));
        QCOMPARE(early, QList<qint64>());
        QCOMPARE(int(repeats), 3);
    }

    // A zero timer whose handler runs a loop of its own (a modal box, a wait) does not keep
    // that loop from waiting: the inner loop sleeps until its own timer is due.
    void aRunningTimerDoesNotSpinANestedLoop()
    {
        QAtomicInt turns = 0, done = 0;
        LoopThread t; // ends before what its handlers use
        t.run([&] {
            auto *zero = new QTimer(&t.context); // repeats: due again while its handler runs
            zero->setInterval(0);
            connect(zero, &QTimer::timeout, &t.context, [&, zero] {
                if (done)
                    return;
                const QMetaObject::Connection counting =
                    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                            &t.context, [&] { ++turns; });
                QEventLoop inner;
                QTimer::singleShot(300, &inner, &QEventLoop::quit);
                inner.exec();
                disconnect(counting);
                zero->stop();
                ++done;
            });
            zero->start();
        });
        QTRY_COMPARE_WITH_TIMEOUT(int(done), 1, 10000);
        // Waiting, the inner loop wakes for its timer and little else; spinning, it turned
        // tens of thousands of times.
        QVERIFY2(turns < 100, qPrintable(QString::number(turns)));
    }

    // A descriptor epoll cannot watch (a regular file) is not left silent: it is ready at
    // every turn, as poll() says of such files.
    void aFileDescriptorIsReady()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("x");
        file.flush();
        QAtomicInt fired = 0;
        LoopThread t; // ends before what its handlers use
        t.run([&] {
            auto *notifier = new QSocketNotifier(file.handle(), QSocketNotifier::Read, &t.context);
            connect(notifier, &QSocketNotifier::activated, &t.context, [&, notifier] {
                ++fired;
                notifier->setEnabled(false);
            });
        });
        QTRY_COMPARE_WITH_TIMEOUT(int(fired), 1, 5000);
    }

    // Work handed over from another thread wakes a loop that has nothing else to wait for, and
    // quitting from outside ends it.
    void wokenAndEndedFromOutside()
    {
        QAtomicInt ran = 0;
        LoopThread t;
        QTest::qWait(100); // asleep by now, with no timer and no socket
        t.run([&] { ++ran; });
        QTRY_COMPARE(int(ran), 1);
        t.thread.quit();
        QVERIFY(t.ended());
    }
};

QTEST_GUILESS_MAIN(TestEventLoop)
#include "tst_eventloop.moc"
