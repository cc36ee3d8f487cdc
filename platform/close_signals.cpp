// A thread waits in sigwait for the close signals, so that what runs on a
// signal runs as ordinary code rather than inside a signal handler.
#include "platform/close_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vok {

namespace {

std::atomic<int> closeSignalNumber{0};
std::mutex finishMutex;
std::condition_variable finishChanged;
bool finished = false;

sigset_t closeSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void endBySignal(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

CloseSignals::CloseSignals(std::function<void()> lastResort, std::chrono::milliseconds graceTime) {
    const sigset_t set = closeSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, graceTime, lastResort = std::move(lastResort)] {
        int signal = 0;
        while (sigwait(&set, &signal) != 0) {
        }
        closeSignalNumber = signal;
        std::unique_lock lock(finishMutex);
        if (finishChanged.wait_for(lock, graceTime, [] { return finished; })) return;
        // The lock is kept: the process ends while holding it, so the
        // program's own ending cannot run at the same time or afterwards.
        if (lastResort) lastResort();
        endBySignal(signal);
    }).detach();
}

CloseSignals::~CloseSignals() {
    finish();
}

bool CloseSignals::closeRequested() {
    return closeSignalNumber != 0;
}

int CloseSignals::closeSignal() {
    return closeSignalNumber;
}

void CloseSignals::finish() {
    {
        std::lock_guard lock(finishMutex);
        finished = true;
    }
    finishChanged.notify_all();
}

}  // namespace vok
