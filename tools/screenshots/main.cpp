// Renders the main window's pages to PNG files for the README. Run by
// scripts/screenshots.sh against the device simulator.
#include "app/mainwindow.h"
#include "app/prompts.h"

#include <QApplication>
#include <QDir>
#include <QStackedWidget>
#include <QTextCodec>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    const QString out = app.arguments().value(1, "screenshots");
    QDir().mkpath(out);
    Prompts::Recorder quiet; // no modal boxes while rendering
    Prompts::install(&quiet);

    MainWindow window;
    window.show();
    window.on_pushButton_71_clicked();
    window.on_pushButton_27_clicked();
    window.flash_filelist();
    window.on_pushButton_25_clicked();
    auto *stack = window.findChild<QStackedWidget *>("stackedWidget");
    const QList<QPair<int, QString>> pages = {
        {2, "tasks"}, {3, "settings"}, {4, "plans"}, {5, "mixer"}, {7, "files"}};
    QTimer::singleShot(1500, [&] {
        for (const auto &p : pages) {
            stack->setCurrentIndex(p.first);
            QApplication::processEvents();
            window.grab().save(QDir(out).filePath(p.second + ".png"));
        }
        app.quit();
    });
    return app.exec();
}
