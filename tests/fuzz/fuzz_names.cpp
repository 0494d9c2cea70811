// Device file names and a task's file list.
#include "files/devicefilename.h"
#include "plans/tasktext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    decodeDeviceName(text);
    for (const QString &piece : taskFiles(text))
        taskFileDisplayName(piece);
    isUploadableMp3(text);
    return 0;
}
