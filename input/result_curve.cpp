// Reading vok's results back and interpolating between the records.
#include "input/result_curve.h"

#include "common/number_text.h"

namespace vok {

namespace {

bool isSeparator(char c) {
    return c == ',' || c == '\r' || c == '\n';
}

}  // namespace

void readResults(std::string_view text, ResultBuffer& buffer) {
    buffer.lastIndex = -1;
    float record[3] = {};
    int filled = 0;
    std::size_t at = 0;
    while (at < text.size() && buffer.lastIndex < maxResultPoints - 1) {
        while (at < text.size() && isSeparator(text[at])) ++at;
        if (at >= text.size()) break;
        std::size_t end = at;
        while (end < text.size() && !isSeparator(text[end])) ++end;
        record[filled++] = static_cast<float>(leadingNumber(text.substr(at, end - at)));
        at = end;
        if (filled == 3) {
            ResultPoint& point = buffer.points[++buffer.lastIndex];
            point = {record[0], record[1], record[2]};
            filled = 0;
        }
    }
}

bool interpolateResults(const ResultBuffer& buffer, float frequencyMhz, float& permittivity,
                        float& conductivity) {
    const int k = buffer.lastIndex;
    if (k < 0) return false;
    const ResultPoint* points = buffer.points;
    const float f = frequencyMhz;
    int i = 0;
    while (i <= k && !(f <= points[i].frequency)) ++i;
    if (i > k) return false;  // above every record
    if (i == 0) {
        if (f != points[0].frequency) return false;  // below the first record
        i = 1;                                       // the first interval serves
    }
    if (i > k) return false;  // a single record never contributes

    const ResultPoint& a = points[i - 1];
    const ResultPoint& b = points[i];
    const double span = static_cast<double>(b.frequency) - a.frequency;
    // Two records at the same frequency: take the first rather than divide by zero.
    const double t = span == 0.0 ? 0.0 : (static_cast<double>(f) - a.frequency) / span;
    permittivity = static_cast<float>((1.0 - t) * a.permittivity + t * b.permittivity);
    conductivity = static_cast<float>((1.0 - t) * a.conductivity + t * b.conductivity);
    return true;
}

}  // namespace vok
