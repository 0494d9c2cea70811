#pragma once

#include <QJsonObject>
#include <QString>

// Cleans one text message of the gift relay: tabs, carriage returns, spaces and backslashes
// are removed, and the quotes around an object sent as an escaped JSON string are dropped.
QString cleanFeedText(const QString &text);
// Cleans and parses; false when the cleaned text is not a JSON document.
bool parseFeedMessage(const QString &text, QJsonObject &message);

// The members of a gift message the program reads.
struct GiftEvent {
    bool isGift = false; // has Type and Data, and Type is 5
    QJsonObject data;
    QString headImgUrl, nickname, secUid, shortId, giftName, imgUrl;
    int giftCount = 0;
};
GiftEvent readGiftEvent(const QJsonObject &message);
