/*
 * Opens the gift database through Qt's SQLite driver, fills a new file with two tables and sample
 * rows, and turns stored rows into the settings a channel runs on. The statements share the one
 * `query` member, so running one discards the result of the last; the reading methods therefore
 * copy their rows out before they return. Bindings are read in two steps: bindings() gives raw
 * rows as maps, and the static settingFrom() narrows one map to usable numbers without touching
 * the database.
 */
#include "liveroom/sqlite.h"

#include "deviceapi/logging.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>

#include <cmath>
#include <limits>

namespace
{

const char *fileName = ".db.db";

struct SampleGift {
    const char *name;
    int value;
    int id;
    int giftid;
    const char *url;
};

// Our own small catalogue for a new database; its pictures ship as resources.
const SampleGift samples[] = {
    {"小心心", 1, 1, 5655, ":/image/gift_1.png"},  {"玫瑰", 1, 2, 463, ":/image/gift_2.png"},
    {"棒棒糖", 9, 3, 3978, ":/image/gift_3.png"},  {"鲜花", 10, 4, 3300, ":/image/gift_4.png"},
    {"墨镜", 10, 5, 4137, ":/image/gift_5.png"},   {"啤酒", 2, 6, 3966, ":/image/gift_6.png"},
    {"跑车", 1200, 7, 3070, ":/image/gift_7.png"}, {"火箭", 10001, 8, 3119, ":/image/gift_8.png"},
};

} // namespace

sqlite::sqlite(QObject *parent) : QObject(parent)
{
    // Asked before open(), since SQLite creates a missing file itself and the check could then no
    // longer tell a new database.
    const bool isNew = !QFileInfo::exists(fileName);
    // No connection name is given, so this takes Qt's default connection: only one object of this
    // class can be in use at a time.
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(fileName);
    db.setUserName(QStringLiteral("main"));
    db.setPassword(QString());
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyWaitMs));
    if (db.open())
        qCDebug(lcLiveRoom) << "SQLITE 3";
    else
        qCDebug(lcLiveRoom) << db.lastError();
    query = QSqlQuery(db);
    if (isNew && db.isOpen())
        createTables();
}

