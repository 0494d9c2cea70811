// Ending the program while the audio server is busy. Runs itself as a child many times; each
// child makes and drops the input watch and a capture of the test tone a number of times, then
// ends as the program does, through its exit handlers. Meanwhile the audio server changes a
// source's volume as fast as it can and adds and removes a source every 100 ms, so its
// clients hear a stream of events at the moment they let go of the server. Prints how many
// children ended normally and how many were killed by a signal (an abort or a crash).
//
//   bench_audioexit [--children N] [--cycles M] [--input NAME]
#include "broadcast/audio_forme.h"
#include "broadcast/inputwatch.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>

#include <pulse/pulseaudio.h>

#include <atomic>
#include <thread>

namespace
{

// A client of the audio server that keeps it busy: every reply to a volume change sends the
// next one, and a null sink (with its monitor source) comes and goes every 100 ms.
class EventStorm
{
public:
    explicit EventStorm(QByteArray source) : source(std::move(source))
    {
        loop = pa_mainloop_new();
        context = pa_context_new(pa_mainloop_get_api(loop), "bench_audioexit storm");
        pa_context_set_state_callback(context, &EventStorm::state, this);
        pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
        thread = std::thread([this] {
            while (!done && pa_mainloop_iterate(loop, 1, nullptr) >= 0) {
            }
        });
    }
    ~EventStorm()
    {
        done = true;
        pa_mainloop_wakeup(loop);
        thread.join();
        pa_context_disconnect(context);
        pa_context_unref(context);
        pa_mainloop_free(loop);
    }
    long events() const { return count; }

private:
    static void state(pa_context *c, void *self)
    {
        auto *me = static_cast<EventStorm *>(self);
        if (pa_context_get_state(c) != PA_CONTEXT_READY)
            return;
        me->flapVolume();
        me->flapSink();
    }
    void flapVolume()
    {
        pa_cvolume v;
        pa_cvolume_set(&v, 2, (++count & 1) ? PA_VOLUME_NORM : PA_VOLUME_NORM / 2);
        pa_operation_unref(pa_context_set_source_volume_by_name(
            context, source.constData(), &v,
            [](pa_context *, int, void *self) { static_cast<EventStorm *>(self)->flapVolume(); },
            this));
    }
    void flapSink()
    {
        if (module != PA_INVALID_INDEX) {
            pa_operation_unref(pa_context_unload_module(context, module, nullptr, nullptr));
            module = PA_INVALID_INDEX;
        } else {
            pa_operation_unref(pa_context_load_module(
                context, "module-null-sink", "sink_name=bench_audioexit_flap",
                [](pa_context *, uint32_t index, void *self) {
                    static_cast<EventStorm *>(self)->module = index;
                },
                this));
        }
        pa_mainloop_api *api = pa_mainloop_get_api(loop);
        timeval when;
        pa_timeval_add(pa_gettimeofday(&when), 100 * 1000);
        api->time_new(
            api, &when,
            [](pa_mainloop_api *a, pa_time_event *e, const timeval *, void *self) {
                a->time_free(e);
                static_cast<EventStorm *>(self)->flapSink();
            },
            this);
    }

    QByteArray source;
    pa_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    std::thread thread;
    std::atomic<bool> done{false};
    long count = 0;
    uint32_t module = PA_INVALID_INDEX;
};

// One child: the watch and a capture, made and dropped `cycles` times, each capture held until
// its first buffers came. Fails when no capture brought any.
int child(int cycles, const QString &input)
{
    int buffers = 0;
    for (int i = 0; i < cycles; ++i) {
        auto *watch = new InputWatch;
        auto *capture = new Audio_forMe;
        QObject::connect(capture, &Audio_forMe::present, [&buffers] { ++buffers; });
        capture->audio_check(input);
        capture->audio_begin(input, 0);
        QElapsedTimer t;
        t.start();
        for (const int before = buffers; buffers == before && t.elapsed() < 2000;)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        capture->audio_stop();
        delete capture;
        delete watch;
    }
    return buffers > 0 ? 0 : 3;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.addOptions({{"children", "child processes", "N", "200"},
                     {"cycles", "watch and capture cycles per child", "M", "5"},
                     {"input", "input to capture", "NAME", "tone.monitor"},
                     {"child", "run as a child"}});
    args.process(app);
    const int cycles = args.value("cycles").toInt();
    const QString input = args.value("input");
    if (args.isSet("child"))
        return child(cycles, input);

    QTextStream out(stdout);
    EventStorm storm(input.toUtf8());
    int normal = 0, killed = 0, failed = 0;
    QStringList lastWords;
    const int children = args.value("children").toInt();
    for (int i = 0; i < children; ++i) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(app.applicationFilePath(),
                {"--child", "--cycles", QString::number(cycles), "--input", input});
        p.waitForFinished(120000);
        const QByteArray said = p.readAll();
        const bool crashed = p.exitStatus() == QProcess::CrashExit;
        if (crashed || p.exitCode() != 0) {
            ++(crashed ? killed : failed);
            if (lastWords.size() < 3)
                lastWords << QString::fromLocal8Bit(said.right(400)).trimmed();
        } else {
            ++normal;
        }
    }
    out << "children " << children << " x " << cycles << " watch and capture cycles, "
        << storm.events() << " volume changes beside them\n"
        << "ended normally " << normal << ", killed by a signal " << killed << ", failed " << failed
        << "\n";
    for (const QString &k : qAsConst(lastWords))
        out << "--- the last words of a child that did not end normally:\n" << k << "\n";
    return killed == 0 && failed == 0 ? 0 : 1;
}
