/*
 * Edits a school calendar held in cal and puts it on devices. A change to cal, from the editor
 * fields, an opened file or an import, is followed by showCalendar(), which refills the table, the
 * month view and the status line, so table rows and cal.entries share their indexes. path,
 * readText and savedText remember the file for the questions asked before edits are lost. Applying
 * goes through apply(): a dry run, a question about its changes, then the real run, both batches
 * started by run().
 */
#include "plans/calendardialog.h"

#include "calendar/icsimport.h"
#include "deviceapi/devicesession.h"
#include "fleet/calendarreport.h"
#include "fleet/fleetactions.h"
#include "fleet/restorereport.h"
#include "plans/calendarmonthview.h"
#include "widgets/prompts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{

const QString title = QStringLiteral("校历");
const char *dateFormat = "yyyy-MM-dd";

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Push buttons in a dialog are auto-default: Enter in the plan field would click one of them.
    b->setAutoDefault(false);
    return b;
}

QString readFile(const QString &path, bool *ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    return *ok ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

CalendarDialog::CalendarDialog(QWidget *parent)
    : QDialog(parent), table(new QTableWidget(0, 5, this)), kind(new QComboBox(this)),
      first(new QDateEdit(this)), last(new QDateEdit(this)), weekday(new QComboBox(this)),
      plan(new QLineEdit(this)), status(new QLabel(this)), months(new CalendarMonthView)
{
    setWindowTitle(title);
    resize(1200, 820);
    table->setObjectName("tableWidget_calendar");
    table->setHorizontalHeaderLabels({"类型", "开始", "结束", "星期 / 方案", "注释"});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    kind->setObjectName("comboBox_calendar_kind");
    // The index doubles as the Kind value: entryChosen() sets it from e.kind and entryFromEditor()
    // casts it back. This holds while Term is 0 and the kinds have no gaps.
    for (int k = CalendarEntry::Term; k <= CalendarEntry::Special; ++k)
        kind->addItem(entryKindWord(CalendarEntry::Kind(k)));
    kind->setCurrentIndex(CalendarEntry::Holiday);
    for (QDateEdit *d : {first, last}) {
        d->setDisplayFormat(dateFormat);
        d->setCalendarPopup(true);
        d->setDate(QDate::currentDate());
    }
    first->setObjectName("dateEdit_calendar_first");
    last->setObjectName("dateEdit_calendar_last");
    weekday->setObjectName("comboBox_calendar_weekday");
    // Index 0 holds weekday 1, so day 6 sits at index 5; entryChosen() and entryFromEditor()
    // convert between the two.
    for (int d = 1; d <= 7; ++d)
        weekday->addItem(calendarWeekdayName(d));
    plan->setObjectName("lineEdit_calendar_plan");
    plan->setPlaceholderText(QStringLiteral("方案名字"));
    status->setObjectName("label_calendar_status");
    status->setWordWrap(true);

    auto *open = button(this, "pushButton_calendar_open", QStringLiteral("打开"));
    auto *save = button(this, "pushButton_calendar_save", QStringLiteral("保存"));
    auto *import = button(this, "pushButton_calendar_import", QStringLiteral("导入 .ics"));
    auto *add = button(this, "pushButton_calendar_add", QStringLiteral("添加"));
    auto *edit = button(this, "pushButton_calendar_edit", QStringLiteral("修改"));
    auto *remove = button(this, "pushButton_calendar_remove", QStringLiteral("删除"));
    auto *here = button(this, "pushButton_calendar_apply", QStringLiteral("应用到本设备"));
    auto *fleet = button(this, "pushButton_calendar_apply_fleet", QStringLiteral("应用到所选设备"));

    auto *files = new QHBoxLayout;
    files->addWidget(open);
    files->addWidget(save);
    files->addWidget(import);
    files->addStretch(1);
    auto *editor = new QHBoxLayout;
    editor->addWidget(kind);
    editor->addWidget(first);
    editor->addWidget(new QLabel(QStringLiteral("至")));
    editor->addWidget(last);
    editor->addWidget(weekday);
    editor->addWidget(plan, 1);
    auto *rowButtons = new QHBoxLayout;
    rowButtons->addWidget(add);
    rowButtons->addWidget(edit);
    rowButtons->addWidget(remove);
    rowButtons->addStretch(1);
    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addLayout(files);
    leftLayout->addWidget(table, 1);
    leftLayout->addLayout(editor);
    leftLayout->addLayout(rowButtons);
    auto *scroll = new QScrollArea;
    // The scroll area becomes the owner of months, which was created without a parent.
    scroll->setWidget(months);
    scroll->setWidgetResizable(true);
    auto *split = new QSplitter;
    split->addWidget(left);
    split->addWidget(scroll);
    split->setSizes({460, 740});
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(status, 1);
    bottom->addWidget(here);
    bottom->addWidget(fleet);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);

    connect(open, &QPushButton::clicked, this, &CalendarDialog::openClicked);
    connect(save, &QPushButton::clicked, this, &CalendarDialog::saveClicked);
    connect(import, &QPushButton::clicked, this, &CalendarDialog::importClicked);
    connect(add, &QPushButton::clicked, this, &CalendarDialog::addEntry);
    connect(edit, &QPushButton::clicked, this, &CalendarDialog::editEntry);
    connect(remove, &QPushButton::clicked, this, &CalendarDialog::removeEntry);
    connect(here, &QPushButton::clicked, this, &CalendarDialog::applyHere);
    connect(fleet, &QPushButton::clicked, this, &CalendarDialog::applyFleet);
    connect(table, &QTableWidget::itemSelectionChanged, this, &CalendarDialog::entryChosen);
    // A make-up day is a single date with a weekday to follow; a term or special entry has a range
    // and a plan; a holiday has just the range.
    connect(kind, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int k) {
        last->setEnabled(k != CalendarEntry::MakeUp);
        weekday->setEnabled(k == CalendarEntry::MakeUp);
        plan->setEnabled(k == CalendarEntry::Term || k == CalendarEntry::Special);
    });
    // The index was set before the connection above, so the signal is sent once by hand to enable
    // the fields that fit the starting kind.
    emit kind->currentIndexChanged(kind->currentIndex());
    showCalendar();
}

