/*
 * Converts between readable names and the device's file names, and builds the command line of the
 * external encoder.
 */
#include "files/devicefilename.h"

#include <QFileInfo>

// "a.mp3" becomes "YS5tcDM=.mp3": the original extension is inside the Base64 text, and replacing
// "/" keeps the result a single path component.
QString encodeDeviceName(const QString &name)
{
    QString encoded = QString::fromLatin1(name.toUtf8().toBase64()) + QStringLiteral(".mp3");
    return encoded.replace('/', '@');
}

QString decodeDeviceName(const QString &deviceName)
{
    QString b64 = deviceName.left(qMax(0, deviceName.size() - 4));
    b64.replace('@', '/');
    const QByteArray bytes = QByteArray::fromBase64(b64.toLatin1());
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

// An empty path fails too, which is how beginUpload() notices a dialog without a choice.
bool isUploadableMp3(const QString &path)
{
    return path.endsWith(QLatin1String("mp3"), Qt::CaseInsensitive) &&
           QFileInfo(path).fileName().size() > 4;
}

QString encoderProgram()
{
#ifdef Q_OS_WIN
    return QStringLiteral("./lame.exe");
#else
    return QFileInfo::exists(QStringLiteral("./lame")) ? QStringLiteral("./lame")
                                                       : QStringLiteral("lame");
#endif
}

QStringList encoderArguments(const QString &source, const QString &bitrate, const QString &target)
{
    // A list rather than one string, so paths with spaces need no quoting.
    return {source, "--resample", "44.1", "-b", bitrate, "--id3v1-only", "--cbr", "-o", target};
}
