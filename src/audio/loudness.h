#pragma once

#include "audio/log_sink.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace selvane {

inline constexpr double TARGET_LUFS = -14.0;
inline constexpr double MAX_TRUE_PEAK = -1.0;
// Extensions with their dot, lower case.
const QStringList& NORM_LOSSLESS();
const QStringList& NORM_LOSSY();
const QStringList& NORM_EXTS();  // both sets, sorted
const QStringList& AUDIO_EXTS(); // without the dot, in chooser order

// Frames by channels, interleaved; full scale is ±1.0.
struct SampleMatrix {
    int channels = 1;
    std::vector<double> samples;
    std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// Integrated loudness after ITU-R BS.1770-4 (libebur128, gated, mode I) for
// one rate and channel count, fed block by block; the result does not depend
// on how the samples were cut into blocks.
class LoudnessMeter {
public:
    // Throws std::runtime_error when the meter cannot measure this format.
    LoudnessMeter(int channels, int rate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    void add(const double* interleaved, std::size_t frames);
    // LUFS; minus infinity when no block passes the gates.
    double integrated() const;

private:
    struct State; // libebur128's state, whose type cannot be declared ahead
    std::unique_ptr<State> state_;
};

// Largest absolute sample value of a block.
double block_peak(const double* samples, std::size_t count);

// The one static gain of a normalisation, decided from the input's loudness
// and raw sample peak. Because scaling by a positive factor keeps the order
// of magnitudes, the gained peak is the raw peak times the gain, exactly as
// if every gained sample had been compared.
struct GainPlan {
    double loudness = 0;   // L, LUFS
    double gain_db = 0;    // G = target - L
    double gain = 1;       // 10^(G/20)
    double peak_db = 0;    // Pdb: sample peak after G, dBFS
    bool limited = false;  // Pdb above the ceiling
    double limit_gain = 1; // 10^(H/20), H = ceiling - Pdb; 1 when not limited
};

// Nothing for a silent input (loudness minus infinity).
std::optional<GainPlan> plan_gain(double loudness, double raw_peak, double target_lufs, double max_true_peak);

// Applies the plan to samples in place: first G, then H, as two steps.
void apply_gain(const GainPlan& plan, double* samples, std::size_t count);

// Level texts of the log lines: one decimal; gains with an explicit sign.
QString level_text(double value);
QString gain_text(double value);

// The engine's per-file lines, each ending in a line break.
QString ok_line(const QString& name, double loudness, double target, double gain_db);
QString peak_limited_line(const QString& name, double loudness, double output_loudness, double peak_db);
QString norm_skip_line(const QString& name);
QString analyse_skip_line(const QString& name);
QString analyse_line(const QString& name, double loudness, double raw_peak, double target, double max_true_peak);
QString failure_line(const QString& name, const QString& what); // log_error_file: "  [FEHLER] {name}: {exc}\n" in German

// The gain step on a whole sample matrix: measures, logs the [OK],
// [PEAK-LIMITED] or [SKIP] line and returns the gained samples, or nothing
// when the file is to be skipped. The file operations stream instead, with the
// same plan, arithmetic and lines.
std::optional<SampleMatrix> _apply_lufs_gain(SampleMatrix data, int rate, const QString& src_name, double target_lufs,
                                             double max_true_peak, const LogSink& log);

} // namespace selvane
