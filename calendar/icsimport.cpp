#include "calendar/icsimport.h"

#include <libical/ical.h>

#include <QSet>

#include <algorithm>

namespace
{

// A repeating event is followed at most this far, whatever its rule says.
const int maxOccurrences = 1000;

// The calendar file writes four-digit years: a holiday reaching past 9999 ends with it.
const QDate lastWritable(9999, 12, 31);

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
        const QDate end = qMin(start.addDays(qMax(days, 1) - 1), lastWritable);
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
        const int days =
            icaltime_is_null_time(end) // DTEND is not run
                ? 1
                : int(dateOf(start).daysTo(qMin(dateOf(end), lastWritable.addDays(1))));
        QList<QDate> dates;
        icalproperty *rule = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY);
        if (!rule)
            dates << dateOf(start);
        else if (!repeat(icalproperty_get_rrule(rule), start, days, &dates)) {
            out.notes
                << QStringLiteral("skipped \"%1\": its repeat rule is not understood").arg(summary);
            return;
        }
        // The dates given one by one besides the rule.
        for (icalproperty *p = icalcomponent_get_first_property(ev, ICAL_RDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(ev, ICAL_RDATE_PROPERTY)) {
            const icaldatetimeperiodtype r = icalproperty_get_rdate(p);
            dates << dateOf(icaltime_is_null_time(r.time) ? r.period.start : r.time);
        }
        QSet<QDate> skip;
        for (icalproperty *p = icalcomponent_get_first_property(ev, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(ev, ICAL_EXDATE_PROPERTY))
            skip.insert(dateOf(icalproperty_get_exdate(p)));
        for (const QDate &d : qAsConst(dates)) {
            if (!skip.contains(d))
                add(d, days, summary);
            skip.insert(d); // a date given twice is one holiday
        }
    }

    // The rule's occurrences up to the term's end, into *dates; false when it cannot be followed.
    bool repeat(const icalrecurrencetype &rule, const icaltimetype &start, int days,
                QList<QDate> *dates) const
    {
        icalrecur_iterator *it = icalrecur_iterator_new(rule, start);
        if (!it)
            return false;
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
            *dates << dateOf(t);
        }
        icalrecur_iterator_free(it);
        return true;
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
