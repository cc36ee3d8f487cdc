// Layout and drawing of a report figure. From the top: the legend, the
// numbers above the plot (when the figure has them), the plot with its value
// axes left and right and their titles, the frequency axis, its title, and the
// caption. The margins are measured from the texts in the device's font, so
// that no text is cut at an edge or covers another, and the legend stands
// outside the plot where it covers no data.
#include "plot/report_figure.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plot/report_scale.h"

namespace vok {

// Curve colours by curve index, 0 for the left value axis and 1 for the right. Bands, lines,
// markers, legend samples and axis titles all read them from here.
const ReportColour reportCurveColours[2] = {{0.0, 0.27, 0.60, 1}, {0.90, 0.45, 0.05, 1}};
// These copy reportCurveColours while static objects are set up, so they must stay defined after
// it in this file. The second curve differs only by its third member, {5.5, 2.5}.
const LineStyle reportCurveStyles[2] = {{reportCurveColours[0], 1.5, {}},
                                        {reportCurveColours[1], 1.5, {5.5, 2.5}}};

namespace {

// Marks a point with nothing to draw. It fails every comparison, so the code tests it with
// std::isfinite and never with ==.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// All lengths here are in the canvas's units, the same ones measureText returns.
constexpr double outerPad = 8;   // from the figure's edges
constexpr double majorTick = 4;  // tick lengths, outside the plot
constexpr double minorTick = 2.2;
constexpr double labelGap = 2.5;      // from a tick's end to its label
constexpr double titleGap = 5;        // from the tick labels to an axis title
// For example, 10-point text takes 13 units per line.
constexpr double lineSpacing = 1.3;   // line height per point of text size
constexpr double labelSpacing = 0.7;  // least gap between neighbouring labels, per point of size
// Used to centre a row of digits on a tick or a legend sample: the baseline is put half this
// height below the point to centre on.
constexpr double digitHeight = 0.73;  // height of a figure in the font, per point of size
constexpr double legendSampleWidth = 24, legendSampleGap = 5, legendEntryGap = 16;
// This exceeds hollowRadius plus half its edge width, so a hollow marker centred on the frame is
// drawn whole.
constexpr double clipGrowth = 3;  // markers on the plot's edge stay whole

const ReportColour black{0.1, 0.1, 0.1, 1};
const ReportColour white{1, 1, 1, 1};
const LineStyle frameStyle{{0.1, 0.1, 0.1, 1}, 0.8, {}};
const LineStyle gridStyle{{0.86, 0.86, 0.86, 1}, 0.5, {}};
constexpr double bandAlpha = 0.2;
constexpr double bandEdgeWidth = 0.6;
constexpr double dotRadius = 1.8, hollowRadius = 2.4, hollowEdgeWidth = 0.9;

const char ellipsis[] = "\xE2\x80\xA6";  // …

// A byte of the form 10xxxxxx (0x80 to 0xBF) continues a UTF-8 character and never starts one.
bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Byte offsets of the characters of valid UTF-8 text, and its size at the end.
std::vector<std::size_t> characterStarts(std::string_view text) {
    // For "aé" (bytes 61 C3 A9) this gives {0, 1, 3}: two characters, then the end.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!isContinuation(static_cast<unsigned char>(text[i]))) starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

// The text with characters taken out of its middle for an ellipsis, as much
// of it as fits `room`.
std::string elideMiddle(const std::string& text, double size, double room, ReportCanvas& canvas) {
    // Text that already fits comes back unchanged and is measured only once.
    if (canvas.measureText(text, size).width <= room) return text;
    const std::vector<std::size_t> starts = characterStarts(text);
    // The entry after the last character is the text's size, so it is not counted.
    const std::size_t characters = starts.size() - 1;
    auto shortened = [&](std::size_t kept) {
        // With an odd count the head keeps the extra character. Keeping 5 of "abcdefgh" gives
        // "abc…gh".
        const std::size_t head = (kept + 1) / 2, tail = kept / 2;
        return text.substr(0, starts[head]) + ellipsis + text.substr(starts[characters - tail]);
    };
    // A binary search over the count of kept characters, which assumes that wider text never
    // measures narrower. `fits` starts at 0, an ellipsis alone. `tooMany` starts at all
    // characters, which failed above. The loop ends with the largest count found to fit. When not
    // even the ellipsis fits, the result is the ellipsis alone.
    std::size_t fits = 0, tooMany = characters;
    while (tooMany - fits > 1) {
        const std::size_t middle = (fits + tooMany) / 2;
        if (canvas.measureText(shortened(middle), size).width <= room)
            fits = middle;
        else
            tooMany = middle;
    }
    // A text of a single character that does not fit becomes just the ellipsis, because the loop
    // never runs.
    return shortened(fits);
}

// Lines of at most `room` points, broken at blanks; a word longer than a
// line is shortened in its middle.
std::vector<std::string> wrapText(const std::string& text, double size, double room,
                                  ReportCanvas& canvas) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    // `<=` lets one more pass take the word after the last blank. `at` then passes the end and the
    // loop stops.
    while (at <= text.size()) {
        std::size_t blank = text.find(' ', at);
        if (blank == std::string::npos) blank = text.size();
        const std::string word = text.substr(at, blank - at);
        at = blank + 1;
        // Leading, trailing or doubled blanks give empty words, which are skipped, so each break
        // is one blank.
        if (word.empty()) continue;
        const std::string joined = line.empty() ? word : line + " " + word;
        if (canvas.measureText(joined, size).width <= room) {
            line = joined;
            continue;
        }
        // The line is full. It is stored, and the word starts the next one, shortened in its
        // middle if it is wider than a whole line.
        if (!line.empty()) lines.push_back(line);
        line = elideMiddle(word, size, room, canvas);
    }
    // Empty text still gives one empty line, so an empty caption entry keeps a blank line of
    // space.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

// An axis title in one line, or in two broken at the blank nearest its middle
// when one would be longer than `room`.
std::vector<std::string> titleLines(const std::string& title, double room, ReportCanvas& canvas) {
    // A title that fits the room comes back whole as one line.
    if (canvas.measureText(title, reportTitleSize).width <= room) return {title};
    std::size_t best = std::string::npos;
    // Looks at each blank. Ties keep the earlier one because the test is strict. In "Noise figure
    // (dB)" (17 bytes, middle 8.5) the blanks at 5 and 12 both lie 3.5 away, so the break follows
    // "Noise".
    for (std::size_t i = title.find(' '); i != std::string::npos; i = title.find(' ', i + 1))
        if (best == std::string::npos ||
            std::fabs(static_cast<double>(i) - static_cast<double>(title.size()) / 2) <
                std::fabs(static_cast<double>(best) - static_cast<double>(title.size()) / 2))
            best = i;
    // With no blank to break at, the title stays on one line, shortened in its middle.
    if (best == std::string::npos) return {elideMiddle(title, reportTitleSize, room, canvas)};
    // Each half is shortened on its own, so a very long half may still end up with an ellipsis.
    return {elideMiddle(title.substr(0, best), reportTitleSize, room, canvas),
            elideMiddle(title.substr(best + 1), reportTitleSize, room, canvas)};
}

// A curve with no finite value gets no legend entry, even when it has a legend text.
bool hasValues(const ReportCurve& curve) {
    return std::any_of(curve.values.begin(), curve.values.end(),
                       [](double v) { return std::isfinite(v); });
}

// A hollow flag counts only at a point that has a finite value. Flags past the end of the values
// are ignored, as drawReport does.
bool anyHollow(const ReportFigure& figure) {
    for (const ReportCurve& curve : figure.curves)
        for (std::size_t i = 0; i < curve.hollow.size() && i < curve.values.size(); ++i)
            if (curve.hollow[i] != 0 && std::isfinite(curve.values[i])) return true;
    return false;
}

// A column shorter than the frequencies counts as missing at the remaining points.
double valueAt(const std::vector<double>& column, std::size_t i) {
    return i < column.size() ? column[i] : nan;
}

// The range of a curve's values and band; 0 ... 1 when it has none.
void valueRange(const ReportCurve& curve, std::size_t points, double& lo, double& hi) {
    // Starting at +inf and -inf lets the first finite value set both limits.
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    for (std::size_t i = 0; i < points; ++i)
        for (const double v :
             {valueAt(curve.values, i), valueAt(curve.low, i), valueAt(curve.high, i)})
            if (std::isfinite(v)) {
                lo = std::fmin(lo, v);
                hi = std::fmax(hi, v);
            }
    // Still inverted only when no value, low or high was finite. Then a plain 0 to 1 range is
    // used.
    if (!(lo <= hi)) {
        lo = 0;
        hi = 1;
    }
    widenFlatRange(lo, hi);
}

// Gives the frequency range in lo and hi and whether the axis is logarithmic. Non-finite
// frequencies are skipped. With none left, lo = hi = 0 and the axis is linear.
bool useLogarithmicAxis(const ReportFigure& figure, double& lo, double& hi) {
    double positiveLo = std::numeric_limits<double>::infinity(), positiveHi = 0;
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    bool allPositive = true;
    for (const double f : figure.frequencyMhz) {
        if (!std::isfinite(f)) continue;
        lo = std::fmin(lo, f);
        hi = std::fmax(hi, f);
        if (f > 0) {
            positiveLo = std::fmin(positiveLo, f);
            positiveHi = std::fmax(positiveHi, f);
        } else {
            allPositive = false;
        }
    }
    if (!(lo <= hi)) lo = hi = 0;
    // Automatic picks logarithmic only when every finite frequency is above 0 and they span more
    // than a factor of 10. 1 to 30 MHz qualifies; 5 to 40 MHz does not. Forced Logarithmic ignores
    // frequencies at or below 0, and it falls back to linear only when none is positive.
    const bool logarithmic = positiveHi > 0 && (figure.scale == FrequencyScale::Logarithmic ||
                                                (figure.scale == FrequencyScale::Automatic &&
                                                 allPositive && positiveHi > 10 * positiveLo));
    if (logarithmic) {
        // On a logarithmic axis the range covers the positive frequencies only, because position()
        // gives NaN for the others.
        lo = positiveLo;
        hi = positiveHi;
    }
    return logarithmic;
}

// Collects the texts of the layout with the box each covers.
class TextPlacer {
  public:
    // Keeps references, so the layout and canvas must outlive it. Texts are appended in call
    // order, which is also the order drawReport draws them in.
    TextPlacer(ReportLayout& layout, ReportCanvas& canvas) : layout_(layout), canvas_(canvas) {}

    // align: 0 left, 0.5 centre, 1 right of x.
    void place(const std::string& text, double x, double baseline, double size, double align,
               const ReportColour& colour) {
        const TextExtent extent = canvas_.measureText(text, size);
        // The anchor is moved left by align times the width. A 20-wide text centred (0.5) at x =
        // 100 starts at 90.
        ReportText item{text, x - align * extent.width, baseline, size, false, colour, {}};
        // The box runs from the top of the ascent down to the bottom of the descent.
        item.box = {item.x, baseline - extent.ascent, extent.width, extent.ascent + extent.descent};
        layout_.texts.push_back(std::move(item));
    }
    // Turned to read upwards, its baseline at x, centred on y.
    void placeUpwards(const std::string& text, double x, double centreY, double size,
                      const ReportColour& colour) {
        const TextExtent extent = canvas_.measureText(text, size);
        // The text reads from the bottom up, so it starts half its width below the centre. Its
        // ascent lies to the left of the baseline x.
        ReportText item{text, x, centreY + extent.width / 2, size, true, colour, {}};
        // The box is the text's box turned a quarter: its width is ascent plus descent, its height
        // is the text's width.
        item.box = {x - extent.ascent, centreY - extent.width / 2, extent.ascent + extent.descent,
                    extent.width};
        layout_.texts.push_back(std::move(item));
    }

  private:
    ReportLayout& layout_;
    ReportCanvas& canvas_;
};

// The room a line of text of this size takes.
double lineHeight(double size) {
    return size * lineSpacing;
}

// Label texts of a logarithmic axis: the decades and, as room allows, their
// multiples by 2, 3 and 5 (every multiple on an axis of less than a decade).
struct LogLabelling {
    std::vector<ReportAxisTick> ticks;
    int labelled = 0;
};

// Checks that the centred labels of the labelled ticks keep labelSpacing times the tick size
// apart. It assumes the positions grow from left to right. With 10-point labels the gap would be
// 7. `labels` must have one entry per tick.
bool labelsFit(const std::vector<ReportAxisTick>& ticks, const std::vector<std::string>& labels,
               ReportCanvas& canvas) {
    double lastRight = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        // Unlabelled ticks have empty texts and take no room.
        if (!ticks[i].labelled) continue;
        const double w = canvas.measureText(labels[i], reportTickSize).width;
        if (ticks[i].position - w / 2 < lastRight + labelSpacing * reportTickSize) return false;
        lastRight = ticks[i].position + w / 2;
    }
    return true;
}

// Ticks of the frequency axis with their labels, for the plot's width.
void frequencyTicks(ReportAxis& axis, double lo, double hi, ReportCanvas& canvas,
                    std::vector<std::string>& labels) {
    axis.ticks.clear();
    labels.clear();
    double decadeLow = 0, decadeHigh = 0;
    // decadeLow and decadeHigh stay 0 on a linear axis, where they are never read.
    if (axis.logarithmic) logLimits(lo, hi, decadeLow, decadeHigh);
    // Limits at multiples of decades, unless the data would fill less than
    // half of such an axis (10 to 12 MHz on one from 10 to 20).
    if (axis.logarithmic && std::log(hi / lo) >= 0.5 * std::log(decadeHigh / decadeLow)) {
        axis.low = decadeLow;
        axis.high = decadeHigh;
        const std::vector<LogTick> ticks = logTicks(axis.low, axis.high);
        // The tiny tolerance lets an axis of exactly one decade count, despite rounding in 10 ×
        // low.
        const bool withinADecade = axis.high <= 10 * axis.low * (1 + 1e-12);
        // Sets go from densest to sparsest. The first whose labels fit, with at least two labels,
        // wins. The full set 1 to 9 is tried only within a single decade.
        static const std::vector<std::vector<int>> digitSets = {
            {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 5}, {1, 2, 5}, {1, 3}, {1}};
        for (const std::vector<int>& digits : digitSets) {
            if (digits.size() == 9 && !withinADecade) continue;
            std::vector<ReportAxisTick> candidate;
            std::vector<std::string> texts;
            int count = 0;
            for (const LogTick& tick : ticks) {
                const bool labelled =
                    std::find(digits.begin(), digits.end(), tick.digit) != digits.end();
                count += labelled ? 1 : 0;
                candidate.push_back(
                    {tick.value, axis.position(tick.value), tick.digit == 1, labelled});
                texts.push_back(labelled ? logTickLabel(tick) : std::string());
            }
            if (count >= 2 && labelsFit(candidate, texts, canvas)) {
                axis.ticks = std::move(candidate);
                labels = std::move(texts);
                return;
            }
            // With only decades left, the odd-numbered labels (second, fourth and so on) are
            // cleared. The first is kept. The result is taken without checking fit again.
            if (count >= 2 &&
                digits.size() == 1) {  // only decades, and still too close: every other
                int k = 0;
                for (std::size_t i = 0; i < candidate.size(); ++i)
                    if (candidate[i].labelled && (k++ % 2) != 0) {
                        candidate[i].labelled = false;
                        texts[i].clear();
                    }
                axis.ticks = std::move(candidate);
                labels = std::move(texts);
                return;
            }
        }
    }
    // A narrow span on a forced logarithmic axis, or less than two labels
    // among the d × 10^k: round values of a linear scale, set logarithmically.
    const double room = std::fabs(axis.end - axis.start);
    // Tries scales of at most 10 intervals and down from there. The first whose labels fit is
    // taken, and at most one interval is taken regardless.
    for (int most = 10; most >= 1; --most) {
        double l = lo, h = hi;
        widenFlatRange(l, h);
        const LinearScale scale = scaleWithAtMost(l, h, most);
        // A logarithmic axis starts above 0: at the lowest frequency when the
        // round limit is not.
        axis.low = axis.logarithmic && scale.low <= 0 ? lo : scale.low;
        axis.high = scale.high();
        axis.step = scale.step;
        std::vector<ReportAxisTick> candidate;
        std::vector<std::string> texts;
        for (int i = 0; i <= scale.intervals; ++i) {
            const double v = scale.low + i * scale.step;
            // Round values under a raised logarithmic low are skipped, for example 0 on a scale of
            // 0 to 50 when lo is 3. On a log axis position() would give NaN for them. The
            // tolerance keeps a value equal to low despite rounding. On a linear axis, low is the
            // scale's own low, so none are skipped.
            if (v < axis.low - 1e-9 * scale.step) continue;
            candidate.push_back({v, axis.position(v), true, true});
            texts.push_back(linearTickLabel(v, scale.step));
        }
        if (labelsFit(candidate, texts, canvas) || most == 1 || room <= 0) {
            axis.ticks = std::move(candidate);
            labels = std::move(texts);
            return;
        }
    }
}

void placeLegend(const ReportFigure& figure, ReportLayout& layout, TextPlacer& placer,
                 ReportCanvas& canvas, double& y) {
    struct Entry {
        LegendSample sample;
        int curve;
        std::string text;
        double width;
    };
    std::vector<Entry> entries;
    // Each text is shortened to fit beside its sample, so one entry alone is never wider than a
    // row.
    const double room = layout.width - 2 * outerPad;
    const double textRoom = room - legendSampleWidth - legendSampleGap;
    auto add = [&](LegendSample sample, int curve, const std::string& text) {
        const std::string shown = elideMiddle(text, reportLegendSize, textRoom, canvas);
        entries.push_back({sample, curve, shown,
                           legendSampleWidth + legendSampleGap +
                               canvas.measureText(shown, reportLegendSize).width});
    };
    for (int c = 0; c < 2; ++c) {
        const ReportCurve& curve = figure.curves[c];
        if (!hasValues(curve) || curve.legend.empty()) continue;
        // A curve with a low column is shown with a band sample, otherwise with a line.
        add(curve.low.empty() ? LegendSample::Line : LegendSample::Band, c,
            printableText(curve.legend));
    }
    // The hollow-marker entry is drawn with a black edge whatever its curve, so its curve index
    // does not change how it looks.
    if (anyHollow(figure) && !figure.hollowLegend.empty())
        add(LegendSample::HollowMarker, 0, printableText(figure.hollowLegend));

    // Rows of entries, each row centred on the figure.
    const TextExtent extent = canvas.measureText("Ag", reportLegendSize);
    std::size_t first = 0;
    // Rows are filled greedily. Each row takes the next entries while they fit the room with
    // legendEntryGap between them. A row always holds at least one entry.
    while (first < entries.size()) {
        std::size_t last = first;
        double rowWidth = entries[first].width;
        while (last + 1 < entries.size() &&
               rowWidth + legendEntryGap + entries[last + 1].width <= room)
            rowWidth += legendEntryGap + entries[++last].width;
        // For a width of 400 and a row 200 wide, the row starts at 100.
        double x = (layout.width - rowWidth) / 2;
        const double baseline = y + extent.ascent;
        // The 8-unit sample box is centred half a digit height above the baseline, so a sample's
        // line is level with the middle of its text.
        const double middle = baseline - digitHeight * reportLegendSize / 2;
        for (std::size_t i = first; i <= last; ++i) {
            const Entry& entry = entries[i];
            layout.legend.push_back(
                {entry.sample, entry.curve, {x, middle - 4, legendSampleWidth, 8}});
            placer.place(entry.text, x + legendSampleWidth + legendSampleGap, baseline,
                         reportLegendSize, 0, black);
            x += entry.width + legendEntryGap;
        }
        // Moves down by the larger of the line height and the measured height, plus 2 between
        // rows.
        y += std::max(lineHeight(reportLegendSize), extent.ascent + extent.descent) + 2;
        first = last + 1;
    }
}

// The numbers above the plot, one per frequency where it has room: first
// where the number changes from the frequency before (and at both ends),
// then wherever else one fits between those already placed.
void placeCounts(const ReportFigure& figure, const ReportLayout& layout, TextPlacer& placer,
                 ReportCanvas& canvas, double baseline) {
    struct Span {
        double left, right;
    };
    std::vector<Span> taken;
    // `fits` accepts a span only inside the pads, with at least `gap` on each side from every span
    // already taken.
    const double gap = labelSpacing * reportCountSize;
    auto fits = [&](double left, double right) {
        if (left < outerPad || right > layout.width - outerPad) return false;
        return std::none_of(taken.begin(), taken.end(), [&](const Span& s) {
            return left < s.right + gap && right > s.left - gap;
        });
    };
    const ReportColour grey{0.25, 0.25, 0.25, 1};
    // Only frequencies that have a number are used. Extra entries in either vector are ignored.
    const std::size_t n = std::min(figure.counts.size(), figure.frequencyMhz.size());
    // The label stands right-aligned left of the plot. Its right end stays half the widest number
    // plus two gaps from plot.left, so a number centred on the left edge still clears it. Its span
    // is taken first, so numbers avoid it.
    if (!figure.countLabel.empty()) {
        // Left of the plot, clear of a number at its left edge.
        double widest = 0;
        for (std::size_t i = 0; i < n; ++i)
            widest = std::max(
                widest,
                canvas.measureText(std::to_string(figure.counts[i]), reportCountSize).width);
        const std::string label = printableText(figure.countLabel);
        const double right = layout.plot.left - widest / 2 - 2 * gap;
        const double w = canvas.measureText(label, reportCountSize).width;
        taken.push_back({right - w, right});
        placer.place(label, right, baseline, reportCountSize, 1, grey);
    }
    // Counts 5, 5, 5, 7, 7 give the order 0, 3, 4 (ends and changes) and then 1, 2. Points earlier
    // in the order win any overlap.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < n; ++i)
        if (i == 0 || i + 1 == n || figure.counts[i] != figure.counts[i - 1]) order.push_back(i);
    for (std::size_t i = 0; i < n; ++i)
        if (!(i == 0 || i + 1 == n || figure.counts[i] != figure.counts[i - 1])) order.push_back(i);
    for (const std::size_t i : order) {
        const double x = layout.frequency.position(figure.frequencyMhz[i]);
        // Skips frequencies that have no position, such as values at or below 0 on a logarithmic
        // axis.
        if (!std::isfinite(x)) continue;
        const std::string text = std::to_string(figure.counts[i]);
        const double w = canvas.measureText(text, reportCountSize).width;
        if (!fits(x - w / 2, x + w / 2)) continue;
        taken.push_back({x - w / 2, x + w / 2});
        placer.place(text, x, baseline, reportCountSize, 0.5, grey);
    }
}

// The points of a column on the axes; NaN where there is none to draw.
std::vector<ReportPoint> mapped(const ReportFigure& figure, const ReportLayout& layout,
                                const std::vector<double>& column, const ReportAxis& axis) {
    // The result has one point per frequency, in the same order. So points of columns of one
    // figure pair up by index, as the band outlines need.
    std::vector<ReportPoint> points;
    points.reserve(figure.frequencyMhz.size());
    for (std::size_t i = 0; i < figure.frequencyMhz.size(); ++i) {
        const double x = layout.frequency.position(figure.frequencyMhz[i]);
        const double y = axis.position(valueAt(column, i));
        points.push_back(std::isfinite(x) && std::isfinite(y) ? ReportPoint{x, y}
                                                              : ReportPoint{nan, nan});
    }
    return points;
}

// Takes the colour by value and returns the changed copy.
ReportColour withAlpha(ReportColour colour, double alpha) {
    colour.alpha = alpha;
    return colour;
}

// Axis titles in the colour of their curve, darkened where a light colour
// would read poorly as text.
ReportColour titleColour(int curve) {
    const ReportColour& c = reportCurveColours[curve];
    // Curve 1 is scaled to 80 %. Its red of 0.90 becomes 0.72 in the title.
    const double darken = curve == 0 ? 1 : 0.8;
    return {c.red * darken, c.green * darken, c.blue * darken, 1};
}

}  // namespace

// Maps a value to the canvas between start and end, linearly or by log10. The value axes run from
// plotBottom up to plotTop. With low 0, high 100, start 300 and end 100, the value 25 lands at
// 250. On a log axis from 1 to 100, the value 10 lands halfway. Values at or below 0 on a log axis
// give NaN.
double ReportAxis::position(double value) const {
    double t;
    if (logarithmic) {
        if (!(value > 0)) return nan;
        t = (std::log10(value) - std::log10(low)) / (std::log10(high) - std::log10(low));
    } else {
        t = (value - low) / (high - low);
    }
    return start + t * (end - start);
}

// Builds the whole layout before anything is drawn. Space is taken from the top (legend, then
// numbers) and from the bottom (caption, frequency title, frequency labels). The value scales are
// chosen for the height left over. Their labels and titles set the side margins, and the frequency
// axis's end labels may widen them. The texts are placed last, once the plot box is final.
ReportLayout layoutReport(const ReportFigure& figure, double width, double height,
                          ReportCanvas& canvas) {
    ReportLayout layout;
    layout.width = width;
    layout.height = height;
    TextPlacer placer(layout, canvas);
    const std::size_t points = figure.frequencyMhz.size();

    // From the top: the legend and the row of numbers.
    double top = outerPad;
    placeLegend(figure, layout, placer, canvas, top);
    // Leaves 4 units between the legend and whatever follows.
    top += 4;
    // Digits give the height of the numbers, which are all digits.
    const TextExtent countExtent = canvas.measureText("0123456789", reportCountSize);
    // Stays NaN without counts. placeCounts is then never called.
    double countBaseline = nan;
    if (!figure.counts.empty()) {
        countBaseline = top + countExtent.ascent;
        top += std::max(lineHeight(reportCountSize), countExtent.ascent + countExtent.descent) + 2;
    }
    // The top value label stands half above the plot.
    const TextExtent tickExtent = canvas.measureText("0123456789", reportTickSize);
    const double labelRise = digitHeight * reportTickSize / 2;
    // The top value label is centred on the plot's top edge. The part of its ascent above that
    // centre, plus 2, must fit above the plot.
    const double plotTop = top + std::max(0.0, tickExtent.ascent - labelRise) + 2;

    // From the bottom: the caption, the frequency axis's title and labels.
    std::vector<std::string> captionLines;
    // Each caption entry is wrapped on its own, so entries always start on new lines.
    for (const std::string& line : figure.caption)
        for (std::string& part :
             wrapText(printableText(line), reportCaptionSize, width - 2 * outerPad, canvas))
            captionLines.push_back(std::move(part));
    const TextExtent captionExtent = canvas.measureText("Ag", reportCaptionSize);
    const double captionLine =
        std::max(lineHeight(reportCaptionSize), captionExtent.ascent + captionExtent.descent);
    // The caption block ends at the bottom pad. Its top is one captionLine per wrapped line above
    // that.
    const double captionTop =
        height - outerPad - static_cast<double>(captionLines.size()) * captionLine;
    // The 4-unit gap above the caption is left only when there is a caption.
    double bottom = captionTop - (captionLines.empty() ? 0 : 4);
    const TextExtent titleExtent = canvas.measureText("Ag", reportTitleSize);
    // The title's descent sits on the current bottom, so its baseline is that far above it.
    const double xTitleBaseline = bottom - titleExtent.descent;
    bottom -= titleExtent.ascent + titleExtent.descent + 3;
    const double xLabelBaseline = bottom - tickExtent.descent;
    // Below the plot, from the top down: the tick, labelGap, then the label's ascent and descent.
    bottom -= tickExtent.ascent + tickExtent.descent + labelGap + majorTick;
    const double plotBottom = bottom;
    const double plotHeight = plotBottom - plotTop;

    // The value axes share their grid lines.
    const int most = std::clamp(static_cast<int>(plotHeight / (2.8 * reportTickSize)), 2, 8);
    const int least = std::max(2, (most + 1) / 2);
    double lo[2], hi[2];
    for (int c = 0; c < 2; ++c) valueRange(figure.curves[c], points, lo[c], hi[c]);
    const AlignedScales scales = alignedScales(lo[0], hi[0], lo[1], hi[1], least, most);
    std::vector<std::string> valueLabels[2];
    double labelWidth[2] = {0, 0};
    std::vector<std::string> titles[2];
    double titleBlock[2] = {0, 0};
    for (int c = 0; c < 2; ++c) {
        const LinearScale& scale = c == 0 ? scales.left : scales.right;
        ReportAxis& axis = layout.values[c];
        axis.low = scale.low;
        axis.high = scale.high();
        axis.step = scale.step;
        // Starting at the bottom makes larger values go up.
        axis.start = plotBottom;
        axis.end = plotTop;
        for (int i = 0; i <= scale.intervals; ++i) {
            const double v = scale.low + i * scale.step;
            axis.ticks.push_back({v, axis.position(v), true, true});
            valueLabels[c].push_back(linearTickLabel(v, scale.step));
            // The widest label of each side sets that side's margin.
            labelWidth[c] = std::max(
                labelWidth[c], canvas.measureText(valueLabels[c].back(), reportTickSize).width);
        }
        if (!figure.curves[c].title.empty()) {
            // The title may be as long as the plot is high. The room never falls below 1, even
            // when the plot has no height.
            titles[c] = titleLines(printableText(figure.curves[c].title), std::max(plotHeight, 1.0),
                                   canvas);
            // Each line after the first adds a line height. The first adds its ascent and descent,
            // and titleGap separates the block from the labels.
            titleBlock[c] =
                static_cast<double>(titles[c].size() - 1) * lineHeight(reportTitleSize) +
                titleExtent.ascent + titleExtent.descent + titleGap;
        }
    }
    // From the edge inwards: pad, title block, widest label, labelGap and tick.
    double leftMargin = outerPad + titleBlock[0] + labelWidth[0] + labelGap + majorTick;
    double rightMargin = outerPad + titleBlock[1] + labelWidth[1] + labelGap + majorTick;

    // The frequency axis for the width left; the labels at its ends may widen
    // the margins.
    double frequencyLo, frequencyHi;
    ReportAxis& frequency = layout.frequency;
    const bool logarithmic = useLogarithmicAxis(figure, frequencyLo, frequencyHi);
    std::vector<std::string> frequencyLabels;
    // Up to three passes. The end labels of the frequency axis may reach past the pads. The
    // margins then grow by the overhang and the ticks are chosen again for the new width, which
    // may change the labels and their fit.
    for (int pass = 0; pass < 3; ++pass) {
        frequency.logarithmic = logarithmic;
        frequency.start = leftMargin;
        frequency.end = width - rightMargin;
        frequencyTicks(frequency, frequencyLo, frequencyHi, canvas, frequencyLabels);
        double needLeft = 0, needRight = 0;
        for (std::size_t i = 0; i < frequency.ticks.size(); ++i) {
            if (!frequency.ticks[i].labelled) continue;
            const double w = canvas.measureText(frequencyLabels[i], reportTickSize).width;
            needLeft = std::max(needLeft, outerPad - (frequency.ticks[i].position - w / 2));
            needRight =
                std::max(needRight, frequency.ticks[i].position + w / 2 - (width - outerPad));
        }
        // Stops once no label sticks out. Otherwise the labels of the last pass are kept.
        if (needLeft <= 0 && needRight <= 0) break;
        leftMargin += std::max(0.0, needLeft);
        rightMargin += std::max(0.0, needRight);
    }
    layout.plot = {leftMargin, plotTop, width - leftMargin - rightMargin, plotHeight};
    const ReportBox& plot = layout.plot;

    // The texts.
    for (int c = 0; c < 2; ++c) {
        const ReportAxis& axis = layout.values[c];
        for (std::size_t i = 0; i < axis.ticks.size(); ++i) {
            // The baseline lies labelRise below the tick, so the digits' middle is level with it.
            const double baseline = axis.ticks[i].position + labelRise;
            if (c == 0)
                placer.place(valueLabels[c][i], plot.left - majorTick - labelGap, baseline,
                             reportTickSize, 1, black);
            else
                placer.place(valueLabels[c][i], plot.right() + majorTick + labelGap, baseline,
                             reportTickSize, 0, black);
        }
        // The left title's first line has its ascent against the left pad. The right title starts
        // after the tick, the gap, the widest right label and titleGap. Each further line moves
        // one line height to the right.
        double x = c == 0 ? outerPad + titleExtent.ascent
                          : plot.right() + majorTick + labelGap + labelWidth[1] + titleGap +
                                titleExtent.ascent;
        for (const std::string& line : titles[c]) {
            placer.placeUpwards(line, x, plot.top + plot.height / 2, reportTitleSize,
                                titleColour(c));
            x += lineHeight(reportTitleSize);
        }
    }
    for (std::size_t i = 0; i < frequency.ticks.size(); ++i)
        if (frequency.ticks[i].labelled)
            placer.place(frequencyLabels[i], frequency.ticks[i].position, xLabelBaseline,
                         reportTickSize, 0.5, black);
    placer.place("Frequency (MHz)", plot.left + plot.width / 2, xTitleBaseline, reportTitleSize,
                 0.5, black);
    for (std::size_t i = 0; i < captionLines.size(); ++i)
        placer.place(captionLines[i], outerPad,
                     captionTop + static_cast<double>(i) * captionLine + captionExtent.ascent,
                     reportCaptionSize, 0, black);
    // Comes last because the numbers need the final plot box and frequency axis.
    if (!figure.counts.empty()) placeCounts(figure, layout, placer, canvas, countBaseline);
    return layout;
}

// Draws in layers, each over the one before: grid, bands and curves clipped near the plot, the
// frame and ticks, the legend samples, and then all texts. The layout must come from layoutReport
// for the same figure, since curves are mapped by its axes.
void drawReport(const ReportFigure& figure, const ReportLayout& layout, ReportCanvas& canvas) {
    const ReportBox& plot = layout.plot;
    // Strictly inside by more than 0.01, so no grid line is drawn over the frame.
    auto inside = [](double p, double a, double b) {
        return p > std::min(a, b) + 0.01 && p < std::max(a, b) - 0.01;
    };

    // Grid lines at the value ticks and the labelled frequencies and decades.
    std::vector<ReportPoint> grid;
    // Horizontal grid lines follow the left axis's ticks only.
    for (const ReportAxisTick& tick : layout.values[0].ticks)
        if (inside(tick.position, plot.top, plot.bottom())) {
            grid.push_back({plot.left, tick.position});
            grid.push_back({plot.right(), tick.position});
        }
    // Vertical grid lines are drawn only at decades and labelled frequencies. Unlabelled minor
    // ticks get none.
    for (const ReportAxisTick& tick : layout.frequency.ticks)
        if ((tick.major || tick.labelled) && inside(tick.position, plot.left, plot.right())) {
            grid.push_back({tick.position, plot.top});
            grid.push_back({tick.position, plot.bottom()});
        }
    canvas.strokeSegments(grid, gridStyle);

    // Data is cut a little outside the plot, so markers on its edge are whole while lines stay
    // near the frame.
    canvas.clipTo(plot.left - clipGrowth, plot.top - clipGrowth, plot.width + 2 * clipGrowth,
                  plot.height + 2 * clipGrowth);
    for (int c = 0; c < 2; ++c) {
        const ReportCurve& curve = figure.curves[c];
        // A band needs both a low and a high column.
        if (curve.low.empty() || curve.high.empty()) continue;
        const std::vector<ReportPoint> lows = mapped(figure, layout, curve.low, layout.values[c]);
        const std::vector<ReportPoint> highs = mapped(figure, layout, curve.high, layout.values[c]);
        // One area per run of points that have both ends.
        std::size_t i = 0;
        // Each run of points with both ends becomes one closed area. The outline goes along the
        // highs left to right, then back along the lows. A run from 2 to 4 gives highs 2, 3, 4 and
        // then lows 4, 3, 2.
        while (i < lows.size()) {
            while (i < lows.size() && !(std::isfinite(lows[i].x) && std::isfinite(highs[i].x))) ++i;
            std::vector<ReportPoint> outline;
            std::size_t j = i;
            while (j < lows.size() && std::isfinite(lows[j].x) && std::isfinite(highs[j].x))
                outline.push_back(highs[j++]);
            for (std::size_t k = j; k > i; --k) outline.push_back(lows[k - 1]);
            // The outline is empty when the skip reached the end without a run.
            if (!outline.empty())
                canvas.fillArea(outline, withAlpha(reportCurveColours[c], bandAlpha));
            i = j;
        }
        // The band's edges keep the curve's colour and third member, but use the thinner
        // bandEdgeWidth.
        LineStyle edge = reportCurveStyles[c];
        edge.width = bandEdgeWidth;
        canvas.strokeLine(lows, edge);
        canvas.strokeLine(highs, edge);
    }
    for (int c = 0; c < 2; ++c) {
        const ReportCurve& curve = figure.curves[c];
        const std::vector<ReportPoint> line =
            mapped(figure, layout, curve.values, layout.values[c]);
        canvas.strokeLine(line, reportCurveStyles[c]);
        std::vector<ReportPoint> dots, hollow;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (!std::isfinite(line[i].x)) continue;
            // A hollow point gets a hollow marker even when dotPoints is off. It never also gets a
            // dot.
            if (i < curve.hollow.size() && curve.hollow[i] != 0)
                hollow.push_back(line[i]);
            else if (figure.dotPoints)
                dots.push_back(line[i]);
        }
        // Dots are filled and edged in the curve's colour. Hollow markers are white inside with a
        // curve-coloured edge, drawn after the dots.
        if (!dots.empty())
            canvas.drawMarkers(dots, dotRadius, reportCurveColours[c],
                               {reportCurveColours[c], 0.5, {}});
        if (!hollow.empty())
            canvas.drawMarkers(hollow, hollowRadius, white,
                               {reportCurveColours[c], hollowEdgeWidth, {}});
    }
    // Clipping ends here, so the ticks outside the frame still show.
    canvas.unclip();

