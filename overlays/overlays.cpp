/*
 * Sets up the overlay windows around their QML scenes and turns the slots into calls of scene
 * functions. Picture addresses pass through sceneUrl and displayed texts through sceneText before
 * call() hands them over. The function names and the argument order are the contract with the
 * scenes, so both sides have to change together. Form and Form_Green load the same scene and
 * differ in window size and placement.
 */
#include "overlays/overlays.h"

#include "overlays/scenetext.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QQuickWidget>

namespace
{

QHBoxLayout *rowLayout(QWidget *window, int spacing = -1)
{
    // Given the window as parent, the layout installs itself there and belongs to it. A negative
    // spacing keeps the style's default, while 0 is applied as a real value.
    auto *layout = new QHBoxLayout(window);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    if (spacing >= 0)
        layout->setSpacing(spacing);
    return layout;
}

// Shared by entering and leaving, so the same event yields the same fields and converted texts
// both times. ShortId and SecId go through unchanged.
QJsonObject queueEntry(int kind, int count, int gfid, const QString &dgname, const QString &dgurl,
                       const QString &gfname, const QString &gifurl, const QString &SecId,
                       const QString &ShortId)
{
    return {{"kind", kind},
            {"count", count},
            {"gfid", gfid},
            {"dgname", sceneText(dgname)},
            {"gfname", sceneText(gfname)},
            {"dgurl", OverlayWindow::sceneUrl(dgurl)},
            {"gifurl", OverlayWindow::sceneUrl(gifurl)},
            {"ShortId", ShortId},
            {"SecId", SecId}};
}

} // namespace

Form::Form(QWidget *parent) : OverlayWindow("Form", "qrc:/GreenPlayer.qml", false, parent)
{
    resize(548, 1041);
    // No layout here: the scene sits at a fixed place and does not follow the window's size.
    quickWidget->setGeometry(70, 50, 400, 150);
}

void Form::in_(QString imagesrc, QString name, QString info1, QString info2)
{
    // The last argument is handled as a picture address, not as text, in spite of its name:
    // slot_set takes the gift picture there.
    call("slot_set", {sceneUrl(imagesrc), sceneText(name), sceneText(info1), sceneUrl(info2)});
}

Form_Green::Form_Green(QWidget *parent)
    : OverlayWindow(QStringLiteral("当前游戏窗口01"), "qrc:/GreenPlayer.qml", true, parent)
{
    resize(400, 150);
    setWindowIcon(QIcon(QStringLiteral(":/image/deduzavuvovad.png")));
    setFont(QFont(QStringLiteral("DizaDovi")));
    QHBoxLayout *layout = rowLayout(this, 0);
    // Without margins or spacing the scene fills the window to its edges.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(quickWidget);
}

void Form_Green::in_(QString imagesrc, QString name, QString info, QString gifurl)
{
    call("slot_set", {sceneUrl(imagesrc), sceneText(name), sceneText(info), sceneUrl(gifurl)});
}

Form_playinfo::Form_playinfo(QWidget *parent)
    : OverlayWindow(QStringLiteral("玩法说明A"), "qrc:/Greenwanfa.qml", true, parent)
{
    resize(460, 481);
    // A minimum set by hand takes precedence over the layout's own, so the window can be lowered
    // to 300 while the scene keeps its 460.
    setMinimumSize(460, 300);
    setFont(QFont(QStringLiteral("DizaDovi")));
    quickWidget->setFixedSize(300, 460);
    QHBoxLayout *layout = rowLayout(this);
    layout->addWidget(quickWidget);
    // The stretch takes the width beyond the scene's 300, which keeps the scene at the left edge.
    layout->addStretch();
}

// The rules scene has no such function; kept for callers of the old interface.
void Form_playinfo::in_(QString, QString) {}

void Form_playinfo::in_json(int count, QJsonArray ary)
{
    // Each element is a reference into ary, but toObject() returns a copy, so the changed object
    // has to be assigned back. ary is itself a by-value parameter, so the caller's array stays as
    // it was. The style fields pass unchanged.
    for (QJsonValueRef line : ary) {
        QJsonObject o = line.toObject();
        o["imageurl"] = sceneUrl(o.value("imageurl").toString());
        o["lwinfo"] = sceneText(o.value("lwinfo").toString());
        line = o;
    }
    // count goes on as the caller gave it and is not checked against the number of entries.
    call("set_sloot", {count, ary.toVariantList()});
}

Form_paidui::Form_paidui(QWidget *parent)
    : OverlayWindow(QStringLiteral("游戏排队窗口"), "qrc:/Greenque.qml", true, parent)
{
    setFixedSize(400, 900);
    setFont(QFont(QStringLiteral("DizaDovi")));
    // Only the width is fixed; the layout gives the scene the window's full height, and the
    // stretch leaves the remaining width empty on the right.
    quickWidget->setFixedWidth(340);
    QHBoxLayout *layout = rowLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(quickWidget);
    layout->addStretch();
}

// The queue scene has no such function; kept for callers of the old interface.
void Form_paidui::in_(QString, QString) {}

void Form_paidui::get_in_waitList(int kind, int count, int gfid, QString dgname, QString dgurl,
                                  QString gfname, QString gifurl, QString SecId, QString ShortId)
{
    // The entry travels as a QVariantMap, which QML sees as an object with the same keys.
    call("in_slot", {queueEntry(kind, count, gfid, dgname, dgurl, gfname, gifurl, SecId, ShortId)
                         .toVariantMap()});
}

void Form_paidui::remove_form_waitList(int kind, int count, int gfid, QString dgname, QString dgurl,
                                       QString gfname, QString gifurl, QString SecId,
                                       QString ShortId)
{
    call("out_slot", {queueEntry(kind, count, gfid, dgname, dgurl, gfname, gifurl, SecId, ShortId)
                          .toVariantMap()});
}