sqlite::~sqlite()
{
    // removeDatabase() expects that no query or handle still refers to the connection, so both
    // members are replaced by empty ones first. The name is taken before that, as an empty handle
    // no longer knows it.
    const QString name = db.connectionName();
    query = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

void sqlite::createTables()
{
    query.exec("CREATE TABLE `gift` (`id` INTEGER, `name` TEXT, `value` INTEGER, "
               "`giftid` INTEGER, `url` TEXT)");
    query.exec("CREATE TABLE `giftconfig` (`td_id` INTEGER, `kind` INTEGER, `count` INTEGER, "
               "`gifname` TEXT, `gifvalue` INTEGER, `gifid` INTEGER, `gifurl` TEXT, "
               "`cishu` INTEGER, `info` TEXT, `jiange` INTEGER, `status` TEXT)");
    query.prepare(
        "INSERT INTO `gift` (`id`, `name`, `value`, `giftid`, `url`) VALUES (?, ?, ?, ?, ?)");
    // The statement is prepared once and run per sample: after exec(), addBindValue() starts again
    // at the first placeholder.
    for (const SampleGift &g : samples) {
        query.addBindValue(g.id);
        query.addBindValue(QString::fromUtf8(g.name));
        query.addBindValue(g.value);
        query.addBindValue(g.giftid);
        query.addBindValue(QString::fromLatin1(g.url));
        query.exec();
    }
}

QList<gift *> sqlite::catalogue()
{
    QList<gift *> out;
    // A table that cannot be read gives the same empty list as one without rows.
    if (!query.exec(QStringLiteral("SELECT * FROM `gift`")))
        return out;
    while (query.next())
        out.append(new gift(query.value("name").toString(), query.value("value").toInt(),
                            query.value("id").toInt(), query.value("giftid").toInt(),
                            query.value("url").toString(), this));
    return out;
}

QList<QVariantMap> sqlite::bindings(int td, bool *ok)
{
    QList<QVariantMap> out;
    if (ok)
        *ok = false;
    if (td < 0) {
        query.prepare(QStringLiteral("select *  from `main`.`giftconfig`"));
    } else {
        query.prepare(QStringLiteral("select *  from `main`.`giftconfig`   where td_id = ?"));
        // Bound as text, yet it matches: the column's INTEGER affinity makes SQLite compare '3' as
        // 3.
        query.addBindValue(QString::number(td));
    }
    if (!query.exec()) {
        qCDebug(lcLiveRoom) << "bindings not read:" << query.lastError().text();
        return out;
    }
    while (query.next()) {
        QVariantMap row;
        const QSqlRecord r = query.record();
        for (int i = 0; i < r.count(); ++i)
            row.insert(r.fieldName(i), query.value(i));
        out.append(row);
    }
    // next() also returns false when a step fails, so leaving the loop does not prove that the
    // last row was reached. On such an error *ok stays false, and the rows read so far are still
    // returned.
    if (ok)
        *ok = query.lastError().type() == QSqlError::NoError;
    return out;
}

// Removes the gift's bindings on all channels and leaves the catalogue alone. `gifid` is the
// catalogue's `id`, which addBinding() stores, not its `giftid`. True means that the statement
// ran, even if no row matched.
bool sqlite::deleteGift(int gifid)
{
    query.prepare(QStringLiteral("DELETE FROM `main`.`giftconfig` WHERE (`gifid`= ? )"));
    query.addBindValue(QString::number(gifid));
    return query.exec();
}

// Stores the numbers as given; the ranges are applied on reading, in settingFrom(). The gift's
// name, value and picture are copied into the row, so it can be used without the catalogue.
bool sqlite::addBinding(int td_id, int kind, int count, const gift &g, int cishu,
                        const QString &info, int jiange)
{
    query.prepare(QStringLiteral(
        "INSERT INTO `main`.`giftconfig` (`td_id`,`kind`, `count`, `gifname`, `gifvalue`, "
        "`gifid`,`gifurl`, `cishu`,`info`,`jiange`, `status`) VALUES ( ? , ?, ? , ? , ? , ? ,? "
        ", ?,?, ?, '0' )"));
    // The order must follow the column list above: ten values for ten placeholders, with `status`
    // fixed in the statement.
    for (const QVariant &v :
         {QVariant(QString::number(td_id)), QVariant(QString::number(kind)),
          QVariant(QString::number(count)), QVariant(g.name), QVariant(QString::number(g.value)),
          QVariant(QString::number(g.id)), QVariant(g.url), QVariant(QString::number(cishu)),
          QVariant(info), QVariant(QString::number(jiange))})
        query.addBindValue(v);
    qCDebug(lcLiveRoom) << query.lastQuery() << info;
    return query.exec();
}

namespace
{

// A row from an older or hand-edited file may hold what the page never lets one enter (a pause
// of 0 ms would drive the board as fast as the event loop turns): read it within the page's
// ranges. A number beyond them reads as the nearest end (never cut to 32 bits, which would make
// it some other number); text that is no number reads as the lowest.
int withinRange(const QVariantMap &row, const char *column, int lowest, int highest)
{
    bool ok = false;
    const double stored = row.value(column).toDouble(&ok);
    // Bounded as a double before the cast, because casting a double outside int's range is
    // undefined. For `count`, 1e12 gives 3600000, 0 gives 200 and 250.7 is cut to 250. The text
    // "nan" converts with ok set, hence its own test.
    const int v = ok && !std::isnan(stored) ? int(qBound<double>(lowest, stored, highest)) : lowest;
    if (!ok || v != stored)
        qCDebug(lcLiveRoom) << "binding of gift" << row.value("gifid").toString().left(40) << column
                            << row.value(column).toString().left(40) << "read as" << v;
    return v;
}

// A mode or gift id: a whole number within 32 bits, else -1 (no mode, no gift).
int wholeOrNone(const QVariantMap &row, const char *column)
{
    bool ok = false;
    const double stored = row.value(column).toDouble(&ok);
    // The range is tested before the cast; NaN fails these comparisons too. So 3.0 gives 3, while
    // 3.5 and 3000000000 give -1.
    if (ok && stored >= std::numeric_limits<int>::min() &&
        stored <= std::numeric_limits<int>::max() && stored == std::floor(stored))
        return int(stored);
    qCDebug(lcLiveRoom) << "binding" << column << row.value(column).toString().left(40)
                        << "read as none";
    return -1;
}

} // namespace

GiftSetting sqlite::settingFrom(const QVariantMap &row)
{
    GiftSetting s(new giftseting);
    // Mode and gift id fall back to none instead of the nearest number, which would name a
    // different mode or gift.
    s->kind = wholeOrNone(row, "kind");
    s->count = withinRange(row, "count", MinClosureMs, MaxClosureMs);
    s->gifvalue = row.value("gifvalue").toInt();
    s->gifid = wholeOrNone(row, "gifid");
    s->td_id = row.value("td_id").toInt();
    s->cishu = withinRange(row, "cishu", MinClosures, MaxClosures);
    s->info = row.value("info").toString();
    s->gifurl = row.value("gifurl").toString();
    s->gifname = row.value("gifname").toString();
    s->jiange = withinRange(row, "jiange", MinPauseMs, MaxPauseMs);
    return s;
}
