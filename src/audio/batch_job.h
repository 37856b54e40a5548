#pragma once

#include "audio/log_sink.h"
#include "audio/normalize.h"

#include <QStringList>

#include <functional>

namespace selvane {

using FileOperation = std::function<FileOutcome(const QString& path)>;

// The per-file loop of a normalisation, analysis or conversion job: for each
// file the counter "[i/n] ", then the operation's own line; an error that the
// operation raises becomes the catalogue's `log_error_file` line and the job
// goes on. `progress` (optional) gets i after each file. Returns how many
// files failed (raised, or logged a failure).
int run_file_job(const QStringList& files, const FileOperation& process, const LogSink& log,
                 const std::function<void(int)>& progress = {});

} // namespace selvane
