// `vok --nec`: the cards of one measurement and where they go.
#include "vok/nec_export.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "common/printable_name.h"
#include "input/result_curve.h"
#include "platform/paths.h"
#include "platform/regular_file.h"
#include "platform/text_file.h"
#include "vok/batch.h"
#include "vok/results_file.h"

namespace vok {

namespace {

// Strips only spaces and tabs from both ends; any other blank stays and later makes the item fail
// the digit test. An all-blank item becomes empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The shortest text that reads back as the float: "7.1", "0.3", "14.0125".
std::string frequencyText(float frequencyMhz) {
    // The buffer leaves ample room for the shortest form of any float, so `ptr` marks the end of
    // the written text.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, frequencyMhz).ptr;
    return std::string(text, end);
}

// Prints the message with the "vok: " prefix and gives exit status 1, so a caller can return its
// result directly.
int failNec(const std::string& message) {
    std::fprintf(stderr, "vok: %s\n", message.c_str());
    return 1;
}

}  // namespace

// Items are read left to right and appended as they pass, so on a bad item false comes back with
// the earlier ones already appended. An empty text or a trailing comma yields an empty item, which
// fails. Example: " 7, 14.15" appends 7 and 14.15.
bool readFrequencyList(std::string_view text, std::vector<float>& frequencies) {
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = trimmed(text.substr(0, comma));
        // Digits and a point, as a job file's frequency line: no sign, no
        // exponent, no "inf" or "nan", nothing behind the number.
        double value = 0.0;
        // The second test refuses items with no digit, such as "" or "."; "1.2.3" passes both
        // tests, but from_chars stops at its second point, so the end check below refuses it.
        const bool plain = item.find_first_not_of("0123456789.") == std::string_view::npos &&
                           item.find_first_of("0123456789") != std::string_view::npos;
        const auto read = std::from_chars(item.data(), item.data() + item.size(), value);
        if (!plain || read.ec != std::errc() || read.ptr != item.data() + item.size()) return false;
        // zav keeps a job's frequency as a float; so is this one kept.
        const auto frequency = static_cast<float>(value);
        // The test is made on the float, so "0" is refused, as is a value that rounds to 0 or to
        // infinity as a float though not as a double.
        if (!(frequency > 0.0f) || !std::isfinite(frequency)) return false;
        frequencies.push_back(frequency);
        if (comma == std::string_view::npos) return true;
        // Steps past the comma, so the next turn reads the item after it.
        text.remove_prefix(comma + 1);
    }
}

NecBlocks necBlocksOfResults(const ResultBuffer& curve, const NecRequest& request) {
    const std::string name = "'" + printableName(request.measurementPath) + "'";
    // Built once and used as the reason for every frequency the records do not reach. With a
    // single point (lastIndex 0) there is no interval to interpolate in.
    const std::string coverage =
        curve.lastIndex < 1
            ? name + " has a single point, and values lie between two"
            : name + " has values from " + frequencyText(curve.points[0].frequency) + " to " +
                  frequencyText(curve.points[curve.lastIndex].frequency) + " MHz";
    NecBlocks blocks;
    // Frequencies left out, gathered by reason in the order the reasons come.
    std::vector<std::pair<std::string, std::string>> reasons;
    // Records each left-out frequency twice: alone in `leftOut`, and merged into the earlier group
    // with the same reason text, so groups keep the order their reasons first came in. Example: 40
    // MHz, then 0.5 MHz, both out of range, give "40 MHz, 0.5 MHz: ...".
    const auto leaveOut = [&](const std::string& frequency, const std::string& reason) {
        blocks.leftOut.push_back(frequency + ": " + reason);
        for (auto& [frequencies, known] : reasons) {
            if (known != reason) continue;
            frequencies += ", " + frequency;
            return;
        }
        reasons.emplace_back(frequency, reason);
    };
    for (const float frequency : request.frequencies) {
        const std::string text = frequencyText(frequency) + " MHz";
        const ResultPlace place = placeInResults(curve, frequency);
        // A negative `upper` is taken to mean the records do not reach the frequency.
        if (place.upper < 0) {
            leaveOut(text, coverage);
        } else if (restsOnUnfitRecord(curve, place)) {
            const PlaceRecords records = recordsOfPlace(place);
            std::string at;
            // Names only the records of the place that are marked unfit, joined by "and", e.g.
            // "12.68 and 12.97".
            for (int r = 0; r < records.count; ++r) {
                if (curve.unfit[records.index[r]] == 0) continue;
                at += (at.empty() ? "" : " and ") +
                      frequencyText(curve.points[records.index[r]].frequency);
            }
            leaveOut(text, "no soil fits " + name + " at " + at + " MHz");
        } else {
            float permittivity = 0.0f;
            float conductivity = 0.0f;
            // Only this branch adds to `text`, so an empty `text` means every listed frequency was
            // left out.
            interpolateAt(curve, place, permittivity, conductivity);
            appendNecBlock(blocks.text, request.ground, frequency, permittivity, conductivity);
        }
    }
    // Joins the groups with "; ", each as its frequencies, then its reason.
    for (const auto& [frequencies, reason] : reasons)
        blocks.leftOutTogether +=
            (blocks.leftOutTogether.empty() ? "" : "; ") + frequencies + ": " + reason;
    return blocks;
}

