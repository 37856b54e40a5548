#pragma once

class QWidget;

namespace selvane::app {

// For the start-up measurement: when SELVANE_STARTUP_PROBE is set, the first
// time `window` is painted the program prints "first-frame" on standard
// output and quits. Does nothing otherwise.
void install_startup_probe(QWidget* window);

} // namespace selvane::app
