/*
 * Shows the program's message boxes and its file, folder and color dialogs, or stands in for them
 * while a recorder is installed. Each function that would open a dialog looks at the shared
 * recorder pointer first. With one set, nothing is shown or waited for: messages are added to its
 * list, and answers, paths and colors are taken from the front of queues filled beforehand. An
 * empty queue acts like a user who cancels. Without a recorder the calls block until the dialog is
 * closed.
 */
#include "widgets/prompts.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <utility>

// Null means real dialogs. The pointer does not own the recorder.
Prompts::Recorder *Prompts::recorder = nullptr;

// The message texts in the order they were shown, without their titles.
QStringList Prompts::Recorder::texts() const
{
    QStringList out;
    for (const Shown &s : shown)
        out << s.text;
    return out;
}

// Only the pointer is kept, so the recorder must live for as long as it is installed. Passing null
// brings the real dialogs back.
void Prompts::install(Recorder *r)
{
    recorder = r;
}

// The button pressed is not passed on to the caller, and the recorder does not note which buttons
// were offered.
void Prompts::information(QWidget *parent, const QString &title, const QString &text,
                          QMessageBox::StandardButtons buttons)
{
    if (recorder) {
        recorder->shown.append({title, text});
        return;
    }
    QMessageBox box(QMessageBox::Information, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText); // texts from the device are shown as they came
    box.exec();
}

// True only for Yes. With answers {true, false} queued, three questions give true, false and again
// false, the queue being empty by then.
bool Prompts::question(QWidget *parent, const QString &title, const QString &text)
{
    if (recorder) {
        recorder->shown.append({title, text});
        // Called after the question is recorded and before its answer is taken, so the callback
        // can still look at the text or queue the answer.
        if (recorder->whenAsked)
            recorder->whenAsked();
        return !recorder->nextAnswers.isEmpty() && recorder->nextAnswers.takeFirst();
    }
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    // Pressing Enter without choosing gives No, as does Escape.
    box.setDefaultButton(QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

// A summary with optional details, as a notice or as a yes/no question. A recorded notice returns
// true without using up an answer; a real one returns false when it is dismissed other than by OK.
bool Prompts::report(QWidget *parent, const QString &title, const QString &summary,
                     const QString &details, bool question)
{
    if (recorder) {
        // Summary and details become one text, joined by a line break only when there are details.
        recorder->shown.append({title, details.isEmpty() ? summary : summary + '\n' + details});
        if (!question)
            return true;
        if (recorder->whenAsked)
            recorder->whenAsked();
        return !recorder->nextAnswers.isEmpty() && recorder->nextAnswers.takeFirst();
    }
    QDialog box(parent);
    box.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&box);
    auto *head = new QLabel(summary, &box);
    head->setTextFormat(Qt::PlainText);
    head->setWordWrap(true);
    layout->addWidget(head);
    auto *text = new QPlainTextEdit(details, &box);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setVisible(!details.isEmpty());
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(
        question ? QDialogButtonBox::Yes | QDialogButtonBox::No : QDialogButtonBox::Ok, &box);
    // The button box sorts by role: OK and Yes accept the dialog, No rejects it.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    if (question)
        buttons->button(QDialogButtonBox::No)->setDefault(true);
    layout->addWidget(buttons);
    // However long the details, the box fits the screen; they scroll inside it.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // On the 1024 by 768 fallback, the width is the lesser of 720 and 768 and the height the
    // lesser of 560 and 512, so the box is 720 by 512.
    box.resize(qMin(720, room.width() * 3 / 4), qMin(560, room.height() * 2 / 3));
    return box.exec() == QDialog::Accepted;
}

// For boxes the caller builds and keeps; the caller reads the outcome from the box. A recorded box
// is never run, so it has no clicked button.
void Prompts::exec(QMessageBox *box)
{
    if (recorder) {
        recorder->shown.append({box->windowTitle(), box->text()});
        return;
    }
    box->exec();
}

// An empty string means cancelled. The queue of names is shared with the save and folder dialogs,
// so names are queued in the order the dialogs will come.
QString Prompts::openFileName(const QString &caption, const QString &dir, const QString &filter)
{
    if (recorder)
        return recorder->nextFileNames.isEmpty() ? QString() : recorder->nextFileNames.takeFirst();
    return QFileDialog::getOpenFileName(nullptr, caption, dir, filter);
}

// Takes the whole queue as one selection and leaves it empty, so names meant for a later dialog
// must be queued after this call.
QStringList Prompts::openFileNames(const QString &caption, const QString &dir,
                                   const QString &filter)
{
    if (recorder)
        return std::exchange(recorder->nextFileNames, {});
    return QFileDialog::getOpenFileNames(nullptr, caption, dir, filter);
}

// With a recorder, the suggested name is ignored and the next queued one returned.
QString Prompts::saveFileName(const QString &caption, const QString &suggested,
                              const QString &filter)
{
    if (recorder)
        return recorder->nextFileNames.isEmpty() ? QString() : recorder->nextFileNames.takeFirst();
    return QFileDialog::getSaveFileName(nullptr, caption, suggested, filter);
}

QString Prompts::folderName(const QString &caption, const QString &dir)
{
    if (recorder)
        return recorder->nextFileNames.isEmpty() ? QString() : recorder->nextFileNames.takeFirst();
    return QFileDialog::getExistingDirectory(nullptr, caption, dir);
}

// A cancelled choice is an invalid QColor, with or without a recorder, so callers can test
// isValid().
QColor Prompts::color(const QColor &initial, const QString &title)
{
    if (recorder)
        return recorder->nextColors.isEmpty() ? QColor() : recorder->nextColors.takeFirst();
    return QColorDialog::getColor(initial, nullptr, title);
}
