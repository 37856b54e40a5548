#include "editor/logic/loaded_list.h"

namespace selvane {

void LoadedList::rename(const QString& from, const QString& to)
{
    for (QStringList* list : {&files_, &shown_}) {
        const qsizetype i = list->indexOf(from);
        if (i >= 0)
            (*list)[i] = to;
    }
    if (current_ == from)
        current_ = to;
}

void LoadedList::apply_filter_sort(const TagSource& tags, const SearchSource& search)
{
    shown_ = shown_files(files_, filter_, sort_, tags, search);
}

bool LoadedList::choose_row(int row)
{
    if (row < 0 || row >= shown_.size())
        return false;
    current_ = shown_.at(row);
    return true;
}

int LoadedList::current_row() const
{
    return current_ ? int(shown_.indexOf(*current_)) : -1;
}

} // namespace selvane
