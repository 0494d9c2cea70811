#pragma once

#include "liveroom/giftrecords.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QTimer>

#include <array>

class myserial;
struct ActionPlan;

// Turns queued gift events into timed relay closures, one action per channel at a time: every
// tick each free channel takes the oldest event it holds the gift of. The queue and the texts
// an event keeps are bounded, so a storm of gifts from the feed cannot grow them without end.
class line_ctrl : public QObject
{
    Q_OBJECT
public:
    static constexpr int Channels = 8;
    // Gifts waiting at most; later ones are turned away until there is room.
    static constexpr int MaxWaiting = 1000;
    // Names and ids an event keeps, in characters; a longer picture address is kept as none.
    static constexpr int MaxTextChars = 256;
    static constexpr int MaxUrlChars = 2048;

    line_ctrl(myserial *serial, QObject *parent = nullptr);
    ~line_ctrl() override;

    // Per channel, the bindings loaded when the channel was enabled, by gift id.
    std::array<QMap<int, GiftSetting>, Channels> bindings;
    bool isBusy(int td) const { return busy[size_t(td)]; }
    int waiting() const { return wait_list.size(); }
    // Time left of the channel's running action in ms; -1 when none runs.
    qint64 remainingMs(int td) const;
    // The end of the live room: nothing more is dispatched and no relay moves any more.
    void stop();

signals:
    void add_in_waitList(int kind, int count, int gfid, QString dgname, QString dgurl,
                         QString gfname, QString gifurl, QString SecId, QString ShortId);
    void remove_form_waitList(int kind, int count, int gfid, QString dgname, QString dgurl,
                              QString gfname, QString gifurl, QString SecId, QString ShortId);
    void current1(QString dgurl, QString dgname, QString info, QString gifurl);
    // A waiting gift was dropped: no ticked channel holds it any more.
    void unboundDropped(QString gfname);
    // The queue is full: gifts are turned away (ended false, the first of them), or it has
    // room again and `dropped` gifts were turned away meanwhile (ended true).
    void queueFull(int dropped, bool ended);

public slots:
    void get_in_gft(int kind, int count, int gfid, QString dgname, QString dgurl, QString gfname,
                    QString gifurl, QString SecId, QString ShortId);
    void timeroutman();
    void start_now(int td, dg_info *dgi, GiftSetting gifst);
    void k2_out(int td);
    void timeroutman1() { endHold(0); }
    void timeroutman2() { endHold(1); }
    void timeroutman3() { endHold(2); }
    void timeroutman4() { endHold(3); }
    void timeroutman5() { endHold(4); }
    void timeroutman6() { endHold(5); }
    void timeroutman7() { endHold(6); }
    void timeroutman8() { endHold(7); }
    void timeroutman1_k2() { k2_out(0); }
    void timeroutman2_k2() { k2_out(1); }
    void timeroutman3_k2() { k2_out(2); }
    void timeroutman4_k2() { k2_out(3); }
    void timeroutman5_k2() { k2_out(4); }
    void timeroutman6_k2() { k2_out(5); }
    void timeroutman7_k2() { k2_out(6); }
    void timeroutman8_k2() { k2_out(7); }

private:
    void endHold(int td);
    void logCut(const ActionPlan &plan, int td);
    void releaseAfterBurst();
    int freeHolder(int gfid, bool *held) const;
    void dropUnbound(int index);
    void emitEvent(void (line_ctrl::*signal)(int, int, int, QString, QString, QString, QString,
                                             QString, QString),
                   const dg_info &e);

    myserial *serial;
    QList<dg_info *> wait_list;
    int peak = 0;       // longest queue since it last drained
    int turnedAway = 0; // gifts refused since the queue filled
    std::array<GiftSetting, Channels> active_set;
    std::array<bool, Channels> busy{};
    std::array<bool, Channels> relay_on{};
    QTimer tick;
    std::array<QTimer *, Channels> hold_timer{};
    std::array<QTimer *, Channels> pulse_timer{};
    std::array<int, Channels> pulse_total;
    std::array<int, Channels> pulse_done;
    std::array<int, Channels> closure_ms{}; // the running train's closure and pause, checked
    std::array<int, Channels> pause_ms{};
};
