#include "liveroom/giftpage.h"

#include "deviceapi/logging.h"
#include "liveroom/feedmessage.h"
#include "liveroom/line_ctrl.h"
#include "liveroom/linebatch.h"
#include "liveroom/myserial.h"
#include "liveroom/portscan.h"
#include "liveroom/sqlite.h"
#include "liveroom/wssock.h"
#include "widgets/plaintextlog.h"
#include "widgets/prompts.h"

#include <QGraphicsOpacityEffect>
#include <QStandardItemModel>
#include <QTimer>

namespace
{

// Item data roles of the binding list, above Qt::UserRole so they do not clash with Qt's own.
constexpr int ROLE_TD = 1001;
constexpr int ROLE_GIFID = 1002;

// A hostile feed must not freeze the work log with a megabyte-long gift name.
QString shortened(const QString &name)
{
    return name.size() > 200 ? name.left(200) + QStringLiteral("…") : name;
}

// Channels are counted from 0 in the database and from 1 on screen, so td_id 2 shows as 3. Kind 0
// is the long closure, kind 1 the short one, which also shows its pause and repeat count; other
// kinds get the bare label.
QString bindingText(const QVariantMap &row)
{
    const int kind = row.value("kind").toInt();
    if (kind != 0 && kind != 1)
        return QStringLiteral("通道");
    QString t = QStringLiteral("通道[%1]-[%2]-[砖石价值%3]-秒数:[%4]")
                    .arg(row.value("td_id").toInt() + 1)
                    .arg(row.value("gifname").toString())
                    .arg(row.value("gifvalue").toInt())
                    .arg(row.value("count").toInt());
    if (kind == 0)
        return t + QStringLiteral("[备注：%1]长闭合秒数模式").arg(row.value("info").toString());
    return t + QStringLiteral("[间隔：%1][次数：%2][备注：%3]短闭合次数模式")
                   .arg(row.value("jiange").toInt())
                   .arg(row.value("cishu").toInt())
                   .arg(row.value("info").toString());
}

} // namespace

GiftPage::GiftPage(QWidget *parent)
    : QWidget(parent), feed(new wssock(this)), relay_port(std::make_unique<myserial>()),
      gift_db(std::make_unique<sqlite>()), port_scan(new PortScan(this)),
      unknown_gifts(new LineBatch(this)), dropped_gifts(new LineBatch(this))
{
    ui.setupUi(this);
    Ui::GiftPage &p = ui;

    // Busy ports (in use by another program) are not offered.
    const PortList ports = PortScan::now();
    qCDebug(lcLiveRoom) << "serial ports:" << ports.present << "free:" << ports.free;
    p.comboBox_serinfo->clear();
    p.comboBox_serinfo->addItems(ports.free);

    p.comboBox_gift->clear();
    gift_list = gift_db->catalogue();
    for (gift *g : qAsConst(gift_list)) {
        gift_map.insert(g->id, g);
        p.comboBox_gift->addItem(QIcon(g->url), g->name, g->id);
    }
    gift_model = new QStandardItemModel(this);
    p.listView->setModel(gift_model);
    p.listView->setDragEnabled(false);
    p.listView->setEditTriggers(QAbstractItemView::NoEditTriggers);

    on_comboBox_line_activated(p.comboBox_line->currentIndex());
    channels = new line_ctrl(relay_port.get(), this);
    connect(feed, &wssock::outjson, this, &GiftPage::getinobj);
    connect(channels, &line_ctrl::unboundDropped, dropped_gifts,
            [this](const QString &name) { dropped_gifts->add(shortened(name)); });
    connect(dropped_gifts, &LineBatch::batch, this, [this](const QStringList &names, int skipped) {
        if (skipped > 0)
            ui.textBrowser->append(QStringLiteral("另有 %1 个礼物已移出排队").arg(skipped));
        for (const QString &name : names)
            appendPlainLine(ui.textBrowser,
                            name + QStringLiteral(" 已移出排队：没有启用的通道绑定这个礼物"));
    });
    connect(unknown_gifts, &LineBatch::batch, this, [this](const QStringList &names, int skipped) {
        if (skipped > 0)
            ui.textBrowser->append(QStringLiteral("另有 %1 个礼物不在统计列表").arg(skipped));
        for (const QString &name : names) {
            appendPlainLine(ui.textBrowser, name);
            ui.textBrowser->append(QStringLiteral("不在统计列表"));
        }
    });
    connect(channels, &line_ctrl::queueFull, this, [this](int dropped, bool ended) {
        ui.textBrowser->append(
            ended ? QStringLiteral("排队已满期间丢弃礼物 %1 个").arg(dropped)
                  : QStringLiteral("排队已满（%1 个），新礼物将被丢弃").arg(line_ctrl::MaxWaiting));
    });
    connect(relay_port.get(), &myserial::portLost, this, &GiftPage::boardLost);

    connect(port_scan, &PortScan::scanned, this, &GiftPage::showPorts);
    port_timer = new QTimer(this);
    port_timer->setInterval(1000);
    connect(port_timer, &QTimer::timeout, this, &GiftPage::t1_out);
    port_timer->start();
    get_gfitid(QStringLiteral("123123"));
    on_comboBox_kind_currentIndexChanged(p.comboBox_kind->currentIndex());
    fadeWorkLog();
}

