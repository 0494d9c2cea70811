#include "overlays/scenepictures.h"

#include "deviceapi/logging.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QThreadStorage>
#include <QTimer>

const char *const ScenePictures::Name = "picture";

namespace
{

const QString remotePrefix = QStringLiteral("remote/");
const QString placeholderId = QStringLiteral("placeholder");

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// A name relative to the scenes, which lie at the root of the resources ("1009.png").
bool isResourceName(const QString &address)
{
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]*(/[A-Za-z0-9_][A-Za-z0-9_.-]*)*$"));
    // The pattern admits dots inside a name, so a..b would pass it; the second test refuses any
    // double dot.
    return name.match(address).hasMatch() && !address.contains(QLatin1String(".."));
}

QImage placeholderImage()
{
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x8a, 0x8f, 0x98));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc9, 0xcc, 0xd1));
    p.drawEllipse(QPointF(64, 50), 24, 24);
    QPainterPath shoulders;
    shoulders.moveTo(20, 128);
    shoulders.cubicTo(24, 88, 104, 88, 108, 128);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    return image;
}

// One network manager for each thread that asks for pictures (the scene's image thread).
QNetworkAccessManager *networkManager()
{
    // A manager may be used only in the thread it was created in. The storage owns the one set
    // here and deletes it when its thread ends.
    static QThreadStorage<QNetworkAccessManager *> managers;
    if (!managers.hasLocalData())
        managers.setLocalData(new QNetworkAccessManager);
    return managers.localData();
}

class PictureResponse : public QQuickImageResponse
{
public:
    QQuickTextureFactory *textureFactory() const override
    {
        return image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(image);
    }
    // An empty text tells the engine that the picture succeeded, so a response without an image
    // must set error.
    QString errorString() const override { return error; }

protected:
    // Said from the event loop: the engine connects to finished() after it gets the response.
    void finishLater()
    {
        QTimer::singleShot(0, this, [this] { emit finished(); });
    }
    QImage image;
    QString error;
};

class Placeholder : public PictureResponse
{
public:
    Placeholder()
    {
        image = placeholderImage();
        finishLater();
    }
};

class Refused : public PictureResponse
{
public:
    explicit Refused(const QString &why)
    {
        error = why;
        finishLater();
    }
};

class RemotePicture : public PictureResponse
{
public:
    RemotePicture(const QUrl &url, const QSize &requestedSize) : wanted(requestedSize)
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(3);
        request.setTransferTimeout(ScenePictures::StallMs);
        reply = networkManager()->get(request);
        reply->setParent(this);
        // The transfer timeout starts anew as bytes arrive, so a slow trickle would not meet it;
        // this timer limits the whole download.
        QTimer::singleShot(ScenePictures::TotalMs, this, [this] {
            if (!reply->isFinished()) {
                error = QStringLiteral("took longer than %1 ms").arg(ScenePictures::TotalMs);
                reply->abort();
            }
        });
        connect(reply, &QNetworkReply::readyRead, this, &RemotePicture::take);
        connect(reply, &QNetworkReply::finished, this, &RemotePicture::done);
    }
    // Aborting makes the reply emit finished, so done() runs and the response still emits its own
    // finished(), which the engine expects after a cancel too.
    void cancel() override
    {
        if (!reply->isFinished()) {
            error = QStringLiteral("cancelled");
            reply->abort();
        }
    }

private:
    // Runs on readyRead and once more from done() for the rest. It reads up to one byte beyond the
    // limit: 1048577 bytes in hand prove the picture too large, while data stays bounded. A
    // missing length header counts as 0 and leaves the decision to the bytes.
    void take()
    {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        data += reply->read(ScenePictures::MaxBytes + 1 - data.size());
        if (announced > ScenePictures::MaxBytes || data.size() > ScenePictures::MaxBytes) {
            error = QStringLiteral("picture larger than %1 bytes").arg(ScenePictures::MaxBytes);
            reply->abort();
        }
    }
    // Reached after success, failure and abort() alike. An error already set by take(), cancel()
    // or the timer is kept, as it says more than the reply's own. take() may set error here as
    // well, hence the second test before decode().
    void done()
    {
        if (error.isEmpty() && reply->error() != QNetworkReply::NoError)
            error = reply->errorString();
        if (error.isEmpty())
            take();
        if (error.isEmpty())
            decode();
        if (!error.isEmpty())
            qCDebug(lcOverlays) << "picture" << reply->url().toString().left(200) << error;
        data.clear();
        emit finished();
    }
    void decode()
    {
        QBuffer buffer(&data);
        QImageReader reader(&buffer);
        // Asked before the pixels are decoded, so an oversized picture is refused before it takes
        // memory. A format that can't tell its size is refused too.
        const QSize size = reader.size();
        if (!size.isValid() || size.width() > ScenePictures::MaxSide ||
            size.height() > ScenePictures::MaxSide) {
            error = QStringLiteral("not a picture of at most %1 pixels a side")
                        .arg(ScenePictures::MaxSide);
            return;
        }
        // A requested size with a side of 0, such as 100 x 0, falls back to 256 x 256. Larger
        // pictures shrink in proportion, 1024 x 512 to 256 x 128; smaller ones are not enlarged.
        const QSize bound = wanted.isValid() && !wanted.isEmpty()
                                ? wanted
                                : QSize(ScenePictures::ShownSide, ScenePictures::ShownSide);
        if (size.width() > bound.width() || size.height() > bound.height())
            reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio));
        image = reader.read();
        if (image.isNull())
            error = reader.errorString();
    }

    QSize wanted;
    QNetworkReply *reply = nullptr;
    QByteArray data;
};

} // namespace

QString ScenePictures::placeholder()
{
    return QStringLiteral("image://%1/%2").arg(QLatin1String(Name), placeholderId);
}

QString ScenePictures::sourceFor(const QString &address)
{
    if (address.isEmpty())
        return address;
    if (address.startsWith(QLatin1String(":/")))
        return QStringLiteral("qrc") + address;
    if (address.startsWith(QLatin1String("qrc:/")) || isResourceName(address))
        return address;
    if (isWebAddress(QUrl(address, QUrl::StrictMode)))
        return QStringLiteral("image://%1/").arg(QLatin1String(Name)) + remotePrefix +
               QString::fromLatin1(address.toUtf8().toBase64(QByteArray::Base64UrlEncoding |
                                                             QByteArray::OmitTrailingEquals));
    return placeholder();
}

QQuickImageResponse *ScenePictures::requestImageResponse(const QString &id,
                                                         const QSize &requestedSize)
{
    if (id.startsWith(remotePrefix)) {
        // A scene can also name an id directly, so the decoded address must pass the same check as
        // in sourceFor before a request is made.
        const QUrl url(QString::fromUtf8(QByteArray::fromBase64(
                           id.mid(remotePrefix.size()).toLatin1(), QByteArray::Base64UrlEncoding)),
                       QUrl::StrictMode);
        if (isWebAddress(url))
            return new RemotePicture(url, requestedSize);
        return new Refused(QStringLiteral("not a web address"));
    }
    if (id == placeholderId)
        return new Placeholder;
    return new Refused(QStringLiteral("no such picture"));
}
