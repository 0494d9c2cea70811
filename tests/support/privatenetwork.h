#pragma once

// A test function that needs a network of its own (addresses with no route, a loopback taken
// down, a small stack) runs itself again in a network namespace of its own with its loopback
// up, and a mount namespace of its own: RUN_IN_PRIVATE_NETWORK("shell commands") at its start.
// The commands run in the copy's shell first (routes, ulimit, a file bound over a system one);
// the copy's result is the test's result here.
#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

namespace privatenetwork
{

const char *const Marker = "LV_TEST_PRIVATE_NETWORK";

inline bool isTheCopy()
{
    return !qEnvironmentVariableIsEmpty(Marker);
}

inline void runCopy(const QString &setup)
{
    if (QProcess::execute("unshare", {"-n", "-m", "ip", "link", "set", "lo", "up"}) != 0)
        QSKIP("needs unshare -n -m and ip (root) for network and mount namespaces");
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        function += ':' + QString::fromLatin1(QTest::currentDataTag());
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(Marker, "1");
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start("unshare", {"-n", "-m", "sh", "-c",
                           "ip link set lo up && " + (setup.isEmpty() ? "true" : setup) +
                               " && exec \"$0\" \"$@\"",
                           QCoreApplication::applicationFilePath(), function});
    QVERIFY(copy.waitForFinished(300000));
    // What the copy said of its failure, without its debug output.
    QByteArray said;
    for (const QByteArray &line : copy.readAll().split('\n'))
        if (!line.contains("QDEBUG") && !line.contains("QWARN") && !line.contains("PASS   :"))
            said += line + '\n';
    QVERIFY2(copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0,
             said.right(4000).constData());
}

} // namespace privatenetwork

#define RUN_IN_PRIVATE_NETWORK(setup)                                                              \
    do {                                                                                           \
        if (!privatenetwork::isTheCopy()) {                                                        \
            privatenetwork::runCopy(setup);                                                        \
            return;                                                                                \
        }                                                                                          \
    } while (false)
