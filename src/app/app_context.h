#pragma once

class QWidget;

namespace selvane::app {

struct AppState;
class JobRunner;
class OutputPanel;
class UserDialogs;

// What a page gets from the window: the shared state, the dialogs, the job
// runner with the shared log, and the window itself as the dialogs' parent.
struct AppContext {
    AppState& state;
    UserDialogs& dialogs;
    JobRunner& jobs;
    OutputPanel& output;
    QWidget* window;
};

} // namespace selvane::app
