#pragma once

#include "services/service_error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace selvane {

// Request headers in the order they are sent.
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One request through the HTTP door.
struct HttpRequest {
    QByteArray method = "GET";
    QString url; // fully encoded; sent as it stands
    HttpHeaders headers;
    QByteArray body;
    // Inner wait limit: for connecting and for each wait on the network.
    int wait_ms = 8000;
    // Hard limit on the whole exchange; none means only the inner limit applies.
    std::optional<double> total_sec;
};

// The one door for HTTP. Runs the request on a short-lived thread of its own
// and blocks the caller, which must be a worker thread (or a program without a
// running event loop such as the command line), never the window's thread.
// Only http and https addresses are fetched; redirects are followed to such
// addresses only, never from https to http. Returns the whole body
// of a final 2xx response. Throws HttpTimeout when the hard limit or the inner
// wait limit expires, and ServiceError for every other failure (network error,
// non-2xx status). Messages never contain the request's address, which may
// carry a key.
QByteArray http_fetch(const HttpRequest& request);

// GET with exactly the given headers, the inner wait limit of 8 s and the hard
// limit `total_sec`.
QByteArray _http_get(const QString& url, const HttpHeaders& headers = {}, double total_sec = 10.0);

} // namespace selvane
