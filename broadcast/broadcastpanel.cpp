#include "broadcast/broadcastpanel.h"

#include "broadcast/inputwatch.h"
#include "broadcast/lumora_fucking.h"
#include "deviceapi/logging.h"
#include "widgets/prompts.h"

#include <QTimer>

BroadcastPanel::BroadcastPanel(QWidget *parent)
    : QWidget(parent), input_timer(new QTimer(this)), input_watch(new InputWatch(this))
{
    ui.setupUi(this);
    fillInputs();
    input_timer->setInterval(1000);
    connect(input_timer, &QTimer::timeout, this, &BroadcastPanel::timer_yinyuan);
    input_timer->start();
    ui.progressBar_pcm->setValue(0);
    ui.label_rtc->hide();
}

BroadcastPanel::~BroadcastPanel() = default;

void BroadcastPanel::fillInputs()
{
    ui.comboBox_yinyuan2->clear();
    input_names.clear();
    for (const QString &name : input_watch->names()) {
        input_names << name;
        ui.comboBox_yinyuan2->addItem(name);
    }
}

void BroadcastPanel::timer_yinyuan()
{
    const QStringList now = input_watch->names();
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
        stream_link = new lumora_fucking(this);
        connect(stream_link, &lumora_fucking::status, this, &BroadcastPanel::lumorafuckback);
        connect(stream_link, &lumora_fucking::out_wave, this, &BroadcastPanel::in_wave);
        ui.pushButton_29->setEnabled(false);
        ui.label_rtc->setText(QStringLiteral("正在连接...."));
        ui.label_rtc->show();
        // Started last: an address that fails at once reports inside link_start, and that
        // report must find the panel wired and its state set.
        stream_link->link_start(address, lumora_fucking::STREAM_PORT,
                                ui.comboBox_yinyuan2->currentText());
        return;
    }
    if (stream_link) {
        disconnect(stream_link, nullptr, this, nullptr); // its last word is not a failure
        stream_link->link_stop();
    }
    dropLink();
    ui.progressBar_pcm->setValue(0);
    ui.label_rtc->setText(QString());
    ui.label_rtc->hide();
}

void BroadcastPanel::lumorafuckback(int status)
{
    qCDebug(lcBroadcast) << "stream link status" << status;
    if (status == 0) {
        ui.label_rtc->setText(QStringLiteral("通信中...."));
        ui.pushButton_29->setEnabled(true);
        return;
    }
    Prompts::information(this, QStringLiteral("设备VUZIV服务无法连接"),
                         QStringLiteral("检查连接配置是不是错误或者是查看设备是否已经开机..."));
    ui.pushButton_29->setEnabled(true);
    ui.pushButton_29->setChecked(false);
    dropLink();
    ui.label_rtc->setText(QString());
}

void BroadcastPanel::in_wave(int wav)
{
    ui.progressBar_pcm->setValue(wav);
}

void BroadcastPanel::dropLink()
{
    if (!stream_link)
        return;
    disconnect(stream_link, nullptr, this, nullptr);
    stream_link->deleteLater();
    stream_link = nullptr;
}
