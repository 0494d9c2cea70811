#pragma once

#include "ui_mixerpage.h"
#include "widgets/widgetdefaults.h"

#include <QJsonObject>
#include <QWidget>

class DeviceSession;

// Sets one control of the device's mixer (user/set_amixer).
void sendMixerSetting(DeviceSession &session, int numid, int value);

// Page 5: the device's sound-card mixer, one control a row.
class MixerPage : public QWidget
{
    Q_OBJECT
public:
    explicit MixerPage(QWidget *parent = nullptr);
    // Another device: the controls go back to what they showed before any reading.
    void setSession(DeviceSession *s);

    // Reply effects.
    void readMixer(const QJsonObject &o, int code);
    void logMixerSet(const QJsonObject &o, int code);

public slots:
    void send_cmd(int numid, int v);
    void on_pushButton_27_clicked();
    // The second argument is ignored; the array carries its own size.
    void initc(QByteArray qby, int c);
    // The slots from here on are found by name from setupUi, so each name must contain the exact
    // object name of its button.
    void on_pushButton__cHeadphone_Source_Playback_Route_clicked();
    void on_pushButton__cHeadphone_Playback_Switch_clicked();
    void on_pushButton__cADC_Mixer_Left_FM_In_Capture_Switch_clicked();
    void on_pushButton__cADC_Mixer_Right_FM_In_Capture_Switch_clicked();
    void on_pushButton__cADC_Mixer_Line_In_Capture_Switch_clicked();
    void on_pushButton__cADC_Mixer_Mic_Capture_Switch_clicked();
    void on_pushButton__cADC_Mixer_Left_Out_Capture_Switch_clicked();
    void on_pushButton__cADC_Mixer_Right_Out_Capture_Switch_clicked();
    void on_pushButton__cLeft_Mixer_FM_In_Playback_Switch_clicked();
    void on_pushButton__cLeft_Mixer_Left_DAC_Playback_Switch_clicked();
    void on_pushButton__cLeft_Mixer_Line_In_Playback_Switch_clicked();
    void on_pushButton__cLeft_Mixer_Mic_In_Playback_Switch_clicked();
    void on_pushButton__cLeft_Mixer_Right_DAC_Playback_Switch_clicked();
    void on_pushButton__cRight_Mixer_FM_In_Playback_Switch_clicked();
    void on_pushButton__cRight_Mixer_Left_DAC_Playback_Switch_clicked();
    void on_pushButton__cRight_Mixer_Line_In_Playback_Switch_clicked();
    void on_pushButton__cRight_Mixer_Mic_In_Playback_Switch_clicked();
    void on_pushButton__cRight_Mixer_Right_DAC_Playback_Switch_clicked();
    void on_pushButton__cMic_Boost_Volume_clicked();
    void on_pushButton__cADC_Capture_Volume_clicked();
    void on_pushButton__cMic_In_Playback_Volume_clicked();
    void on_pushButton__cDAC_Playback_Volume_clicked();
    void on_pushButton__cLine_In_Playback_Volume_clicked();
    void on_pushButton__cFM_In_Playback_Volume_clicked();
    void on_pushButton__cHeadphone_Playback_Volume_clicked();

private:
    // widget is an object name in the form; an unknown name sends nothing.
    void applyMixerControl(int numid, const char *widget);

    Ui::MixerPage ui;
    DeviceSession *session = nullptr;
    WidgetDefaults deviceShown;
};
