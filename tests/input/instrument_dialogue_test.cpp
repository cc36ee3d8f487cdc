// The sweep's dialogue as pure steps, against a scripted shell on a clock of
// the test's own: the order of the commands, the synchronising, the refusals,
// the deadlines, the restore after every failure, and replies in pieces.
#include "input/instrument_dialogue.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace vok;

namespace {

// Builds the body of a scan reply the way the instrument prints it. There is one line per grid
// point, with the frequency from gridFrequency and fixed real and imaginary parts. For example,
// "scan 1000000 30000000 101 3" yields 101 lines, and the last of them starts with 30000000.
std::string scanReplyFor(const std::string& line) {
    unsigned start = 0, stop = 0;
    int points = 0, mask = 0;
    // All four fields must parse, so a scan line without the outmask gets the usage text, which
    // isShellErrorText counts as a shell error.
    if (std::sscanf(line.c_str(), "scan %u %u %d %d", &start, &stop, &points, &mask) != 4)
        return "usage: scan {start(Hz)} {stop(Hz)} [points] [outmask]\r\n";
    const InstrumentGrid grid{start, stop, points};
    std::string body;
    for (int i = 0; i < points; ++i)
        body += std::to_string(gridFrequency(grid, i)) + " 0.312345678 -0.123456789 \r\n";
    return body;
}

// A shell that answers each line as the instrument does (echo, CR as CR LF,
// the output, the prompt), each reply arriving `latencyMs` after the one
// before it; `reply` may change what a command prints (nullopt: nothing ever
// comes again).
struct ScriptedShell {
    // Bytes that become readable at `atMs` on the test's clock.
    struct Arrival {
        std::int64_t atMs;
        std::string bytes;
    };
    // Talk only ever reads the front of this queue, so arrivals pushed by hand must be in order of
    // their times.
    std::deque<Arrival> incoming;
    std::vector<std::string> lines;  // every line received
    // Holds the characters typed since the last CR; bytes below 32 are dropped, so an LF after a
    // CR adds nothing.
    std::string partial;
    // Added once per reply by schedule.
    std::int64_t latencyMs = 1;
    // The arrival time of the latest reply. Each new reply comes after it, so replies never
    // overtake each other. Tests raise it to play an instrument that is still busy.
    std::int64_t lastMs = 0;
    // Set, it answers every CR with a bare "2" and nothing else: no echo, no prompt, and no line
    // recorded.
    bool otherFamily = false;
    // Set, the scan line is still recorded, but after it the shell goes silent for good.
    bool silentAfterScan = false;
    // Set, every byte is ignored and nothing is scheduled, so every read ends at its deadline.
    bool silent = false;
    std::int64_t scanMs = 0;  // the sweep's own time
    // Returns replacement output for a line; an empty optional falls through to the built-in
    // answers in output.
    std::function<std::optional<std::string>(const std::string&)> reply;

    // The text printed between the echo and the prompt. A bare CR and an unknown command print
    // nothing, so their whole reply is "\r\nch> ".
    std::string output(const std::string& line) {
        if (reply) {
            if (auto replaced = reply(line)) return *replaced;
        }
        if (line.empty()) return "";
        // The "p:401" here is what the first test expects as maxPoints.
        if (line == "info")
            return "NanoVNA-H 4\r\n2019-2024 Copyright @DiSlord (based on @edy555 source)\r\n"
                   "Version: 1.2.40 [p:401, IF:12k, ADC:384k, Lcd:480x320]\r\n";
        if (line == "version") return "1.2.40\r\n";
        // The instrument's own sweep, which the dialogue sends back after its scan, as in the
        // "sweep 1000000 30000000 101" of wholeSweep.
        if (line == "sweep") return "1000000 30000000 101\r\n";
        if (line == "cal") return "load open short thru isoln Es Er Et cal'ed \r\n";
        // 1000 Hz at 101 points gives the 2.05 s scan deadline that the first test expects from
        // scanSeconds.
        if (line == "bandwidth") return "bandwidth 1 (1000Hz)\r\n";
        if (line.rfind("scan ", 0) == 0) return scanReplyFor(line);
        return "";
    }

