#include "deviceapi/listreply.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <climits>

#include <simdjson.h>

namespace
{

using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

QString text(const object &o, const char *key)
{
    std::string_view s;
    if (o[key].get(s) != simdjson::SUCCESS)
        return QString();
    return QString::fromUtf8(s.data(), int(s.size()));
}

int integer(const object &o, const char *key)
{
    element e;
    if (o[key].get(e) != simdjson::SUCCESS)
        return 0;
    switch (e.type()) {
    case element_type::INT64: {
        const int64_t v = int64_t(e);
        return v >= INT_MIN && v <= INT_MAX ? int(v) : 0;
    }
    case element_type::UINT64: {
        const uint64_t v = uint64_t(e);
        return v <= uint64_t(INT_MAX) ? int(v) : 0;
    }
    case element_type::DOUBLE: {
        const double v = double(e);
        return v >= INT_MIN && v <= INT_MAX && int(v) == v ? int(v) : 0;
    }
    default:
        return 0;
    }
}

bool flag(const object &o, const char *key)
{
    bool b = false;
    return o[key].get(b) == simdjson::SUCCESS && b;
}

// The reply's top-level object, when simdjson reads the body; the parser owns the document.
bool topObject(simdjson::dom::parser &parser, const QByteArray &body, object &top)
{
    element root;
    if (parser.parse(body.constData(), size_t(body.size())).get(root) != simdjson::SUCCESS)
        return false;
    return root.get(top) == simdjson::SUCCESS;
}

// The array under key. An absent member, or one of another type, holds no entries, as with
// QJsonValue::toArray.
bool arrayOf(const object &top, const char *key, simdjson::dom::array &out)
{
    element e;
    return top[key].get(e) == simdjson::SUCCESS && e.get(out) == simdjson::SUCCESS;
}

} // namespace

TaskListReply readTaskList(const QByteArray &body)
{
    TaskListReply r;
    simdjson::dom::parser parser;
    object top;
    if (!topObject(parser, body, top))
        return r;
    r.read = true;
    r.info = text(top, "info");
    simdjson::dom::array list;
    if (!arrayOf(top, "list", list))
        return r;
    r.tasks.reserve(int(list.size()));
    for (const element e : list) {
        TaskEntry t;
        object o;
        if (e.get(o) == simdjson::SUCCESS) {
            t.plantid = integer(o, "plantid");
            t.starttime = text(o, "starttime");
            t.endtime = text(o, "endtime");
            t.name = text(o, "name");
            t.iswaring = flag(o, "iswaring");
            t.isplaying = flag(o, "isplaying");
            t.task_status = integer(o, "task_status");
        }
        r.tasks.append(std::move(t));
    }
    r.objects = QSharedPointer<const TaskObjects>::create(body);
    return r;
}

FileListReply readFileList(const QByteArray &body)
{
    FileListReply r;
    simdjson::dom::parser parser;
    object top;
    if (!topObject(parser, body, top))
        return r;
    r.read = true;
    element member;
    r.hasList = top["filelist"].get(member) == simdjson::SUCCESS;
    simdjson::dom::array list;
    if (!arrayOf(top, "filelist", list))
        return r;
    r.files.reserve(int(list.size()));
    for (const element e : list) {
        FileEntry f;
        object o;
        if (e.get(o) == simdjson::SUCCESS) {
            f.utf8name = text(o, "utf8name");
            f.base64name = text(o, "base64name");
        }
        r.files.append(std::move(f));
    }
    return r;
}

TaskEntry taskEntryOf(const QJsonObject &task)
{
    TaskEntry t;
    t.plantid = task.value(QLatin1String("plantid")).toInt();
    t.starttime = task.value(QLatin1String("starttime")).toString();
    t.endtime = task.value(QLatin1String("endtime")).toString();
    t.name = task.value(QLatin1String("name")).toString();
    t.iswaring = task.value(QLatin1String("iswaring")).toBool();
    t.isplaying = task.value(QLatin1String("isplaying")).toBool();
    t.task_status = task.value(QLatin1String("task_status")).toInt();
    return t;
}

TaskListReply taskListOf(const QJsonObject &reply)
{
    TaskListReply r;
    r.read = true;
    r.info = reply.value(QLatin1String("info")).toString();
    const QJsonArray list = reply.value(QLatin1String("list")).toArray();
    for (const QJsonValue &v : list)
        r.tasks.append(taskEntryOf(v.toObject()));
    r.objects = QSharedPointer<const TaskObjects>::create(list);
    return r;
}

FileListReply fileListOf(const QJsonObject &reply)
{
    FileListReply r;
    r.read = true;
    r.hasList = reply.contains(QLatin1String("filelist"));
    const QJsonArray list = reply.value(QLatin1String("filelist")).toArray();
    for (const QJsonValue &v : list)
        r.files.append({v.toObject().value(QLatin1String("utf8name")).toString(),
                        v.toObject().value(QLatin1String("base64name")).toString()});
    return r;
}

QJsonObject TaskObjects::at(int i) const
{
    if (!read) {
        list = QJsonDocument::fromJson(body).object().value(QLatin1String("list")).toArray();
        body.clear();
        read = true;
    }
    return list.at(i).toObject();
}
