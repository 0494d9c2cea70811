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
// the codes that read it, the device's own success flag.
ReplyVerdict checkReply(const QJsonObject &envelope, int code);
