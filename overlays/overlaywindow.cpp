/*
 * Hosts one QML scene in a window and passes calls on to it. The constructor prepares
 * transparency, error logging and the picture provider, and loads the scene last, as it relies on
 * them. After that call() runs functions of the scene's root object, and sceneUrl() turns a
 * picture address into a source for the scene. The mouse handlers let the window be dragged by its
 * surface, since a frameless one has no title bar.
 */
#include "overlays/overlaywindow.h"

#include "deviceapi/logging.h"
#include "overlays/scenepictures.h"

#include <QMouseEvent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWidget>

OverlayWindow::OverlayWindow(const QString &title, const QString &scene, bool frameless,
                             QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(title);
    if (frameless)
        setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // The desktop shows through only if the window, the quick widget and its clear colour are all
    // transparent.
    setAttribute(Qt::WA_TranslucentBackground);
    quickWidget = new QQuickWidget(this);
    quickWidget->setObjectName(QStringLiteral("quickWidget"));
    quickWidget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    quickWidget->setAttribute(Qt::WA_TranslucentBackground);
    quickWidget->setClearColor(Qt::transparent);
    connect(quickWidget, &QQuickWidget::statusChanged, this, [this](QQuickWidget::Status s) {
        if (s == QQuickWidget::Error)
            for (const QQmlError &e : quickWidget->errors())
                qCDebug(lcOverlays) << e.toString();
    });
    // The engine takes ownership of the provider.
    quickWidget->engine()->addImageProvider(QLatin1String(ScenePictures::Name), new ScenePictures);
    quickWidget->setSource(QUrl(scene));
    quickWidget->show();
}

QVariant OverlayWindow::call(const char *function, const QVariantList &a) const
{
    // Null when the scene failed to load; the call then does nothing and returns an invalid
    // QVariant.
    QObject *root = quickWidget->rootObject();
    QVariant r;
    if (!root)
        return r;
    const auto ret = Q_RETURN_ARG(QVariant, r);
    // The argument count is fixed at compile time in invokeMethod(), so each size needs its own
    // case. QML functions take and return QVariant, hence the uniform types.
    switch (a.size()) {
    case 0:
        QMetaObject::invokeMethod(root, function, Qt::DirectConnection, ret);
        break;
    case 1:
        QMetaObject::invokeMethod(root, function, Qt::DirectConnection, ret, Q_ARG(QVariant, a[0]));
        break;
    case 2:
        QMetaObject::invokeMethod(root, function, Qt::DirectConnection, ret, Q_ARG(QVariant, a[0]),
                                  Q_ARG(QVariant, a[1]));
        break;
    case 4:
        QMetaObject::invokeMethod(root, function, Qt::DirectConnection, ret, Q_ARG(QVariant, a[0]),
                                  Q_ARG(QVariant, a[1]), Q_ARG(QVariant, a[2]),
                                  Q_ARG(QVariant, a[3]));
        break;
    case 5:
        QMetaObject::invokeMethod(root, function, Qt::DirectConnection, ret, Q_ARG(QVariant, a[0]),
                                  Q_ARG(QVariant, a[1]), Q_ARG(QVariant, a[2]),
                                  Q_ARG(QVariant, a[3]), Q_ARG(QVariant, a[4]));
        break;
    default:
        qCDebug(lcOverlays) << "no scene call with" << a.size() << "arguments";
    }
    return r;
}

QString OverlayWindow::sceneUrl(QString url)
{
    url.replace(QLatin1String("https"), QLatin1String("http"));
    return ScenePictures::sourceFor(url);
}

void OverlayWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        pressX = qRound(event->localPos().x());
        pressY = qRound(event->localPos().y());
    }
}

void OverlayWindow::mouseMoveEvent(QMouseEvent *event)
{
    // Positions are relative to the window, which follows the cursor, so the press point stays
    // valid during the drag: pressed at (10, 10) and now at (15, 12), the window moves by (5, 2).
    if (event->buttons() == Qt::LeftButton)
        move(pos() + QPoint(qRound(event->localPos().x()) - pressX,
                            qRound(event->localPos().y()) - pressY));
}
