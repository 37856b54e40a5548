#pragma once

#include "app/app_context.h"
#include "app/source_box.h"

#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>

#include <optional>

namespace selvane::app {

// The normalisation page: sources and destination, target loudness and
// ceiling, and the two start actions (normalise, analyse) through the job
// runner.
class NormPage : public QObject {
    Q_OBJECT
public:
    NormPage(QWidget* page, AppContext& ctx);

    void _start_norm();
    void _start_analyse();
    void _reset_norm_params();

    SourceBox* sources = nullptr;
    QLineEdit* _lufs_var = nullptr;
    QLineEdit* _peak_var = nullptr;
    QPushButton* reset_btn = nullptr;
    QLabel* hint_lbl = nullptr;

private:
    void _build_norm_tab_merged(QWidget* page);
    void _build_norm_tab(QWidget* parent);
    void update_start_buttons();
    // Both levels, or nothing after the log has told the user why.
    std::optional<std::pair<double, double>> read_params();

    AppContext& ctx_;
};

} // namespace selvane::app
