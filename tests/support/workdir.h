#pragma once

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>

// A fresh working directory for the program's bare-name files, entered for the test's life.
class WorkDir
{
public:
    WorkDir() : previous(QDir::currentPath()) { QDir::setCurrent(dir.path()); }
    ~WorkDir() { QDir::setCurrent(previous); }
    QString path() const { return dir.path(); }
    QString file(const QString &name) const { return dir.filePath(name); }

private:
    QTemporaryDir dir;
    QString previous;
};

// The encoded files of that name under the upload work folder ("audiofile/<job>/name"), one
// per encoding, oldest first.
inline QStringList encodedFiles(const QString &name, const QString &workFolder = "audiofile")
{
    QFileInfoList found;
    QDirIterator it(workFolder, {name}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        found << it.fileInfo();
    }
    std::sort(found.begin(), found.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() < b.lastModified();
    });
    QStringList out;
    for (const QFileInfo &f : found)
        out << f.filePath();
    return out;
}

// The latest encoding of that name, or an empty string.
inline QString encodedFile(const QString &name)
{
    const QStringList all = encodedFiles(name);
    return all.isEmpty() ? QString() : all.last();
}
