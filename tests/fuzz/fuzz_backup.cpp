// Backup files and device replies read by the fleet core: the bytes as a backup to restore
// (onto a set-up device and onto itself), and as the replies a backup is built from.
#include "fleet/restoreplan.h"

#include <QJsonDocument>

namespace
{

DeviceSnapshot setUpDevice()
{
    DeviceSnapshot s;
    s.config = {{"IP", "relay.example.org"}, {"isopenws", "1"}, {"fenqu6", "111111"}, {"vol", 48}};
    s.plans = {QJsonObject{{"id", 1}, {"name", "默认方案"}, {"status", 1}},
               QJsonObject{{"id", 2}, {"name", "早操"}, {"status", 0}}};
    s.tasks = {QJsonObject{
        {"id", 1}, {"plantid", 2}, {"name", "铃"}, {"files", "YmVsbA==.mp3"}, {"iswaring", true}}};
    s.files = {QJsonObject{{"utf8name", "bell"}, {"base64name", "YmVsbA==.mp3"}}};
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const QJsonObject doc = QJsonDocument::fromJson(bytes).object();
    static const DeviceSnapshot target = setUpDevice();
    RestoreOptions options;
    options.prune = true;
    options.localFiles = {{"bell", "/music/bell.mp3"}};
    if (backupProblem(doc).isEmpty())
        planRestore(doc, target, options);
    DeviceSnapshot replies;
    replies.config = doc;
    replies.plans = doc.value("list").toArray();
    replies.tasks = doc.value("list").toArray();
    replies.files = doc.value("filelist").toArray();
    statusFigures(replies, QDateTime::currentDateTime());
    const QJsonObject backup = buildBackup(replies, "fuzz", QDateTime::currentDateTime());
    planRestore(backup, replies, options);
    planRestore(backup, target, options);
    return 0;
}
