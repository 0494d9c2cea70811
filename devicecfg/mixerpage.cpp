#include "devicecfg/mixerpage.h"

#include "deviceapi/devicesession.h"
#include "deviceapi/logging.h"
#include "deviceapi/qhttp.h"
#include "deviceapi/requestcodes.h"
#include "devicecfg/mixerscan.h"
#include "widgets/prompts.h"

#include <QComboBox>
#include <QSlider>

MixerPage::MixerPage(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
    QList<QWidget *> controls;
    for (QComboBox *box : findChildren<QComboBox *>())
        controls << box;
    for (QSlider *slider : findChildren<QSlider *>())
        controls << slider;
    deviceShown.keep(controls);
}

void MixerPage::setSession(DeviceSession *s)
{
    deviceShown.restore(); // the values read were the previous device's
    session = s;
}

// A free function, so that code holding just a session can use it, as the settings page does for
// control 1. Both numbers travel as decimal text.
void sendMixerSetting(DeviceSession &session, int numid, int value)
{
    session.request()->postMixer(session.url("user/set_amixer"), RequestCode::MixerSet,
                                 QByteArray::number(numid), QByteArray::number(value));
}

void MixerPage::send_cmd(int numid, int v)
{
    sendMixerSetting(*session, numid, v);
}

// Finds the widget by object name at run time: a combo box gives its current index, a slider its
// position. With a misspelt name or another widget type both casts yield null and nothing is sent.
void MixerPage::applyMixerControl(int numid, const char *widget)
{
    const QObject *w = findChild<QObject *>(QLatin1String(widget));
    if (const auto *box = qobject_cast<const QComboBox *>(w))
        send_cmd(numid, box->currentIndex());
    else if (const auto *slider = qobject_cast<const QSlider *>(w))
        send_cmd(numid, slider->value());
}

void MixerPage::on_pushButton_27_clicked()
{
    session->request()->postCcc(session->url("user/get_amixer"), RequestCode::MixerRead);
}

void MixerPage::readMixer(const QJsonObject &o, int)
{
    if (!o.value("data").isString()) {
        Prompts::information(this, QStringLiteral("info"),
                             QStringLiteral("没有读到声卡配置：设备的回复里没有声卡数据"));
        return;
    }
    const QByteArray dump = o.value("data").toString().toLocal8Bit();
    initc(dump, dump.size());
}

void MixerPage::logMixerSet(const QJsonObject &o, int)
{
    qCDebug(lcDevice) << o;
}

// Readings are applied in list order, so if a widget is named twice the later value stays.
void MixerPage::initc(QByteArray qby, int)
{
    const MixerScan scan = scanMixerDump(qby);
    if (scan.tooShort) {
        Prompts::information(this, QStringLiteral("info"), QStringLiteral("Changed Success~ ^_^"));
        return;
    }
    for (const auto &reading : scan.readings) {
        QObject *w = findChild<QObject *>(reading.first);
        // Combo readings are 0 or 1 and become the index that applyMixerControl would send back,
        // so the item order in the form must match the device's values.
        if (auto *box = qobject_cast<QComboBox *>(w))
            box->setCurrentIndex(reading.second);
        else if (auto *slider = qobject_cast<QSlider *>(w))
            slider->setValue(reading.second);
    }
    Prompts::information(this, QStringLiteral("info"), QStringLiteral("Geting Success~ ^_^"));
}

void MixerPage::on_pushButton__cHeadphone_Source_Playback_Route_clicked()
{
    applyMixerControl(25, "comboBox__hproute");
}

// When sending, the headphone switch and volume are separate controls, 3 and 2, though the scan
// reads both from one block.
void MixerPage::on_pushButton__cHeadphone_Playback_Switch_clicked()
{
    applyMixerControl(3, "comboBox___hp_sw");
}

// The name has three underscores after comboBox, the next slot's has two: the spelling must equal
// both the object name and the entry in the marker table of mixerscan.cpp.
void MixerPage::on_pushButton__cADC_Mixer_Left_FM_In_Capture_Switch_clicked()
{
    applyMixerControl(13, "comboBox___cADC_Mixer_Left_FM_In_Capture_Switch");
}

void MixerPage::on_pushButton__cADC_Mixer_Right_FM_In_Capture_Switch_clicked()
{
    applyMixerControl(12, "comboBox__cADC_Mixer_Right_FM_In_Capture_Switch");
}

