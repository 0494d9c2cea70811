#pragma once

#include <QQuickAsyncImageProvider>

// The pictures the scenes show for addresses that come from outside (the gift feed, the gift
// database). Only http and https pictures are fetched, never on the window's thread, and only
// up to a size; the program's own resources are taken as they are; any other address (a
// local file, a device, a share) shows a placeholder of our own.
class ScenePictures : public QQuickAsyncImageProvider
{
public:
    // Registered under this name: sources are "image://picture/...".
    static const char *const Name;
    static constexpr qint64 MaxBytes = 1 << 20; // a picture's file, at most
    static constexpr int MaxSide = 2048;        // pixels on either side, at most
    static constexpr int ShownSide = 256;       // decoded no larger, unless asked for a size
    static constexpr int StallMs = 10000;       // a download without progress is given up,
    static constexpr int TotalMs = 30000;       // and so is one that takes longer in all

    // What a scene may load for an address: empty for none, a resource, a source of this
    // provider for a remote picture, or the placeholder.
    static QString sourceFor(const QString &address);
    static QString placeholder();

    QQuickImageResponse *requestImageResponse(const QString &id,
                                              const QSize &requestedSize) override;
};
