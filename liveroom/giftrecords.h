#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

// One row of the gift catalogue.
class gift : public QObject
{
public:
    gift(const QString &name_, int value_, int id_, int giftid_, const QString &url_,
         QObject *parent = nullptr)
        : QObject(parent), name(name_), value(value_), id(id_), giftid(giftid_), url(url_)
    {
    }
    QString name;
    int value;
    int id;
    int giftid;
    QString url; // a resource path such as ":/image/gift_1.png"
};

// One binding of a gift to a channel, as the channel controller uses it.
class giftseting : public QObject
{
public:
    explicit giftseting(QObject *parent = nullptr) : QObject(parent) {}
    int kind = 0;
    int count = 0;
    QString gifname;
    int gifvalue = 0;
    int gifid = 0;
    int td_id = 0;
    int cishu = 0;
    int jiange = 0;
    QString info;
    QString gifurl;
};
// A binding stays valid while an action uses it, even when its channel is reloaded.
using GiftSetting = QSharedPointer<giftseting>;

// One queued gift event.
class dg_info : public QObject
{
public:
    explicit dg_info(QObject *parent = nullptr) : QObject(parent) {}
    int kind = 0;
    int count = 0;
    int gfid = 0;
    QString dgname;
    QString dgurl;
    QString gfname;
    QString gifurl;
    QString SecId;
    QString ShortId;
};