    // Feeds the sent bytes one at a time. Each CR completes a line, records it and schedules echo,
    // CR LF, output and prompt as one arrival. Because `silent` is checked per byte, bytes that
    // follow a silencing scan in the same call are lost.
    void take(std::string_view bytes, std::int64_t nowMs) {
        for (const char c : bytes) {
            if (silent) return;
            if (otherFamily) {
                // A CR gets the bare "2" with no extra delay; other bytes are swallowed.
                if (c == '\r') schedule(nowMs, "2", 0);
                continue;
            }
            if (c != '\r') {
                if (static_cast<unsigned char>(c) >= 32) partial += c;
                continue;
            }
            const std::string line = partial;
            partial.clear();
            lines.push_back(line);
            // Only the prefix "scan " with its blank marks a scan; only a scan takes the extra
            // `scanMs`.
            const bool scan = line.rfind("scan ", 0) == 0;
            if (scan && silentAfterScan) {
                silent = true;
                return;
            }
            schedule(nowMs, line + "\r\n" + output(line) + "ch> ", scan ? scanMs : 0);
        }
    }

    // The arrival time is max(lastMs, now) + latency + extra. With latency 1, lastMs 0 and two
    // lines sent at 1000, the replies arrive at 1001 and 1002. With lastMs 1500 and latency 15, a
    // CR sent at 1000 is answered at 1515.
    void schedule(std::int64_t nowMs, std::string bytes, std::int64_t extraMs) {
        lastMs = std::max(lastMs, nowMs) + latencyMs + extraMs;
        incoming.push_back({lastMs, std::move(bytes)});
    }
};

// Runs the dialogue on the shell; replies are handed over in pieces of
// `piece` bytes. `onStep` may act on the dialogue (cancel) at a given time.
struct Talk {
    // Both the test's clock and the dialogue start at `startMs`, and durations in the tests are
    // measured from 1000.
    explicit Talk(SweepRequest request = {}, std::int64_t startMs = 1000)
        : now(startMs), dialogue(request, startMs) {}

    // Drives the dialogue until it is done or 100000 steps have passed. A Send step goes to the
    // shell at the current time and is acknowledged. A Read step gets the front arrival if it
    // comes by the deadline; otherwise the clock jumps to the deadline and timedOut is called.
    void go(std::size_t piece = 1 << 20, std::function<void(Talk&)> onStep = {}) {
        for (int steps = 0; steps < 100000 && !dialogue.done(); ++steps) {
            // onStep runs before each step so that a test can cancel or fail the port; `done` is
            // checked again because onStep may have ended the dialogue.
            if (onStep) onStep(*this);
            if (dialogue.done()) break;
            const DialogueStep& step = dialogue.step();
            if (step.want == DialogueWant::Send) {
                // Every byte sent is kept, so tests can compare the tail of what went out.
                sent += std::string(step.bytes);
                shell.take(step.bytes, now);
                dialogue.sent(now);
                continue;
            }
            // Only the front arrival is looked at. One due after the deadline stays queued and may
            // still be read by a later step.
            if (!shell.incoming.empty() && shell.incoming.front().atMs <= step.deadlineMs) {
                ScriptedShell::Arrival& next = shell.incoming.front();
                // An arrival already due does not move the clock back.
                now = std::max(now, next.atMs);
                // A reply handed over in pieces keeps its `atMs`, so the rest of it is read at the
                // same time on the next Read step.
                const std::string bytes = next.bytes.substr(0, piece);
                next.bytes.erase(0, bytes.size());
                if (next.bytes.empty()) shell.incoming.pop_front();
                dialogue.received(bytes, now);
            } else {
                // A timeout puts the clock exactly on the deadline, which lets tests compare
                // elapsed times with sums of the dialogue's waits.
                now = std::max(now, step.deadlineMs);
                dialogue.timedOut(now);
            }
        }
    }

