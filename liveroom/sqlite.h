#pragma once

#include "liveroom/giftrecords.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantMap>

// The gift database ".db.db" in the working directory: the catalogue (`gift`) and the
// bindings of gifts to channels (`giftconfig`). Values are always bound, never pasted into a
// statement. A missing file is created with both tables and a sample catalogue.
class sqlite : public QObject
{
public:
    explicit sqlite(QObject *parent = nullptr);
    ~sqlite() override;

    // Catalogue rows in table order; the records belong to this object.
    QList<gift *> catalogue();
    // Binding rows of one channel, or of all channels (td < 0), in table order; *ok says
    // whether the file could be read (another program may hold it locked).
    QList<QVariantMap> bindings(int td = -1, bool *ok = nullptr);
    bool deleteGift(int gifid);
    bool addBinding(int td_id, int kind, int count, const gift &g, int cishu, const QString &info,
                    int jiange);

    // The ranges of the binding editor: closure (`count`) and pause (`jiange`) in ms, closures
    // per gift (`cishu`).
    static constexpr int MinClosureMs = 200, MaxClosureMs = 3600000;
    static constexpr int MinPauseMs = 200, MaxPauseMs = 30000;
    static constexpr int MinClosures = 1, MaxClosures = 9999;
    // A binding row as the controller uses it, its numbers within the editor's ranges.
    static GiftSetting settingFrom(const QVariantMap &row);

    // How long a statement waits for a file another program holds locked: the page runs on
    // the window's thread, which also times the relays.
    static constexpr int BusyWaitMs = 100;

    QSqlDatabase db;
    QSqlQuery query;

private:
    void createTables();
};
