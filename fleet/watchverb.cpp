/*
 * Runs the watch verb: one object reads the devices over and over, and an HTTP front answers from
 * the latest snapshot of those readings. The handlers share just a const reference to the watch
 * and take a snapshot per request, so a request starts no device reading. The port is claimed
 * before the first reading, the event loop then runs until a quit signal, and the front stops
 * before the watch is destroyed.
 */
#include "fleet/watchverb.h"

#include "app/quitsignals.h"
#include "deviceapi/logging.h"
#include "fleet/fleetcolumns.h"
#include "fleet/fleetwatch.h"
#include "fleet/openfiles.h"
#include "fleet/watchfront.h"
#include "fleet/watchpage.h"

#include <QTextStream>

namespace
{

const char *const metricsType = "text/plain; version=0.0.4; charset=utf-8";

// Nothing of the page may come from elsewhere, and nothing but its inline style runs.
void pageHeaders(httplib::Response &res)
{
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; form-action 'none'; "
                   "frame-ancestors 'none'");
    res.set_header("Referrer-Policy", "no-referrer");
}

// A missing, non-numeric or out-of-range "sort" keeps the default column: "abc" fails toInt(),
// "-1" fails the range check. The "order" match is exact, so "DESC" does not sort descending.
PageOrder orderOf(const httplib::Request &req)
{
    PageOrder order;
    bool ok = false;
    const int column = QString::fromStdString(req.get_param_value("sort")).toInt(&ok);
    if (ok && column >= 0 && column < FleetColumnCount)
        order.column = column;
    order.descending = req.get_param_value("order") == "desc";
    return order;
}

// The handlers keep a reference to watch, so it must outlive the serving of requests.
void serve(httplib::Server &routes, const FleetWatch &watch)
{
    routes.set_post_routing_handler([](const httplib::Request &, httplib::Response &res) {
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Cache-Control", "no-store");
    });
    routes.Get("/metrics", [&watch](const httplib::Request &, httplib::Response &res) {
        // Held in a local so that size, body and start time come from one snapshot, even if a
        // newer one appears meanwhile.
        const auto s = watch.snapshot();
        std::string body;
        body.reserve(size_t(s->metrics.size()) + 1024);
        body.append(s->metrics.constData(), size_t(s->metrics.size()));
        // Worked out per request, unlike the prepared text before it; the 1024 spare bytes are for
        // this.
        body += processMetrics(s->startedSecs).toStdString();
        res.set_content(std::move(body), metricsType);
    });
    routes.Get("/api/fleet", [&watch](const httplib::Request &, httplib::Response &res) {
        const auto s = watch.snapshot();
        res.set_content(s->fleetJson.toStdString(), "application/json; charset=utf-8");
    });
    routes.Get("/", [&watch](const httplib::Request &req, httplib::Response &res) {
        pageHeaders(res);
        res.set_content(fleetPage(*watch.snapshot(), orderOf(req)).toStdString(),
                        "text/html; charset=utf-8");
    });
}

} // namespace

int watchFleet(QCoreApplication &app, const CliOptions &o)
{
    raiseOpenFileLimit(); // the readings take as many devices at once as the limit allows
    FleetWatch watch(o.hostsFile, o.everySeconds, o.timeoutMs(),
                     o.jobsGiven ? o.jobs : CliOptions::watchJobs);
    WatchFront front;
    serve(front.routes(), watch);
    QString error;
    // Nothing has been started yet, so a failed listen can simply return.
    if (!front.listen(o.listen, &error)) {
        QTextStream(stderr) << "lumoractl: " << error << '\n';
        return 2;
    }
    QuitSignals quit;
    QObject::connect(&quit, &QuitSignals::quitRequested, &app, &QCoreApplication::quit);
    watch.start();
    front.start();
    qCInfo(lcApp).noquote() << "watch: reading" << o.hostsFile << "every" << o.everySeconds
                            << "s, serving on" << o.listen;
    const int status = app.exec();
    front.stop(); // before the readings it serves go
    return status;
}
