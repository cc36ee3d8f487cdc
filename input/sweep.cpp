#include "input/sweep.h"

#include <cstdlib>

namespace vok {

void SweepDeleter::operator()(Sweep* sweep) const {
    std::free(sweep);
}

SweepPointer newSweep() {
    // calloc creates the Sweep (an aggregate of numbers) with every byte zero:
    // the starting value of all columns. Large blocks come straight from the
    // system as untouched zero pages. Only the fields that do not start at
    // zero are set.
    auto* sweep = static_cast<Sweep*>(std::calloc(1, sizeof(Sweep)));
    if (sweep == nullptr) return nullptr;
    sweep->lastIndex = -1;
    sweep->fileVariant = FileVariant::Touchstone;
    sweep->portCount = 1;
    sweep->dataFormat = DataFormat::RealImaginary;
    sweep->referenceImpedance = 50;
    sweep->lastPlot = 0;
    sweep->commentWidth = 0;
    return SweepPointer(sweep);
}

int unfittedPointCount(const Sweep& sweep) {
    int count = 0;
    for (int i = 0; i <= sweep.lastIndex; ++i) count += soilFits(sweep, i) ? 0 : 1;
    return count;
}

}  // namespace vok