// Brings the window in line with cal, so it must follow any change to it. A calendar with a
// problem is still shown and can be saved; apply() is what refuses it.
void CalendarDialog::showCalendar()
{
    numberCalendarLines(&cal);
    table->setRowCount(cal.entries.size());
    for (int i = 0; i < cal.entries.size(); ++i) {
        const CalendarEntry &e = cal.entries[i];
        const QString detail =
            e.kind == CalendarEntry::MakeUp ? calendarWeekdayName(e.weekday) : e.plan;
        const QStringList cells{entryKindWord(e.kind), e.first.toString(dateFormat),
                                e.kind == CalendarEntry::MakeUp ? QString()
                                                                : e.last.toString(dateFormat),
                                detail, e.comment};
        for (int c = 0; c < cells.size(); ++c)
            table->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    months->setCalendar(cal);
    const CalendarProblem p = checkCalendar(cal);
    status->setText(p.isEmpty() ? QStringLiteral("%1 条，与平常不同的日子 %2 天")
                                      .arg(cal.entries.size())
                                      .arg(calendarCheckLines(cal).size())
                                : QStringLiteral("校历有误：") + p.text());
}

// Copies the chosen row into the editor fields. currentRow() is -1 when no row is current, as in
// an empty table. Setting kind also enables the matching fields through its signal.
void CalendarDialog::entryChosen()
{
    const int row = table->currentRow();
    if (row < 0 || row >= cal.entries.size())
        return;
    const CalendarEntry &e = cal.entries[row];
    kind->setCurrentIndex(e.kind);
    first->setDate(e.first);
    last->setDate(e.last);
    // A weekday of 0 would give index -1 and a blank box; qMax shows the first day instead.
    weekday->setCurrentIndex(qMax(0, e.weekday - 1));
    plan->setText(e.plan);
}

// Fills e before checking it, so after false e holds the refused values; callers pass a local
// entry and store it on true. The comment is not touched and stays as the caller had it.
bool CalendarDialog::entryFromEditor(CalendarEntry *e)
{
    e->kind = CalendarEntry::Kind(kind->currentIndex());
    e->first = first->date();
    // The end field is disabled for a make-up day and may still hold another date, so it is not
    // read.
    e->last = e->kind == CalendarEntry::MakeUp ? e->first : last->date();
    e->weekday = weekday->currentIndex() + 1;
    // simplified() trims the ends and joins inner blanks, so a plan of spaces counts as empty and
    // is refused below.
    e->plan = e->kind == CalendarEntry::Term || e->kind == CalendarEntry::Special
                  ? plan->text().simplified()
                  : QString();
    QString why;
    if (e->last < e->first)
        why = QStringLiteral("结束日期早于开始日期");
    else if ((e->kind == CalendarEntry::Term || e->kind == CalendarEntry::Special) &&
             e->plan.isEmpty())
        why = QStringLiteral("请填写方案名字");
    else if (e->plan.contains('#'))
        why = QStringLiteral("方案名字不能含有 #");
    if (why.isEmpty())
        return true;
    Prompts::information(this, title, why);
    return false;
}

void CalendarDialog::addEntry()
{
    CalendarEntry e;
    if (!entryFromEditor(&e))
        return;
    cal.entries << e;
    showCalendar();
    // Selecting the new row runs entryChosen(), which shows the entry as it was stored.
    table->selectRow(cal.entries.size() - 1);
}

void CalendarDialog::editEntry()
{
    const int row = table->currentRow();
    if (row < 0 || row >= cal.entries.size())
        return Prompts::information(this, title, QStringLiteral("请先在表中选择一条"));
    CalendarEntry e = cal.entries[row]; // keeps its comments
    if (!entryFromEditor(&e))
        return;
    cal.entries[row] = e;
    showCalendar();
    table->selectRow(row);
}

void CalendarDialog::removeEntry()
{
    const int row = table->currentRow();
    if (row < 0 || row >= cal.entries.size())
        return;
    cal.entries.removeAt(row);
    showCalendar();
}

// Replaces the calendar once the file is both read and accepted; a refusal leaves cal, path and
// the two texts as they were. Unsaved edits are asked about in openClicked(), not here.
bool CalendarDialog::openFile(const QString &file)
{
    bool ok = false;
    const QString text = readFile(file, &ok);
    if (!ok) {
        Prompts::information(this, title, QStringLiteral("无法读取 ") + file);
        return false;
    }
    SchoolCalendar read;
    // A draft saved with a problem opens: the status line names the problem.
    const CalendarProblem p = readCalendarDraft(text, &read);
    if (!p.isEmpty()) {
        Prompts::information(this, title,
                             QStringLiteral("校历有误，未打开：%1\n%2").arg(file, p.text()));
        return false;
    }
    cal = read;
    path = file;
    // readText is the text as read, savedText the same calendar as calendarText() writes it. A
    // file laid out differently by hand makes the two differ, yet does not count as an unsaved
    // edit.
    readText = text;
    savedText = calendarText(cal);
    showCalendar();
    return true;
}

void CalendarDialog::openClicked()
{
    const QString file = Prompts::openFileName(title, path.isEmpty() ? "./" : path,
                                               QStringLiteral("校历 (*.txt);;所有文件 (*)"));
    if (file.isEmpty())
        return;
    if (calendarText(cal) != savedText &&
        !Prompts::question(
            this, title,
            QStringLiteral("校历有未保存的修改，放弃这些修改并打开 %1 吗？").arg(file)))
        return;
    openFile(file);
}

void CalendarDialog::saveClicked()
{
    QString file = path;
    if (file.isEmpty())
        file = Prompts::saveFileName(title, QStringLiteral("校历.txt"),
                                     QStringLiteral("校历 (*.txt)"));
    if (file.isEmpty())
        return;
    // The file is the operator's too: edited elsewhere since it was read, it is asked about.
    bool ok = false;
    const QString now = readFile(file, &ok);
    // Asks when the file at path can still be read and no longer matches readText. A name just
    // picked in the save dialog differs from the empty path, so this question is skipped.
    if (ok && file == path && now != readText &&
        !Prompts::question(this, title, QStringLiteral("%1 已在别处修改，仍然保存吗？").arg(file)))
        return;
    const QString text = calendarText(cal);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0) {
        Prompts::information(this, title, QStringLiteral("无法保存 ") + file);
        return;
    }
    // Set after the write, so a save refused above still counts as unsaved. The three change
    // together, or a later save or open would ask about edits nobody made.
    path = file;
    readText = text;
    savedText = text;
    status->setText(QStringLiteral("已保存 ") + file);
}

