#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QSharedPointer>
#include <QString>
#include <QVector>

// The two long lists a device sends (its tasks, its files), read in one pass with simdjson
// instead of being built into a QJsonDocument first: with ten thousand entries the document
// alone costs more than filling the list. Each field reads as QJsonValue would read it (a
// string only from a string, true only from true), except that a number also reads from
// numeric text, as the device sends it at times.
struct TaskEntry {
    int plantid = 0;
    QString starttime;
    QString endtime;
    QString name;
    bool iswaring = false;
    bool isplaying = false;
    int task_status = 0;
};

struct FileEntry {
    QString utf8name;
    QString base64name;
};

// The whole task objects of one list, for whoever needs all of one: read from the reply the
// first time one is asked for, once for the whole list.
class TaskObjects
{
public:
    explicit TaskObjects(const QByteArray &replyBody) : body(replyBody) {}
    explicit TaskObjects(const QJsonArray &tasks) : list(tasks), read(true) {}
    QJsonObject at(int i) const;

private:
    mutable QByteArray body;
    mutable QJsonArray list;
    mutable bool read = false;
};

struct TaskListReply {
    // false: not a JSON object this reader takes (or one it cannot read as Qt does: a member it
    // reads named twice, a text opening with a byte order mark, a number too small for a double);
    // use the general path
    bool read = false;
    bool refused = false; // res false: the device refused what was asked, and sent no list
    QString info;
    QVector<TaskEntry> tasks;
    QSharedPointer<const TaskObjects> objects;
};

struct FileListReply {
    bool read = false;
    bool hasList = false; // the object has a "filelist" member
    QVector<FileEntry> files;
};

TaskListReply readTaskList(const QByteArray &body);
FileListReply readFileList(const QByteArray &body);

// A number the device may send as a JSON number or as text ("2"); 0 when it is neither.
int numberOf(const QJsonValue &v);

// The same from a reply already read into a QJsonObject (the object of the reply).
TaskEntry taskEntryOf(const QJsonObject &task);
TaskListReply taskListOf(const QJsonObject &reply);
FileListReply fileListOf(const QJsonObject &reply);
