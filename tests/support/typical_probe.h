// The probe that tests and fuzz targets load their measurement files with when
// no dimensions line says otherwise: rods 0.3 m in the soil and 0.02 m above
// it, 0.08 m apart and 0.01 m thick, joined by a wire of gauge 1/0, with 2 pF
// across the connection. Header only, so that the fuzz targets (built without
// the tests) use it as well.
#pragma once

#include "model/probe_geometry.h"

using namespace vok;

inline ProbeGeometry typicalProbe() {
    ProbeGeometry probe;
    probe.buriedLength = 0.3f;
    probe.exposedLength = 0.02f;
    probe.rodSpacing = 0.08f;
    probe.rodDiameter = 0.01f;
    probe.conductorKind = 1;
    probe.conductorSize = 0.00825246f;
    probe.shuntCapacitance = 2;
    return probe;
}