    std::int64_t now;
    InstrumentDialogue dialogue;
    ScriptedShell shell;
    std::string sent;
};

// The lines of a whole successful sweep. Two bare CRs synchronise, then the queries come, then
// pause, and then a scan on the grid read from the sweep reply. The instrument's sweep is then set
// back and resume follows.
const std::vector<std::string> wholeSweep = {"",
                                             "",
                                             "info",
                                             "version",
                                             "sweep",
                                             "cal",
                                             "bandwidth",
                                             "pause",
                                             "scan 1000000 30000000 101 3",
                                             "sweep 1000000 30000000 101",
                                             "resume"};

TEST(InstrumentDialogue, ASweepGoesThroughTheShellAndSetsItsSweepBack) {
    // Pieces of 1, 3 and 7 bytes cut replies everywhere, including inside the prompt and inside CR
    // LF; the last size hands each reply over whole. Every size must give the same lines and
    // results.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{1} << 20}) {
        SCOPED_TRACE(piece);
        Talk run;
        run.go(piece);
        ASSERT_TRUE(run.dialogue.succeeded())
            << describeSweepFailure(run.dialogue.failure(), "p", "r");
        EXPECT_EQ(run.shell.lines, wholeSweep);
        EXPECT_EQ(run.dialogue.points().size(), 101u);
        // The last of the 101 points falls exactly on the stop.
        EXPECT_EQ(run.dialogue.points()[100].frequency, 30000000u);
        EXPECT_EQ(run.dialogue.points()[5].imaginary, "-0.123456789");
        EXPECT_TRUE(run.dialogue.restored());
        EXPECT_TRUE(run.dialogue.calibrated());
        // The scan's grid equals the instrument's own sweep, so the calibration needs no
        // interpolation.
        EXPECT_FALSE(run.dialogue.interpolatesCalibration());
        EXPECT_EQ(run.dialogue.identity().board, "NanoVNA-H 4");
        EXPECT_EQ(run.dialogue.identity().maxPoints, 401);
        EXPECT_EQ(run.dialogue.bandwidthHertz(), 1000);
        EXPECT_NEAR(run.dialogue.scanSeconds(), 2.05, 1e-9);
    }
}

TEST(InstrumentDialogue, GivenValuesMakeTheGridAndTheInstrumentInterpolates) {
    // Start and points come from the request, and the stop of 30000000 from the instrument's
    // sweep; the grid then differs from the calibrated one.
    SweepRequest request;
    request.start = 500000;
    request.points = 401;
    request.timeoutSeconds = 7.5;
    Talk run(request);
    run.go();
    ASSERT_TRUE(run.dialogue.succeeded());
    EXPECT_EQ(run.shell.lines[8], "scan 500000 30000000 401 3");
    // The restore still sends the instrument's own sweep, not the grid that was scanned.
    EXPECT_EQ(run.shell.lines[9], "sweep 1000000 30000000 101");
    EXPECT_TRUE(run.dialogue.interpolatesCalibration());
    // A given timeout becomes the scan's deadline as it stands.
    EXPECT_EQ(run.dialogue.scanSeconds(), 7.5);
}

TEST(InstrumentDialogue, ALatePromptFromSynchronisingIsPassedOver) {
    // The instrument is still busy with an earlier scan when the port opens:
    // its stale reply and the answers to the CRs come late, one after another.
    for (const std::int64_t latency : {std::int64_t{1}, std::int64_t{15}, std::int64_t{40}}) {
        SCOPED_TRACE(latency);
        Talk run;
        run.shell.latencyMs = latency;
        // Setting lastMs puts every reply after the stale one. With latency 40, the first CR is
        // answered at 1540.
        run.shell.lastMs = 1500;
        // The stale reply has points off every grid and ends with a prompt of its own. The
        // dialogue must not take that prompt as the answer to its first CR.
        run.shell.incoming.push_back({1500, "50000 0.1 0.2 \r\n900000000 0.1 0.2 \r\nch> "});
        run.go();
        ASSERT_TRUE(run.dialogue.succeeded())
            << describeSweepFailure(run.dialogue.failure(), "p", "r");
        EXPECT_EQ(run.dialogue.points().size(), 101u);
    }
}

