// What a serial port may deliver in place of a pocket VNA's shell: any bytes,
// in pieces of any size, through the whole dialogue of a sweep. The dialogue
// must end (no step without progress), and a sweep it takes must have exactly
// the points of its grid, on the grid's frequencies, and save a file that vok
// reads back with every one of them.
//
// Input: byte 0 the size of the pieces (0: all that is left), byte 1 the
// request (bit 0 uncalibrated, bit 1 a start of its own, bits 2-3 the points),
// then the instrument's bytes in parts separated by 0xFF: the first is there
// when the port opens, each further one comes after the next line the
// dialogue sends (as the shell answers what it is sent).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "input/instrument_dialogue.h"
#include "input/measurement_reader.h"

using namespace vok;

namespace {

// Names the failed condition's line before the abort.
void checkAt(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}
#define check(condition) checkAt(condition, __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t piece = data[0] == 0 ? size : data[0];
    SweepRequest request;
    request.uncalibrated = (data[1] & 1) != 0;
    if ((data[1] & 2) != 0) request.start = 500000;
    static constexpr int pointChoices[] = {0, 2, 11, 401};
    request.points = pointChoices[(data[1] >> 2) & 3];
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const auto nextPart = [&rest] {
        const std::size_t end = rest.find('\xFF');
        const std::string_view part = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        return part;
    };
    std::string_view feed = nextPart();

    std::int64_t now = 1000;
    InstrumentDialogue dialogue(request, now);
    // Every step takes bytes or lets a deadline pass; a few dozen deadlines
    // end any dialogue.
    int steps = 0;
    const int stepLimit = static_cast<int>(size) + 200;
    while (!dialogue.done()) {
        check(++steps <= stepLimit);
        const DialogueStep& step = dialogue.step();
        if (step.want == DialogueWant::Send) {
            check(!step.bytes.empty() && step.bytes.back() == '\r');
            dialogue.sent(++now);
            feed = nextPart();
        } else if (!feed.empty()) {
            const std::string_view bytes = feed.substr(0, piece);
            feed.remove_prefix(bytes.size());
            dialogue.received(bytes, ++now);
        } else {
            check(step.deadlineMs >= now);
            now = step.deadlineMs;
            dialogue.timedOut(now);
        }
    }
    if (!dialogue.succeeded()) {
        check(dialogue.points().empty());
        check(!describeSweepFailure(dialogue.failure(), "port", "rule").empty());
        return 0;
    }
    const InstrumentGrid& grid = dialogue.grid();
    const auto& points = dialogue.points();
    check(grid.points >= 2 && static_cast<int>(points.size()) == grid.points);
    for (int i = 0; i < grid.points; ++i)
        check(points[static_cast<std::size_t>(i)].frequency == gridFrequency(grid, i));
    check(request.uncalibrated || dialogue.calibrated());

    std::string text;
    writeInstrumentFileText(points, {"2026-01-01 00:00:00", &dialogue.identity(), true, 0}, text);
    auto load = std::make_unique<LoadSettings>();
    auto sweep = std::make_unique<Sweep>();
    auto fit = std::make_unique<FitState>();
    load->measurementPath = "sweep.s1p";
    load->keepCurves = false;
    loadMeasurementText(*load, MeasurementText{text, std::nullopt}, *sweep, *fit);
    check(sweep->lastIndex == grid.points - 1);
    return 0;
}
