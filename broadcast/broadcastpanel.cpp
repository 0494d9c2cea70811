#include "broadcast/broadcastpanel.h"

#include "broadcast/castdevices.h"
#include "broadcast/groupcast.h"
#include "broadcast/inputwatch.h"
#include "broadcast/lumora_fucking.h"
#include "deviceapi/logging.h"
#include "devicecfg/settingsfiles.h"
#include "widgets/prompts.h"
#include "widgets/tablerows.h"

#include <QHeaderView>
#include <QPainter>
#include <QTimer>

namespace
{

// The link table's columns, as the form has them.
enum LinkColumn { DeviceColumn, StateColumn, SentColumn, QueuedColumn, LagColumn, RetriesColumn };

QIcon markOf(const QColor &colour)
{
    QPixmap dot(12, 12);
    dot.fill(Qt::transparent);
    QPainter paint(&dot);
    paint.setRenderHint(QPainter::Antialiasing);
    paint.setPen(Qt::NoPen);
    paint.setBrush(colour);
    paint.drawEllipse(1, 1, 10, 10);
    return QIcon(dot);
}

// A coloured mark for the state beside its word: green live, amber on its way, orange
// connected without sound, red down. Drawn once: icons made anew at every update would fill
// the picture cache.
const QIcon &stateMark(const LinkHealth &h)
{
    static const QIcon live = markOf(QColor(0x2e, 0xa0, 0x43));
    static const QIcon trying = markOf(QColor(0xe0, 0xa8, 0x00));
    static const QIcon silent = markOf(QColor(0xf0, 0x6a, 0x00));
    static const QIcon down = markOf(QColor(0xd0, 0x30, 0x30));
    switch (h.state) {
    case LinkState::Connected:
        return h.noInput ? silent : live;
    case LinkState::Connecting:
    case LinkState::Retrying:
        return trying;
    case LinkState::Failed:
        break;
    }
    return down;
}

} // namespace

BroadcastPanel::BroadcastPanel(QWidget *parent)
    : QWidget(parent), input_timer(new QTimer(this)), input_watch(new InputWatch(this)),
      targets(QStringLiteral("fleet.txt"), QStringLiteral("ip_sv.ini")),
      health_timer(new QTimer(this))
{
    ui.setupUi(this);
    fillInputs();
    chosen_input = ui.comboBox_yinyuan2->currentText(); // the first input, as listed at start
    connect(ui.comboBox_yinyuan2, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int at) {
                if (at >= 0)
                    chosen_input = ui.comboBox_yinyuan2->itemText(at);
            });
    input_timer->setInterval(1000);
    connect(input_timer, &QTimer::timeout, this, &BroadcastPanel::timer_yinyuan);
    // The device list follows the fleet list and the device address on the same beat.
    connect(input_timer, &QTimer::timeout, this,
            [this] { refreshTargets(readStoredAddresses().ip4); });
    input_timer->start();
    ui.progressBar_pcm->setValue(0);
    ui.label_rtc->hide();

    refreshTargets(readStoredAddresses().ip4);
    connect(ui.listWidget_cast_targets, &QListWidget::itemChanged, this,
            &BroadcastPanel::targetChanged);
    health_timer->setInterval(500);
    connect(health_timer, &QTimer::timeout, this, &BroadcastPanel::showHealth);
    fitLinkTableToColumn();
}

BroadcastPanel::~BroadcastPanel() = default;

