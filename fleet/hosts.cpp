/*
 * Turns what a user writes into a FleetHost and back, for single hosts, hosts files and base URLs.
 * Every path in goes through parseHost(), so the same checks and the same spelling of an address
 * hold wherever a host comes from. Parsers fill a local host and copy it out only on success.
 * Errors gain context on the way up: parseHost() names the text, parseHostsFile() the line,
 * loadHostsFile() the path.
 */
#include "fleet/hosts.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

namespace
{

bool parsePort(const QString &text, int *port)
{
    // toInt() alone would also take a sign, as in "+80". Five digits at most cannot overflow an
    // int, and the range check then refuses 0 and 65536.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch())
        return false;
    const int p = text.toInt();
    if (p < 1 || p > 65535)
        return false;
    *port = p;
    return true;
}

bool isHostName(const QString &text)
{
    // Each label has 1 to 63 characters and neither starts nor ends with a hyphen; one dot may
    // close the name.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]"
                       "{0,61}[A-Za-z0-9])?)*\\.?")));
    return text.size() <= 253 && re.match(text).hasMatch();
}

bool isDottedIpv4(const QString &text)
{
    const QStringList parts = text.split('.');
    if (parts.size() != 4)
        return false;
    for (const QString &p : parts) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
        if (!digits.match(p).hasMatch() || p.toInt() > 255)
            return false;
    }
    return true;
}

bool looksNumeric(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9.]+$"));
    return re.match(text).hasMatch();
}

} // namespace

// Also the key under which FleetMonitor indexes its rows, so it must be built from host and port,
// the fields operator== compares, and not from the text as entered.
QString FleetHost::display() const
{
    return (ipv6 ? '[' + host + ']' : host) + ':' + QString::number(port);
}

QString FleetHost::baseUrl() const
{
    // In a URL the zone's "%" is written "%25".
    QString address = display();
    return QStringLiteral("http://") + address.replace('%', QLatin1String("%25")) + '/';
}

bool parseHost(const QString &raw, FleetHost *out, QString *error)
{
    const QString text = raw.trimmed();
    // The port starts at its default of 12080 and stays so unless the text names one.
    FleetHost h;
    h.entered = text;
    QString address = text;
    if (text.isEmpty()) {
        *error = QStringLiteral("empty host");
        return false;
    }
    if (text.startsWith('[')) {
        const int close = text.indexOf(']');
        if (close < 0) {
            *error = QStringLiteral("%1: no closing bracket").arg(text);
            return false;
        }
        // For "[::1]:8080" close is 4, so the address is "::1" and the rest ":8080". With "[::1]"
        // the rest is empty and the default port stands.
        address = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && !(rest.startsWith(':') && parsePort(rest.mid(1), &h.port))) {
            *error = QStringLiteral("%1: bad port").arg(text);
            return false;
        }
        // A zone names the interface of a link-local address: [fe80::1%eth0].
        static const QRegularExpression zone(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
        const QHostAddress parsed(address);
        if (parsed.protocol() != QAbstractSocket::IPv6Protocol ||
            (address.contains('%') && !zone.match(address.section('%', 1)).hasMatch())) {
            *error = QStringLiteral("%1: not an IPv6 address").arg(text);
            return false;
        }
        // One spelling per address: [0::1] and [::1] are one device.
        h.host = parsed.toString();
        h.ipv6 = true;
        *out = h;
        return true;
    }
    // Without brackets, "::1" cannot be told from a host with a port, so more than one colon is
    // refused rather than guessed at.
    const int colons = text.count(':');
    if (colons > 1) {
        *error = QStringLiteral("%1: write an IPv6 address in brackets, e.g. [%1]").arg(text);
        return false;
    }
    if (colons == 1) {
        address = text.section(':', 0, 0);
        if (!parsePort(text.section(':', 1), &h.port)) {
            *error = QStringLiteral("%1: bad port").arg(text);
            return false;
        }
    }
    if (looksNumeric(address) ? !isDottedIpv4(address) : !isHostName(address)) {
        *error = QStringLiteral("%1: not an IPv4 address, [IPv6] address or host name").arg(text);
        return false;
    }
    h.host = address;
    *out = h;
    return true;
}

// On failure *out already holds the hosts above the bad line, which is why FleetList passes a list
// it can drop.
bool parseHostsFile(const QString &text, QList<FleetHost> *out, QString *error)
{
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // "bell-3:8080 # hall" becomes "bell-3:8080". Trimming also removes the carriage return of
        // a Windows line end.
        const QString line = lines[i].section('#', 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        FleetHost h;
        QString why;
        if (!parseHost(line, &h, &why)) {
            *error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return false;
        }
        out->append(h);
    }
    return true;
}

bool hostFromBaseUrl(const QString &baseUrl, FleetHost *out)
{
    const QUrl url(baseUrl);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty())
        return false;
    const QString host = url.host();
    const bool v6 = QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol;
    QString error;
    FleetHost h;
    // QUrl gives an IPv6 host without its brackets, and parseHost() needs them back. A URL without
    // a port gets 12080.
    const QString text = (v6 ? '[' + host + ']' : host) + ':' + QString::number(url.port(12080));
    if (!parseHost(text, &h, &error))
        return false;
    *out = h;
    return true;
}

bool loadHostsFile(const QString &path, QList<FleetHost> *out, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    QString why;
    if (!parseHostsFile(QString::fromUtf8(f.readAll()), out, &why)) {
        *error = path + ": " + why;
        return false;
    }
    return true;
}

bool saveHostsFile(const QString &path, const QList<FleetHost> &hosts, QString *error)
{
    QByteArray text;
    for (const FleetHost &h : hosts)
        text += (h.entered.isEmpty() ? h.display() : h.entered).toUtf8() + '\n';
    // QSaveFile writes to a temporary file that commit() puts in place of the old one, so a
    // failure at any step leaves the old file as it was.
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && f.commit())
        return true;
    *error = f.errorString();
    return false;
}
