#include "vok/batch.h"

#include <cstdio>
#include <memory>

#include "input/measurement_reader.h"
#include "platform/paths.h"
#include "vok/results_file.h"
#include "vok/shell_state.h"

SettingsHead readSettingsHead(const std::string& settingsPath) {
    SettingsHead head;
    std::FILE* file = std::fopen(settingsPath.c_str(), "rb");
    if (file == nullptr) return head;
    unsigned char bytes[1 + probeGeometryBytes] = {};
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    if (got == 0) return head;
    head.version = bytes[0];
    if (head.version == settingsFormatVersion) head.geometry = unpackGeometry(bytes + 1);
    return head;
}

int runBatch(const std::string& measurementPath, const std::string& resultsPath) {
    return runBatch(measurementPath, resultsPath, settingsFilePath(false));
}

int runBatch(const std::string& measurementPath, const std::string& resultsPath,
             const std::string& settingsPath) {
    // Without a valid settings file every field of the probe stays zero unless
    // the measurement file has a dimensions line (a fresh load takes it).
    const SettingsHead head = readSettingsHead(settingsPath);
    auto load = std::make_unique<LoadSettings>();
    load->measurementPath = measurementPath;
    load->loadOrigin = -1;
    load->geometry = head.geometry;
    auto sweep = std::make_unique<Sweep>();
    auto fit = std::make_unique<FitState>();

    loadMeasurement(*load, *sweep, *fit);
    if (sweep->lastIndex < 0) {
        std::fprintf(stderr, "vok: %s\n", describeLoadFailure(*load).c_str());
        return 1;
    }
    std::string error;
    if (!saveResultsFile(resultsPath, *sweep, error)) {
        std::fprintf(stderr, "vok: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
