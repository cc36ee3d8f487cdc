// A thread waits in sigwait for the close signals, so that the save routine
// runs as ordinary code rather than inside a signal handler.
#include "platform/close_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <mutex>
#include <thread>

namespace {

std::mutex saveMutex;
std::function<void()> installedRoutine;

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

void installCloseHandler(std::function<void()> saveRoutine) {
    installedRoutine = std::move(saveRoutine);
    const sigset_t set = closeSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int signal = 0;
        while (sigwait(&set, &signal) != 0) {
        }
        // The lock is kept: the process ends while holding it, so a normal-end
        // save on the main thread cannot run at the same time or afterwards.
        saveMutex.lock();
        if (installedRoutine) installedRoutine();
        endBySignal(signal);
    }).detach();
}

void runSaveRoutine() {
    std::lock_guard<std::mutex> lock(saveMutex);
    if (installedRoutine) installedRoutine();
}
