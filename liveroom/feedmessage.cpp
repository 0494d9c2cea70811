/*
 * Turns one text message of the feed into a JSON object and then into a GiftEvent. Text is
 * repaired before parsing because nested objects may arrive as escaped strings.
 */
#include "liveroom/feedmessage.h"

#include <QJsonDocument>

QString cleanFeedText(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char('\t'));
    t.remove(QLatin1Char('\r'));
    t.remove(QLatin1Char(' '));
    t.remove(QLatin1Char('\\'));
    // Works only after the backslashes are gone. {"Data":"{\"a\":1}"} first becomes
    // {"Data":"{"a":1}"}, and these two replacements turn it into {"Data":{"a":1}}.
    t.replace(QLatin1String("\"{"), QLatin1String("{"));
    t.replace(QLatin1String("}\""), QLatin1String("}"));
    return t;
}

bool parseFeedMessage(const QString &text, QJsonObject &message)
{
    const QString cleaned = cleanFeedText(text);
    QByteArray bytes = cleaned.toUtf8();
    // Whatever follows the first NUL byte is cut off, since the parser would reject it as trailing
    // garbage.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError)
        return false;
    // An array parses without error but gives an empty object, which readGiftEvent() then treats
    // as no gift.
    message = doc.object();
    return true;
}

// data is filled for other message types too; the remaining fields are set only when isGift is
// true.
GiftEvent readGiftEvent(const QJsonObject &message)
{
    GiftEvent e;
    if (!message.contains("Type") || !message.contains("Data"))
        return e;
    e.data = message.value("Data").toObject();
    if (message.value("Type").toInt() != 5)
        return e;
    e.isGift = true;
    const QJsonObject user = e.data.value("User").toObject();
    e.headImgUrl = user.value("HeadImgUrl").toString();
    e.nickname = user.value("Nickname").toString();
    e.secUid = user.value("SecUid").toString();
    e.shortId = user.value("ShortId").toString();
    e.giftCount = e.data.value("GiftCount").toInt();
    e.giftName = e.data.value("GiftName").toString();
    e.imgUrl = e.data.value("ImgUrl").toString();
    return e;
}
