#include "vok/sweep_command.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/printable_name.h"
#include "platform/close_signals.h"
#include "vok/batch.h"

namespace vok {

namespace {

// How long a close signal waits for the sweep to set the instrument back and
// end by itself: the restoring lines' replies and some slack.
constexpr std::chrono::milliseconds sweepCloseGrace{restoreReplyMs + 2000};

bool readCount(std::string_view text, int& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool readSeconds(std::string_view text, double& value) {
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && value > 0 &&
           value <= 86400;
}

}  // namespace

bool isSweepCommand(int argc, const char* const* argv) {
    return argc >= 2 && std::strcmp(argv[1], "--sweep") == 0;
}

bool parseSweepCommand(int argc, const char* const* argv, SweepSettings& settings,
                       std::string& error) {
    if (argc < 3 || argv[2][0] == '\0' || std::strncmp(argv[2], "--", 2) == 0) {
        error = "--sweep needs a DEVICE: a serial port such as /dev/ttyACM0, or auto";
        return false;
    }
    settings.device = argv[2];
    std::string files[2];
    int fileCount = 0;
    bool options = true;
    for (int i = 3; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (options && argument == "--") {
            options = false;
            continue;
        }
        if (options && argument.size() > 1 && argument[0] == '-') {
            if (argument == "--uncalibrated") {
                settings.request.uncalibrated = true;
                continue;
            }
            const bool takesValue = argument == "--start" || argument == "--stop" ||
                                    argument == "--points" || argument == "--timeout" ||
                                    argument == "--record";
            if (!takesValue) {
                error = "--sweep does not know the option '" + printableName(argument) + "'";
                return false;
            }
            if (i + 1 >= argc) {
                error = std::string(argument) + " needs a value";
                return false;
            }
            const std::string_view value = argv[++i];
            if (argument == "--start" || argument == "--stop") {
                std::uint32_t& hertz =
                    argument == "--start" ? settings.request.start : settings.request.stop;
                if (!parseHertz(value, hertz)) {
                    error = std::string(argument) +
                            " takes hertz such as 500k, 1M, 2.5M or 1.2G (a whole number of "
                            "hertz up to 4294967295), not '" +
                            printableName(value) + "'";
                    return false;
                }
            } else if (argument == "--points") {
                if (!readCount(value, settings.request.points) || settings.request.points < 2) {
                    error = "--points takes a whole number of 2 or more, not '" +
                            printableName(value) + "'";
                    return false;
                }
            } else if (argument == "--timeout") {
                if (!readSeconds(value, settings.request.timeoutSeconds)) {
                    error = "--timeout takes seconds (above 0, at most 86400), not '" +
                            printableName(value) + "'";
                    return false;
                }
            } else {
                settings.recordPath = std::string(value);
                if (settings.recordPath.empty()) {
                    error = "--record needs a file name";
                    return false;
                }
            }
            continue;
        }
        if (fileCount == 2) {
            error = "--sweep takes MEASUREMENT and an optional RESULTS, not also '" +
                    printableName(argument) + "'";
            return false;
        }
        files[fileCount++] = std::string(argument);
    }
    if (fileCount == 0 || files[0].empty()) {
        error = "--sweep needs a MEASUREMENT file to save the sweep in";
        return false;
    }
    if (settings.request.start != 0 && settings.request.stop != 0 &&
        settings.request.start >= settings.request.stop) {
        error = "--start must lie below --stop";
        return false;
    }
    settings.measurement = files[0];
    settings.results = files[1];
    return true;
}

int runSweepBatch(int argc, const char* const* argv) {
    SweepSettings settings;
    std::string error;
    if (!parseSweepCommand(argc, argv, settings, error)) {
        std::fprintf(stderr, "vok: %s\n", error.c_str());
        return sweepUsageExitCode;
    }
    if (settings.results.empty()) return sweepNeedsPanel;

    // A close signal is answered by the sweep itself (it sets the instrument
    // back); should that take too long, the program ends anyway, but never in
    // the middle of saving the file.
    CloseSignals closeSignals([] { std::lock_guard lock(sweepSaveMutex()); }, sweepCloseGrace);
    const SweepOutcome outcome =
        runInstrumentSweep(settings, [] { return CloseSignals::closeRequested(); });
    if (CloseSignals::closeRequested()) {
        closeSignals.finish();
        endBySignal(CloseSignals::closeSignal());
    }
    reportSweep(outcome, settings);
    if (outcome.failure.kind != SweepFailureKind::None) return 1;
    const int code = runBatch(outcome.savedPath, settings.results);
    closeSignals.finish();
    if (CloseSignals::closeRequested()) endBySignal(CloseSignals::closeSignal());
    return code;
}

bool runFirstSweep(const SweepSettings& settings, SweepOutcome& outcome) {
    outcome = runInstrumentSweep(settings, [] { return CloseSignals::closeRequested(); });
    if (outcome.failure.kind == SweepFailureKind::Cancelled) return false;
    reportSweep(outcome, settings);
    return outcome.failure.kind == SweepFailureKind::None;
}

}  // namespace vok
