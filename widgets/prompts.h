#pragma once

#include <QColor>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

// Every message box and file dialog of the program goes through here, so a test can read
// what would have been shown and answer in place of the operator.
class Prompts
{
public:
    struct Shown {
        QString title;
        QString text;
    };

    // Test seam: while a recorder is installed nothing modal opens; boxes are recorded and
    // file dialogs answered from the queued names (an empty queue answers "cancelled").
    struct Recorder {
        QList<Shown> shown;
        QStringList nextFileNames;
        QList<QColor> nextColors;        // an empty queue answers "cancelled" (an invalid colour)
        QList<bool> nextAnswers;         // questions; an empty queue answers "no"
        std::function<void()> whenAsked; // runs as a question is asked, before its answer
        QStringList texts() const;
    };
    static void install(Recorder *recorder);

    static void information(QWidget *parent, const QString &title, const QString &text,
                            QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    // A yes/no question; true for yes.
    static bool question(QWidget *parent, const QString &title, const QString &text);
    // A report or question of any length: the summary line above, the details in a scrolled
    // area below, the buttons always on screen. With question, true for yes. Recorded as the
    // summary and the details on the lines after it.
    static bool report(QWidget *parent, const QString &title, const QString &summary,
                       const QString &details, bool question = false);
    // Runs a box the caller keeps and updates while it is shown.
    static void exec(QMessageBox *box);
    static QColor color(const QColor &initial, const QString &title);
    static QString openFileName(const QString &caption, const QString &dir, const QString &filter);
    // Several files at once; the recorder answers with all its queued names.
    static QStringList openFileNames(const QString &caption, const QString &dir,
                                     const QString &filter);
    static QString saveFileName(const QString &caption, const QString &suggested,
                                const QString &filter);
    // An existing folder; the recorder answers from the queued names too.
    static QString folderName(const QString &caption, const QString &dir);

private:
    static Recorder *recorder;
};
