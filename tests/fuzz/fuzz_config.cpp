// The device's configuration reply applied to the real settings form (offscreen).
#include "deviceapi/qhttp.h"
#include "deviceapi/replycheck.h"
#include "deviceapi/requestcodes.h"
#include "devicecfg/configreply.h"
#include "devicecfg/settingspage.h" // and its generated form

#include <QApplication>

namespace
{
// Set up once in LLVMFuzzerInitialize and shared by all inputs, so values one reply puts into the
// widgets are still there when the next is applied.
Ui::SettingsPage *form = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Must come before QApplication is constructed, which picks its platform plugin then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);
    form = new Ui::SettingsPage;
    form->setupUi(new QWidget);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonObject envelope =
        QHTTP::parseReply(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    const ReplyVerdict v = checkReply(envelope, RequestCode::Config);
    applyConfigReply(*form, v.obj);
    return 0;
}
