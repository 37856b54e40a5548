#pragma once
// The user's choices for tempo and key analysis: the notation a key is
// written in and the tempo range of the octave fold. Stored in the settings
// file beside the language; the window's tools and selvane-cli read the same
// values.
#include "tags/musical_key.h"
#include "audio/tempo_key.h"

namespace selvane {

struct AnalysisPrefs {
    KeyNotation notation = KeyNotation::Musical;
    TempoRange range{};
    bool operator==(const AnalysisPrefs&) const = default;
};

// The process-wide choices: the defaults until load_analysis_prefs or
// set_analysis_prefs changes them. Safe from any thread.
AnalysisPrefs analysis_prefs();
void set_analysis_prefs(const AnalysisPrefs& prefs);

// Reads "key_notation" ("musical", "camelot", "openkey") and "tempo_range"
// ("80-160", "70-140", "88-175", "100-200") from the settings file; a
// missing or unknown value is its default.
void load_analysis_prefs();

// Sets the choices at once, then stores them, keeping the file's other keys.
// False when the file could not be written.
bool save_analysis_prefs(const AnalysisPrefs& prefs);

// Tempo and key of one file with the choices applied: the tempo folded into
// the range, the key in the notation. Empty texts where there is no estimate.
TempoAndKey analyse_tempo_and_key(const QString& path, const AnalysisPrefs& prefs);
// The same from the file's mono prefix read by another pass (MonoPrefix):
// equal to analyse_tempo_and_key when the prefix holds the same samples.
TempoAndKey tempo_and_key_of(std::optional<MonoAudio> prefix, const AnalysisPrefs& prefs);

} // namespace selvane
