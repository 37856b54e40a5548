#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace selvane::app {

// Only one operation at a time writes, renames or moves the loaded files: the
// form's save, the collection tools, the online batches. Each writer begins
// and ends here; controls that would start another writer register a refresh
// that runs at every begin and end and holds them back while busy().
class WriteGuard {
public:
    // A writer starts: false, and nothing changes, while another one runs.
    bool begin(const QString& owner);
    // The running writer ended.
    void end();
    bool busy() const { return !owner_.isEmpty(); }
    const QString& owner() const { return owner_; }
    // Runs at every begin and end (main thread), for as long as the window
    // lives.
    void on_change(std::function<void()> refresh) { refreshes_.push_back(std::move(refresh)); }

private:
    void changed();

    QString owner_;
    std::vector<std::function<void()>> refreshes_;
};

} // namespace selvane::app
