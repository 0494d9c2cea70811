#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// A multipart/form-data body laid out as Qt's QHttpMultiPart lays it out (a boundary of
// "boundary_.oOo._" and 32 random Base64 characters; each part's headers, a blank line, its
// body), so a device receives the same bytes. A file part's body is left out, to be streamed
// between head() and tail().
class FormData
{
public:
    FormData();
    // One part with a Content-Disposition header and its body.
    void add(const QByteArray &disposition, const QByteArray &body);
    // The part whose body follows head(); nothing may be added after it.
    void addStreamed(const QByteArray &disposition);

    QByteArray contentType() const;
    QByteArray head() const { return bytes; }
    QByteArray tail() const;
    QByteArray boundary() const { return mark; }

private:
    QByteArray mark;
    QByteArray bytes;
    bool streamed = false;
};
