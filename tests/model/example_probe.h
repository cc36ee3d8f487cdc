// The probe of the worked example that the model and fit tests share.
#pragma once

#include "model/probe_geometry.h"

using namespace vok;

// Rods 0.1 m apart, 0.01 m thick, 0.5 m in the soil, joined by a 2 mm wire.
inline ProbeGeometry exampleProbe() {
    ProbeGeometry geometry;
    geometry.rodSpacing = 0.1f;
    geometry.rodDiameter = 0.01f;
    geometry.buriedLength = 0.5f;
    geometry.conductorKind = 2;
    geometry.conductorSize = 0.002f;
    geometry.metricUnits = 255;
    return geometry;
}
