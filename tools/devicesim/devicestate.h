#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// One form-data part as the device received it. File parts are kept on disk.
struct FormPart {
    QString name;
    QString filename;
    bool isFile = false;
    QByteArray bytes; // text parts (and the first bytes of file parts)
    qint64 size = 0;
    QByteArray md5;
    QString storedPath; // file parts
};

struct DeviceReply {
    int status = 200;
    QByteArray body;
};

// The simulated timer player: plans, tasks, files, settings, clock, zone outputs and mixer.
// Not thread-safe: the HTTP front serialises calls.
class DeviceState
{
public:
    explicit DeviceState(const QString &storageDir);

    DeviceReply handle(const QString &endpoint, const QList<FormPart> &parts);
    QJsonObject snapshot() const;
    // Replaces the members given (plans, tasks, files, firmware, launcher) and updates config,
    // mixer and downloads (base64 contents by name).
    void load(const QJsonObject &patch);

    static QString deviceFileName(const QString &stem);

private:
    using Fields = QMap<QString, QByteArray>;
    QJsonObject ok(const QJsonObject &extra = {}) const;
    static QJsonObject refuse(const QString &info);

    QJsonObject planReply(const QString &info) const;
    int planIndex(int id) const;
    int taskIndex(int id) const;
    QJsonArray tasksOf(int plantid) const;
    QJsonObject config() const;
    QString mixerDump() const;
    QJsonObject firmwareList() const;

    QJsonObject addPlan(const Fields &f);
    QJsonObject deletePlan(const Fields &f);
    QJsonObject editPlan(const Fields &f, const QString &endpoint);
    QJsonObject uploadFile(const QList<FormPart> &parts);
    QJsonObject deleteFile(const Fields &f);
    QJsonObject addTask(const Fields &f);
    QJsonObject editTask(const Fields &f);
    QJsonObject deleteTask(const Fields &f);
    QJsonObject setTaskFlag(const Fields &f, const QString &flag, bool exclusive);
    QJsonObject setMixer(const Fields &f);

    QString storageDir;
    QJsonArray plans;
    QJsonArray tasks;
    QJsonArray files;
    QJsonObject settings;
    QJsonObject firmware;                // the update service's firmware list, when set
    QJsonObject launcherList;            // the launcher's version list, when set
    QMap<QString, QByteArray> downloads; // files the update service serves under /files/
    QMap<int, int> mixer;                // control number -> value
    qint64 clockOffset = 0;
    int nextPlanId = 2;
    int nextTaskId = 1;
};
