#include "vok/csv_file.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/csv_text.h"
#include "model/probe_model.h"
#include "platform/regular_file.h"
#include "vok/results_file.h"

namespace vok {

namespace {

// A skin depth stored in feet, in metres. The clamp 9999.9 stands for a depth
// beyond any measure (no conductivity at all) and stays 9999.9.
float skinDepthMetres(float stored, bool metricUnits) {
    if (metricUnits || stored == resultClamp) return stored;
    return static_cast<float>(stored / feetPerMetre);
}

// The frequency to the hertz, in MHz, in its shortest text: "1.58" for the
// 1580000 Hz that an instrument's grid gives as 1.5799999999999998 MHz, "0.3",
// "1.000001". A frequency no instrument has (beyond a million terahertz, not
// a number) keeps the shortest text of its double.
char* formatCsvFrequency(char* out, double frequencyMhz) {
    const double hertz = wholeHertz(frequencyMhz);
    if (!(std::fabs(hertz) < 1e18)) return std::to_chars(out, out + 32, frequencyMhz).ptr;
    const auto whole = static_cast<std::int64_t>(std::fabs(hertz));
    if (hertz < 0) *out++ = '-';
    out = std::to_chars(out, out + 20, whole / 1000000).ptr;
    std::int64_t fraction = whole % 1000000;
    if (fraction == 0) return out;
    int digits = 6;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    *out++ = '.';
    for (int place = digits - 1; place >= 0; --place, fraction /= 10)
        out[place] = static_cast<char>('0' + fraction % 10);
    return out + digits;
}

char* appendText(char* out, const char* text, std::size_t length) {
    std::memcpy(out, text, length);
    return out + length;
}

}  // namespace

std::size_t formatCsvRow(const Sweep& sweep, int i, bool metricUnits, char* out) {
    char* end = formatCsvFrequency(out, sweep.frequency[i]);
    *end++ = ',';
    end = formatFloatNineDigits(end, sweep.permittivity[i]);
    *end++ = ',';
    end = formatFloatNineDigits(end, sweep.conductivity[i]);
    *end++ = ',';
    end = formatFloatNineDigits(end, sweep.lossTangent[i]);
    *end++ = ',';
    end = formatFloatNineDigits(end, skinDepthMetres(sweep.skinDepth[i], metricUnits));
    end = appendText(end, sweep.beyondQuarterWave[i] != 0 ? ",1," : ",0,", 3);
    end = formatFloatNineDigits(end, sweep.fitResidual[i]);
    *end++ = '\n';
    return static_cast<std::size_t>(end - out);
}

void appendCsv(const Sweep& sweep, bool metricUnits, std::string& out) {
    out += csvHeader;
    char row[csvRowChars];
    for (int i = 0; i <= sweep.lastIndex; ++i)
        out.append(row, formatCsvRow(sweep, i, metricUnits, row));
}

int writeCsv(int descriptor, const Sweep& sweep, bool metricUnits) {
    constexpr std::size_t blockBytes = 1 << 15;
    char block[blockBytes];
    std::size_t used = sizeof csvHeader - 1;
    std::memcpy(block, csvHeader, used);
    int error = 0;
    for (int i = 0; i <= sweep.lastIndex && error == 0; ++i) {
        if (blockBytes - used < csvRowChars) {
            error = writeFully(descriptor, block, used);
            used = 0;
        }
        used += formatCsvRow(sweep, i, metricUnits, block + used);
    }
    if (error == 0) error = writeFully(descriptor, block, used);
    return error;
}

}  // namespace vok
