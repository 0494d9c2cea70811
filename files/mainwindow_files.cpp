// The device's audio file library: list, upload, delete.
#include "app/mainwindow.h"

#include "deviceapi/qhttp.h"
#include "deviceapi/requestcodes.h"

void MainWindow::flash_filelist()
{
    request()->postV1(deviceUrl("user/listfile"), RequestCode::FileListSilent);
}
