#pragma once

#include <QString>

namespace selvane::app {

// Qt's own texts (message-box buttons, the file dialog's captions) come from
// Qt's translation `qtbase_<code>.qm` in Qt's translations folder. A code
// outside the six languages means German, as it does for the catalogue.
QString toolkit_translation_file(const QString& lang);

// Puts that translation in place of the one installed before; false when the
// file is missing or unreadable, and Qt's texts are then English.
bool install_toolkit_translation(const QString& lang);

} // namespace selvane::app
