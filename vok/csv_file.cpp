#include "vok/csv_file.h"

#include "common/csv_text.h"
#include "model/probe_model.h"

namespace {

// A skin depth stored in feet, in metres. The clamp 9999.9 stands for a depth
// beyond any measure (no conductivity at all) and stays 9999.9.
float skinDepthMetres(float stored, bool metricUnits) {
    if (metricUnits || stored == resultClamp) return stored;
    return static_cast<float>(stored / feetPerMetre);
}

}  // namespace

void appendCsv(const Sweep& sweep, bool metricUnits, std::string& out) {
    // About a hundred characters a row: one allocation for the whole sweep.
    out.reserve(out.size() + sizeof csvHeader +
                128 * static_cast<std::size_t>(sweep.lastIndex + 1));
    out += csvHeader;
    for (int i = 0; i <= sweep.lastIndex; ++i) {
        appendCsvDouble(out, sweep.frequency[i]);
        out += ',';
        appendCsvFloat(out, sweep.permittivity[i]);
        out += ',';
        appendCsvFloat(out, sweep.conductivity[i]);
        out += ',';
        appendCsvFloat(out, sweep.lossTangent[i]);
        out += ',';
        appendCsvFloat(out, skinDepthMetres(sweep.skinDepth[i], metricUnits));
        out += sweep.beyondQuarterWave[i] != 0 ? ",1," : ",0,";
        appendCsvFloat(out, sweep.fitResidual[i]);
        out += '\n';
    }
}
