#pragma once

#include "core/config_file.h"

#include <QString>

namespace selvane {

// The current interface language, `_lang`: initially "de". Any text may be
// stored here (the settings file is not validated); `_` uses the German table
// for anything that is not one of the six codes.
QString current_lang();
void set_current_lang(const QString& lang);

// Reads the settings file and sets the language from its "lang" key, or "de"
// when the object has none. Any failure leaves the language as it was.
void load_lang();

// Sets the language at once, then stores it in the settings file, keeping the
// file's other keys. A failure to write is silent.
void save_lang(const QString& lang);

}  // namespace selvane
