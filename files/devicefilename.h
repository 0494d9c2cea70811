#pragma once

#include <QString>
#include <QStringList>

// The device keeps each audio file under Base64 text in which "/" is written as "@",
// followed by ".mp3".
QString encodeDeviceName(const QString &name);
// Drops the last four characters, turns "@" back into "/", Base64-decodes and reads the
// bytes as UTF-8 up to the first NUL. Text that does not decode gives what it can.
QString decodeDeviceName(const QString &deviceName);

// A chosen file is taken only when its name ends in "mp3" (any case) and has more than four
// characters.
bool isUploadableMp3(const QString &path);

// The external encoder: "./lame.exe" on Windows; elsewhere "./lame" in the working
// directory when present, otherwise "lame" from PATH.
QString encoderProgram();
QStringList encoderArguments(const QString &source, const QString &bitrate, const QString &target);
