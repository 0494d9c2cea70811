#include "liveroom/line_ctrl.h"

#include "deviceapi/logging.h"
#include "liveroom/actionplan.h"
#include "liveroom/myserial.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace
{

using TimerSlot = void (line_ctrl::*)();
// Indexed by channel from 0, so entry 0 is timeroutman1. The constructor connects by position; a
// changed order would link a timer to another channel's slot.
const TimerSlot holdSlots[] = {&line_ctrl::timeroutman1, &line_ctrl::timeroutman2,
                               &line_ctrl::timeroutman3, &line_ctrl::timeroutman4,
                               &line_ctrl::timeroutman5, &line_ctrl::timeroutman6,
                               &line_ctrl::timeroutman7, &line_ctrl::timeroutman8};
const TimerSlot pulseSlots[] = {&line_ctrl::timeroutman1_k2, &line_ctrl::timeroutman2_k2,
                                &line_ctrl::timeroutman3_k2, &line_ctrl::timeroutman4_k2,
                                &line_ctrl::timeroutman5_k2, &line_ctrl::timeroutman6_k2,
                                &line_ctrl::timeroutman7_k2, &line_ctrl::timeroutman8_k2};

QString toHttp(QString url)
{
    return url.replace(QLatin1String("https"), QLatin1String("http"));
}

QString boundedText(const QString &text)
{
    return text.left(line_ctrl::MaxTextChars);
}

// A cut address would name another picture: a longer one is kept as none.
QString boundedUrl(const QString &url)
{
    return url.size() > line_ctrl::MaxUrlChars ? QString() : url;
}

} // namespace

// The channel timers have no parent and are deleted in the destructor. They are single-shot: each
// step decides whether another follows. Filling the pulse counters with 1 means no pulses are
// outstanding.
line_ctrl::line_ctrl(myserial *port, QObject *parent) : QObject(parent), serial(port)
{
    pulse_total.fill(1);
    pulse_done.fill(1);
    for (int td = 0; td < Channels; ++td) {
        hold_timer[size_t(td)] = new QTimer;
        hold_timer[size_t(td)]->setSingleShot(true);
        hold_timer[size_t(td)]->setTimerType(Qt::PreciseTimer);
        connect(hold_timer[size_t(td)], &QTimer::timeout, this, holdSlots[td]);
        pulse_timer[size_t(td)] = new QTimer;
        pulse_timer[size_t(td)]->setSingleShot(true);
        pulse_timer[size_t(td)]->setTimerType(Qt::PreciseTimer);
        connect(pulse_timer[size_t(td)], &QTimer::timeout, this, pulseSlots[td]);
    }
    tick.setInterval(100);
    connect(&tick, &QTimer::timeout, this, &line_ctrl::timeroutman);
    tick.start();
}

line_ctrl::~line_ctrl()
{
    // Events still waiting are owned by wait_list; a started one has already been deleted by
    // timeroutman().
    qDeleteAll(wait_list);
    for (int td = 0; td < Channels; ++td) {
        delete hold_timer[size_t(td)];
        delete pulse_timer[size_t(td)];
    }
}

// Returns -1 for an idle channel. Take 3 pulses of 100 ms with 50 ms pauses, the first under way
// with 40 ms to go: 40 + 2 x (50 + 100) = 340.
qint64 line_ctrl::remainingMs(int td) const
{
    const size_t i = size_t(td);
    if (hold_timer[i]->isActive())
        return hold_timer[i]->remainingTime();
    if (!busy[i] || !pulse_timer[i]->isActive())
        return -1;
    // The step under way, then the closures still to come with a pause before each.
    const qint64 left = pulse_total[i] - pulse_done[i];
    const qint64 step = pulse_timer[i]->remainingTime();
    if (relay_on[i])
        return step + left * (pause_ms[i] + closure_ms[i]);
    // In the first pause of the same example with 20 ms to go, two closures and one pause follow:
    // 20 + 2 x 100 + 1 x 50 = 270.
    return step + left * closure_ms[i] + (left - 1) * pause_ms[i];
}

