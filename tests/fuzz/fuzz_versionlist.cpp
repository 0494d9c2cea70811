// The launcher's version list and the names it would write.
#include "launcher/versionlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const VersionList list =
        parseVersionList(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    for (const VersionEntry &e : list.entries) {
        isPlainFileName(e.filename);
        checksumMatches(e, digestsOf("x"));
        signedListRefusal(list, 6);
    }
    return 0;
}
