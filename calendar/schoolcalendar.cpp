/*
 * Reads a school calendar from text, checks it, writes it back and tells what kind of day a date
 * is. readCalendarDraft turns each line into an entry and keeps comments and blank lines with the
 * entry that follows, so calendarText can write them again; checkCalendar then tests the entries
 * against each other. calendarDay runs through the entries for a single date and relies on those
 * checks having ruled out overlaps such as two special plans on one day. The line numbers kept in
 * entries serve the problem messages.
 */
#include "calendar/schoolcalendar.h"

#include <QMap>
#include <QRegularExpression>

namespace
{

const char *dateFormat = "yyyy-MM-dd";

// The order is that of CalendarEntry::Kind: readEntry casts the index to the kind and
// entryKindWord looks the word up by it, so moving a word here would change what existing files
// mean.
const QStringList kindWords = {"学期", "放假", "补班", "特殊"};

// The weekday a make-up day names: 周一 ... 周日 (星期一 ... 星期日, 周天 and 星期天 too).
int weekdayOfWord(const QString &word)
{
    static const QStringList days = {"一", "二", "三", "四", "五", "六", "日"};
    QString d;
    if (word.startsWith(QStringLiteral("星期")))
        d = word.mid(2);
    else if (word.startsWith(QStringLiteral("周")))
        d = word.mid(1);
    if (d == QStringLiteral("天"))
        d = QStringLiteral("日");
    // A word without either prefix leaves d empty, which is not in the list, and gives 0. 星期天
    // becomes 天, then 日, index 6, weekday 7.
    const int i = days.indexOf(d);
    return i < 0 ? 0 : i + 1;
}

// Full-width digits and dashes, as a Chinese input method types them, read as ASCII.
QString asciiDate(const QString &word)
{
    return word.normalized(QString::NormalizationForm_KC);
}

bool looksLikeDate(const QString &word)
{
    // Looser than dateOf, which wants four digits for the year: 26-9-5 counts as a date here and
    // is then refused there, instead of being taken for the start of a plan's name.
    static const QRegularExpression re(QStringLiteral("^\\d{1,4}-\\d{1,2}-\\d{1,2}$"));
    return re.match(asciiDate(word)).hasMatch();
}

// A date written yyyy-MM-dd (or yyyy-M-d); an invalid date with *why set otherwise.
QDate dateOf(const QString &word, QString *why)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const QRegularExpressionMatch m = re.match(asciiDate(word));
    if (!m.hasMatch()) {
        *why = QStringLiteral("\"%1\" is not a date (yyyy-MM-dd)").arg(word);
        return QDate();
    }
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        *why = QStringLiteral("the date %1 does not exist").arg(word);
    return d;
}

// One entry line without its comment; the problem's reason is set when it is refused.
CalendarEntry readEntry(const QStringList &words, QString *why)
{
    // *why must be empty on entry, since any text in it means refusal, and words must hold at
    // least one word.
    CalendarEntry e;
    const int kind = kindWords.indexOf(words.first());
    if (kind < 0) {
        *why = QStringLiteral("unknown word \"%1\" (学期, 放假, 补班 or 特殊)").arg(words.first());
        return e;
    }
    e.kind = CalendarEntry::Kind(kind);
    int at = 1;
    auto next = [&]() { return at < words.size() ? words[at++] : QString(); };
    const QString firstWord = next();
    if (firstWord.isEmpty()) {
        *why = QStringLiteral("%1 needs a date").arg(words.first());
        return e;
    }
    e.first = dateOf(firstWord, why);
    if (!why->isEmpty())
        return e;
    e.last = e.first;
    // A make-up day takes one date only; a second date would be read as its weekday and refused.
    const bool range = e.kind != CalendarEntry::MakeUp;
    // The last date is optional for holidays and special days: in 特殊 2026-10-20 运动会 the third word
    // is no date, so the range is one day long and the word is the plan's name.
    if (range && at < words.size() && looksLikeDate(words[at])) {
        e.last = dateOf(next(), why);
        if (!why->isEmpty())
            return e;
        if (e.last < e.first) {
            *why = QStringLiteral("the range ends (%1) before it starts (%2)")
                       .arg(e.last.toString(dateFormat), e.first.toString(dateFormat));
            return e;
        }
    } else if (e.kind == CalendarEntry::Term) {
        *why = QStringLiteral("学期 needs a first and a last date");
        return e;
    }
    // A plan's name may hold spaces, but each run of them has become a single space by now.
    const QString rest = words.mid(at).join(' ');
    switch (e.kind) {
    case CalendarEntry::Term:
    case CalendarEntry::Special:
        if (rest.isEmpty())
            *why = QStringLiteral("%1 needs the name of a plan").arg(words.first());
        e.plan = rest;
        break;
    case CalendarEntry::Holiday:
        if (!rest.isEmpty())
            *why = QStringLiteral("unknown word \"%1\" after the dates").arg(words[at]);
        break;
    case CalendarEntry::MakeUp:
        e.weekday = rest.isEmpty() ? 0 : weekdayOfWord(words[at]);
        if (e.weekday == 0)
            *why = rest.isEmpty()
                       ? QStringLiteral("补班 needs the weekday it rings as (周一 ... 周日)")
                       : QStringLiteral("unknown word \"%1\" (周一 ... 周日)").arg(words[at]);
        else if (words.size() > at + 1)
            *why = QStringLiteral("unknown word \"%1\" after the weekday").arg(words[at + 1]);
        break;
    }
    return e;
}

