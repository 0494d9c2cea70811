/*
 * Reads hosts from text, compares them and keeps hosts files. Text becomes a FleetHost through
 * parseHost(), which the lines of a file and the window's base URL also pass through, so the same
 * spellings are taken everywhere. HostsFile holds each line's raw bytes beside the host or error
 * read from it; append() and remove() work on those lines, and toBytes() joins them again for
 * write(). Where hosts go into a set, display() is the key, so the port counts as well.
 */
#include "fleet/hosts.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace
{

bool parsePort(const QString &text, int *port)
{
    // Five digits at most, so toInt() cannot overflow; 0 and leading zeros fail here, while 70000
    // passes and is refused by the range check.
    static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]{0,4}$"));
    if (!digits.match(text).hasMatch())
        return false;
    const int p = text.toInt();
    if (p > 65535)
        return false;
    *port = p;
    return true;
}

bool isHostName(const QString &text)
{
    // Labels of 1 to 63 characters that begin and end with a letter or digit, joined by dots; one
    // dot may end the name. Digits alone match too, so numeric texts have to be sorted out before
    // this is asked.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]"
                       "{0,61}[A-Za-z0-9])?)*\\.?")));
    return text.size() <= 253 && re.match(text).hasMatch();
}

// Texts the system's resolver reads as an IPv4 address (inet_aton): one to four numbers,
// each decimal, octal (a leading 0) or hexadecimal (0x). Only the plain dotted form is
// taken; *why says what is wrong with the others. False for what is no such text at all.
bool readNumericAddress(const QString &address, QString *why)
{
    static const QRegularExpression number(QStringLiteral("^(0[xX][0-9A-Fa-f]*|[0-9]+)$"));
    static const QRegularExpression plain(QStringLiteral("^(0|[1-9][0-9]{0,2})$"));
    static const QRegularExpression digitsAndDots(QStringLiteral("^[0-9.]+$"));
    const QString notAnAddress = QStringLiteral("not an IPv4 address, [IPv6] address or host name");
    QStringList parts = address.split('.');
    // The empty part after a last dot is dropped so that the numbers before it are still judged;
    // "10.0.0.5." is then refused below for its dot.
    const bool trailingDot = parts.size() > 1 && parts.last().isEmpty();
    if (trailingDot)
        parts.removeLast();
    bool hex = false;
    bool leadingZero = false;
    bool inRange = true;
    for (const QString &p : qAsConst(parts)) {
        // One part that is no number decides the whole text: "10.bell" is left to the host name
        // check, but "10..5", all digits and dots, is a broken address.
        if (!number.match(p).hasMatch()) {
            if (!digitsAndDots.match(address).hasMatch())
                return false; // a name
            *why = notAnAddress;
            return true;
        }
        const bool isPlain = plain.match(p).hasMatch();
        hex = hex || p.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
        leadingZero = leadingZero || (!isPlain && p.startsWith('0'));
        // isPlain is tested first and allows three digits at most, so toInt() sees no number too
        // long for it.
        inRange = inRange && isPlain && p.toInt() <= 255;
    }
    // Hexadecimal comes before leading zeros because "0x7f" sets both flags, and its own message
    // is the one that helps.
    if (hex)
        *why = QStringLiteral("hexadecimal numbers are not taken in an address: write it as four "
                              "decimal numbers, such as 127.0.0.1");
    else if (leadingZero)
        *why = QStringLiteral("numbers with leading zeros are not taken in an address (other "
                              "programs read 010 as 8): write them without, such as 192.168.1.10");
    else if (parts.size() != 4 || trailingDot || !inRange)
        *why = notAnAddress;
    else
        why->clear();
    return true;
}

} // namespace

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

bool FleetHost::isName() const
{
    // parseHost() refuses the odd numeric spellings, so a host from it that QHostAddress cannot
    // read is a name.
    return !ipv6 && QHostAddress(host).isNull();
}

QList<FleetHost> distinctHosts(const QList<FleetHost> &hosts)
{
    QSet<QString> seen; // by display(): a hosts file may hold 100,000 lines
    QList<FleetHost> once;
    for (const FleetHost &h : hosts)
        if (!seen.contains(h.display())) {
            seen.insert(h.display());
            once << h;
        }
    return once;
}

bool parseHost(const QString &raw, FleetHost *out, QString *error)
{
    const QString text = raw.trimmed();
    // Filled here and copied to *out at the end, so a failed parse leaves the caller's host as it
    // was.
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
        // For "[::1]:8080" the bracket closes at 4: the three characters from 1 are the address
        // and ":8080" is the rest. With no rest the default port stays.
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
    // Bracketed text has returned by now, so a second colon means a bare IPv6 address, in which a
    // port could not be told from the last group.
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
    QString why;
    if (readNumericAddress(address, &why)) {
        if (!why.isEmpty()) {
            *error = text + ": " + why;
            return false;
        }
        h.host = address;
    } else if (isHostName(address)) {
        h.host = address.toLower(); // names are the same in any case
    } else {
        *error = QStringLiteral("%1: not an IPv4 address, [IPv6] address or host name").arg(text);
        return false;
    }
    *out = h;
    return true;
}