TEST(InstrumentDialogue, DevicesThatAreNoPocketVnaAreRefused) {
    {
        Talk run;
        // Such a device echoes nothing, so no line is ever recorded; only the "2" it sends back
        // decides the refusal.
        run.shell.otherFamily = true;
        run.go();
        EXPECT_EQ(run.dialogue.failure().kind, SweepFailureKind::OtherFamily);
        EXPECT_LT(run.now - 1000, 500) << "refused once the 2 is followed by quiet";
    }
    {
        Talk run;
        // Nothing ever answers, so the first CR goes out and its reply is waited for until both
        // waits have passed.
        run.shell.silent = true;
        run.go();
        EXPECT_EQ(run.dialogue.failure().kind, SweepFailureKind::NoPrompt);
        // The clock ends exactly on the sum of the two waits because each timeout moves it to the
        // deadline.
        EXPECT_EQ(run.now - 1000, drainQuietMs + busyWaitMs({}));
        EXPECT_EQ(run.sent, "\r");
    }
    // Replies to info from devices of other kinds, each mapped to the failure it must give.
    const struct {
        const char* info;
        SweepFailureKind kind;
    } others[] = {
        {"tinySA\r\nVersion: tinySA_v1.3\r\n", SweepFailureKind::SpectrumAnalyser},
        {"Marlin\r\n", SweepFailureKind::NotVna},
        {"info?\r\n", SweepFailureKind::UnexpectedReply},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.info);
        Talk run;
        // Only info is replaced; every other line falls back to the normal answers.
        run.shell.reply = [&](const std::string& line) -> std::optional<std::string> {
            if (line == "info") return std::string(other.info);
            return std::nullopt;
        };
        run.go();
        EXPECT_EQ(run.dialogue.failure().kind, other.kind);
        EXPECT_EQ(run.shell.lines.back(), "info") << "nothing after info";
    }
    // An endless stream at the start.
    Talk run;
    // A thousand 8-byte arrivals 5 ms apart keep bytes coming for 5 s, so the port is never quiet
    // and nothing is sent at all.
    for (int i = 0; i < 1000; ++i) run.shell.incoming.push_back({1000 + i * 5, "xxxxxxxx"});
    run.go();
    EXPECT_EQ(run.dialogue.failure().kind, SweepFailureKind::NoPrompt);
    EXPECT_EQ(run.dialogue.failure().detail, "it keeps sending");
    EXPECT_TRUE(run.sent.empty());
}

