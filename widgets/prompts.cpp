/*
 * Routes message boxes and pickers either to Qt's modal dialogs or to an installed recorder. The
 * static recorder pointer is the switch, and each prompt tests it first. With one installed, boxes
 * append to its shown list, while answers, file names and colours are taken from its queues, so a
 * test must fill these before the code under test asks.
 */
#include "widgets/prompts.h"

#include <QColorDialog>
#include <QFileDialog>

#include <utility>

Prompts::Recorder *Prompts::recorder = nullptr;

QStringList Prompts::Recorder::texts() const
{
    QStringList out;
    for (const Shown &s : shown)
        out << s.text;
    return out;
}

// Only the pointer is stored, so the recorder must outlive its use here. Passing null brings the
// real dialogs back.
void Prompts::install(Recorder *r)
{
    recorder = r;
}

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

bool Prompts::question(QWidget *parent, const QString &title, const QString &text)
{
    if (recorder) {
        recorder->shown.append({title, text});
        // Each question uses up one answer: with only true queued, the first question gets yes and
        // the second no.
        return !recorder->nextAnswers.isEmpty() && recorder->nextAnswers.takeFirst();
    }
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    // Enter picks No unless the operator moves to Yes, and closing the box also counts as no.
    box.setDefaultButton(QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

void Prompts::exec(QMessageBox *box)
{
    if (recorder) {
        // The text is copied as it stands at this call, so later updates to the box do not reach
        // the record. The box is never run, so it holds no clicked button.
        recorder->shown.append({box->windowTitle(), box->text()});
        return;
    }
    box->exec();
}

QString Prompts::openFileName(const QString &caption, const QString &dir, const QString &filter)
{
    // Open, save and folder prompts draw from this one queue, so names must be queued in the order
    // the prompts will come.
    if (recorder)
        return recorder->nextFileNames.isEmpty() ? QString() : recorder->nextFileNames.takeFirst();
    return QFileDialog::getOpenFileName(nullptr, caption, dir, filter);
}

QStringList Prompts::openFileNames(const QString &caption, const QString &dir,
                                   const QString &filter)
{
    if (recorder)
        return std::exchange(recorder->nextFileNames, {});
    return QFileDialog::getOpenFileNames(nullptr, caption, dir, filter);
}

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

QColor Prompts::color(const QColor &initial, const QString &title)
{
    // An invalid colour is also what QColorDialog returns on cancel, so callers need a single test
    // for both paths.
    if (recorder)
        return recorder->nextColors.isEmpty() ? QColor() : recorder->nextColors.takeFirst();
    return QColorDialog::getColor(initial, nullptr, title);
}