// The side column is narrow: each row shows its device, its state (a coloured mark and its
// word, a failure's reason cut short) and its lag, a line high, with no sideways scrolling.
// The other figures stay in the table, hidden, and every figure of a row is in its tooltip.
void BroadcastPanel::fitLinkTableToColumn()
{
    QTableWidget *table = ui.tableWidget_cast_links;
    setRowsOneLineHigh(table);
    for (int c : {SentColumn, QueuedColumn, RetriesColumn})
        table->setColumnHidden(c, true);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setTextElideMode(Qt::ElideRight);
    table->setIconSize(QSize(12, 12));
    QHeaderView *header = table->horizontalHeader();
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(DeviceColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(StateColumn, QHeaderView::Fixed);
    // The longest word and its mark, with the cell's margins.
    const int word = table->fontMetrics().horizontalAdvance(QStringLiteral("重试中"));
    header->resizeSection(StateColumn, word + table->iconSize().width() + 16);
    header->setSectionResizeMode(LagColumn, QHeaderView::ResizeToContents);
}

// The choice follows its name, never the list's order: when the chosen input is gone nothing
// is chosen (a press would otherwise broadcast from an input nobody chose), and the selector
// says so; when it comes back it is chosen again.
void BroadcastPanel::fillInputs()
{
    QComboBox *box = ui.comboBox_yinyuan2;
    const QSignalBlocker quiet(box);
    box->clear();
    input_names.clear();
    for (const QString &name : input_watch->names()) {
        input_names << name;
        box->addItem(name);
    }
    box->setCurrentIndex(chosen_input.isEmpty() ? -1 : box->findText(chosen_input));
    box->setPlaceholderText(chosen_input.isEmpty() ? QStringLiteral("请选择音源")
                                                   : QStringLiteral("音源已移除：") + chosen_input);
}

// The input chosen, if the audio server lists it now; empty otherwise.
QString BroadcastPanel::usableInput() const
{
    const QString name = ui.comboBox_yinyuan2->currentText();
    return ui.comboBox_yinyuan2->currentIndex() >= 0 && input_watch->names().contains(name)
               ? name
               : QString();
}

void BroadcastPanel::timer_yinyuan()
{
    const QStringList now = input_watch->names();
    // Order counts as well as content: "a,b" and "b,a" are different texts, so a reordered list
    // refills the box.
    if (now.join(',') == input_names.join(','))
        input_names = now;
    else
        fillInputs();
}

void BroadcastPanel::on_pushButton_29_clicked(bool checked)
{
    if (checked) {
        const QString address = deviceAddress ? deviceAddress() : QStringLiteral("NONE");
        if (address == QLatin1String("NONE"))
            return;
        refreshTargets(address);
        QStringList chosen;
        for (const CastTarget &t : qAsConst(shown_targets))
            if (t.checked)
                chosen << t.host;
        if (chosen.isEmpty()) {
            refuse(QStringLiteral("未选择广播设备"));
            return;
        }
        const QString input = usableInput();
        if (input.isEmpty()) {
            Prompts::information(this, QStringLiteral("提示"),
                                 QStringLiteral("没有可用的音源，请先选择音源"));
            refuse(QString());
            return;
        }
        ui.tableWidget_cast_links->setRowCount(0);
        ui.pushButton_29->setEnabled(false); // no cancel while connecting
        ui.label_rtc->setText(QStringLiteral("正在连接...."));
        ui.label_rtc->show();
        // One link a device, however often the list names it: names are resolved first.
        sorting = new CastDevices(this);
        connect(sorting, &CastDevices::distinct, this,
                [this, address, input](const QStringList &hosts) {
                    sorting->deleteLater();
                    sorting = nullptr;
                    startDistinct(address, hosts, input);
                });
        sorting->sort(chosen, lumora_fucking::STREAM_PORT);
        return;
    }
    if (stream_link) {
        disconnect(stream_link, nullptr, this, nullptr); // its last word is not a failure
        stream_link->link_stop();
    }
    dropLink();
    ui.tableWidget_cast_links->setRowCount(0);
    ui.progressBar_pcm->setValue(0);
    ui.label_rtc->setText(QString());
    ui.label_rtc->hide();
}

void BroadcastPanel::startDistinct(const QString &address, const QStringList &hosts,
                                   const QString &input)
{
    health_timer->start();
    if (hosts != QStringList{address}) {
        startGroup(hosts, input);
        return;
    }
    stream_link = new lumora_fucking(this);
    connect(stream_link, &lumora_fucking::status, this, &BroadcastPanel::lumorafuckback);
    connect(stream_link, &lumora_fucking::out_wave, this, &BroadcastPanel::in_wave);
    // Started last: an address that fails at once reports inside link_start, and that report
    // must find the panel wired and its state set.
    stream_link->link_start(address, lumora_fucking::STREAM_PORT, input);
}

void BroadcastPanel::lumorafuckback(int status)
{
    qCDebug(lcBroadcast) << "stream link status" << status;
    showHealth();
    if (status == 0) {
        ui.label_rtc->setText(QStringLiteral("通信中...."));
        ui.pushButton_29->setEnabled(true);
        return;
    }
    if (status == lumora_fucking::NoInputStatus)
        endWithoutInput();
    else
        endWithFailure();
}

// A press that cannot broadcast: nothing is connected, the button is released, and the status
// label gives the hint, if any.
void BroadcastPanel::refuse(const QString &hint)
{
    ui.pushButton_29->setChecked(false);
    ui.label_rtc->setText(hint);
    ui.label_rtc->setVisible(!hint.isEmpty());
}

void BroadcastPanel::endWithFailure()
{
    endWith(QStringLiteral("设备VUZIV服务无法连接"),
            QStringLiteral("检查连接配置是不是错误或者是查看设备是否已经开机..."));
}

void BroadcastPanel::endWithoutInput()
{
    endWith(QStringLiteral("错误"), QStringLiteral("音源已断开，广播已结束"));
}

void BroadcastPanel::endWith(const QString &title, const QString &text)
{
    Prompts::information(this, title, text);
    ui.pushButton_29->setEnabled(true);
    ui.pushButton_29->setChecked(false);
    dropLink();
    ui.label_rtc->setText(QString());
}

void BroadcastPanel::in_wave(int wav)
{
    ui.progressBar_pcm->setValue(wav);
}

// Draws the table first, because showHealth has nothing to read once the pointers are null. It
// does nothing harmful when no broadcast exists, so both the button and the failure path can call
// it.
void BroadcastPanel::dropLink()
{
    showHealth(); // the last figures stay in view
    health_timer->stop();
    if (group_cast) {
        // Cut off before stop(), so that nothing the group reports while closing reaches the
        // panel.
        disconnect(group_cast, nullptr, this, nullptr);
        group_cast->stop();
        group_cast->deleteLater();
        group_cast = nullptr;
    }
    if (!stream_link)
        return;
    disconnect(stream_link, nullptr, this, nullptr);
    // The call may have come from this link's own status signal. Deleting it at once would destroy
    // an object that is still emitting, so the event loop does it later.
    stream_link->deleteLater();
    stream_link = nullptr;
}

void BroadcastPanel::startGroup(const QStringList &hosts, const QString &input)
{
    group_cast = new GroupCast(this);
    connect(group_cast, &GroupCast::live, this, [this] { lumorafuckback(0); });
    connect(group_cast, &GroupCast::ended, this, &BroadcastPanel::endWithFailure);
    connect(group_cast, &GroupCast::inputEnded, this, &BroadcastPanel::endWithoutInput);
    connect(group_cast, &GroupCast::level, this, &BroadcastPanel::in_wave);
    connect(group_cast, &GroupCast::linkChanged, this, &BroadcastPanel::showHealth);
    group_cast->start(hosts, input, lumora_fucking::STREAM_PORT);
    showHealth();
}

void BroadcastPanel::refreshTargets(const QString &currentHost)
{
    const QList<CastTarget> now = targets.read(currentHost);
    const QString problems = targets.fleetProblems();
    if (now == shown_targets && problems == shown_problems)
        return;
    shown_targets = now;
    shown_problems = problems;
    QListWidget *list = ui.listWidget_cast_targets;
    const QSignalBlocker quiet(list);
    list->clear();
    for (const CastTarget &t : now) {
        auto *item =
            new QListWidgetItem(t.current ? t.host + QStringLiteral("（本设备）") : t.host, list);
        item->setData(Qt::UserRole, t.host);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(t.checked ? Qt::Checked : Qt::Unchecked);
    }
    // What could not be read is said where the devices are missing; it cannot be chosen.
    if (problems.isEmpty())
        return;
    for (const QString &line : problems.split('\n')) {
        auto *item = new QListWidgetItem(QStringLiteral("fleet.txt: ") + line, list);
        item->setFlags(Qt::ItemIsEnabled);
        item->setForeground(Qt::darkRed);
        item->setToolTip(item->text());
    }
}

void BroadcastPanel::targetChanged(QListWidgetItem *item)
{
    const int row = ui.listWidget_cast_targets->row(item);
    const bool checked = item->checkState() == Qt::Checked;
    targets.choose(item->data(Qt::UserRole).toString(), checked);
    // Rows and shown_targets share one order. Mirroring the choice here makes the next read
    // compare equal, which spares the list a rebuild.
    if (row >= 0 && row < shown_targets.size())
        shown_targets[row].checked = checked;
}

void BroadcastPanel::showHealth()
{
    QList<LinkHealth> rows;
    if (group_cast)
        rows = group_cast->health();
    else if (stream_link)
        rows << stream_link->health();
    else
        return;
    QTableWidget *table = ui.tableWidget_cast_links;
    table->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const LinkHealth &h = rows[r];
        const QStringList cells{h.host,
                                h.stateText(),
                                QString::number(h.sent),
                                QString::number(h.queued),
                                QString::number(h.lagMs()),
                                QString::number(h.reconnects)};
        const QString tip =
            QStringLiteral("%1：%2，已发送 %3 字节，排队 %4 字节，延迟 %5 ms，重连 %6 次")
                .arg(cells[0], cells[1], cells[2], cells[3], cells[4], cells[5]);
        for (int c = 0; c < cells.size(); ++c) {
            if (!table->item(r, c))
                table->setItem(r, c, new QTableWidgetItem);
            table->item(r, c)->setText(cells[c]);
            table->item(r, c)->setToolTip(tip);
        }
        table->item(r, StateColumn)->setIcon(stateMark(h));
    }
}
