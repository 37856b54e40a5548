#pragma once
// The file panel's state: the loaded list, the filter text and sort option,
// the shown list and the current file, with the rules that tie them together.
// The window owns one; the collection tools read `files()` in its order.
#include "editor/logic/file_list.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace selvane {

class LoadedList {
public:
    // A load action or a tool's new list: replaces the loaded list. The
    // shown list follows at the next apply_filter_sort().
    void replace(QStringList files) { files_ = std::move(files); }
    // Renaming keeps the place of a file and carries the current file along.
    void rename(const QString& from, const QString& to);

    void set_filter(const QString& text) { filter_ = text; }
    void set_sort(SortOption option) { sort_ = option; }
    const QString& filter() const { return filter_; }
    SortOption sort() const { return sort_; }

    // Recomputes the shown list from the loaded list, filter and sort. The
    // current file stays current also when it is filtered out.
    void apply_filter_sort(const TagSource& tags, const SearchSource& search = {});

    const QStringList& files() const { return files_; }
    const QStringList& shown() const { return shown_; }

    // The current file, the one the form shows.
    const std::optional<QString>& current() const { return current_; }
    void clear_current() { current_.reset(); }
    // Makes the shown row current; false, and nothing changed, for a row
    // outside the shown list.
    bool choose_row(int row);
    // The shown row of the current file, -1 when none or filtered out.
    int current_row() const;

private:
    QStringList files_;
    QStringList shown_;
    QString filter_;
    SortOption sort_ = SortOption::NameAsc;
    std::optional<QString> current_;
};

} // namespace selvane
