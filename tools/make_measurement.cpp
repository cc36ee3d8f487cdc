// make_measurement: writes a measurement file (and optionally its companion
// ".cm" file) for a probe in soil of known, smoothly varying permittivity and
// conductivity, computed from the probe model. vok should give that soil back.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/measurement_writer.h"

namespace vok {

namespace {

// Printed to stdout by --help and to stderr when no OUTPUT is given; the values in parentheses are
// the MeasurementPlan defaults that apply when an option is left out.
const char* const usage =
    "Usage: make_measurement [options] OUTPUT\n"
    "\n"
    "Writes OUTPUT as an analyser would have measured it on a two-rod probe in\n"
    "soil with permittivity P*(f/10 MHz)^a and conductivity S*(f/10 MHz)^b mS/m.\n"
    "\n"
    "  --layout touchstone|freq|quoted|paren   file variant (touchstone)\n"
    "  --format ri|ma|db          number pairs (ri); tables: ri, quoted also ma\n"
    "  --unit Hz|kHz|MHz|GHz      frequency unit of the file (MHz)\n"
    "  --reference OHMS           Touchstone reference impedance (50)\n"
    "  --parameter S|Z|Y          Touchstone parameters: S, or Z or Y normalised\n"
    "                             to the reference impedance (S)\n"
    "  --points N                 number of frequencies, 1 ... 8192 (101)\n"
    "  --start MHZ --stop MHZ     sweep, logarithmic unless --linear (1, 100)\n"
    "  --linear\n"
    "  --permittivity P --conductivity S          at 10 MHz (20, 10)\n"
    "  --permittivity-exponent a --conductivity-exponent b   (0, 0)\n"
    "  --dimensions TEXT          body of the !Dimensions line\n"
    "                             (\"300 20 80 10 2 0 0 0 mm d\")\n"
    "  --no-dimensions            no dimensions line: the samples are those of the\n"
    "                             --dimensions probe, which vok then takes from vok.ini\n"
    "  --dimensions-at top|header|point   the line before the header, between the\n"
    "                             header and the first point, or after it (top)\n"
    "  --two-port                 series element between two ports (.s2p)\n"
    "  --no-reverse               two-port without S12 and S22 data\n"
    "  --companion                add a common-mode path and write OUTPUT's .cm file\n"
    "  --line-end lf|crlf|cr      (lf)\n"
    "  --decimal-comma            Touchstone numbers with a decimal comma\n"
    "  --digits N                 significant digits of the samples (12)\n"
    "  --no-comments              no comment lines\n"
    "  --expected PATH            also write the true soil, one line per point:\n"
    "                             MHz,permittivity,conductivity\n";

// Accepts the text only when all of it is one number: from_chars must stop exactly at the
// terminating zero, so "12x" and "" fail, and so do " 12" and "+12", because from_chars takes no
// leading blank or plus sign.
bool toNumber(const char* text, double& value) {
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    return result.ec == std::errc{} && result.ptr == end;
}

// Every usage or write error ends the program with status 2, so each check can simply return
// fail(...) from main.
int fail(const std::string& message) {
    std::fprintf(stderr, "make_measurement: %s\n", message.c_str());
    return 2;
}

}  // namespace

}  // namespace vok

using namespace vok;

