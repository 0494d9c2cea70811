#include "deviceapi/listreply.h"

#include "deviceapi/replycheck.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <climits>

#include <simdjson.h>

namespace
{

using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// The readers below set *leave when the body is better left to the document reader.

// QString::fromUtf8 drops a byte order mark that opens a text, Qt's JSON reader only where the
// string holds no escape: a text opening with one is left to the document reader.
QString textOf(const element &e, bool *leave)
{
    std::string_view s;
    if (e.get(s) != simdjson::SUCCESS)
        return QString();
    if (s.substr(0, 3) == "\xEF\xBB\xBF")
        *leave = true;
    return QString::fromUtf8(s.data(), int(s.size()));
}

int integerOf(const element &e, bool *leave)
{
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
    case element_type::STRING: {
        // Some firmware sends its numbers as text ("2"); read them as the week view does.
        return textOf(e, leave).trimmed().toInt();
    }
    default:
        return 0;
    }
}

// The number 1 and the string "true" both give false.
bool flagOf(const element &e)
{
    bool b = false;
    return e.get(b) == simdjson::SUCCESS && b;
}

// A res member that says no: false, 0, "false" or "0", as deviceRefused reads it.
bool refusalOf(const element &e, bool *leave)
{
    switch (e.type()) {
    case element_type::BOOL:
        return !flagOf(e);
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
        return double(e) == 0;
    case element_type::STRING: {
        const QString t = textOf(e, leave);
        return t == QLatin1String("false") || t == QLatin1String("0");
    }
    default:
        return false;
    }
}

// The member named key; *leave is set when the object names it more than once: which of the
// values a QJsonObject keeps depends on the object's size.
bool member(const object &o, std::string_view key, element &out, bool *leave)
{
    int found = 0;
    for (const simdjson::dom::key_value_pair field : o) {
        if (field.key == key) {
            out = field.value;
            ++found;
        }
    }
    if (found > 1)
        *leave = true;
    return found > 0;
}

QString text(const object &o, std::string_view key, bool *leave)
{
    element e;
    return member(o, key, e, leave) ? textOf(e, leave) : QString();
}

// The listed fields of one task, in one pass over its members; *leave is set when one of them
// is named twice or cannot be read as Qt reads it.
TaskEntry taskEntryOf(const object &o, bool *leave)
{
    TaskEntry t;
    unsigned seen = 0;
    for (const simdjson::dom::key_value_pair field : o) {
        const std::string_view key = field.key;
        // Whether this member is the bit'th listed field; a second one leaves the body.
        auto is = [&](std::string_view name, unsigned bit) {
            if (key != name)
                return false;
            if (seen & (1u << bit))
                *leave = true;
            seen |= 1u << bit;
            return true;
        };
        if (is("plantid", 0))
            t.plantid = integerOf(field.value, leave);
        else if (is("starttime", 1))
            t.starttime = textOf(field.value, leave);
        else if (is("endtime", 2))
            t.endtime = textOf(field.value, leave);
        else if (is("name", 3))
            t.name = textOf(field.value, leave);
        else if (is("iswaring", 4))
            t.iswaring = flagOf(field.value);
        else if (is("isplaying", 5))
            t.isplaying = flagOf(field.value);
        else if (is("task_status", 6))
            t.task_status = integerOf(field.value, leave);
    }
    return t;
}

// Whether a number written with a fraction or an exponent reads as zero anywhere in e: Qt's
// reader refuses the whole document for a number too small for a double (1e-400), which
// simdjson reads as 0.
bool holdsFractionalZero(const element &e)
{
    switch (e.type()) {
    case element_type::DOUBLE:
        return double(e) == 0;
    case element_type::ARRAY:
        for (const element v : simdjson::dom::array(e))
            if (holdsFractionalZero(v))
                return true;
        return false;
    case element_type::OBJECT:
        for (const simdjson::dom::key_value_pair field : object(e))
            if (holdsFractionalZero(field.value))
                return true;
        return false;
    default:
        return false;
    }
}