    // The frame and the ticks outside it.
    canvas.strokeLine({{plot.left, plot.top},
                       {plot.right(), plot.top},
                       {plot.right(), plot.bottom()},
                       {plot.left, plot.bottom()},
                       {plot.left, plot.top}},
                      frameStyle);
    std::vector<ReportPoint> ticks;
    for (const ReportAxisTick& tick : layout.frequency.ticks) {
        // Decades and labelled frequencies get the long tick. Other frequency ticks get the short
        // one.
        const double length = tick.major || tick.labelled ? majorTick : minorTick;
        ticks.push_back({tick.position, plot.bottom()});
        ticks.push_back({tick.position, plot.bottom() + length});
    }
    // Every value tick is labelled, so all get the long tick, pointing outwards on each side.
    for (const ReportAxisTick& tick : layout.values[0].ticks) {
        ticks.push_back({plot.left - majorTick, tick.position});
        ticks.push_back({plot.left, tick.position});
    }
    for (const ReportAxisTick& tick : layout.values[1].ticks) {
        ticks.push_back({plot.right(), tick.position});
        ticks.push_back({plot.right() + majorTick, tick.position});
    }
    canvas.strokeSegments(ticks, frameStyle);

    for (const ReportLegendEntry& entry : layout.legend) {
        const ReportBox& box = entry.box;
        const double middle = box.top + box.height / 2;
        switch (entry.sample) {
            // A band sample tints the whole box and then falls through to draw its curve's line
            // across the middle, like a line sample.
            case LegendSample::Band:
                canvas.fillArea({{box.left, box.top},
                                 {box.right(), box.top},
                                 {box.right(), box.bottom()},
                                 {box.left, box.bottom()}},
                                withAlpha(reportCurveColours[entry.curve], bandAlpha));
                [[fallthrough]];
            case LegendSample::Line:
                canvas.strokeLine({{box.left, middle}, {box.right(), middle}},
                                  reportCurveStyles[entry.curve]);
                break;
            case LegendSample::HollowMarker:
                // Always edged in black, so this sample stands for hollow points of either curve.
                canvas.drawMarkers({{box.left + box.width / 2, middle}}, hollowRadius, white,
                                   {black, hollowEdgeWidth, {}});
                break;
        }
    }
    // Texts come last, so they lie over the data, grid and frame.
    for (const ReportText& text : layout.texts)
        canvas.drawText(text.x, text.y, text.text, text.size, text.upwards, text.colour);
}

