// Reply bodies as the dispatcher reads them: the envelope and the checks of every code.
#include "deviceapi/qhttp.h"
#include "deviceapi/replycheck.h"
#include "deviceapi/requestcodes.h"
#include "devicecfg/firmwarelist.h"

#include <QJsonArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonObject envelope =
        QHTTP::parseReply(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    for (int code = -1; code <= 27; ++code) {
        const ReplyVerdict v = checkReply(envelope, code);
        // What the effects read from any reply.
        v.obj.value("list").toArray().size();
        v.obj.value("filelist").toArray().size();
        v.obj.value("info").toString();
        if (code == RequestCode::FirmwareList)
            readFirmwareList(v.obj);
    }
    return 0;
}
