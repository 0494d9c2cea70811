#pragma once

#include "widgets/checkboxbits.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace Ui
{
class SettingsPage;
}

// Applies the members of a device configuration reply to the settings page. A member that
// is absent leaves its widget alone; a text member of another JSON type reads as "".
class ConfigApplier
{
public:
    explicit ConfigApplier(const QJsonObject &reply) : o(reply) {}

    static QString textOf(const QJsonObject &o, const QString &key)
    {
        return o.value(key).toString();
    }

    template <class W> void text(const QString &key, W *widget) const
    {
        if (o.contains(key))
            widget->setText(textOf(o, key));
    }
    template <class W> void textIfNotEmpty(const QString &key, W *widget) const
    {
        const QString t = textOf(o, key);
        if (!t.isEmpty())
            widget->setText(t);
    }
    void checkedWhen(const QString &key, const QString &expected, QAbstractButton *box) const
    {
        if (o.contains(key))
            box->setChecked(textOf(o, key) == expected);
    }
    // Box i is checked exactly when character i of the member is '1'.
    void zones(const QString &key, const QList<QAbstractButton *> &boxes) const
    {
        if (o.contains(key))
            setCheckedBits(boxes, textOf(o, key));
    }

private:
    QJsonObject o;
};

// The device clock's text form; the configuration reply adds a 4-character zone suffix.
inline constexpr char clockFormat[] = "yyyy-MM-dd HH:mm:ss";

// What a configuration reply tells beyond the page: the firmware version and the clock, as
// sent (empty when absent) and as read.
struct DeviceFacts {
    bool versionTold = false;   // the reply has vs_code
    std::optional<int> version; // read from a number or numeric text; unknown otherwise
    QString timeText;
    QDateTime time;
};

// The firmware version as the device may send it: a JSON number or numeric text.
std::optional<int> firmwareVersionOf(const QJsonValue &v);

// Applies a configuration reply to the settings page in the order of its members' table.
DeviceFacts applyConfigReply(Ui::SettingsPage &page, const QJsonObject &reply);
