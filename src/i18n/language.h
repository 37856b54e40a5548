#pragma once

#include "core/config_file.h"

#include <QLocale>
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

// The language a first start takes from the system: the first language the
// user interface of `system` asks for when it is one of the six, else "de".
QString system_lang(const QLocale& system);

// The window's start: load_lang, but when no language has been stored yet
// (no settings file, or one without a "lang" key) the language follows
// system_lang. Nothing is written; a broken file leaves the language as it
// was, as load_lang does.
void load_start_lang(const QLocale& system);

// Sets the language at once, then stores it in the settings file, keeping the
// file's other keys. A failure to write is silent.
void save_lang(const QString& lang);

}  // namespace selvane