bool within(const QDate &d, const CalendarEntry &e)
{
    return e.first <= d && d <= e.last;
}

QString dayText(const QDate &d)
{
    return d.toString(dateFormat) + ' ' + calendarWeekdayName(d.dayOfWeek());
}

} // namespace

const CalendarEntry *SchoolCalendar::term() const
{
    // The pointer leads into entries and lasts only while that list is unchanged. A draft may have
    // no term or several; the first one counts.
    for (const CalendarEntry &e : entries)
        if (e.kind == CalendarEntry::Term)
            return &e;
    return nullptr;
}

QString CalendarProblem::text() const
{
    return line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(reason) : reason;
}

CalendarProblem readCalendar(const QString &text, SchoolCalendar *out)
{
    SchoolCalendar cal;
    CalendarProblem p = readCalendarDraft(text, &cal);
    if (p.isEmpty())
        p = checkCalendar(cal);
    // *out is written only when both reading and checking succeed, so a refused text leaves the
    // caller's calendar as it was.
    if (p.isEmpty())
        *out = cal;
    return p;
}

CalendarProblem readCalendarDraft(const QString &text, SchoolCalendar *out)
{
    SchoolCalendar cal;
    QString body = text;
    // A byte order mark is not white space to simplified() and would make the first word unknown.
    if (body.startsWith(QChar(0xfeff)))
        body.remove(0, 1);
    const QStringList lines = body.split('\n');
    QStringList comments;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        while (line.endsWith('\r'))
            line.chop(1);
        // The first # starts the comment wherever it stands, so a plan whose name contains #
        // cannot be named in the file.
        const int hash = line.indexOf('#');
        const QString words = (hash < 0 ? line : line.left(hash)).simplified();
        if (words.isEmpty()) {
            // Text ending in a newline splits into one empty piece too many. Keeping it would add
            // a blank line on each read and write, as calendarText ends with a newline itself.
            if (i + 1 < lines.size() || !line.isEmpty()) // not the end of the last line
                comments << line;
            continue;
        }
        QString why;
        CalendarEntry e = readEntry(words.split(' '), &why);
        if (!why.isEmpty())
            return {i + 1, why};
        e.line = i + 1;
        e.commentsBefore = comments;
        comments.clear();
        if (hash >= 0)
            e.comment = line.mid(hash);
        cal.entries << e;
    }
    cal.trailingComments = comments;
    *out = cal;
    return {};
}

CalendarProblem checkCalendar(const SchoolCalendar &cal)
{
    const CalendarEntry *term = nullptr;
    for (const CalendarEntry &e : cal.entries) {
        if (e.kind != CalendarEntry::Term)
            continue;
        if (term)
            return {
                e.line,
                QStringLiteral("a second term (学期); the first is on line %1").arg(term->line)};
        term = &e;
    }
    if (!term)
        return {0, QStringLiteral("the calendar has no term (学期 FIRST LAST PLAN)")};
    // Compiled plans are named by their first day's month and day: a term of more than a
    // year would name two of them alike.
    if (term->last >= term->first.addYears(1))
        return {term->line, QStringLiteral("the term is longer than a year")};
    // isCompiledPlanOf takes 补班·1010 for a make-up day by this word; a template of that name would
    // give its plans the same names.
    if (term->plan == entryKindWord(CalendarEntry::MakeUp))
        return {term->line, QStringLiteral("补班 names the make-up days' plans, not a template")};
    QMap<QDate, int> specialOn; // date -> line, within the term
    for (const CalendarEntry &e : cal.entries) {
        if (e.kind != CalendarEntry::Special)
            continue;
        if (e.plan == term->plan)
            return {e.line, QStringLiteral("the special plan %1 is the term plan").arg(e.plan)};
        if (e.plan == entryKindWord(CalendarEntry::MakeUp))
            return {e.line, QStringLiteral("补班 names the make-up days' plans, not a template")};
        // Only the part inside the term counts: with a term ending 2027-01-15, a special plan from
        // 01-14 to 01-20 takes the 14th and 15th, and one wholly outside takes none.
        for (QDate d = qMax(e.first, term->first); d <= qMin(e.last, term->last);
             d = d.addDays(1)) {
            if (specialOn.contains(d))
                return {e.line, QStringLiteral("%1 is a special day already (line %2)")
                                    .arg(d.toString(dateFormat))
                                    .arg(specialOn.value(d))};
            specialOn.insert(d, e.line);
        }
    }
    for (int i = 0; i < cal.entries.size(); ++i) {
        const CalendarEntry &e = cal.entries[i];
        if (e.kind != CalendarEntry::MakeUp)
            continue;
        const QString day = e.first.toString(dateFormat);
        if (!within(e.first, *term))
            return {e.line, QStringLiteral("the make-up day %1 is outside the term").arg(day)};
        // A holiday is found wherever it stands in the file, but another make-up day only when it
        // comes earlier, so an entry never meets itself and the later of two is the one reported.
        for (int j = 0; j < cal.entries.size(); ++j) {
            const CalendarEntry &o = cal.entries[j];
            if (o.kind == CalendarEntry::Holiday && within(e.first, o))
                return {e.line, QStringLiteral("the make-up day %1 is a holiday (line %2)")
                                    .arg(day)
                                    .arg(o.line)};
            if (o.kind == CalendarEntry::MakeUp && j < i && o.first == e.first)
                return {
                    e.line,
                    QStringLiteral("%1 is a make-up day already (line %2)").arg(day).arg(o.line)};
        }
        // specialOn was filled from all entries beforehand, so a special day written further down
        // is found as well.
        if (specialOn.contains(e.first))
            return {e.line, QStringLiteral("the make-up day %1 is a special day (line %2)")
                                .arg(day)
                                .arg(specialOn.value(e.first))};
    }
    return {};
}

