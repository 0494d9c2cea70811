#pragma once

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// A PulseAudio server of a test's own, for tests that stop it or take its sources away (the
// suite's shared server must stay whole for the tests beside them): "ownquiet.monitor" is its
// default source, "owntone.monitor" a 440 Hz tone. use() points this process at it.
class OwnPulse
{
public:
    ~OwnPulse()
    {
        kill();
        qunsetenv("PULSE_SERVER");
    }
    QString server() const { return "unix:" + dir.filePath("native"); }
    void use() const { qputenv("PULSE_SERVER", server().toUtf8()); }
    // Starts it (again, on the same socket); true once it answers.
    bool start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());
        env.insert("XDG_RUNTIME_DIR", dir.path());
        env.remove("PULSE_SERVER");
        daemon.setProcessEnvironment(env);
        daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon.start(
            "pulseaudio",
            {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-L",
             "module-native-protocol-unix auth-anonymous=1 socket=" + dir.filePath("native"), "-L",
             "module-null-sink sink_name=ownquiet", "-L", "module-null-sink sink_name=owntone",
             "-L", "module-sine sink=owntone frequency=440"});
        return daemon.waitForStarted() &&
               QTest::qWaitFor([this] { return pactl({"info"}) == 0; }, 10000) &&
               pactl({"set-default-source", "ownquiet.monitor"}) == 0;
    }
    // Gone without a word, as a crashed server is.
    void kill()
    {
        if (daemon.state() == QProcess::NotRunning)
            return;
        daemon.kill();
        daemon.waitForFinished(5000);
    }
    int pactl(const QStringList &args, QString *out = nullptr) const
    {
        QProcess p;
        p.start("pactl", QStringList{"-s", server()} + args);
        if (!p.waitForFinished(10000))
            return -1;
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitCode();
    }

private:
    QTemporaryDir dir;
    QProcess daemon;
};
