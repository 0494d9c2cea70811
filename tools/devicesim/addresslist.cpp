/*
 * Turns a comma-separated text of loopback addresses and ranges into a flat list with one entry
 * per address. An item is split at its dash, both ends are checked and turned into numbers, and
 * the range is expanded by counting upwards. The first problem ends the parse with a message, and
 * the caller's list is written only after the whole text has passed.
 */
#include "addresslist.h"

#include <QHostAddress>
#include <QSet>

namespace
{

// A dotted IPv4 address inside 127.0.0.0/8, as a number.
bool loopbackAddress(const QString &text, quint32 *out, QString *error)
{
    const QString t = text.trimmed();
    QHostAddress a;
    // Four decimal parts only: the address parser also takes "127.1" and hexadecimal forms.
    const bool dotted = t.count('.') == 3 && !t.contains(QLatin1String("0x"), Qt::CaseInsensitive);
    if (!dotted || !a.setAddress(t) || a.protocol() != QAbstractSocket::IPv4Protocol) {
        *error = QStringLiteral("\"%1\" is not an IPv4 address").arg(t);
        return false;
    }
    if (!a.isInSubnet(QHostAddress(QStringLiteral("127.0.0.0")), 8)) {
        *error = QStringLiteral("%1 is not a loopback address (127.0.0.0/8)").arg(t);
        return false;
    }
    *out = a.toIPv4Address();
    return true;
}

} // namespace

bool parseAddressList(const QString &text, QStringList *addresses, QString *error)
{
    QStringList out;
    QSet<quint32> seen;
    for (const QString &item : text.split(',')) {
        if (item.trimmed().isEmpty()) {
            *error = QStringLiteral("an empty item in the address list \"%1\"").arg(text);
            return false;
        }
        // A lone address splits into one part, so first() and last() are the same text and it
        // becomes a range of one. A dangling dash leaves an empty end, which loopbackAddress
        // refuses.
        const QStringList ends = item.split('-');
        if (ends.size() > 2) {
            *error = QStringLiteral("\"%1\" is not an address or a range").arg(item.trimmed());
            return false;
        }
        quint32 first = 0;
        quint32 last = 0;
        if (!loopbackAddress(ends.first(), &first, error) ||
            !loopbackAddress(ends.last(), &last, error))
            return false;
        if (last < first) {
            *error = QStringLiteral("the range %1 runs backwards").arg(item.trimmed());
            return false;
        }
        // Checked before expanding. With 4000 addresses in out, a range of 96 gives 4000 + 95 =
        // 4095 and passes; a range of 97 gives 4096 and is refused.
        if (last - first >= quint32(maxSimulatedAddresses) ||
            out.size() + int(last - first) >= maxSimulatedAddresses) {
            *error = QStringLiteral("more than %1 addresses").arg(maxSimulatedAddresses);
            return false;
        }
        for (quint32 a = first; a <= last; ++a) {
            const QString shown = QHostAddress(a).toString();
            if (seen.contains(a)) {
                *error = QStringLiteral("%1 is given twice").arg(shown);
                return false;
            }
            seen.insert(a);
            out << shown;
        }
    }
    *addresses = out;
    return true;
}