// Options are read left to right, and a later one overrides an earlier one. Checks that combine
// options come only after the loop, so the order of options never decides whether a combination is
// refused.
int main(int argc, char** argv) {
    MeasurementPlan plan;
    bool noDimensions = false;
    std::string output;
    std::string expected;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Options that take text match only when a next argument exists. Otherwise they fall
        // through to the unknown-option branch: a trailing "--layout" reports "unknown option
        // '--layout'".
        const bool hasValue = i + 1 < argc;
        // Advancing i here keeps the consumed argument from being read again as the next option or
        // as OUTPUT.
        auto value = [&]() -> const char* { return argv[++i]; };
        // Unlike value(), the argument is consumed only when it parses. On failure i stays put,
        // but each caller then returns fail() at once.
        auto number = [&](double& target) {
            if (!hasValue || !toNumber(argv[i + 1], target)) return false;
            ++i;
            return true;
        };
        // Scratch value for the options that need a whole number; it is range-checked before it is
        // converted.
        double n = 0;
        if (option == "--help") {
            std::fputs(usage, stdout);
            return 0;
        } else if (option == "--layout" && hasValue) {
            const std::string v = value();
            if (v == "touchstone")
                plan.layout = FileLayout::Touchstone;
            else if (v == "freq")
                plan.layout = FileLayout::HashFreqTable;
            else if (v == "quoted")
                plan.layout = FileLayout::QuotedTable;
            else if (v == "paren")
                plan.layout = FileLayout::FreqParenTable;
            else
                return fail("unknown layout '" + v + "'");
        } else if (option == "--format" && hasValue) {
            const std::string v = value();
            if (v == "ri")
                plan.format = DataFormat::RealImaginary;
            else if (v == "ma")
                plan.format = DataFormat::MagnitudeAngle;
            else if (v == "db")
                plan.format = DataFormat::DecibelAngle;
            else
                return fail("unknown format '" + v + "'");
        } else if (option == "--unit" && hasValue) {
            plan.unit = value();
            if (plan.unit != "Hz" && plan.unit != "kHz" && plan.unit != "MHz" &&
                plan.unit != "GHz") {
                return fail("unknown unit '" + plan.unit + "'");
            }
        } else if (option == "--reference") {
            if (!number(plan.referenceImpedance)) return fail("--reference needs a number");
        } else if (option == "--points") {
            // The || chain checks the range first, so the cast to int only ever sees values from 1
            // to 8192. The comparison with the cast then refuses fractions such as 2.5.
            if (!number(n) || n < 1 || n > 8192 || n != static_cast<int>(n))
                return fail("--points needs 1 ... 8192");
            plan.points = static_cast<int>(n);
        } else if (option == "--start") {
            // Written as !(x > 0) so that a "nan", which from_chars accepts, is refused as well as
            // zero and negative values.
            if (!number(plan.startMhz) || !(plan.startMhz > 0))
                return fail("--start needs a frequency > 0");
        } else if (option == "--stop") {
            if (!number(plan.stopMhz) || !(plan.stopMhz > 0))
                return fail("--stop needs a frequency > 0");
        } else if (option == "--linear") {
            plan.logarithmic = false;
        } else if (option == "--permittivity") {
            if (!number(plan.soil.permittivity)) return fail("--permittivity needs a number");
        } else if (option == "--conductivity") {
            if (!number(plan.soil.conductivity)) return fail("--conductivity needs a number");
        } else if (option == "--permittivity-exponent") {
            if (!number(plan.soil.permittivityExponent))
                return fail("--permittivity-exponent needs a number");
        } else if (option == "--conductivity-exponent") {
            if (!number(plan.soil.conductivityExponent))
                return fail("--conductivity-exponent needs a number");
        } else if (option == "--dimensions" && hasValue) {
            // Kept as text; planGeometry parses it later, and the writer copies it into the
            // !Dimensions line.
            plan.dimensions = value();
        } else if (option == "--no-dimensions") {
            noDimensions = true;
        } else if (option == "--dimensions-at" && hasValue) {
            const std::string v = value();
            if (v == "top")
                plan.dimensionsAt = DimensionsAt::Top;
            else if (v == "header")
                plan.dimensionsAt = DimensionsAt::AfterHeader;
            else if (v == "point")
                plan.dimensionsAt = DimensionsAt::AfterFirstPoint;
            else
                return fail("unknown dimensions place '" + v + "'");
        } else if (option == "--parameter" && hasValue) {
            const std::string v = value();
            if (v != "S" && v != "Z" && v != "Y") return fail("unknown parameter '" + v + "'");
            // The plan keeps only the letter, which the header and sampleAt compare as a char.
            plan.parameter = v[0];
        } else if (option == "--two-port") {
            plan.ports = 2;
        } else if (option == "--no-reverse") {
            plan.reverseData = false;
        } else if (option == "--companion") {
            plan.companion = true;
        } else if (option == "--line-end" && hasValue) {
            const std::string v = value();
            if (v == "lf")
                plan.lineEnd = "\n";
            else if (v == "crlf")
                plan.lineEnd = "\r\n";
            else if (v == "cr")
                plan.lineEnd = "\r";
            else
                return fail("unknown line end '" + v + "'");
        } else if (option == "--decimal-comma") {
            plan.decimalComma = true;
        } else if (option == "--digits") {
            // There is no whole-number check here, so "--digits 3.5" gives 3 significant digits
            // through the cast.
            if (!number(n) || n < 1 || n > 17) return fail("--digits needs 1 ... 17");
            plan.digits = static_cast<int>(n);
        } else if (option == "--no-comments") {
            plan.comments = false;
        } else if (option == "--expected" && hasValue) {
            expected = value();
        } else if (option.rfind("--", 0) == 0) {
            return fail("unknown option '" + option + "' (see --help)");
        } else if (output.empty()) {
            output = option;
        } else {
            return fail("more than one output file");
        }
    }
    // Without OUTPUT there is nothing to write, so the whole usage text goes to stderr together
    // with the error status.
    if (output.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (plan.ports == 2 && plan.layout != FileLayout::Touchstone)
        return fail("two-port files are Touchstone files");
    if (plan.ports == 2 && plan.companion)
        return fail("a companion file belongs to a one-port file");
    if (plan.layout != FileLayout::Touchstone && plan.format == DataFormat::DecibelAngle) {
        return fail("tables hold real/imaginary or magnitude/angle pairs");
    }
    // Of the table layouts, only the quoted table also takes magnitude/angle; the #FREQ and FREQ(
    // tables need real/imaginary pairs.
    if (plan.layout != FileLayout::Touchstone && plan.layout != FileLayout::QuotedTable &&
        plan.format != DataFormat::RealImaginary) {
        return fail("this table layout holds real/imaginary pairs");
    }

    std::string error;
    // planGeometry returns plan.geometry once the dimensions text is empty. The parsed probe must
    // therefore be stored before the text is cleared, or the samples would come from the default
    // geometry.
    if (noDimensions) {
        // The samples are still those of the probe that --dimensions describes
        // (or the default one); only the line is left out, for vok.ini to give.
        plan.geometry = planGeometry(plan);
        plan.dimensions.clear();
    }
    // With --companion this also writes OUTPUT's ".cm" file, and error then names whichever file
    // could not be written.
    if (!writeMeasurementFile(output, plan, &error)) return fail(error);
    if (!expected.empty()) {
        // The expected soil is computed from the same plan, at the frequencies read back from
        // their written text, so its lines match the measurement's points one for one.
        const std::string text = expectedSoilText(plan);
        std::FILE* file = std::fopen(expected.c_str(), "wb");
        const bool ok =
            file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // fclose is checked as well, because buffered data may only fail to reach the file when it
        // is closed. The branch also covers an fopen that returned null.
        if (file == nullptr || std::fclose(file) != 0 || !ok)
            return fail("cannot write '" + expected + "'");
    }
    return 0;
}
