#pragma once

#include <QJsonArray>
#include <QObject>
#include <QString>

// Fetches the device's plans and all its tasks for the week view, with handling of its own:
// nothing of the task page is touched. Ends with fetched() or failed(), once per fetch(); a new
// fetch() makes the replies of an earlier one count for nothing.
class WeekScheduleFetch : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // baseUrl: the device's base address ("http://<ip>:12080/"); empty fails at once.
    void fetch(const QString &baseUrl);

signals:
    void fetched(QJsonArray plans, QJsonArray tasks);
    void failed(QString why);

private:
    // send(client) issues one request; then(list) runs with the list of a readable reply.
    template <class Send, class Then> void ask(Send send, Then then);

    QJsonArray plans;
    int generation = 0;
};
