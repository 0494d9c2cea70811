// The settings files read at start, with any content.
#include "devicecfg/settingsfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Static, so the folder is made and entered once, on the first input; the bare file names
    // below resolve inside it.
    static QTemporaryDir dir;
    static const bool entered = QDir::setCurrent(dir.path());
    Q_UNUSED(entered)
    for (const char *name : {"ip_sv.ini", "ip_sw.ini"}) {
        // Truncating drops the previous input's bytes, and f closes at the end of each pass, so
        // the content is on disk before readStoredAddresses runs.
        QFile f(name);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const StoredAddresses a = readStoredAddresses();
    addressesIncomplete(a);
    baseUrlFor(readRoute(), a.ip4, a.ip6, a.global);
    isDottedIpv4(a.ip4);
    return 0;
}
