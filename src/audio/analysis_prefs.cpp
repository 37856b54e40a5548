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

TempoAndKey analyse_tempo_and_key(const QString& path, const AnalysisPrefs& prefs)
{
    TempoAndKey found = detect_bpm_and_key(path, 90.0, prefs.range);
    found.key = key_in_notation(found.key, prefs.notation);
    return found;
}

} // namespace selvane
