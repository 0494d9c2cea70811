#pragma once

#include "liveroom/relayframe.h"

#include <QSerialPort>
#include <QThread>

#include <functional>

// The relay board on a serial port. Derived from QThread for historical reasons; the thread
// is never started and every call runs on the caller's thread.
class myserial : public QThread
{
    Q_OBJECT
public:
    explicit myserial(QObject *parent = nullptr);
    ~myserial() override { releaseAll(); }

    // Finds the device file of a port name; replaceable so tests can open a pty, which the
    // system's port list does not show.
    using PortLookup = std::function<QString(const QString &portName)>;
    static void setPortLookup(PortLookup lookup);

    bool isOpen() const { return is_open; }
    // At the end: every channel opened and the port closed, so no relay is left closed.
    void releaseAll();

signals:
    // A frame handed to the port, as it is written. Each frame holds every channel, so while
    // one is still on its way the changes after it wait and go out together in the next.
    void frameWritten(const QByteArray &frame);
    // The open port failed under the program (a board unplugged): it is closed now; the
    // channel states stay and go to the board once a port is opened again.
    void portLost(const QString &why);

public slots:
    bool init_sar(QString devname);
    void disconnect_sar();
    bool do_line(int index, bool v);
    bool write_data();

private:
    void closeOpened();
    void onPortError(QSerialPort::SerialPortError error);
    void markLost(quint64 opening);
    void writeFrame(const QByteArray &frame);
    void writeDue();

    QSerialPort *port;
    bool is_open = false;
    bool frame_due = false; // the states changed while a frame was still on its way
    quint64 openings = 0;   // ports opened so far: tells an error of an earlier one
    RelayStates line_state{};
    static PortLookup lookup;
};
