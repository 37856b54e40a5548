#pragma once

namespace selvane::cli {

// Makes SIGINT, SIGTERM and SIGHUP end the command line cleanly: running
// tools are killed, the job's temporary files removed, and the process exits
// with 128 + the signal's number (130, 143, 129). Call first in main, before
// any thread exists, so every thread inherits the blocked signals and only
// the waiting thread takes them.
void handle_interrupts();

// What main returns: the exit code, unless an interrupt is being handled, in
// which case it waits for the handler to end the process.
int finish(int exit_code);

} // namespace selvane::cli