TEST(InstrumentDialogue, WhatTheInstrumentCannotSweepIsRefusedBeforeItIsTouched) {
    const struct {
        const char* what;
        SweepRequest request;
        // A null cal text leaves the normal, calibrated reply in place.
        const char* cal;
        SweepFailureKind kind;
    } cases[] = {
        {"uncalibrated", {}, "\r\n", SweepFailureKind::NotCalibrated},
        {"only some calibration steps",
         {},
         "load open short \r\n",
         SweepFailureKind::NotCalibrated},
        {"too many points", {0, 0, 402, 0, false, false}, nullptr, SweepFailureKind::GridRefused},
        {"a start above the stop",
         {40000000, 0, 0, 0, false, false},
         nullptr,
         SweepFailureKind::GridRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Talk run(c.request);
        run.shell.reply = [&](const std::string& line) -> std::optional<std::string> {
            if (line == "cal" && c.cal != nullptr) return std::string(c.cal);
            return std::nullopt;
        };
        run.go();
        EXPECT_EQ(run.dialogue.failure().kind, c.kind);
        // Bandwidth is the last query, so a refusal right after it means the instrument's settings
        // were never changed.
        EXPECT_EQ(run.shell.lines.back(), "bandwidth") << "no pause, no scan";
    }
    // Asked for, an uncalibrated sweep is taken.
    SweepRequest raw;
    // When an uncalibrated sweep is asked for, an empty cal reply no longer stops the sweep.
    raw.uncalibrated = true;
    Talk run(raw);
    run.shell.reply = [](const std::string& line) -> std::optional<std::string> {
        if (line == "cal") return std::string("\r\n");
        return std::nullopt;
    };
    run.go();
    EXPECT_TRUE(run.dialogue.succeeded());
    EXPECT_FALSE(run.dialogue.calibrated());
    EXPECT_FALSE(run.dialogue.interpolatesCalibration());
}

TEST(InstrumentDialogue, AfterAFailedScanTheInstrumentIsSetBack) {
    // Whatever failed, the sent bytes must end with a bare CR, the instrument's own sweep and
    // resume.
    const std::string restore = "\rsweep 1000000 30000000 101\rresume\r";
    const struct {
        const char* what;
        std::function<std::string(const std::string&)> scan;
        SweepFailureKind kind;
        // The 1-based line of the scan reply where the failure was found.
        int line;
        const char* detail;
    } cases[] = {
        {"its own error",
         [](const std::string&) { return std::string("sweep points exceeds range 101\r\n"); },
         SweepFailureKind::InstrumentRefused, 1, "sweep points exceeds range 101"},
        {"a garbled line",
         [](const std::string& line) {
             std::string body = scanReplyFor(line);
             const std::size_t at = body.find("0.312345678", body.find("1290000 "));
             return body.replace(at, 11, "0.0.1359530");
         },
         SweepFailureKind::BadReplyLine, 2,
         "\"1290000 0.0.1359530 -0.123456789 \" is not a frequency and two numbers"},
        {"a banner in the middle",
         [](const std::string& line) {
             std::string body = scanReplyFor(line);
             std::size_t at = 0;
             for (int i = 0; i < 57; ++i) at = body.find("\r\n", at) + 2;
             return body.insert(at, "\r\nNanoVNA Shell\r\nch> ");
         },
         SweepFailureKind::BadReplyLine, 58, "\"\" is not a frequency and two numbers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Talk run;
        run.shell.reply = [&](const std::string& line) -> std::optional<std::string> {
            if (line.rfind("scan ", 0) == 0) return c.scan(line);
            return std::nullopt;
        };
        run.go();
        EXPECT_EQ(run.dialogue.failure().kind, c.kind);
        EXPECT_EQ(run.dialogue.failure().line, c.line);
        EXPECT_EQ(run.dialogue.failure().detail, c.detail);
        EXPECT_EQ(run.sent.substr(run.sent.size() - restore.size()), restore);
        EXPECT_TRUE(run.dialogue.restored());
        // A failed scan leaves no points, even those read before the bad line.
        EXPECT_TRUE(run.dialogue.points().empty());
    }
}

TEST(InstrumentDialogue, ASilentScanEndsAtItsDeadlineAndTheRestoreIsTried) {
    Talk run;
    run.shell.silentAfterScan = true;
    std::int64_t scanSent = 0;
    // The first step after the scan line finds the shell silent; the clock at that step is the
    // time the scan went out.
    run.go(1 << 20, [&](Talk& r) {
        if (scanSent == 0 && r.shell.silent) scanSent = r.now;
    });
    const SweepFailure& failure = run.dialogue.failure();
    EXPECT_EQ(failure.kind, SweepFailureKind::NoAnswer);
    EXPECT_EQ(failure.command, "scan 1000000 30000000 101 3");
    // 2.05 s is the deadline for 101 points at a bandwidth of 1000 Hz.
    EXPECT_NEAR(failure.waitedSeconds, 2.05, 0.001);
    EXPECT_FALSE(run.dialogue.restored());
    // The scan's 2050 ms run out, then the restore is sent and its answer waited for during
    // restoreReplyMs. Nothing comes, so restored stays false.
    EXPECT_EQ(run.now - scanSent, 2050 + restoreReplyMs);
    // The description shows the 2.05 s waited as "2.0 s".
    EXPECT_EQ(describeSweepFailure(failure, "/dev/ttyACM0", "r"),
              "the instrument did not finish the sweep within 2.0 s; it may still be finishing "
              "its scan, which the next sweep waits for (--timeout S gives it longer)");
}

// The port opens on an instrument still in a scan that an earlier run left
// (its shell reads nothing until then, so the first CR waits), or still
// sending that scan's reply: it is waited for as long as this run would give
// its own scan, and only then is there no prompt.
TEST(InstrumentDialogue, AnInstrumentBusyWhenThePortOpensIsWaitedForWithinTheRunsDeadline) {
    const std::string staleReply = "50000 0.1 0.2 \r\n900000000 0.1 0.2 \r\nch> ";
    struct Case {
        const char* what;
        double timeoutSeconds;
        std::int64_t busyUntilMs;  // from the port's opening
        std::int64_t streamMs;     // the stale reply's pieces come this far apart (0: at once)
        bool succeeds;
    };
    // A timeout of 0 leaves the default deadline, 2998 ms for 101 points. A scan busy for 9 s
    // outlasts a 5 s timeout. In the last case, 50 pieces 80 ms apart take 4 s, inside 6 s.
    const Case cases[] = {
        {"a scan ending after 2.5 s, --timeout 5", 5, 2500, 0, true},
        {"a scan ending after 2.5 s, the default deadline of 101 points (3.0 s)", 0, 2500, 0, true},
        {"a scan ending after 9 s, --timeout 5", 5, 9000, 0, false},
        {"a reply still streaming for 4 s, --timeout 6", 6, 0, 80, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SweepRequest request;
        request.timeoutSeconds = c.timeoutSeconds;
        Talk run(request);
        if (c.streamMs == 0) {
            // Setting lastMs here makes the echo of the first CR come after the stale reply.
            run.shell.lastMs = 1000 + c.busyUntilMs;
            run.shell.incoming.push_back({run.shell.lastMs, staleReply});
        } else {
            for (int i = 0; i < 50; ++i)
                run.shell.incoming.push_back({1000 + i * c.streamMs, "50000 0.1 0.2 \r\n"});
            // The prompt follows the last piece, 4 s after the port opened.
            run.shell.lastMs = 1000 + 50 * c.streamMs;
            run.shell.incoming.push_back({run.shell.lastMs, "ch> "});
        }
        // Every read deadline is checked against the clock before the step runs.
        run.go(1 << 20, [&](Talk& r) {
            if (r.dialogue.step().want != DialogueWant::Read) return;
            EXPECT_GE(r.dialogue.step().deadlineMs, r.now) << "a deadline behind the clock";
        });
        if (c.succeeds) {
            ASSERT_TRUE(run.dialogue.succeeded())
                << describeSweepFailure(run.dialogue.failure(), "p", "r");
            EXPECT_EQ(run.dialogue.points().size(), 101u);
            continue;
        }
        const SweepFailure& failure = run.dialogue.failure();
        EXPECT_EQ(failure.kind, SweepFailureKind::NoPrompt);
        // The wait reported is the given timeout, here 5 s.
        EXPECT_NEAR(failure.waitedSeconds, 5, 0.05);
        EXPECT_EQ(describeSweepFailure(failure, "/dev/ttyACM0", "r.rules"),
                  "no prompt from /dev/ttyACM0 within 5.0 s: it may still be busy with a scan "
                  "(--timeout S waits longer), another program (ModemManager?) holds the port (the "
                  "udev rule r.rules among vok's examples keeps ModemManager away), or it is no "
                  "pocket VNA");
        EXPECT_EQ(run.shell.lines, std::vector<std::string>{""}) << "nothing but the CR was sent";
    }
    // Without --timeout, the deadline of a scan of 101 points at 100 Hz.
    EXPECT_EQ(busyWaitMs({}), 2998);
}

// Bytes that come after the deadline they were waited for (a loaded machine,
// a driver that reads late) make the next deadline now, never one behind the
// clock: a driver that turns a deadline into a wait would wait for weeks.
TEST(InstrumentDialogue, BytesThatComeLateNeverMakeADeadlineBehindTheClock) {
    // Far longer than the 2050 ms the scan is given.
    const std::int64_t lateMs = 5000;
    Talk run;
    bool lateOnce = false;
    int readsBehind = 0;
    // This loop stands in for Talk::go so that one arrival can be delivered late. It splits the
    // scan's arrival, and its bytes after the first 60 are dropped, so that reply never completes.
    for (int steps = 0; steps < 1000 && !run.dialogue.done(); ++steps) {
        const DialogueStep& step = run.dialogue.step();
        // Counts the read steps whose deadline is already behind the clock.
        if (step.want == DialogueWant::Read && step.deadlineMs < run.now) ++readsBehind;
        if (step.want == DialogueWant::Send) {
            run.shell.take(step.bytes, run.now);
            run.dialogue.sent(run.now);
        } else if (!run.shell.incoming.empty()) {
            ScriptedShell::Arrival next = run.shell.incoming.front();
            run.shell.incoming.pop_front();
            // The scan's echo comes in time, its points long after the deadline.
            if (!lateOnce && next.bytes.rfind("scan ", 0) == 0) {
                lateOnce = true;
                run.now = std::max(run.now, next.atMs);
                run.dialogue.received(next.bytes.substr(0, 30), run.now);
                run.now += lateMs;
                run.dialogue.received(next.bytes.substr(30, 30), run.now);
                continue;
            }
            run.now = std::max(run.now, next.atMs);
            run.dialogue.received(next.bytes, run.now);
        } else {
            run.now = std::max(run.now, step.deadlineMs);
            run.dialogue.timedOut(run.now);
        }
    }
    EXPECT_TRUE(lateOnce);
    EXPECT_EQ(readsBehind, 0);
    // The rest of the reply never comes, so the scan fails for want of an answer.
    EXPECT_EQ(run.dialogue.failure().kind, SweepFailureKind::NoAnswer);
}

TEST(InstrumentDialogue, ACancelDuringTheScanSetsTheInstrumentBackWhenItHasFinished) {
    Talk run;
    // The scan's reply is held back by 1500 ms, so the cancel falls inside the scan.
    run.shell.scanMs = 1500;
    bool cancelled = false;
    std::int64_t cancelledAt = 0;
    run.go(1 << 20, [&](Talk& r) {
        // The cancel comes at the first step after the scan line reached the shell.
        if (!cancelled && !r.shell.lines.empty() && r.shell.lines.back().rfind("scan", 0) == 0) {
            cancelled = true;
            cancelledAt = r.now;
            r.dialogue.cancel(r.now);
        }
    });
    // Esc frees the panel within a quarter of a second.
    EXPECT_LE(run.now - cancelledAt, 250);
    EXPECT_EQ(run.dialogue.failure().kind, SweepFailureKind::Cancelled);
    // Once the instrument has been touched, a cancel still sends the sweep line and resume.
    EXPECT_EQ(run.shell.lines.back(), "resume");
    // The lines wait in the shell's input until its scan is done; the cancel
    // does not wait for them.
    EXPECT_FALSE(run.dialogue.restored());

    // Before the instrument was touched, a cancel ends at once.
    Talk early;
    early.go(1 << 20, [](Talk& r) {
        // The three lines are the two synchronising CRs and info; nothing is paused yet.
        if (r.shell.lines.size() == 3) r.dialogue.cancel(r.now);
    });
    EXPECT_EQ(early.dialogue.failure().kind, SweepFailureKind::Cancelled);
    EXPECT_EQ(early.shell.lines.back(), "info");
}

TEST(InstrumentDialogue, AHangUpEndsTheDialogue) {
    Talk run;
    run.go(1 << 20, [](Talk& r) {
        // Nine lines means the scan has just been sent, so the port fails while its reply is
        // awaited.
        if (r.shell.lines.size() == 9) r.dialogue.portFailed(EIO);
    });
    EXPECT_EQ(run.dialogue.failure().kind, SweepFailureKind::WentAway);
    EXPECT_EQ(describeSweepFailure(run.dialogue.failure(), "/dev/ttyACM0", "r"),
              "the instrument went away (unplugged?)");
    // No points survive a port failure during the scan.
    EXPECT_TRUE(run.dialogue.points().empty());
}

// The scan's reply is in and good; that the instrument then stops answering
// (or goes away) leaves the sweep standing, not set back.
TEST(InstrumentDialogue, AGoodScanStandsWhenSettingTheInstrumentBackFails) {
    for (const bool hangUp : {false, true}) {
        SCOPED_TRACE(hangUp);
        Talk run;
        run.shell.reply = [](const std::string& line) -> std::optional<std::string> {
            // The restore's sweep line gets a usage error, an error text from the shell.
            if (line.rfind("sweep ", 0) == 0) return std::string("usage: sweep {start(Hz)}\r\n");
            return std::nullopt;
        };
        run.go(1 << 20, [hangUp](Talk& r) {
            // Ten lines means the restoring sweep line has been sent, so the port fails after the
            // scan's reply is in.
            if (hangUp && r.shell.lines.size() == 10) r.dialogue.portFailed(EIO);
        });
        EXPECT_TRUE(run.dialogue.succeeded());
        EXPECT_FALSE(run.dialogue.restored());
        EXPECT_EQ(run.dialogue.points().size(), 101u);
    }
}

TEST(InstrumentDialogue, TheOriginalFirmwaresSignedSweepIsSetBackUnsigned) {
    Talk run;
    run.shell.reply = [](const std::string& line) -> std::optional<std::string> {
        // The sweep stop comes signed, and readSweepLine reads it as 3000000000. The bandwidth
        // reply does not parse, and info has no points field.
        if (line == "sweep") return std::string("50000 -1294967296 101\r\n");
        if (line == "bandwidth") return std::string("bandwidth?\r\n");
        if (line == "info") return std::string("NanoVNA\r\nVersion: 0.8.0\r\n");
        return std::nullopt;
    };
    run.go();
    ASSERT_TRUE(run.dialogue.succeeded());
    EXPECT_EQ(run.shell.lines[8], "scan 50000 3000000000 101 3");
    EXPECT_EQ(run.shell.lines[9], "sweep 50000 3000000000 101");
    // An unreadable bandwidth reply gives 0 Hz.
    EXPECT_EQ(run.dialogue.bandwidthHertz(), 0);
    // The scan deadline is then taken as if the bandwidth were 100 Hz.
    EXPECT_NEAR(run.dialogue.scanSeconds(), scanDeadlineSeconds(101, 100), 1e-9);
}

}  // namespace
