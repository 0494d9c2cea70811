/*
 * Assembles a multipart body in call order under one random boundary, leaving a streamed part open
 * for tail() to close.
 */
#include "deviceapi/formdata.h"

#include <QRandomGenerator>

FormData::FormData()
{
    // Six 32-bit values make 24 bytes, a multiple of three, so the Base64 text has no padding.
    quint32 random[6];
    QRandomGenerator::global()->fillRange(random);
    mark = "boundary_.oOo._" +
           QByteArray(reinterpret_cast<const char *>(random), sizeof random).toBase64();
}

void FormData::add(const QByteArray &disposition, const QByteArray &body)
{
    bytes += "--" + mark + "\r\nContent-Disposition: " + disposition + "\r\n\r\n" + body + "\r\n";
}

void FormData::addStreamed(const QByteArray &disposition)
{
    bytes += "--" + mark + "\r\nContent-Disposition: " + disposition + "\r\n\r\n";
    streamed = true;
}

QByteArray FormData::contentType() const
{
    // The quotes are needed because Base64 can contain "/", which an unquoted parameter value may
    // not.
    return "multipart/form-data; boundary=\"" + mark + '"';
}

QByteArray FormData::tail() const
{
    return (streamed ? QByteArray("\r\n") : QByteArray()) + "--" + mark + "--\r\n";
}