void CalendarDialog::importClicked()
{
    const CalendarEntry *term = cal.term();
    if (!term)
        return Prompts::information(this, title, QStringLiteral("请先添加学期"));
    const QString file = Prompts::openFileName(title, "./", QStringLiteral("iCalendar (*.ics)"));
    if (file.isEmpty())
        return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return Prompts::information(this, title, QStringLiteral("无法读取 ") + file);
    const IcsImport got = importIcs(f.readAll(), term->first, term->last);
    if (!got.error.isEmpty())
        return Prompts::information(this, title, file + ": " + got.error);
    int added = 0;
    // An entry is known when kind, first and last match; plan and comment play no part. Added ones
    // join cal.entries at once, so a holiday listed twice in the import goes in once.
    for (const CalendarEntry &h : got.holidays) {
        bool known = false;
        for (const CalendarEntry &e : qAsConst(cal.entries))
            known = known || (e.kind == h.kind && e.first == h.first && e.last == h.last);
        if (!known) {
            cal.entries << h;
            ++added;
        }
    }
    showCalendar();
    QStringList lines{QStringLiteral("导入了 %1 个放假日（可在表中改为补班或特殊）").arg(added)};
    lines << got.notes;
    Prompts::information(this, title, lines.join('\n'));
}

void CalendarDialog::applyHere()
{
    FleetHost host;
    if (!session || !hostFromBaseUrl(session->url(QString()), &host))
        return Prompts::information(this, title, QStringLiteral("请先设置设备IP地址"));
    apply({host});
}

