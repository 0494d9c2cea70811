#pragma once

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

// Appends a line to a log as plain text: markup from outside shows as typed.
inline void appendPlainLine(QTextEdit *log, const QString &line)
{
    QTextCursor end(log->document());
    end.movePosition(QTextCursor::End);
    if (!log->document()->isEmpty())
        end.insertBlock();
    end.insertText(line);
}