// The members, relay_port among them, are destroyed before child objects such as channels, so
// line_ctrl's destructor must not use the port.
GiftPage::~GiftPage() = default;

// Repeat count and pause matter only to the short closure, so they show for index 1. An index of
// -1, from an empty selector, changes nothing.
void GiftPage::on_comboBox_kind_currentIndexChanged(int index)
{
    Ui::GiftPage &p = ui;
    if (index != 0 && index != 1)
        return;
    for (QWidget *w :
         {static_cast<QWidget *>(p.label_3), static_cast<QWidget *>(p.spinBox_cishu),
          static_cast<QWidget *>(p.label_jiange), static_cast<QWidget *>(p.spinBox_jiange)})
        w->setVisible(index == 1);
}

void GiftPage::fadeWorkLog()
{
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0.1);
    // The text browser takes ownership of the effect.
    ui.textBrowser->setGraphicsEffect(effect);
    // A busy feed must not grow the log without limit.
    ui.textBrowser->document()->setMaximumBlockCount(2000);
}

void GiftPage::on_pushButton_clicked(bool checked)
{
    const QString url = ui.lineEdit->text().trimmed();
    qCDebug(lcLiveRoom) << (checked ? "true" : "false") << url;
    if (checked)
        feed->open_ws(url);
    else
        feed->close_ws();
}

// The port is opened only on a press. A failed attempt falls through to the lines below, so the
// button returns to its unpressed state and its connect text.
void GiftPage::on_pushButton_8_clicked(bool checked)
{
    QPushButton *button = ui.pushButton_8;
    if (checked && relay_port->init_sar(ui.comboBox_serinfo->currentText())) {
        button->setText(QStringLiteral("断开连接"));
        return;
    }
    if (!checked)
        relay_port->disconnect_sar();
    // setChecked() does not emit clicked(), so this does not run the slot again.
    button->setChecked(false);
    button->setText(QStringLiteral("连接"));
}

void GiftPage::boardLost(const QString &why)
{
    ui.pushButton_8->setChecked(false);
    ui.pushButton_8->setText(QStringLiteral("连接"));
    // A test closure is not left behind for the board plugged in next.
    if (test_channel >= 0) {
        relay_port->do_line(test_channel, false);
        test_channel = -1;
        ui.pushButton_11->setChecked(false);
    }
    appendPlainLine(ui.textBrowser, QStringLiteral("设备连接已断开：") + why);
}

// The feed closes first so no gift is added, then the timers stop, and only then do the relays
// open. With the last two swapped, a running pulse timer could close a relay again.
void GiftPage::endLiveRoom()
{
    feed->close_ws();
    channels->stop();
    relay_port->releaseAll();
}

void GiftPage::on_pushButton_11_clicked(bool checked)
{
    // Releasing opens the channel the press closed, whatever the selector shows now.
    const int channel =
        checked || test_channel < 0 ? ui.comboBox_line->currentIndex() : test_channel;
    // Press with index 2 selected, move the selector to 4, release: the off command still goes to
    // index 2. Afterwards -1 marks that no test is held.
    test_channel = checked ? channel : -1;
    const bool sent = relay_port->do_line(channel, checked);
    ui.textBrowser->append(
        (sent ? QStringLiteral("发送成功：") : QStringLiteral("发送失败 设备未连接：")) +
        QStringLiteral("通道%1").arg(channel + 1) +
        (checked ? QStringLiteral("开测试") : QStringLiteral("关测试")));
}

void GiftPage::t1_out()
{
    if (!relay_port->isOpen())
        port_scan->start(); // answered in showPorts()
}

void GiftPage::showPorts(const PortList &ports)
{
    QComboBox *list = ui.comboBox_serinfo;
    // The open state is tested again because the scan answers later, and the board may have been
    // connected meanwhile.
    if (relay_port->isOpen() || list->count() == ports.present)
        return;
    list->clear();
    list->addItems(ports.free);
}

// Rebuilds the list from the database for the channel at index. Each item carries its channel and
// gift id, so deleting a row needs no parsing of its text.
void GiftPage::on_comboBox_line_activated(int index)
{
    const QList<QVariantMap> rows = gift_db->bindings(index);
    gift_model->clear();
    for (const QVariantMap &row : rows) {
        auto *item = new QStandardItem(QIcon(row.value("gifurl").toString()), bindingText(row));
        item->setData(row.value("td_id").toInt(), ROLE_TD);
        item->setData(row.value("gifid").toInt(), ROLE_GIFID);
        gift_model->appendRow(item);
    }
    ui.listView->setModel(gift_model);
}