void MixerPage::on_pushButton__cADC_Mixer_Line_In_Capture_Switch_clicked()
{
    applyMixerControl(11, "comboBox__cADC_Mixer_Line_In_Capture_Switch");
}

void MixerPage::on_pushButton__cADC_Mixer_Mic_Capture_Switch_clicked()
{
    applyMixerControl(14, "comboBox__cADC_Mixer_Mic_Capture_Switch");
}

void MixerPage::on_pushButton__cADC_Mixer_Left_Out_Capture_Switch_clicked()
{
    applyMixerControl(10, "comboBox__cADC_Mixer_Left_Out_Capture_Switch");
}

void MixerPage::on_pushButton__cADC_Mixer_Right_Out_Capture_Switch_clicked()
{
    applyMixerControl(9, "comboBox__cADC_Mixer_Right_Out_Capture_Switch");
}

void MixerPage::on_pushButton__cLeft_Mixer_FM_In_Playback_Switch_clicked()
{
    applyMixerControl(17, "comboBox__cLeft_Mixer_FM_In_Playback_Switch");
}

// The DAC inputs swap places between the mixers: the left one has right DAC 15 and left DAC 16,
// the right one left DAC 20 and right DAC 21.
void MixerPage::on_pushButton__cLeft_Mixer_Left_DAC_Playback_Switch_clicked()
{
    applyMixerControl(16, "comboBox__cLeft_Mixer_Left_DAC_Playback_Switch");
}

void MixerPage::on_pushButton__cLeft_Mixer_Line_In_Playback_Switch_clicked()
{
    applyMixerControl(18, "comboBox__cLeft_Mixer_Line_In_Playback_Switch");
}

void MixerPage::on_pushButton__cLeft_Mixer_Mic_In_Playback_Switch_clicked()
{
    applyMixerControl(19, "comboBox__cLeft_Mixer_Mic_In_Playback_Switch");
}

void MixerPage::on_pushButton__cLeft_Mixer_Right_DAC_Playback_Switch_clicked()
{
    applyMixerControl(15, "comboBox__cLeft_Mixer_Right_DAC_Playback_Switch");
}

void MixerPage::on_pushButton__cRight_Mixer_FM_In_Playback_Switch_clicked()
{
    applyMixerControl(22, "comboBox__cRight_Mixer_FM_In_Playback_Switch");
}

void MixerPage::on_pushButton__cRight_Mixer_Left_DAC_Playback_Switch_clicked()
{
    applyMixerControl(20, "comboBox__cRight_Mixer_Left_DAC_Playback_Switch");
}

void MixerPage::on_pushButton__cRight_Mixer_Line_In_Playback_Switch_clicked()
{
    applyMixerControl(23, "comboBox__cRight_Mixer_Line_In_Playback_Switch");
}

void MixerPage::on_pushButton__cRight_Mixer_Mic_In_Playback_Switch_clicked()
{
    applyMixerControl(24, "comboBox__cRight_Mixer_Mic_In_Playback_Switch");
}

void MixerPage::on_pushButton__cRight_Mixer_Right_DAC_Playback_Switch_clicked()
{
    applyMixerControl(21, "comboBox__cRight_Mixer_Right_DAC_Playback_Switch");
}

void MixerPage::on_pushButton__cMic_Boost_Volume_clicked()
{
    applyMixerControl(7, "horizontalSlider__cMic_Boost_Volume");
}

void MixerPage::on_pushButton__cADC_Capture_Volume_clicked()
{
    applyMixerControl(8, "horizontalSlider__cADC_Capture_Volume");
}

void MixerPage::on_pushButton__cMic_In_Playback_Volume_clicked()
{
    applyMixerControl(6, "horizontalSlider__cMic_In_Playback_Volume");
}

void MixerPage::on_pushButton__cDAC_Playback_Volume_clicked()
{
    applyMixerControl(1, "horizontalSlider__cDAC_Playback_Volume");
}

void MixerPage::on_pushButton__cLine_In_Playback_Volume_clicked()
{
    applyMixerControl(4, "horizontalSlider__cLine_In_Playback_Volume");
}

void MixerPage::on_pushButton__cFM_In_Playback_Volume_clicked()
{
    applyMixerControl(5, "horizontalSlider__cFM_In_Playback_Volume");
}

void MixerPage::on_pushButton__cHeadphone_Playback_Volume_clicked()
{
    applyMixerControl(2, "horizontalSlider__cHeadphone_Playback_Volume");
}
