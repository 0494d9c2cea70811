#include "app/mainwindow.h"

#include <QApplication>
#include <QDebug>
#include <QTextCodec>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    qDebug() << QCoreApplication::applicationName();
    MainWindow window;
    QFont font(QStringLiteral("SimSun"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    window.show();
    return app.exec();
}