// Changes the database and the list view only; channels->bindings takes up the new binding when
// re_fluash_giftseting() next runs for that channel.
void GiftPage::on_pushButton_2_clicked()
{
    Ui::GiftPage &p = ui;
    const int id = p.comboBox_gift->currentData().toInt();
    const int count = p.spinBox->value();
    const int channel = p.comboBox_line->currentIndex();
    qCDebug(lcLiveRoom) << "index_gift:" << id << count << channel;
    // With nothing selected, currentData() converts to 0, which could be a real id, so the index
    // is tested as well.
    const gift *g = p.comboBox_gift->currentIndex() < 0 ? nullptr : gift_map.value(id);
    if (!g)
        return;
    // The delete goes by gift id and so has to come first; after addBinding() it would hit the new
    // row too.
    gift_db->deleteGift(id);
    gift_db->addBinding(channel, p.comboBox_kind->currentIndex(), count, *g,
                        p.spinBox_cishu->value(), p.lineEdit_info->text().trimmed(),
                        p.spinBox_jiange->value());
    on_comboBox_line_activated(channel);
}

// The channel and gift id are read before removeRow(), after which the index no longer points at
// this row. The reload then shows what the database holds.
void GiftPage::on_listView_doubleClicked(const QModelIndex &index)
{
    const int td = index.data(ROLE_TD).toInt();
    gift_db->deleteGift(index.data(ROLE_GIFID).toInt());
    gift_model->removeRow(index.row());
    on_comboBox_line_activated(td);
}

void GiftPage::on_pushButton_10_clicked()
{
    const QModelIndex current = ui.listView->currentIndex();
    if (current.isValid()) {
        on_listView_doubleClicked(current);
        return;
    }
    Prompts::information(this, QStringLiteral("信息"), QStringLiteral("未选礼物设置"),
                         QMessageBox::Yes);
}

void GiftPage::on_pushButton_7_clicked()
{
    ui.textBrowser->clear();
}

// Compares by prefix, so a feed name with extra text after the catalogue name still matches. Where
// several catalogue names fit, the first in gift_list wins. Returns -1 when none does.
int GiftPage::get_gfitid(QString name)
{
    for (const gift *g : qAsConst(gift_list))
        if (name.startsWith(g->name))
            return g->id;
    return -1;
}

// Looks at the loaded bindings, so a gift bound only on unchecked channels gives false.
bool GiftPage::is_inaction(int id)
{
    for (const auto &channel : channels->bindings)
        if (channel.contains(id))
            return true;
    return false;
}

void GiftPage::re_fluash_giftseting(int td, bool checked)
{
    auto &channel = channels->bindings[size_t(td)];
    channel.clear();
    if (!checked)
        return;
    bool read = false;
    const QList<QVariantMap> rows = gift_db->bindings(td, &read);
    if (!read) {
        // A channel ticked with bindings it could not read would do nothing, silently.
        const QList<QCheckBox *> boxes{ui.checkBox_1, ui.checkBox_2, ui.checkBox_3, ui.checkBox_4,
                                       ui.checkBox_5, ui.checkBox_6, ui.checkBox_7, ui.checkBox_8};
        if (QCheckBox *box = boxes.value(td))
            box->setChecked(false);
        ui.textBrowser->append(
            QStringLiteral("通道%1未启用：礼物数据库读取失败（文件可能被其他程序占用），请稍后再试")
                .arg(td + 1));
        return;
    }
    for (const QVariantMap &row : rows) {
        const GiftSetting s = sqlite::settingFrom(row);
        channel.insert(s->gifid, s);
    }
}

// Check box n controls channel index n - 1, here and in the seven slots below.
void GiftPage::on_checkBox_1_clicked(bool checked)
{
    re_fluash_giftseting(0, checked);
}
void GiftPage::on_checkBox_2_clicked(bool checked)
{
    re_fluash_giftseting(1, checked);
}
void GiftPage::on_checkBox_3_clicked(bool checked)
{
    re_fluash_giftseting(2, checked);
}
void GiftPage::on_checkBox_4_clicked(bool checked)
{
    re_fluash_giftseting(3, checked);
}
void GiftPage::on_checkBox_5_clicked(bool checked)
{
    re_fluash_giftseting(4, checked);
}
void GiftPage::on_checkBox_6_clicked(bool checked)
{
    re_fluash_giftseting(5, checked);
}
void GiftPage::on_checkBox_7_clicked(bool checked)
{
    re_fluash_giftseting(6, checked);
}
void GiftPage::on_checkBox_8_clicked(bool checked)
{
    re_fluash_giftseting(7, checked);
}

void GiftPage::getinobj(QJsonObject obj)
{
    const GiftEvent e = readGiftEvent(obj);
    if (!e.isGift)
        return;
    qCDebug(lcLiveRoom) << e.data;
    qCDebug(lcLiveRoom) << "GiftCount" << e.giftCount;
    const int id = get_gfitid(e.giftName);
    if (id == -1) {
        unknown_gifts->add(shortened(e.giftName));
        return;
    }
    for (const auto &channel : channels->bindings) {
        if (channel.contains(id)) {
            channels->get_in_gft(5, e.giftCount, id, e.nickname, e.headImgUrl, e.giftName, e.imgUrl,
                                 e.secUid, e.shortId);
            return;
        }
    }
    qCDebug(lcLiveRoom) << e.giftName << id << "不在监控列表";
}