// Freezes the channels as they are: closed relays stay closed and busy stays set.
// GiftPage::endLiveRoom() opens the relays afterwards.
void line_ctrl::stop()
{
    tick.stop();
    for (int td = 0; td < Channels; ++td) {
        hold_timer[size_t(td)]->stop();
        pulse_timer[size_t(td)]->stop();
    }
}

void line_ctrl::emitEvent(void (line_ctrl::*signal)(int, int, int, QString, QString, QString,
                                                    QString, QString, QString),
                          const dg_info &e)
{
    (this->*signal)(e.kind, e.count, e.gfid, e.dgname, e.dgurl, e.gfname, e.gifurl, e.SecId,
                    e.ShortId);
}

void line_ctrl::get_in_gft(int kind, int count, int gfid, QString dgname, QString dgurl,
                           QString gfname, QString gifurl, QString SecId, QString ShortId)
{
    if (wait_list.size() >= MaxWaiting) {
        if (turnedAway++ == 0) {
            qCDebug(lcLiveRoom) << "queue full at" << MaxWaiting
                                << "gifts: later gifts are dropped";
            emit queueFull(1, false);
        }
        return;
    }
    auto *e = new dg_info;
    e->kind = kind;
    e->count = count;
    e->gfid = gfid;
    e->dgname = boundedText(dgname);
    e->dgurl = boundedUrl(toHttp(dgurl));
    e->gfname = boundedText(gfname);
    e->gifurl = boundedUrl(toHttp(gifurl));
    e->SecId = boundedText(SecId);
    e->ShortId = boundedText(ShortId);
    wait_list.append(e);
    emitEvent(&line_ctrl::add_in_waitList, *e);
    qCDebug(lcLiveRoom) << e->gfname << count << e->gifurl << wait_list.size() << gfid;
}

int line_ctrl::freeHolder(int gfid, bool *held) const
{
    *held = false;
    for (int td = 0; td < Channels; ++td) {
        if (!bindings[size_t(td)].contains(gfid))
            continue;
        *held = true;
        if (!busy[size_t(td)])
            return td;
    }
    return -1;
}

void line_ctrl::dropUnbound(int index)
{
    dg_info *e = wait_list.takeAt(index);
    qCDebug(lcLiveRoom) << "dropped" << e->gfname << e->gfid << "from" << e->dgname
                        << ": no ticked channel holds the gift any more";
    emitEvent(&line_ctrl::remove_form_waitList, *e);
    emit unboundDropped(e->gfname);
    delete e;
}

void line_ctrl::timeroutman()
{
    // Oldest first, so each channel runs its gifts in arrival order; a gift waiting for a busy
    // channel holds back no other channel.
    for (int i = 0; i < wait_list.size();) {
        bool held = false;
        const int td = freeHolder(wait_list[i]->gfid, &held);
        if (!held) {
            dropUnbound(i);
            continue;
        }
        if (td < 0) {
            ++i;
            continue;
        }
        dg_info *e = wait_list.takeAt(i);
        start_now(td, e, bindings[size_t(td)].value(e->gfid));
        delete e; // nothing reads the event once its action has started
    }
    if (turnedAway > 0 && wait_list.size() < MaxWaiting) {
        qCDebug(lcLiveRoom) << "queue has room again;" << turnedAway << "gifts were dropped";
        emit queueFull(turnedAway, true);
        turnedAway = 0;
    }
    releaseAfterBurst();
}