QString entryKindWord(CalendarEntry::Kind kind)
{
    return kindWords.value(kind);
}

QString entryText(const CalendarEntry &e)
{
    // readEntry must get the same entry back. A special day on 2026-10-20 with the plan "10-10-10
    // run" is written with its date twice, since the name's first word would otherwise pass for
    // the last date.
    QStringList words{entryKindWord(e.kind), e.first.toString(dateFormat)};
    if (e.kind == CalendarEntry::MakeUp)
        words << calendarWeekdayName(e.weekday);
    else if (e.last != e.first || e.kind == CalendarEntry::Term ||
             looksLikeDate(e.plan.section(' ', 0, 0))) // else read back as the last date
        words << e.last.toString(dateFormat);
    if (e.kind == CalendarEntry::Term || e.kind == CalendarEntry::Special)
        words << e.plan;
    QString line = words.join(' ');
    if (!e.comment.isEmpty())
        line += "  " + e.comment;
    return line;
}

void numberCalendarLines(SchoolCalendar *cal)
{
    int line = 0;
    for (CalendarEntry &e : cal->entries) {
        line += e.commentsBefore.size() + 1;
        e.line = line;
    }
}

QString calendarText(const SchoolCalendar &cal)
{
    QStringList lines;
    for (const CalendarEntry &e : cal.entries)
        lines << e.commentsBefore << entryText(e);
    lines << cal.trailingComments;
    return lines.join('\n') + '\n';
}

CalendarDay calendarDay(const SchoolCalendar &cal, const QDate &date)
{
    CalendarDay day;
    const CalendarEntry *term = cal.term();
    if (!term || !within(date, *term))
        return day;
    day.kind = CalendarDay::Ordinary;
    for (const CalendarEntry &e : cal.entries) {
        if (!within(date, e))
            continue;
        // A holiday ends the search, so it wins over a special day whatever their order. The
        // term's own entry also contains the date but changes nothing.
        if (e.kind == CalendarEntry::Holiday)
            return {CalendarDay::Holiday, 0, QString()};
        if (e.kind == CalendarEntry::MakeUp)
            day = {CalendarDay::MakeUp, e.weekday, QString()};
        else if (e.kind == CalendarEntry::Special)
            day = {CalendarDay::Special, 0, e.plan};
    }
    return day;
}

QStringList calendarCheckLines(const SchoolCalendar &cal)
{
    QStringList out;
    const CalendarEntry *term = cal.term();
    if (!term)
        return out;
    for (QDate d = term->first; d <= term->last; d = d.addDays(1)) {
        const CalendarDay day = calendarDay(cal, d);
        switch (day.kind) {
        case CalendarDay::Holiday:
            out << dayText(d) + QStringLiteral(" 放假");
            break;
        case CalendarDay::MakeUp:
            out << dayText(d) +
                       QStringLiteral(" 补班（按%1）").arg(calendarWeekdayName(day.weekday));
            break;
        case CalendarDay::Special:
            out << dayText(d) + QStringLiteral(" 特殊 ") + day.plan;
            break;
        // The loop stays inside the term, so Outside does not come up; ordinary days get no line.
        case CalendarDay::Outside:
        case CalendarDay::Ordinary:
            break;
        }
    }
    return out;
}

QString calendarWeekdayName(int weekday)
{
    static const char *names[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    // QDate::dayOfWeek gives 0 for an invalid date; that yields an empty name here instead of an
    // index of -1.
    return weekday >= 1 && weekday <= 7 ? QString::fromUtf8(names[weekday - 1]) : QString();
}