int runNecExport(const NecRequest& request, const std::string& settingsPath) {
    // An empty path and "-" both mean standard output; the input check below is given "-" for
    // either.
    const bool toStandardOutput = request.outputPath.empty() || request.outputPath == "-";
    auto load = std::make_unique<LoadSettings>();
    const SweepPointer sweep =
        loadForBatch(request.measurementPath, ProbeSource{settingsPath, request.probe}, *load);
    // Either failure returns 1 with no message of its own.
    if (sweep == nullptr || !outputIsNoInput(*load, toStandardOutput ? "-" : request.outputPath))
        return 1;

    // The results as the results file holds them, which is what zav reads,
    // with the points where no soil fits marked as the panel judges them.
    std::string results;
    // `formatResultsLine` gives the number of characters it wrote into `line`, and `append` copies
    // that many.
    char line[resultsLineChars];
    for (int i = 0; i <= sweep->lastIndex; ++i)
        results.append(line, formatResultsLine(*sweep, i, line));
    auto curve = std::make_unique<ResultBuffer>();
    readResults(results, *curve);
    // 1 marks a point where `soilFits` is false; `necBlocksOfResults` leaves out any frequency
    // whose value would rest on such a point.
    for (int i = 0; i <= curve->lastIndex; ++i) curve->unfit[i] = soilFits(*sweep, i) ? 0 : 1;
    const NecBlocks blocks = necBlocksOfResults(*curve, request);

    // Not a single block is a failure: nothing is written, and every reason comes in one line.
    if (blocks.text.empty()) return failNec("no NEC card written: " + blocks.leftOutTogether);
    if (toStandardOutput) {
        if (const int error = writeFully(STDOUT_FILENO, blocks.text.data(), blocks.text.size());
            error != 0)
            return failNec(std::string("cannot write the standard output: ") +
                           std::strerror(error));
    } else {
        std::string error;
        if (!saveTextFile(request.outputPath, blocks.text, error)) return failNec(error);
    }
    // The left-out frequencies are reported only once the output has been written, one line each.
    for (const std::string& frequency : blocks.leftOut)
        std::fprintf(stderr, "vok: left out %s\n", frequency.c_str());
    reportPointsBeyondCapacity(*load);
    reportUnfittedPoints(*sweep);
    return 0;
}

// Uses the settings path that `settingsFilePath(false)` gives; the other overload takes a path
// from its caller.
int runNecExport(const NecRequest& request) {
    return runNecExport(request, settingsFilePath(false));
}

}  // namespace vok
