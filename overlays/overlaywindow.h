#pragma once

#include <QVariant>
#include <QWidget>

class QQuickWidget;

// A translucent window around one QML scene, dragged with the left mouse button. The scene's
// functions are called with QVariant arguments.
class OverlayWindow : public QWidget
{
public:
    OverlayWindow(const QString &title, const QString &scene, bool frameless,
                  QWidget *parent = nullptr);
    QQuickWidget *quickWidget = nullptr;

    QVariant call(const char *function, const QVariantList &args) const;

    // A picture address as the scene may load it ("https" as "http"): resources (":/image/x.png")
    // as they are, web pictures fetched in the background, anything else a placeholder.
    static QString sceneUrl(QString url);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int pressX = 0;
    int pressY = 0;
};