void line_ctrl::releaseAfterBurst()
{
    peak = qMax(peak, wait_list.size());
    if (!wait_list.isEmpty() || peak < MaxWaiting / 2)
        return;
    // A burst of gifts has drained: hand its memory back to the system.
    peak = 0;
    wait_list = QList<dg_info *>();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// The event leaves the waiting list whatever its kind; for a kind other than 0 or 1 no relay moves
// and current1 is not emitted. active_set shares ownership of the binding, so reloading the
// channel does not destroy it during the action.
void line_ctrl::start_now(int td, dg_info *dgi, GiftSetting gifst)
{
    const size_t i = size_t(td);
    emitEvent(&line_ctrl::remove_form_waitList, *dgi);
    active_set[i] = gifst;
    if (gifst->kind == 0) {
        // 3 gifts with a count of 2000 give one closure of 6000 ms.
        const ActionPlan plan = ActionPlan::longClose(dgi->count, gifst->count);
        qCDebug(lcLiveRoom) << "gifst->count" << dgi->count << "gifst->sec_len" << gifst->count;
        logCut(plan, td);
        hold_timer[i]->setInterval(plan.holdMs);
        serial->do_line(td, true);
        relay_on[i] = true;
        busy[i] = true;
        // Started after the relay command, so time spent sending it does not shorten the closure.
        hold_timer[i]->start();
        qCDebug(lcLiveRoom) << "start K0:" << dgi->gfname << dgi->count << gifst->count;
    } else if (gifst->kind == 1) {
        // 3 gifts with cishu 2, count 500 and jiange 200 give 6 closures of 500 ms and 5 pauses of
        // 200 ms, 4000 ms in all.
        const ActionPlan plan =
            ActionPlan::shortClose(dgi->count, gifst->count, gifst->cishu, gifst->jiange);
        logCut(plan, td);
        pulse_total[i] = plan.pulses;
        closure_ms[i] = plan.closureMs;
        pause_ms[i] = plan.pauseMs;
        pulse_timer[i]->setInterval(plan.closureMs);
        serial->do_line(td, true);
        relay_on[i] = true;
        busy[i] = true;
        pulse_timer[i]->start();
        // The closure just started counts as the first, so k2_out() adds only those after it.
        pulse_done[i] = 1;
        qCDebug(lcLiveRoom) << "start K1 :" << dgi->gfname << pulse_total[i] << gifst->count
                            << gifst->jiange;
    } else {
        return;
    }
    emit current1(dgi->dgurl, dgi->dgname, QStringLiteral("x%1 ").arg(dgi->count) + gifst->info,
                  gifst->gifurl);
}

void line_ctrl::logCut(const ActionPlan &plan, int td)
{
    if (plan.cut)
        qCDebug(lcLiveRoom) << "channel" << td + 1 << "action cut to" << plan.totalMs()
                            << "ms, the most one"
                            << "gift action may take";
}

// Clearing busy is what lets the next tick give this channel another gift. Stopping the timer
// matters when the hold is ended before its timeout.
void line_ctrl::endHold(int td)
{
    const size_t i = size_t(td);
    serial->do_line(td, false);
    relay_on[i] = false;
    busy[i] = false;
    hold_timer[i]->stop();
    qCDebug(lcLiveRoom) << "end :" << td;
}

// Each call flips the relay and sets the length of the step that follows. With 2 pulses: the first
// call opens and starts the pause, the second closes and counts 2, the third opens and finishes.
void line_ctrl::k2_out(int td)
{
    const size_t i = size_t(td);
    QTimer *timer = pulse_timer[i];
    if (relay_on[i]) {
        timer->setInterval(pause_ms[i]);
        serial->do_line(td, false);
        relay_on[i] = false;
        // Tested only after the relay has opened, so an action never ends with it closed. The
        // timer is not restarted, so no pause follows the last closure.
        if (pulse_done[i] >= pulse_total[i]) {
            busy[i] = false;
            qCDebug(lcLiveRoom) << "end this giftseting";
            return;
        }
        timer->start();
    } else {
        timer->setInterval(closure_ms[i]);
        serial->do_line(td, true);
        relay_on[i] = true;
        // Counted when a closure begins, which is why remainingMs() takes pulse_total minus
        // pulse_done as the closures not yet begun.
        pulse_done[i] += 1;
        timer->start();
    }
}
