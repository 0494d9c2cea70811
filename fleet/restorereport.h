#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// One device's restore result (RestoreJob::result()), read once for every report of it: the
// command's text and the window's boxes word the same facts.
struct RestoreReport {
    struct Refusal {
        QString step;  // the step's text
        QString error; // what the device answered
    };
    bool ok = false;
    QString error;
    bool dryRun = false;
    QString otherDevice;    // set when the device is not the one the backup was made of
    bool previewed = false; // a dry run that read the device: wouldDo is what it found
    QStringList wouldDo;    // step texts
    QStringList done;
    QStringList notDone;
    QList<Refusal> refused;
    QStringList missingFiles;
    QStringList notes;

    static RestoreReport read(const QJsonObject &result);
};

// The window's wording. The outcome: "恢复完成" or "恢复失败：…", then the steps by what
// became of them.
QString restoreOutcomeText(const RestoreReport &r);
// The question before a restore: what would change, ending "确定恢复吗？".
QString restoreQuestionText(const RestoreReport &r);
