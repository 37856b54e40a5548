#include "app/write_guard.h"

namespace selvane::app {

bool WriteGuard::begin(const QString& owner)
{
    if (busy() || owner.isEmpty())
        return false;
    owner_ = owner;
    changed();
    return true;
}

void WriteGuard::end()
{
    if (!busy())
        return;
    owner_.clear();
    changed();
}

void WriteGuard::changed()
{
    for (const auto& refresh : refreshes_)
        refresh();
}

} // namespace selvane::app
