#include "broadcast/groupcast.h"

#include "broadcast/castlink.h"
#include "broadcast/qcaibo.h"

#include <QElapsedTimer>

#include <algorithm>

GroupCast::GroupCast(QObject *parent)
    : QObject(parent), log(new HealthLog([this] { return health(); }, this))
{
    gather.setSingleShot(true);
    gather.setInterval(GatherMs);
    connect(&gather, &QTimer::timeout, this, &GroupCast::startCapture);
}

GroupCast::~GroupCast()
{
    stop();
}

void GroupCast::start(const QStringList &hosts, const QString &inputName, quint16 port)
{
    input = inputName;
    running = true;
    for (const QString &host : hosts) {
        auto *link = new CastLink(host, port, this);
        links << link;
        connect(link, &CastLink::stateChanged, this,
                [this, link](const LinkHealth &row) { noteChange(link, row); });
    }
    // Opened only after all links exist: noteChange compares failures with the number of links, so
    // a first link failing early would otherwise look like the whole group. A failure may also
    // stop the broadcast midway, hence the check.
    for (CastLink *link : qAsConst(links))
        if (running)
            link->open();
}

void GroupCast::stop()
{
    if (!running)
        return;
    running = false;
    gather.stop();
    for (CastLink *link : qAsConst(links))
        link->close();
    if (pipeline) {
        // Disconnected first, so that nothing the pipeline emits while stopping is still fanned
        // out.
        disconnect(pipeline, nullptr, this, nullptr);
        pipeline->audio_stop();
    }
}

QList<LinkHealth> GroupCast::health() const
{
    QList<LinkHealth> rows;
    for (const CastLink *link : links) {
        rows << link->health();
        rows.last().noInput = noInput;
    }
    return rows;
}

bool GroupCast::anyUp() const
{
    return std::any_of(links.begin(), links.end(), [](const CastLink *l) { return l->isUp(); });
}

void GroupCast::noteChange(CastLink *link, const LinkHealth &row)
{
    log->changed(row);
    emit linkChanged(row);
    if (!running)
        return;
    if (link->isUp()) {
        failedWhileDown.clear();
        if (!pipeline && !gather.isActive())
            gather.start();
    } else if (row.state == LinkState::Failed && !anyUp()) {
        failedWhileDown.insert(link);
        if (failedWhileDown.size() == links.size()) {
            endWith(&GroupCast::ended);
            return;
        }
    }
    const bool gathered = std::none_of(links.begin(), links.end(),
                                       [](const CastLink *l) { return l->isFirstAttempt(); });
    if (!pipeline && anyUp() && gathered)
        startCapture();
}

void GroupCast::startCapture()
{
    gather.stop();
    if (pipeline || !running)
        return;
    pipeline = new Qcaibo(123, this);
    connect(pipeline, &Qcaibo::brdata, this, &GroupCast::fanOut);
    connect(pipeline, &Qcaibo::out_wavee, this, &GroupCast::level);
    connect(pipeline, &Qcaibo::inputLost, this, [this] { noteInput(true); });
    connect(pipeline, &Qcaibo::inputBack, this, [this] { noteInput(false); });
    connect(pipeline, &Qcaibo::inputGone, this, [this] { endWith(&GroupCast::inputEnded); });
    pipeline->start_udp(input, 128);
    emit live();
}

void GroupCast::noteInput(bool lost)
{
    noInput = lost;
    for (const LinkHealth &row : health()) {
        log->changed(row);
        emit linkChanged(row);
    }
}

void GroupCast::endWith(void (GroupCast::*signal)())
{
    stop();
    // Reported from the event loop: whoever hears it may drop this object.
    QTimer::singleShot(0, this, signal);
}

void GroupCast::fanOut(const QByteArray &block)
{
    QElapsedTimer spread;
    spread.start();
    const int frameAt = pipeline->frameStart();
    for (CastLink *link : qAsConst(links))
        link->send(block, frameAt);
    emit fannedOut(spread.nsecsElapsed());
}
