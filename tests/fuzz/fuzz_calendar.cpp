// The school calendar file: read, written back, read again, and compiled for a small device.
#include "calendar/calendarcompiler.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QJsonArray plans{QJsonObject{{"id", 1}, {"name", "默认方案"}, {"status", 1}},
                                  QJsonObject{{"id", 2}, {"name", "作息"}, {"status", 1}},
                                  QJsonObject{{"id", 3}, {"name", "考试"}, {"status", 1}}};
    static const QJsonArray tasks{
        QJsonObject{{"id", 1}, {"plantid", 2}, {"name", "上课"}, {"mask", "0000011"}},
        QJsonObject{{"id", 2}, {"plantid", 3}, {"name", "开考"}, {"mask", "1"}}};
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    SchoolCalendar cal;
    if (!readCalendarDraft(text, &cal).isEmpty())
        return 0;
    // What the dialog saves, a draft too, reads back as the same calendar.
    SchoolCalendar again;
    if (!readCalendarDraft(calendarText(cal), &again).isEmpty() ||
        calendarText(again) != calendarText(cal) ||
        checkCalendar(again).text() != checkCalendar(cal).text())
        std::abort();
    if (!checkCalendar(cal).isEmpty())
        return 0;
    calendarCheckLines(cal);
    const CalendarCompilation c = compileCalendar(cal, plans, tasks);
    compiledLists(c, plans, tasks);
    return 0;
}
