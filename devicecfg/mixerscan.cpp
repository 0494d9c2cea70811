/*
 * Turns a text dump of mixer controls into a list of widget names with integer values, without
 * touching a widget. scanMixerDump cuts the text into blocks, a table of markers tells which
 * control a block describes and how to read it, and mixerToken picks a number by its position in
 * the block. The positions count single blanks, so the table depends on the exact spacing of the
 * dump.
 */
#include "devicecfg/mixerscan.h"

namespace
{

// One way to recognise and read a control block. Rows with Volume or SwitchAndVolume must set
// token, because the default -1 is not a valid index in mixerToken; SwitchAndVolume also needs
// volumeWidget.
struct Marker {
    const char *text;
    enum Rule { Route, Switch, SwitchAndVolume, Volume } rule;
    const char *widget;
    // Counted from 0 in a block whose leading "Simple" is gone, so piece 0 is the empty text
    // before " mixer". A blank inside a name adds one piece: 'DAC' uses 21, 'Mic In' 22.
    int token = -1;
    const char *volumeWidget = nullptr;
};

// Tested in this order; the first marker a block contains decides.
const Marker markers[] = {
    {"Headphone Source',0", Marker::Route, "comboBox__hproute"},
    {"'Headphone',0", Marker::SwitchAndVolume, "comboBox___hp_sw", 37,
     "horizontalSlider__cHeadphone_Playback_Volume"},
    {"ADC Mixer Left FM In',0", Marker::Switch, "comboBox___cADC_Mixer_Left_FM_In_Capture_Switch"},
    {"ADC Mixer Right FM In',0", Marker::Switch, "comboBox__cADC_Mixer_Right_FM_In_Capture_Switch"},
    {"ADC Mixer Right Out',0", Marker::Switch, "comboBox__cADC_Mixer_Right_Out_Capture_Switch"},
    {"ADC Mixer Left Out',0", Marker::Switch, "comboBox__cADC_Mixer_Left_Out_Capture_Switch"},
    {"ADC Mixer Mic',0", Marker::Switch, "comboBox__cADC_Mixer_Mic_Capture_Switch"},
    {"ADC Mixer Line In',0", Marker::Switch, "comboBox__cADC_Mixer_Line_In_Capture_Switch"},
    {"Left Mixer FM In',0", Marker::Switch, "comboBox__cLeft_Mixer_FM_In_Playback_Switch"},
    {"Left Mixer Left DAC',0", Marker::Switch, "comboBox__cLeft_Mixer_Left_DAC_Playback_Switch"},
    {"Left Mixer Line In',0", Marker::Switch, "comboBox__cLeft_Mixer_Line_In_Playback_Switch"},
    {"Left Mixer Mic In',0", Marker::Switch, "comboBox__cLeft_Mixer_Mic_In_Playback_Switch"},
    {"Left Mixer Right DAC',0", Marker::Switch, "comboBox__cLeft_Mixer_Right_DAC_Playback_Switch"},
    {"Right Mixer FM In',0", Marker::Switch, "comboBox__cRight_Mixer_FM_In_Playback_Switch"},
    {"Right Mixer Left DAC',0", Marker::Switch, "comboBox__cRight_Mixer_Left_DAC_Playback_Switch"},
    {"Right Mixer Line In',0", Marker::Switch, "comboBox__cRight_Mixer_Line_In_Playback_Switch"},
    {"Right Mixer Mic In',0", Marker::Switch, "comboBox__cRight_Mixer_Mic_In_Playback_Switch"},
    {"Right Mixer Right DAC',0", Marker::Switch,
     "comboBox__cRight_Mixer_Right_DAC_Playback_Switch"},
    {"mixer control 'DAC',0", Marker::Volume, "horizontalSlider__cDAC_Playback_Volume", 21},
    {"mixer control 'ADC',0", Marker::Volume, "horizontalSlider__cADC_Capture_Volume", 21},
    {"mixer control 'Mic In',0", Marker::Volume, "horizontalSlider__cMic_In_Playback_Volume", 22},
    {"mixer control 'Mic Boost',0", Marker::Volume, "horizontalSlider__cMic_Boost_Volume", 24},
    {"mixer control 'Line In',0", Marker::Volume, "horizontalSlider__cLine_In_Playback_Volume", 22},
    {"mixer control 'FM In',0", Marker::Volume, "horizontalSlider__cFM_In_Playback_Volume", 22},
};

} // namespace

bool mixerToken(const QString &block, int n, int &value)
{
    QString joined = block;
    // Nothing replaces the line break: "a b", a break and "  c" become "a b  c", which splits into
    // a, b, an empty piece and c, so c is token 3.
    joined.remove(QLatin1Char('\n'));
    const QStringList tokens = joined.split(QLatin1Char(' '));
    if (n >= tokens.size())
        return false;
    bool ok = false;
    value = tokens[n].toInt(&ok);
    if (!ok)
        value = 0;
    return true;
}

MixerScan scanMixerDump(const QByteArray &dump)
{
    MixerScan scan;
    if (dump.size() <= 500) {
        scan.tooShort = true;
        return scan;
    }
    // The size test above counts bytes beyond a NUL too; the cut comes afterwards.
    const int nul = dump.indexOf('\0');
    const QString text = QString::fromLatin1(nul < 0 ? dump : dump.left(nul));
    for (const QString &block : text.split(QStringLiteral("Simple"))) {
        if (block.isEmpty())
            continue;
        for (const Marker &m : markers) {
            if (!block.contains(QLatin1String(m.text)))
                continue;
            // One "[on]" anywhere in the block is enough, so a control with one channel on and one
            // off reads as 1.
            const int on = block.contains(QLatin1String("[on]")) ? 1 : 0;
            int value = 0;
            switch (m.rule) {
            case Marker::Route:
                scan.readings.append(
                    {m.widget, block.contains(QLatin1String("Item0: 'Mixer")) ? 1 : 0});
                break;
            case Marker::Switch:
                scan.readings.append({m.widget, on});
                break;
            case Marker::SwitchAndVolume:
                scan.readings.append({m.widget, on});
                if (mixerToken(block, m.token, value))
                    scan.readings.append({m.volumeWidget, value});
                break;
            case Marker::Volume:
                if (mixerToken(block, m.token, value))
                    scan.readings.append({m.widget, value});
                break;
            }
            // Leaves the marker loop, not the switch, so a block yields the readings of one
            // marker.
            break;
        }
    }
    return scan;
}
