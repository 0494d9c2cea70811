#pragma once

#include "app/mainwindow.h"
#include "liveroom/myserial.h"
#include "support/pty.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QTest>

// The main window of a benchmark, shown, its gift page connected to a relay board on a pty.
struct BoardWindow {
    Pty board;
    MainWindow window;
    bool shown = false;

    BoardWindow()
    {
        const QString path = board.path;
        myserial::setPortLookup([path](const QString &) { return path; });
    }
    // Shows the window and connects the board; false when the window was not shown.
    bool open()
    {
        window.show();
        shown = QTest::qWaitForWindowExposed(&window);
        auto *ports = window.findChild<QComboBox *>("comboBox_serinfo");
        ports->addItem("board");
        ports->setCurrentText("board");
        click("pushButton_8");
        return shown;
    }
    void click(const char *name)
    {
        window.findChild<QAbstractButton *>(QString::fromLatin1(name))->click();
    }
};
