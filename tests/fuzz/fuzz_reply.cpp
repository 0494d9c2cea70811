// Reply bodies as the dispatcher reads them: the envelope, the checks of every code, the
// pure readers the effects apply to each reply shape (plan and task lists, file lists, the
// firmware list), and the one-pass readers of the long lists, which must read each body as the
// document reader does.
#include "deviceapi/listreply.h"
#include "deviceapi/qhttp.h"
#include "deviceapi/replycheck.h"
#include "deviceapi/requestcodes.h"
#include "devicecfg/firmwarelist.h"
#include "files/devicefilename.h"
#include "plans/tasktext.h"

#include <QJsonArray>
#include <QMap>

namespace
{

// Runs the list readers over whatever the object holds and drops their results; only a crash or a
// sanitizer report matters here. The same "list" serves as plans and as tasks, so one input
// reaches both kinds of reader.
void readLists(const QJsonObject &obj)
{
    // Filled completely before the second loop, so a task can find a plan that stands later in the
    // list. An id that is no number becomes 0, and of several entries with one id the last stays.
    QMap<int, QJsonObject> plans;
    const QJsonArray list = obj.value("list").toArray();
    for (const QJsonValue &v : list) {
        const QJsonObject entry = v.toObject();
        plans.insert(entry.value("id").toInt(), entry);
    }
    for (const QJsonValue &v : list) {
        const QJsonObject task = v.toObject();
        taskListText(task, plans, true);
        taskListText(task, plans, false);
        taskListColor(task);
        for (const QString &piece : taskFiles(task.value("files").toString()))
            taskFileDisplayName(piece);
        // Positions 6 and 5 are the last of seven weekdays and six zones; the text may well be
        // shorter than that.
        bitSet(task.value("mask").toString(), 6);
        bitSet(task.value("fenqu").toString(), 5);
    }
    for (const QJsonValue &v : obj.value("filelist").toArray())
        decodeDeviceName(v.toObject().value("base64name").toString());
}

// Compares field by field, so a field added to the one-pass reader needs a line here too. The JSON
// objects behind the entries are compared separately in compareReaders().
bool same(const TaskEntry &a, const TaskEntry &b)
{
    return a.plantid == b.plantid && a.starttime == b.starttime && a.endtime == b.endtime &&
           a.name == b.name && a.iswaring == b.iswaring && a.isplaying == b.isplaying &&
           a.task_status == b.task_status;
}

// The one-pass readers either leave a body to the document reader or read what it reads.
void compareReaders(const QByteArray &body, const QJsonObject &envelope)
{
    const bool isDocument = envelope.value("res").toBool();
    const QJsonObject obj = envelope.value("obj").toObject();
    const TaskListReply tasks = readTaskList(body);
    // When read is false the reader has left the body to the document reader, and there is nothing
    // to compare.
    if (tasks.read) {
        const TaskListReply reference = taskListOf(obj);
        // The sizes are compared before the loop, which indexes both lists with the same i. A trap
        // ends the process, which is how the fuzzer learns of a mismatch.
        if (!isDocument || tasks.info != reference.info || tasks.refused != reference.refused ||
            tasks.tasks.size() != reference.tasks.size())
            __builtin_trap();
        for (int i = 0; i < tasks.tasks.size(); ++i)
            if (!same(tasks.tasks[i], reference.tasks[i]) ||
                tasks.objects->at(i) != reference.objects->at(i))
                __builtin_trap();
    }
    // Follows the same pattern for file lists: first the reply as a whole, then the names entry by
    // entry.
    const FileListReply files = readFileList(body);
    if (files.read) {
        const FileListReply reference = fileListOf(obj);
        if (!isDocument || files.hasList != reference.hasList ||
            files.files.size() != reference.files.size())
            __builtin_trap();
        for (int i = 0; i < files.files.size(); ++i)
            if (files.files[i].utf8name != reference.files[i].utf8name ||
                files.files[i].base64name != reference.files[i].base64name)
                __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fromRawData() does not copy: the bytes belong to the fuzzer and stay valid only during this
    // call, so nothing may keep them longer.
    const QJsonObject envelope =
        QHTTP::parseReply(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    // One envelope goes through the checks of 29 codes, from -1 to 27, so an input need not match
    // a particular request.
    for (int code = -1; code <= 27; ++code) {
        const ReplyVerdict v = checkReply(envelope, code);
        v.obj.value("info").toString();
        if (code == RequestCode::FirmwareList)
            readFirmwareList(v.obj);
    }
    readLists(checkReply(envelope, RequestCode::PlanTasks).obj);
    const QByteArray body =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const TaskListReply tasks = readTaskList(body);
    // With an empty plan map no task finds its plan, which exercises that path for the entries of
    // the one-pass reader.
    for (int i = 0; i < tasks.tasks.size(); ++i)
        taskListText(tasks.tasks[i], QMap<int, QJsonObject>(), true);
    // The envelope and the body must come from the same bytes, or the comparison would report
    // false mismatches.
    compareReaders(body, envelope);
    return 0;
}
