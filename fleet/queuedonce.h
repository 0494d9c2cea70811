#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

// A call made from the event loop, once however often it is asked for before it runs. A job
// that ends inside its own start (no route, no descriptor) asks for the next without nesting a
// stack level per device, and one call a turn lets what the ended jobs left for later (their
// connections' deletions) go before more start.
class QueuedOnce
{
public:
    QueuedOnce(QObject *context, std::function<void()> call)
        : context(context), call(std::move(call))
    {
    }
    void ask()
    {
        if (queued)
            return;
        queued = true;
        QTimer::singleShot(0, context, [this] {
            queued = false;
            call();
        });
    }

private:
    QObject *context;
    std::function<void()> call;
    bool queued = false;
};
