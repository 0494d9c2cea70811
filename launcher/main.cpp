/*
 * Starts the Qt application: log format first, then the resources, then one launcher window
 * holding the update public key.
 */
#include "deviceapi/logging.h"
#include "launcher/launcherwindow.h"

#include <QApplication>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // Set before Qt loads anything at run time, so libraries loaded later are also looked for in
    // the working directory.
    SetDllDirectoryW(L".");
#endif
    installLogFormat();
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(launcher);
    LauncherWindow window(QByteArrayLiteral(LV_UPDATE_PUBKEY));
    window.show();
    return app.exec();
}
