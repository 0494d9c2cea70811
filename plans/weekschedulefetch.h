#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

// Fetches the device's configuration (its clock and whether zones separate), plans and all
// its tasks for the week view, all three at once, with handling of its own: nothing of the
// task page is touched. Ends with fetched() or failed(), once per fetch(); a new fetch() makes
// the replies of an earlier one count for nothing. A configuration that cannot be read fails
// nothing: configUnread() says why, and fetched() follows with an empty configuration (this
// computer's clock, zones in effect).
class WeekScheduleFetch : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // baseUrl: the device's base address ("http://<ip>:12080/"); empty fails at once.
    void fetch(const QString &baseUrl);

signals:
    void fetched(QJsonObject config, QJsonArray plans, QJsonArray tasks);
    void failed(QString why);
    void configUnread(QString why);

private:
    // send(client) issues one request; then(reply) runs with the device object of a reply the
    // device did not refuse, otherwise fail(why).
    template <class Send, class Then, class Fail> void ask(Send send, Then then, Fail fail);
    void arrived();

    QJsonObject config;
    QJsonArray plans;
    QJsonArray tasks;
    QString configProblem;
    int waiting = 0; // replies of this fetch still to come
    bool failedOnce = false;
    int generation = 0;
};
