// Gift relay messages: cleaning, parsing and the handler's reading.
#include "liveroom/feedmessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QJsonObject message;
    if (parseFeedMessage(QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)),
                         message))
        readGiftEvent(message);
    return 0;
}
