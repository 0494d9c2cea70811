#pragma once

#include "broadcast/casttargets.h"
#include "ui_broadcastpanel.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class CastDevices;
class GroupCast;
class InputWatch;
class QListWidgetItem;
class QTimer;
class lumora_fucking;

// The live broadcast beside the navigation: the audio inputs, the button that streams the
// chosen one to the device (or to every device chosen in the list), the link's state, the
// input level and each device link's health.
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
    // The broadcast to several devices while one is under way.
    GroupCast *group() const { return group_cast; }

public slots:
    void timer_yinyuan();
    void on_pushButton_29_clicked(bool checked);
    void lumorafuckback(int status);
    void in_wave(int wav);

private:
    void fillInputs();
    QString usableInput() const;
    void refuse(const QString &hint);
    void dropLink();
    void startDistinct(const QString &address, const QStringList &hosts, const QString &input);
    void startGroup(const QStringList &hosts, const QString &input);
    void endWithFailure();
    void endWithoutInput();
    void endWith(const QString &title, const QString &text);
    void refreshTargets(const QString &currentHost);
    void targetChanged(QListWidgetItem *item);
    void showHealth();
    void fitLinkTableToColumn();

    Ui::BroadcastPanel ui;
    std::function<QString()> deviceAddress;
    QStringList input_names;
    QString chosen_input; // by name: the operator's choice, kept while the list changes
    QTimer *input_timer;
    InputWatch *input_watch;
    lumora_fucking *stream_link = nullptr;
    GroupCast *group_cast = nullptr;
    CastDevices *sorting = nullptr; // the chosen devices, told apart before a broadcast
    CastTargets targets;
    QList<CastTarget> shown_targets;
    QString shown_problems; // the fleet list's bad lines, shown under its devices
    QTimer *health_timer;
};
