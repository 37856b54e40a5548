#include "cli/interrupts.h"

#include "audio/tools_process.h"

#include <atomic>
#include <chrono>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace selvane::cli {

namespace {

std::atomic<bool> g_interrupted{false};

} // namespace

int finish(int exit_code)
{
    // A job that ends because its tools were just killed must not exit with
    // its own status before the clean-up is done: the waiting thread ends
    // the process.
    while (g_interrupted.load())
        std::this_thread::sleep_for(std::chrono::seconds(1));
    return exit_code;
}

void handle_interrupts()
{
#ifdef Q_OS_UNIX
    // Waiting in a thread of its own, instead of a signal handler, lets the
    // clean-up take locks and remove files.
    static sigset_t signals;
    sigemptyset(&signals);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored by whoever started us (nohup, a background job)
        // stays ignored.
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&signals, sig);
    }
    if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0)
        return;
    std::thread([] {
        int sig = 0;
        if (::sigwait(&signals, &sig) != 0)
            return;
        g_interrupted = true;
        // Lines that the killed tools would still cause ("decoding failed",
        // the footer) describe no real outcome: nothing more is printed.
        const int null_device = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null_device >= 0)
            ::dup2(null_device, STDOUT_FILENO);
        abandon_file_work();
        ::_exit(128 + sig);
    }).detach();
#endif
}

} // namespace selvane::cli
