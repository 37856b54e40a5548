#include "audio/analysis_prefs.h"

#include "core/config_file.h"
#include "core/process_value.h"

#include <QJsonObject>

namespace selvane {

namespace {

const QString kNotationKey = QStringLiteral("key_notation");
const QString kRangeKey = QStringLiteral("tempo_range");

ProcessValue<AnalysisPrefs> g_prefs;

} // namespace

AnalysisPrefs analysis_prefs()
{
    return g_prefs.get();
}

void set_analysis_prefs(const AnalysisPrefs& prefs)
{
    g_prefs.set(prefs);
}

void load_analysis_prefs()
{
    QJsonObject obj;
    read_settings(&obj);
    AnalysisPrefs prefs;
    prefs.notation = key_notation_from_name(obj.value(kNotationKey).toString()).value_or(prefs.notation);
    prefs.range = tempo_range_from_text(obj.value(kRangeKey).toString()).value_or(prefs.range);
    set_analysis_prefs(prefs);
}

bool save_analysis_prefs(const AnalysisPrefs& prefs)
{
    set_analysis_prefs(prefs);
    return store_settings({{kNotationKey, key_notation_name(prefs.notation)}, {kRangeKey, prefs.range.text()}});
}

namespace {

TempoAndKey in_notation(TempoAndKey found, KeyNotation notation)
{
    found.key = key_in_notation(found.key, notation);
    return found;
}

} // namespace

TempoAndKey analyse_tempo_and_key(const QString& path, const AnalysisPrefs& prefs)
{
    return in_notation(detect_bpm_and_key(path, ANALYSIS_SECONDS, prefs.range), prefs.notation);
}

TempoAndKey tempo_and_key_of(std::optional<MonoAudio> prefix, const AnalysisPrefs& prefs)
{
    std::optional<std::vector<float>> signal;
    try {
        signal = analysis_signal_of(std::move(prefix));
    } catch (...) {
        // Out of memory while resampling: no estimate, as for the file read.
    }
    return in_notation(estimates_of_signal(signal, prefs.range), prefs.notation);
}

} // namespace selvane
