// A run's results file as zav finds it after the run: any bytes (a vok of another version, a
// file cut short, a disk full of garbage). The records are read, interpolated
// at a fixed set of job frequencies twice (two measurements, the second with
// another weight) and printed as the table.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "zav/averaging.h"
#include "zav/table.h"

using namespace zav;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

const float jobFrequencies[] = {0.0f,  0.001f, 0.5f,    1.0f,    2.5f, 10.0f,
                                99.9f, 100.0f, 1000.0f, 2147.5f, 1e6f, 3.4e38f};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto buffer = std::make_unique<ResultBuffer>();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    readResults(text, *buffer);
    check(buffer->lastIndex >= -1 && buffer->lastIndex < maxResultPoints);

    std::vector<FrequencyRow> rows;
    for (const float f : jobFrequencies) {
        FrequencyRow row;
        row.frequency = f;
        rows.push_back(row);
    }
    accumulateMeasurement(rows, *buffer, 1.0f);
    accumulateMeasurement(rows, *buffer, 0.25f);
    for (const FrequencyRow& row : rows) check(row.count >= 0 && row.count <= 2);

    ConsoleLines console(true);
    printTable(rows, console);
    check(console.takeAll().size() < 64 * 1024);
    return 0;
}
