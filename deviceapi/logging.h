#pragma once

#include <QLoggingCategory>

// Diagnostics by subsystem, so QT_LOGGING_RULES can silence or pick them, e.g.
//   QT_LOGGING_RULES="lumora.http.debug=false;lumora.liveroom.debug=false"
Q_DECLARE_LOGGING_CATEGORY(lcApp)       // lumora.app: start, windows, quitting
Q_DECLARE_LOGGING_CATEGORY(lcHttp)      // lumora.http: requests, replies, update lists
Q_DECLARE_LOGGING_CATEGORY(lcDevice)    // lumora.device: what the pages make of replies
Q_DECLARE_LOGGING_CATEGORY(lcBroadcast) // lumora.broadcast: capture, encoder, stream link
Q_DECLARE_LOGGING_CATEGORY(lcLiveRoom)  // lumora.liveroom: gift feed, bindings, relays
Q_DECLARE_LOGGING_CATEGORY(lcOverlays)  // lumora.overlays: overlay windows and scenes
Q_DECLARE_LOGGING_CATEGORY(lcLauncher)  // lumora.launcher: version list, downloads, start

// Each line with its time and category; QT_MESSAGE_PATTERN still takes precedence.
void installLogFormat();

// Bytes of a request or reply as a log line shows them: UTF-8 text on one line (line breaks
// and other control characters as \n, \t, \xNN), cut after maxChars characters with the
// whole size given; bytes that are not UTF-8 text are given by their size only.
QString logText(const QByteArray &bytes, int maxChars = 300);
