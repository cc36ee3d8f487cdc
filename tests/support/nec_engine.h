// A real NEC engine reading our ground cards back: nec2c runs a small deck (a
// vertical half-wave dipole whose lower end is 5 m above the ground) with the
// blocks in place, and its report says, run by run, which frequency and which
// ground it computed with.
#pragma once

#include <string>
#include <vector>

// One run of the engine: one XQ card.
struct NecEngineRun {
    double frequencyMhz = 0;
    std::string groundModel;  // "SOMMERFELD SOLUTION", "REFLECTION COEFFICIENT APPROXIMATION"
    double permittivity = 0;
    double conductivity = 0;  // S/m
};

// The path of nec2c on $PATH; empty when it is not installed.
std::string necEnginePath();

// The deck: comment cards, the wire, the end of the geometry with a ground,
// the excitation, then `blocks` as given, then EN.
std::string necDeckWith(const std::string& blocks);

// Runs nec2c on the deck in `directory` and reads its report; false with
// `problem` set when the engine fails or its report cannot be read.
bool runNecEngine(const std::string& deck, const std::string& directory,
                  std::vector<NecEngineRun>& runs, std::string& problem);