void CalendarDialog::applyFleet()
{
    // Calling an unset std::function throws, so an unset fleetChoice counts as no devices.
    const QList<FleetHost> hosts = fleetChoice ? fleetChoice() : QList<FleetHost>();
    if (hosts.isEmpty())
        return Prompts::information(this, title, QStringLiteral("请先在“设备列表”中选择设备"));
    apply(hosts);
}

// Returns while the dry run is still going; the rest happens in the callbacks. applying stays true
// from the dry run through the question to the end of the real run, and each way out of the
// callbacks clears it, or no calendar could be applied again.
void CalendarDialog::apply(const QList<FleetHost> &hosts)
{
    if (applying)
        return Prompts::information(this, title, QStringLiteral("校历正在应用，请等它结束"));
    const CalendarProblem p = checkCalendar(cal);
    if (!p.isEmpty())
        return Prompts::information(this, title, QStringLiteral("校历有误：") + p.text());
    applying = true;
    // The calendar can be edited while the dry run goes on, so a copy is kept: the real run gets
    // what was tried and confirmed. The lambda copies hosts too, as the caller's list is gone by
    // then.
    const SchoolCalendar chosen = cal;
    run(calendarOnto(hosts, chosen, true, this), [=](const QList<QJsonObject> &dryRuns) {
        bool anything = false;
        bool anyOk = false;
        for (const QJsonObject &r : dryRuns) {
            const RestoreReport report = RestoreReport::read(r);
            anything = anything || !report.wouldDo.isEmpty();
            anyOk = anyOk || report.ok;
        }
        // The question needs at least one ok device and at least one change. With no ok device,
        // the message is the question text without its last line: section(0, -2) cuts three lines
        // to two.
        if (!anyOk || !anything) {
            applying = false;
            Prompts::information(this, title,
                                 anyOk ? QStringLiteral("无需修改：设备已按此校历响铃")
                                       : calendarQuestionText(dryRuns).section('\n', 0, -2));
            return;
        }
        if (!Prompts::question(this, title, calendarQuestionText(dryRuns))) {
            applying = false;
            return;
        }
        run(calendarOnto(hosts, chosen, false, this), [this](const QList<QJsonObject> &results) {
            applying = false;
            Prompts::information(this, title, calendarOutcomeText(results));
            emit applied();
        });
    });
}

void CalendarDialog::run(FleetBatch *batch,
                         const std::function<void(const QList<QJsonObject> &)> &done)
{
    // The lambda copies done, since the caller's function object is gone when the batch finishes.
    // The batch is still emitting its signal here, so it is released with deleteLater() rather
    // than deleted. With this as context, the callback is dropped if the dialog is destroyed
    // first.
    connect(batch, &FleetBatch::finished, this, [batch, done] {
        const QList<QJsonObject> results = batch->results();
        batch->deleteLater();
        done(results);
    });
    // Started after the connection, so a batch that finishes at once is still heard.
    batch->start();
}
