#pragma once

#include <QString>

#include <functional>

namespace selvane {

// Takes one finished text (callers supply their own line breaks) and appends
// it to the output log. Any thread may call it.
using LogSink = std::function<void(const QString&)>;

} // namespace selvane
