#pragma once

#include <QtGlobal>

// How long one gift action holds its relay, worked out in 64 bits from untrusted numbers: a
// gift count from the feed and a binding from the database.
struct ActionPlan {
    // No action holds a channel longer than this; a longer one is cut to fit.
    static constexpr qint64 MaxActionMs = 60 * 60 * 1000;

    int holdMs = 0;    // long close: the one closure
    int pulses = 0;    // short close: closures to make (the first one counts)
    int closureMs = 0; // short close: each closure
    int pauseMs = 0;   // short close: between closures
    bool cut = false;  // the asked length was over MaxActionMs

    // Long close: giftCount x binding count ms.
    static ActionPlan longClose(qint64 giftCount, int bindingCount);
    // Short close: cishu x giftCount closures of bindingCount ms, jiange ms apart.
    static ActionPlan shortClose(qint64 giftCount, int bindingCount, int cishu, int jiange);
    // The whole action, as the relay sees it.
    qint64 totalMs() const;
};
