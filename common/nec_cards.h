// NEC ground cards: the soil handed on to an antenna model. One block per
// frequency, a GN card with the ground's relative permittivity and its
// conductivity in S/m, the FR card of the frequency it holds for, and XQ,
// which runs the model there:
//
//     GN  2    0    0    0    15.000  0.005000
//     FR  0    1    0    0     7.000     0.000
//     XQ
//
// The cards keep NEC-2's columns: the card name in 1-2, the integers in 3-5,
// 6-10, 11-15 and 16-20, the reals in fields of ten from column 21. Every
// field is written and every real carries a decimal point and at least one
// blank before it, so that readers of fixed columns and readers of fields
// separated by blanks take the same numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vok {

// GN's first integer: the ground model.
enum class NecGround : std::int8_t {
    ReflectionCoefficient = 0,  // the reflection-coefficient approximation
    SommerfeldNorton = 2,       // the Sommerfeld-Norton solution
};

// "0" or "2"; false for any other text.
bool readNecGround(std::string_view text, NecGround& ground);

// The text of a real number in a card field of ten columns, right-aligned
// behind at least one blank: `decimals` decimals, or more where the number
// needs them (shortest == true: as many as the shortest text of the float
// `value` takes), or the exponent form where the fixed form would not fit.
// `value` must be finite.
std::string necRealField(double value, int decimals, bool shortest = false);

// Appends the block for one frequency (MHz): permittivity with three
// decimals, the conductivity (given in mS/m) in S/m with six, the frequency
// with at least three. Lines end in LF. The values must be finite.
void appendNecBlock(std::string& out, NecGround ground, float frequencyMhz, double permittivity,
                    double conductivityMsPerM);

}  // namespace vok
