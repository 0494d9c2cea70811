/*
 * Creates the overlay windows, ties them to the channel controller's signals and shows them from
 * the page's buttons. Style changes reach the preview scene at once, but the rules window gets
 * them only when its button collects the bindings anew. buildOverlays must run before
 * closeOverlays and the window buttons, because the windows and the database pointer are null
 * until then.
 */
#include "overlays/overlaypage.h"

#include "deviceapi/logging.h"
#include "liveroom/line_ctrl.h"
#include "liveroom/sqlite.h"
#include "overlays/colortext.h"
#include "overlays/overlays.h"
#include "widgets/prompts.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSslSocket>

OverlayPage::OverlayPage(QWidget *parent) : QWidget(parent)
{
    // setupUi also connects the on_<object>_<signal> slots by name; renaming a widget or a slot
    // breaks the link without a compile error.
    ui.setupUi(this);
}

// Defaulted here because the unique_ptr members need the complete window classes to delete them.
OverlayPage::~OverlayPage() = default;

void OverlayPage::buildOverlays(line_ctrl *controller, sqlite *giftDatabase)
{
    gift_db = giftDatabase;
    form_green = std::make_unique<Form_Green>();
    connect(controller, &line_ctrl::current1, form_green.get(), &Form_Green::in_);
    form_playinfo = std::make_unique<Form_playinfo>();
    form_paidui = std::make_unique<Form_paidui>();
    form = std::make_unique<Form>();
    connect(controller, &line_ctrl::current1, form.get(), &Form::in_);
    qCDebug(lcOverlays) << QSslSocket::sslLibraryBuildVersionString();
    connect(controller, &line_ctrl::add_in_waitList, form_paidui.get(),
            &Form_paidui::get_in_waitList);
    connect(controller, &line_ctrl::remove_form_waitList, form_paidui.get(),
            &Form_paidui::remove_form_waitList);

    QQuickWidget *preview = ui.quickWidget_wanfaline;
    preview->setEnabled(true);
    preview->setSource(QUrl(QStringLiteral("qrc:/Greenwanfaline.qml")));
    // A see-through QQuickWidget needs both this attribute and the transparent clear colour to let
    // what lies behind it show.
    preview->setAttribute(Qt::WA_AlwaysStackOnTop);
    preview->setClearColor(Qt::transparent);
    preview->show();
}

void OverlayPage::closeOverlays()
{
    for (QWidget *w : std::initializer_list<QWidget *>{form_green.get(), form_playinfo.get(),
                                                       form_paidui.get(), form.get()})
        w->close();
}

void OverlayPage::previewStyle()
{
    QObject *root = ui.quickWidget_wanfaline->rootObject();
    // No root object exists until the scene has loaded. The new style is already stored, so only
    // the preview is skipped.
    if (!root)
        return;
    // The scene function is found by name at run time: the order and number of these arguments
    // must match it, and a mismatch shows only as a failed call.
    QMetaObject::invokeMethod(
        root, "slot_set", Qt::DirectConnection, Q_ARG(QVariant, preview_image),
        Q_ARG(QVariant, preview_text), Q_ARG(QVariant, style_.text_color),
        Q_ARG(QVariant, style_.outline_color), Q_ARG(QVariant, style_.font_size));
}

void OverlayPage::on_pushButton_zitic_clicked()
{
    // An invalid colour from the dialog becomes #000000 and replaces the colour set before.
    style_.text_color = colorText(Prompts::color(Qt::red, QStringLiteral("选择玩法字体颜色")));
    previewStyle();
}

void OverlayPage::on_pushButton_mbc_clicked()
{
    style_.outline_color =
        colorText(Prompts::color(Qt::red, QStringLiteral("选择玩法文字描边颜色")));
    previewStyle();
}

void OverlayPage::on_spinBox_zitisize_valueChanged(int arg1)
{
    style_.font_size = arg1;
    previewStyle();
}

void OverlayPage::on_pushButton_3_clicked()
{
    // One entry for each binding of all channels, in table order. Each carries its own copy of the
    // style, so later style changes leave the entries already sent as they are.
    QJsonArray lines;
    for (const QVariantMap &row : gift_db->bindings())
        lines.append(QJsonObject{{"imageurl", row.value("gifurl").toString()},
                                 {"lwinfo", row.value("info").toString()},
                                 {"wzc", style_.text_color},
                                 {"mbc", style_.outline_color},
                                 {"tsize", style_.font_size}});
    qCDebug(lcOverlays) << lines;
    // Integer division: 5 bindings pass 0, 13 pass 2.
    form_playinfo->in_json(lines.size() / 6, lines);
    form_playinfo->show();
}

void OverlayPage::on_pushButton_4_clicked()
{
    form_green->show();
}

void OverlayPage::on_pushButton_5_clicked()
{
    form_paidui->show();
}

void OverlayPage::on_pushButton_9_clicked()
{
    form->show();
}

void OverlayPage::on_pushButton_12_clicked()
{
    // Takes the same entry point as current1, so the test window can be tried without a gift; the
    // time makes each press show a different text.
    const QString now = QDateTime::currentDateTime().toString();
    form->in_(QStringLiteral(":/image/sample_avatar.png"), now, now, now);
}
