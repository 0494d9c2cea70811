#include "deviceapi/logging.h"

Q_LOGGING_CATEGORY(lcApp, "lumora.app")
Q_LOGGING_CATEGORY(lcHttp, "lumora.http")
Q_LOGGING_CATEGORY(lcDevice, "lumora.device")
Q_LOGGING_CATEGORY(lcBroadcast, "lumora.broadcast")
Q_LOGGING_CATEGORY(lcLiveRoom, "lumora.liveroom")
Q_LOGGING_CATEGORY(lcOverlays, "lumora.overlays")
Q_LOGGING_CATEGORY(lcLauncher, "lumora.launcher")

void installLogFormat()
{
    qSetMessagePattern(QStringLiteral(
        "%{time hh:mm:ss.zzz} %{category} %{if-warning}warning: %{endif}%{if-critical}critical: "
        "%{endif}%{message}"));
}
