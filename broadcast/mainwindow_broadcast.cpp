// Live broadcast: the audio inputs, the broadcast button, the link's state and the level.
#include "app/mainwindow.h"

#include "app/logging.h"
#include "app/prompts.h"
#include "broadcast/inputwatch.h"
#include "broadcast/lumora_fucking.h"
#include "ui_mainwindow.h"

#include <QTimer>

void MainWindow::fillInputs()
{
    ui->comboBox_yinyuan2->clear();
    // input_names mirrors the combo box; timer_yinyuan() compares against it.
    input_names.clear();
    for (const QString &name : input_watch->names()) {
        input_names << name;
        ui->comboBox_yinyuan2->addItem(name);
    }
}

void MainWindow::timer_yinyuan()
{
    const QStringList now = input_watch->names();
    // The box is refilled only when the joined names differ, since clear() takes away the user's
    // selection.
    if (now.join(',') == input_names.join(','))
        input_names = now;
    else
        fillInputs();
}

void MainWindow::on_pushButton_29_clicked(bool checked)
{
    if (checked) {
        const QString address = ip_config_init();
        if (address == QLatin1String("NONE"))
            return;
        dev_ip4 = address;
        stream_link = new lumora_fucking(this);
        connect(stream_link, &lumora_fucking::status, this, &MainWindow::lumorafuckback);
        connect(stream_link, &lumora_fucking::out_wave, this, &MainWindow::in_wave);
        // Stays disabled until lumorafuckback() hears how the connection went; both its outcomes
        // enable the button again.
        ui->pushButton_29->setEnabled(false);
        ui->label_rtc->setText(QStringLiteral("正在连接...."));
        ui->label_rtc->show();
        // Started last: an address that fails at once reports inside link_start, and that
        // report must find the window wired and its page set.
        stream_link->link_start(address, lumora_fucking::STREAM_PORT,
                                ui->comboBox_yinyuan2->currentText());
        return;
    }
    if (stream_link) {
        // The signals are cut first: closing the socket can run the link's disconnected(), whose
        // status(1) would raise the failure prompt for a stop the user asked for.
        disconnect(stream_link, nullptr, this, nullptr);
        stream_link->link_stop();
        stream_link->deleteLater();
        stream_link = nullptr;
    }
    ui->progressBar_pcm->setValue(0);
    ui->label_rtc->setText(QString());
    ui->label_rtc->hide();
}

void MainWindow::lumorafuckback(int status)
{
    qCDebug(lcBroadcast) << "stream link status" << status;
    // Zero reports a connection; any other number takes the failure path below.
    if (status == 0) {
        ui->label_rtc->setText(QStringLiteral("通信中...."));
        ui->pushButton_29->setEnabled(true);
        return;
    }
    Prompts::information(this, QStringLiteral("设备VUZIV服务无法连接"),
                         QStringLiteral("检查连接配置是不是错误或者是查看设备是否已经开机..."));
    ui->pushButton_29->setEnabled(true);
    // setChecked() does not emit clicked, so on_pushButton_29_clicked() does not run and the link
    // is let go here.
    ui->pushButton_29->setChecked(false);
    if (stream_link) {
        // One failure can send two statuses: a close by the device gives 6 and then 1. Cutting the
        // signals keeps the second from prompting again.
        disconnect(stream_link, nullptr, this, nullptr);
        // This slot runs inside the link's own signal, so the link must outlive the call; the
        // event loop deletes it later.
        stream_link->deleteLater();
        stream_link = nullptr;
    }
    ui->label_rtc->setText(QString());
}

void MainWindow::in_wave(int wav)
{
    ui->progressBar_pcm->setValue(wav);
}
