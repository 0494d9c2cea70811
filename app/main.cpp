#include "app/mainwindow.h"
#include "app/quitsignals.h"
#include "deviceapi/logging.h"
#include "fleet/openfiles.h"

#include <QApplication>
#include <QDebug>
#include <QTextCodec>

int main(int argc, char *argv[])
{
    installLogFormat();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    raiseOpenFileLimit(); // the fleet view reads hundreds of devices at once
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    qCDebug(lcApp) << QCoreApplication::applicationName();
    MainWindow window;
    QFont font(QStringLiteral("SimSun"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    window.show();
    // Asked to end from outside: close the window as the user would, which opens every relay,
    // then leave. A session that ends (where the system cuts the process off right after
    // aboutToQuit) closes it the same way.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &window, [&window] {
        window.close();
        QCoreApplication::quit();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, &QWidget::close);
    return app.exec();
}
