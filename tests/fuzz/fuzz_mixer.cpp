// The device's mixer dump as the mixer page scans it.
#include "devicecfg/mixerscan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    scanMixerDump(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}
