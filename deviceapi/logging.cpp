#include "deviceapi/logging.h"

#include <QTextCodec>

Q_LOGGING_CATEGORY(lcApp, "lumora.app")
Q_LOGGING_CATEGORY(lcHttp, "lumora.http")
Q_LOGGING_CATEGORY(lcDevice, "lumora.device")
Q_LOGGING_CATEGORY(lcBroadcast, "lumora.broadcast")
Q_LOGGING_CATEGORY(lcLiveRoom, "lumora.liveroom")
Q_LOGGING_CATEGORY(lcOverlays, "lumora.overlays")
Q_LOGGING_CATEGORY(lcLauncher, "lumora.launcher")

void installLogFormat()
{
    qSetMessagePattern(QStringLiteral(
        "%{time hh:mm:ss.zzz} %{category} %{if-warning}warning: %{endif}%{if-critical}critical: "
        "%{endif}%{message}"));
}

QString logText(const QByteArray &bytes, int maxChars)
{
    // Only what can be shown is decoded (a character is at most four bytes); a character cut
    // at the end of that is kept by the state, not counted as invalid.
    QTextCodec::ConverterState state;
    const int decoded = qMin(bytes.size(), maxChars * 4 + 4);
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), decoded, &state);
    if (state.invalidChars > 0)
        return QStringLiteral("(%1 bytes, not text)").arg(bytes.size());
    QString out;
    int shown = 0;
    for (; shown < text.size() && out.size() < maxChars; ++shown) {
        const QChar c = text.at(shown);
        if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    // A surrogate pair is not split.
    if (shown < text.size() && text.at(shown).isLowSurrogate())
        out += text.at(shown++);
    if (shown < text.size() || decoded < bytes.size())
        out += QStringLiteral("... (%1 bytes)").arg(bytes.size());
    return out;
}