QString canonicalAddress(const QHostAddress &address, int port)
{
    bool mapped = false;
    // The flag is set for a plain IPv4 address as well as for one mapped into IPv6. HostResolver
    // tells the two kinds apart by the leading bracket of the other form.
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).toString() + ':' + QString::number(port);
    return '[' + address.toString() + "]:" + QString::number(port);
}

// --- hosts files ----------------------------------------------------------------------------

QString HostsFile::BadLine::message() const
{
    return QStringLiteral("line %1: %2").arg(number).arg(why);
}

HostsFile HostsFile::parse(const QByteArray &bytes)
{
    HostsFile f;
    QList<QByteArray> raw = bytes.split('\n');
    // split() gives at least one part, so last() is valid. "a\nb\n" gives three parts, and the
    // empty third marks the final newline, not a line.
    f.finalNewline = raw.last().isEmpty(); // also true for an empty file
    if (f.finalNewline)
        raw.removeLast();
    // The first line decides for the lines added later. Lines already there keep their own "\r" in
    // raw, and trimmed() hides it from the parser.
    f.crlf = !raw.isEmpty() && raw.first().endsWith('\r');
    for (int i = 0; i < raw.size(); ++i) {
        Line line;
        line.raw = raw[i];
        QString text = QString::fromUtf8(line.raw);
        if (i == 0 && text.startsWith(QChar(0xFEFF))) // a byte order mark, as some editors write
            text.remove(0, 1);
        text = text.section('#', 0, 0).trimmed();
        // A blank or comment line ends up with neither host nor error, so hosts() and badLines()
        // both pass over it.
        if (!text.isEmpty())
            line.hasHost = parseHost(text, &line.host, &line.why);
        f.lines << line;
    }
    return f;
}

bool HostsFile::read(const QString &path, HostsFile *out, QString *error)
{
    if (!QFileInfo::exists(path)) {
        *out = HostsFile();
        return true;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    // readAll() returns what it got even when reading failed; without this check a cut-off list
    // would pass for the whole file.
    if (f.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    *out = parse(bytes);
    return true;
}

QList<FleetHost> HostsFile::hosts() const
{
    QList<FleetHost> all;
    for (const Line &l : lines)
        if (l.hasHost)
            all << l.host;
    return all;
}

QList<HostsFile::BadLine> HostsFile::badLines() const
{
    QList<BadLine> bad;
    // A reason in why is what marks a bad line; its index plus one is the line number an editor
    // shows, as parse() keeps blank lines too.
    for (int i = 0; i < lines.size(); ++i)
        if (!lines[i].why.isEmpty())
            bad << BadLine{i + 1, QString::fromUtf8(lines[i].raw).trimmed(), lines[i].why};
    return bad;
}

QString HostsFile::badLinesText() const
{
    QStringList messages;
    for (const BadLine &b : badLines())
        messages << b.message();
    return messages.join('\n');
}

bool HostsFile::contains(const FleetHost &host) const
{
    for (const Line &l : lines)
        if (l.hasHost && l.host == host)
            return true;
    return false;
}

void HostsFile::append(const FleetHost &host)
{
    Line line;
    // A host built without user text has no entered form and is written as address and port.
    line.raw = (host.entered.isEmpty() ? host.display() : host.entered).toUtf8();
    if (crlf)
        line.raw += '\r';
    line.hasHost = true;
    line.host = host;
    if (!finalNewline && !lines.isEmpty())
        finalNewline = true; // the last line gets its end before the new one follows
    lines << line;
}

int HostsFile::remove(const QList<FleetHost> &which)
{
    QSet<QString> gone;
    for (const FleetHost &h : which)
        gone.insert(h.display());
    // A host listed on several lines loses all of them, so the count returned can exceed the
    // number of hosts asked for.
    const int before = lines.size();
    lines.erase(
        std::remove_if(lines.begin(), lines.end(),
                       [&](const Line &l) { return l.hasHost && gone.contains(l.host.display()); }),
        lines.end());
    return before - lines.size();
}

QByteArray HostsFile::toBytes() const
{
    QByteArray bytes;
    for (int i = 0; i < lines.size(); ++i) {
        bytes += lines[i].raw;
        // Lines are parted by "\n", and the last gets one only if finalNewline says so. With no
        // lines the result is empty whatever the flag.
        if (i + 1 < lines.size() || finalNewline)
            bytes += '\n';
    }
    return bytes;
}

bool HostsFile::write(const QString &path, QString *error) const
{
    const QByteArray bytes = toBytes();
    QSaveFile f(path);
    // The order matters: QSaveFile replaces the old file only in commit(), so a failed open or
    // short write stops before it and leaves that file untouched.
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit())
        return true;
    *error = f.errorString();
    return false;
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
    // QUrl gives an IPv6 host without its brackets, which parseHost() needs. A URL without a port
    // gets the device's 12080, not HTTP's 80.
    const QString text = (v6 ? '[' + host + ']' : host) + ':' + QString::number(url.port(12080));
    if (!parseHost(text, &h, &error))
        return false;
    *out = h;
    return true;
}
