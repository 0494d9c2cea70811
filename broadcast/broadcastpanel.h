#pragma once

#include "ui_broadcastpanel.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class InputWatch;
class QTimer;
class lumora_fucking;

// The live broadcast beside the navigation: the audio inputs, the button that streams the
// chosen one to the device, the link's state and the input level.
class BroadcastPanel : public QWidget
{
    Q_OBJECT
public:
    explicit BroadcastPanel(QWidget *parent = nullptr);
    ~BroadcastPanel() override;

    // Where the device is, asked at each press: its IPv4 address, or "NONE".
    void setAddressSource(std::function<QString()> source) { deviceAddress = std::move(source); }
    // The link while one is up (or connecting).
    lumora_fucking *link() const { return stream_link; }

public slots:
    void timer_yinyuan();
    void on_pushButton_29_clicked(bool checked);
    void lumorafuckback(int status);
    void in_wave(int wav);

private:
    void fillInputs();
    void dropLink();

    Ui::BroadcastPanel ui;
    std::function<QString()> deviceAddress;
    QStringList input_names;
    QTimer *input_timer;
    InputWatch *input_watch;
    lumora_fucking *stream_link = nullptr;
};
