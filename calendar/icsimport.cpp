#include "calendar/icsimport.h"

#include <libical/ical.h>

#include <QSet>

#include <algorithm>

namespace
{

// A repeating event is followed at most this far, whatever its rule says.
const int maxOccurrences = 1000;

QDate dateOf(const icaltimetype &t)
{
    return QDate(t.year, t.month, t.day);
}

QString summaryOf(icalcomponent *event)
{
    const char *s = icalcomponent_get_summary(event);
    return s ? QString::fromUtf8(s).simplified() : QString();
}

struct Reader {
    QDate first;
    QDate last;
    IcsImport out;

    void add(const QDate &start, int days, const QString &summary)
    {
        const QDate end = start.addDays(qMax(days, 1) - 1);
        if (!start.isValid() || end < first || start > last)
            return;
        CalendarEntry e;
        e.kind = CalendarEntry::Holiday;
        e.first = start;
        e.last = end;
        if (!summary.isEmpty())
            e.comment = QStringLiteral("# ") + summary;
        out.holidays << e;
    }

    void event(icalcomponent *ev)
    {
        const icaltimetype start = icalcomponent_get_dtstart(ev);
        const QString summary = summaryOf(ev);
        if (icaltime_is_null_time(start))
            return;
        if (!icaltime_is_date(start)) {
            out.notes << QStringLiteral("skipped \"%1\" on %2: it has a time of day")
                             .arg(summary, dateOf(start).toString("yyyy-MM-dd"));
            return;
        }
        const icaltimetype end = icalcomponent_get_dtend(ev);
        const int days = icaltime_is_null_time(end)
                             ? 1
                             : int(dateOf(start).daysTo(dateOf(end))); // DTEND is not run
        icalproperty *rule = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY);
        if (!rule) {
            add(dateOf(start), days, summary);
            return;
        }
        QSet<QDate> except;
        for (icalproperty *p = icalcomponent_get_first_property(ev, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(ev, ICAL_EXDATE_PROPERTY))
            except.insert(dateOf(icalproperty_get_exdate(p)));
        icalrecur_iterator *it = icalrecur_iterator_new(icalproperty_get_rrule(rule), start);
        if (!it) {
            out.notes
                << QStringLiteral("skipped \"%1\": its repeat rule is not understood").arg(summary);
            return;
        }
        // A rule that began long before the term is followed from the term on (the last
        // occurrence that may still reach into it), not from its start: the cap would be
        // spent before the term. A rule with COUNT cannot skip ahead and is followed whole.
        const QDate from = first.addDays(1 - qMax(days, 1));
        if (from > dateOf(start)) {
            icaltimetype skip = start;
            skip.year = from.year();
            skip.month = from.month();
            skip.day = from.day();
            icalrecur_iterator_set_start(it, skip);
        }
        for (int n = 0; n < maxOccurrences; ++n) {
            const icaltimetype t = icalrecur_iterator_next(it);
            if (icaltime_is_null_time(t) || dateOf(t) > last)
                break;
            if (!except.contains(dateOf(t)))
                add(dateOf(t), days, summary);
        }
        icalrecur_iterator_free(it);
    }
};

} // namespace

IcsImport importIcs(const QByteArray &text, const QDate &first, const QDate &last)
{
    Reader r{first, last, {}};
    icalcomponent *root = icalparser_parse_string(text.constData());
    if (!root) {
        r.out.error = QStringLiteral("not an iCalendar file");
        return r.out;
    }
    if (icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT) {
        r.event(root);
    } else {
        for (icalcomponent *ev = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); ev;
             ev = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT))
            r.event(ev);
    }
    icalcomponent_free(root);
    std::stable_sort(
        r.out.holidays.begin(), r.out.holidays.end(),
        [](const CalendarEntry &a, const CalendarEntry &b) { return a.first < b.first; });
    return r.out;
}
