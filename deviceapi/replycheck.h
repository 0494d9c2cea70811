#pragma once

#include <QJsonObject>
#include <QString>

// What the reply dispatcher does with one reply before the code's own effect runs.
struct ReplyVerdict {
    bool proceed = false; // run the effect of the code with obj
    bool showBox = false; // show an information box "返回信息" with text first
    QString text;
    QJsonObject obj;
};

// Applies the checks common to every reply: the code range, the body being JSON, and for
// the codes that read it, the device's own success flag. A command the device refused
// (res false) shows the device's text and runs no effect.
ReplyVerdict checkReply(const QJsonObject &envelope, int code);

// The one rule for "the device took it", shared by the file page's uploads, the batch queue,
// the week view and the fleet jobs: the body is a JSON document, and the device's own res,
// when the reply carries one, is not false (a reply without res is taken, as the dispatcher
// takes any JSON reply).
enum class DeviceAnswer { Accepted, Unreadable, Refused };
DeviceAnswer deviceAnswer(const QJsonObject &envelope);
// For a device object already read: res is present and false (false, 0, "false" or "0").
bool deviceRefused(const QJsonObject &obj);
// What to tell of a refusal: the device's info, else its msg, else a text of our own.
QString refusalText(const QJsonObject &obj);