void drawReportFigure(const ReportFigure& figure, double width, double height,
                      ReportCanvas& canvas) {
    // One canvas both measures and draws, so the margins are measured in the same font the texts
    // are drawn in.
    drawReport(figure, layoutReport(figure, width, height, canvas), canvas);
}

// Copies UTF-8 text and puts the replacement sequence in place of each control character and each
// invalid byte. A valid control such as a tab (0x09) becomes one replacement for its whole
// character. An invalid byte, such as a lone 0xC3 at the end, becomes one replacement, and
// decoding restarts at the next byte.
std::string printableText(std::string_view text) {
    static constexpr char replacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        // Lead bytes C0, C1 and F5 to FF are left out: C0 and C1 could only start overlong forms,
        // and F5 and up start code points above U+10FFFF. These bytes, and stray continuation
        // bytes, leave length at 0.
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
        }
        // A sequence cut off by the end of the text is invalid too.
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            valid = isContinuation(byte);
            // Six payload bits per continuation byte. E0 80 80 decodes to 0, below 0x800, so the
            // test below rejects it as overlong.
            code = code << 6 | (byte & 0x3Fu);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF are no characters.
        valid = valid && !(length == 3 && code < 0x800) && !(length == 4 && code < 0x10000) &&
                !(code >= 0xD800 && code <= 0xDFFF) && code <= 0x10FFFF;
        // The C0 controls, DEL and the C1 controls U+0080 to U+009F are replaced even when they
        // are valid.
        const bool control = code < 0x20 || (code >= 0x7F && code < 0xA0);
        if (!valid || control) {
            out += replacement;
            // A valid control is skipped whole. An invalid byte skips only itself, so the
            // characters after it are kept.
            i += valid ? length : 1;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

// Thins a line by the well-known Douglas–Peucker method. Each run of finite points is simplified
// on its own, keeping both of its ends and every point farther than `tolerance` from the chord of
// its span. Gaps of non-finite points come out as one NaN point between runs.
std::vector<ReportPoint> simplifyLine(const std::vector<ReportPoint>& points, double tolerance) {
    std::vector<ReportPoint> out;
    out.reserve(points.size());
    std::vector<std::uint8_t> keep(points.size(), 0);
    std::vector<std::pair<std::size_t, std::size_t>> pending;
    // The square of the distance of p from the segment a-b.
    auto distance = [](const ReportPoint& p, const ReportPoint& a, const ReportPoint& b) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double length2 = dx * dx + dy * dy;
        double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
        return ex * ex + ey * ey;
    };
    // A search that keeps splitting near one end would take time of the
    // square of the points; past a budget the rest of the points are kept.
    std::size_t budget = 64 * points.size() + 1024;
    std::size_t i = 0;
    while (i < points.size()) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) {
            ++i;
            continue;
        }
        // j ends on the last finite point of the run that starts at i.
        std::size_t j = i;
        while (j + 1 < points.size() && std::isfinite(points[j + 1].x) &&
               std::isfinite(points[j + 1].y))
            ++j;
        // Both ends of the run are always kept. For a single point, i equals j and it is kept
        // alone.
        keep[i] = keep[j] = 1;
        pending.push_back({i, j});
        // An explicit stack of spans replaces recursion, so long lines cannot overflow the call
        // stack.
        while (!pending.empty()) {
            const auto [first, last] = pending.back();
            pending.pop_back();
            if (last - first > budget) {
                std::fill(keep.begin() + static_cast<std::ptrdiff_t>(first),
                          keep.begin() + static_cast<std::ptrdiff_t>(last), 1);
                continue;
            }
            budget -= last - first;
            double farthest = -1;
            std::size_t at = first;
            for (std::size_t k = first + 1; k < last; ++k) {
                const double d = distance(points[k], points[first], points[last]);
                if (d > farthest) {
                    farthest = d;
                    at = k;
                }
            }
            // Squared distances are compared with the squared tolerance. A tolerance of 0.5
            // compares with 0.25. The farthest point splits its span in two when it lies farther.
            if (farthest > tolerance * tolerance) {
                keep[at] = 1;
                pending.push_back({first, at});
                pending.push_back({at, last});
            }
        }
        i = j + 1;
    }
    // Keeps the kept points in order. A dropped non-finite point adds one NaN only after a finite
    // output point, so A, NaN, NaN, B comes out as A, NaN, B, and leading gaps add nothing.
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (keep[k] != 0)
            out.push_back(points[k]);
        else if (!std::isfinite(points[k].x) || !std::isfinite(points[k].y))
            if (!out.empty() && std::isfinite(out.back().x)) out.push_back({nan, nan});
    }
    return out;
}

}  // namespace vok