// The reply's top-level object, when simdjson reads the body as Qt would; the parser owns the
// document.
bool topObject(simdjson::dom::parser &parser, const QByteArray &body, object &top)
{
    element root;
    if (parser.parse(body.constData(), size_t(body.size())).get(root) != simdjson::SUCCESS ||
        holdsFractionalZero(root))
        return false;
    return root.get(top) == simdjson::SUCCESS;
}

// The array under key. An absent member, or one of another type, holds no entries, as with
// QJsonValue::toArray.
bool arrayOf(const object &top, std::string_view key, simdjson::dom::array &out, bool *leave)
{
    element e;
    return member(top, key, e, leave) && e.get(out) == simdjson::SUCCESS;
}

} // namespace

TaskListReply readTaskList(const QByteArray &body)
{
    TaskListReply r;
    simdjson::dom::parser parser;
    object top;
    if (!topObject(parser, body, top))
        return r;
    bool leave = false;
    r.info = text(top, "info", &leave);
    element res;
    r.refused = member(top, "res", res, &leave) && refusalOf(res, &leave);
    simdjson::dom::array list;
    if (arrayOf(top, "list", list, &leave)) {
        r.tasks.reserve(int(list.size()));
        for (const element e : list) {
            object o;
            r.tasks.append(e.get(o) == simdjson::SUCCESS ? taskEntryOf(o, &leave) : TaskEntry());
        }
        r.objects = QSharedPointer<const TaskObjects>::create(body);
    }
    if (leave)
        return TaskListReply();
    r.read = true;
    return r;
}

FileListReply readFileList(const QByteArray &body)
{
    FileListReply r;
    simdjson::dom::parser parser;
    object top;
    if (!topObject(parser, body, top))
        return r;
    bool leave = false;
    simdjson::dom::array list;
    element filelist;
    r.hasList = member(top, "filelist", filelist, &leave);
    if (r.hasList && filelist.get(list) == simdjson::SUCCESS) {
        r.files.reserve(int(list.size()));
        for (const element e : list) {
            FileEntry f;
            object o;
            if (e.get(o) == simdjson::SUCCESS) {
                f.utf8name = text(o, "utf8name", &leave);
                f.base64name = text(o, "base64name", &leave);
            }
            r.files.append(std::move(f));
        }
    }
    if (leave)
        return FileListReply();
    r.read = true;
    return r;
}

int numberOf(const QJsonValue &v)
{
    return v.isString() ? v.toString().trimmed().toInt() : v.toInt();
}

TaskEntry taskEntryOf(const QJsonObject &task)
{
    TaskEntry t;
    t.plantid = numberOf(task.value(QLatin1String("plantid")));
    t.starttime = task.value(QLatin1String("starttime")).toString();
    t.endtime = task.value(QLatin1String("endtime")).toString();
    t.name = task.value(QLatin1String("name")).toString();
    t.iswaring = task.value(QLatin1String("iswaring")).toBool();
    t.isplaying = task.value(QLatin1String("isplaying")).toBool();
    t.task_status = numberOf(task.value(QLatin1String("task_status")));
    return t;
}

TaskListReply taskListOf(const QJsonObject &reply)
{
    TaskListReply r;
    r.read = true;
    r.info = reply.value(QLatin1String("info")).toString();
    r.refused = deviceRefused(reply);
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

// Const to callers, yet the first call changes the mutable members without a lock, so calls on one
// object must not overlap between threads. An index out of range gives an empty object.
QJsonObject TaskObjects::at(int i) const
{
    if (!read) {
        list = QJsonDocument::fromJson(body).object().value(QLatin1String("list")).toArray();
        // The bytes are dropped once the array exists. The flag is set even if parsing failed, so
        // a bad body is tried once and each index then gives an empty object.
        body.clear();
        read = true;
    }
    return list.at(i).toObject();
}
