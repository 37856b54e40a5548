#pragma once

#include <QString>

#include <stdexcept>

namespace selvane {

// A failure of a web service client whose message is ready to be shown to the
// user as it stands (after a "✗ " mark or in the log).
class ServiceError : public std::runtime_error {
public:
    explicit ServiceError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// The hard limit of a request, or its inner wait limit, expired. Callers that
// must tell a slow service from a missing answer (the cover fetchers) catch
// this type apart.
class HttpTimeout : public ServiceError {
public:
    using ServiceError::ServiceError;
};

// "Zeitüberschreitung nach {n} s" in the interface language, n printed as a
// whole number.
QString timeout_message(double seconds);

// What a search of `service` that failed with `failure` says: "{service}
// Zeitüberschreitung: …" for a timeout, "{service} nicht erreichbar: …" for
// anything else, in the interface language. A plain ServiceError, so that no
// caller takes it for the request's own timeout.
ServiceError search_failure(const QString& service, const ServiceError& failure);

} // namespace selvane
