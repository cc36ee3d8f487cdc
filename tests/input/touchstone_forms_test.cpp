// Touchstone files in every form the reader takes (version 2 keyword lines,
// Z in ohms and Y in siemens, one triangle of a symmetric matrix, the order
// 12_21, a reference impedance per port, points over several lines) read
// exactly as the plain "# MHz S RI R 50" file of the same network, whose
// S-parameters are computed here from the network's Z or Y matrix by the
// textbook formulas. Forms that one reference impedance cannot convert, and
// networks of three or more ports, load nothing and say why.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/measurement_reader.h"
#include "model/probe_model.h"
#include "tests/support/test_files.h"
#include "tests/support/typical_probe.h"

using namespace vok;

namespace {

using complex = std::complex<double>;
// A 2x2 matrix, row by row: N11 N12 N21 N22.
using Matrix = std::array<complex, 4>;

// Plain 2x2 product in the row-by-row layout: entry (i,j) is row i of a times column j of b. For
// example, N12 of the result is a11*b12 + a12*b22, which is a[0]*b[1] + a[1]*b[3].
Matrix operator*(const Matrix& a, const Matrix& b) {
    return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
            a[2] * b[1] + a[3] * b[3]};
}
// Adjugate over determinant: swap the diagonal, negate the off-diagonal, divide all four by det.
// The matrix must be non-singular. The Z, Y and (Z + r) matrices built here all have a nonzero
// determinant.
Matrix inverse(const Matrix& m) {
    const complex det = m[0] * m[3] - m[1] * m[2];
    return {m[3] / det, -m[1] / det, -m[2] / det, m[0] / det};
}
// I*k + m*s
Matrix plus(double k, const Matrix& m, double s) {
    // With k = -r and s = 1 this gives Z - rI. With k = 1 and s = -r it gives I - rY. Only the
    // diagonal gets k.
    return {k + s * m[0], s * m[1], s * m[2], k + s * m[3]};
}
// The textbook conversions against one reference impedance r (ohms):
// S = (Z - r)(Z + r)^-1 and S = (1 - rY)(1 + rY)^-1.
Matrix scatteringOfZ(const Matrix& z, double r) {
    // For a one-port the same formula reduces to (z - r)/(z + r). With z = 100 and r = 50 that is
    // 50/150 = 1/3.
    return plus(-r, z, 1) * inverse(plus(r, z, 1));
}
// Y and Z of one network give the same S: with Y = Z^-1, (I - rY)(I + rY)^-1 equals (Z - rI)(Z +
// rI)^-1.
Matrix scatteringOfY(const Matrix& y, double r) {
    return plus(1, y, -r) * inverse(plus(1, y, r));
}

// The points of the tables: the typical probe in soil of 20 and 10 mS/m.
const double frequenciesMhz[] = {1, 4.5, 20, 75};

// The model's own complex type is converted to std::complex so the matrix and S formulas above can
// use its operators.
complex probeImpedance(double mhz) {
    const Complex z = probeInputImpedance(typicalProbe(), mhz, 20, 10);
    return {z.re, z.im};
}

// The probe as the series element of a two-port with a path to ground at
// either port (and a transmission a little different one way: S12 != S21).
Matrix twoPortZ(double mhz) {
    // Builds the admittance matrix of a pi network and inverts it to Z. The series admittance is
    // 1/Zprobe, and each port has its own shunt path to ground. Scaling Y21 by (1.02 + 0.01j)
    // makes Y, and so Z and S, unsymmetric. A reader that swaps S12 and S21 then fails the
    // comparison.
    const complex series = 1.0 / probeImpedance(mhz);
    const complex ground1 = 1.0 / complex(150, -300);
    const complex ground2 = 1.0 / complex(400, -120);
    const Matrix y = {ground1 + series, -series, -series * complex(1.02, 0.01), ground2 + series};
    return inverse(y);
}

// %.17g prints enough significant digits that the parsed double equals the one written. The text
// therefore adds no rounding of its own. 40 characters hold any such number.
std::string numberText(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

enum class Form { RI, MA, DB };

// Each pair starts with a space so it can be appended straight after the frequency. Angles are in
// degrees. DB is 20·log10 of the magnitude. For example, -1 in MA gives " 1 180".
std::string pairText(complex value, Form form) {
    switch (form) {
        case Form::RI:
            return " " + numberText(value.real()) + " " + numberText(value.imag());
        case Form::MA:
            return " " + numberText(std::abs(value)) + " " +
                   numberText(std::arg(value) * 180 / M_PI);
        case Form::DB:
            return " " + numberText(20 * std::log10(std::abs(value))) + " " +
                   numberText(std::arg(value) * 180 / M_PI);
    }
    // Reached only by a value outside the three enumerators. It gives an empty pair.
    return {};
}

// The plain one- or two-port file of these S-parameters against 50 ohms.
std::string plainFile(const std::vector<Matrix>& s, int ports) {
    // The reference file every form is compared against: MHz, S, real/imaginary, 50 ohms, one
    // point per line.
    std::string text = "# MHz S RI R 50\n";
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A one-port reads only s[i][0], so the other three entries of its matrix are never
        // written out.
        text += numberText(frequenciesMhz[i]) + pairText(s[i][0], Form::RI);
        if (ports == 2) {
            // Version 1 two-port lines run S11 S21 S12 S22. That is indices 0, 2, 1, 3 of the
            // row-by-row matrix, hence N21 before N12.
            text += pairText(s[i][2], Form::RI) + pairText(s[i][1], Form::RI) +
                    pairText(s[i][3], Form::RI);
        }
        text += "\n";
    }
    return text;
}

// Each test loads a form and its plain equivalent into two separate sweeps through one shared
// `load` and fit state, then compares them point by point.
class TouchstoneForms : public ::testing::Test {
  protected:
    // A fresh load of the text as a file of that name, with the typical probe.
    void loadText(const std::string& name, const std::string& text, Sweep& into) {
        // Starts from default settings so that nothing from the previous load remains in `load`:
        // its geometry, mode or failure.
        load = {};
        load.measurementPath = dir.file(name);
        load.loadOrigin = LoadOrigin::FreshKeepingProbe;
        // The probe geometry comes from these settings rather than from the file. The soil is then
        // fitted with the same typical probe that computed the impedances.
        load.geometry = typicalProbe();
        loadMeasurementText(load, {text, std::nullopt}, into, *fit);
    }
    // Whether the form loads as its plain equivalent: the same points, plots,
    // impedances and soil, and with shownCurves the same S-parameters shown.
    void expectLoadsAsPlain(const std::string& name, const std::string& form,
                            const std::string& plain, bool shownCurves) {
        // The form goes into `sweep`. The plain file goes into `expected`. Both hold exactly the
        // four points of frequenciesMhz, indices 0 to 3.
        loadText(name, form, *sweep);
        ASSERT_EQ(sweep->lastIndex, 3) << describeLoadFailure(load);
        // Saved before the second loadText, which resets `load` and would overwrite the mode.
        const CmMode formMode = load.cmMode;
        // The plain file's name follows the port count the form was read with, so a two-port is
        // loaded from a .s2p name.
        loadText(sweep->portCount == 2 ? "plain.s2p" : "plain.s1p", plain, *expected);
        ASSERT_EQ(expected->lastIndex, 3) << describeLoadFailure(load);
        EXPECT_EQ(formMode, load.cmMode);
        EXPECT_EQ(sweep->portCount, expected->portCount);
        EXPECT_EQ(sweep->lastPlot, expected->lastPlot);
        // Without shownCurves only plot 2 is compared. Plots 2 up to lastPlot are compared only
        // when the form's reference is 50 ohms. A different reference makes the shown S-parameter
        // curves differ while plot 2 and the soil agree.
        const int lastCurve = shownCurves ? expected->lastPlot : 2;
        for (int i = 0; i <= 3; ++i) {
            SCOPED_TRACE("point " + std::to_string(i));
            EXPECT_EQ(sweep->frequency[i], expected->frequency[i]);
            for (int plot = 2; plot <= lastCurve; ++plot) {
                // Plot 2 gets a tolerance relative to the magnitude of its first component at that
                // point. The other plots get an absolute 1e-6.
                const float scale = plot == 2 ? std::abs(expected->plotPairs[2].first[i]) : 1;
                EXPECT_NEAR(sweep->plotPairs[plot].first[i], expected->plotPairs[plot].first[i],
                            1e-6 * scale)
                    << "plot " << plot;
                EXPECT_NEAR(sweep->plotPairs[plot].second(i), expected->plotPairs[plot].second(i),
                            1e-6 * scale)
                    << "plot " << plot;
            }
            // The soil is compared to a relative 1e-5 at every point, whatever curves are shown.
            EXPECT_NEAR(sweep->permittivity[i], expected->permittivity[i],
                        1e-5 * expected->permittivity[i]);
            EXPECT_NEAR(sweep->conductivity[i], expected->conductivity[i],
                        1e-5 * expected->conductivity[i]);
        }
    }

    TempDir dir;
    // Reused by every loadText. It holds the settings and failure of the latest load only.
    LoadSettings load;
    std::unique_ptr<Sweep> sweep = std::make_unique<Sweep>();
    std::unique_ptr<Sweep> expected = std::make_unique<Sweep>();
    // One fit state serves both loads of each comparison.
    std::unique_ptr<FitState> fit = std::make_unique<FitState>();
};

// The data lines of a one-port form: frequency and value, the value in `form`.
std::string onePortLines(const std::function<complex(double)>& value, Form form,
                         const char* between = "") {
    // `between` goes between the frequency and the pair. Passing "\n" puts each pair on the line
    // after its frequency.
    std::string text;
    for (const double mhz : frequenciesMhz)
        text += numberText(mhz) + between + pairText(value(mhz), form) + "\n";
    return text;
}

TEST_F(TouchstoneForms, OnePortFormsReadAsTheirPlainFile) {
    std::vector<Matrix> s;
    for (const double mhz : frequenciesMhz)
        s.push_back({(probeImpedance(mhz) - 50.0) / (probeImpedance(mhz) + 50.0)});
    const std::string plain = plainFile(s, 1);
    const auto z = [](double mhz) { return probeImpedance(mhz); };
    const auto y = [](double mhz) { return 1.0 / probeImpedance(mhz); };
    // reflection(r) gives S11 against r ohms. The form then declares r, and the reader must
    // convert back to the same impedance.
    const auto reflection = [](double r) {
        return [r](double mhz) { return (probeImpedance(mhz) - r) / (probeImpedance(mhz) + r); };
    };
    const std::string v2 = "[Version] 2.0\n";
    struct Case {
        const char* what;
        const char* name;
        std::string text;
        bool shownCurves;  // the form's reference impedance is 50 ohms
    };
    // Cases whose reference differs from 50 ohms set shownCurves false: the [Reference] 20 and 75
    // lines, R (75+0j) and Z normalised to 25.
    const Case cases[] = {
        {"version 2 Z in ohms", "a.ts",
         v2 + "# MHz Z RI R 50\n[Number of Ports] 1\n[Network Data]\n" + onePortLines(z, Form::RI) +
             "[End]\n",
         true},
        {"version 2 Y in siemens, no R", "a.ts",
         v2 + "# MHz Y MA\n[Number of Ports] 1\n[Network Data]\n" + onePortLines(y, Form::MA),
         true},
        {"version 2 Z in dB, [Reference] on the line after it", "a.ts",
         v2 + "# MHz Z DB R 50\n[Number of Ports] 1\n[Reference]\n20\n[Network Data]\n" +
             onePortLines(z, Form::DB),
         false},
        {"version 2 S against [Reference] 75, which overrides R", "a.ts",
         v2 +
             "# MHz S RI R 10\n[Number of Ports] 1\n[Number of Frequencies] 4\n[Reference] 75\n"
             "[Network Data]\n" +
             onePortLines(reflection(75), Form::RI),
         false},
        {"[Number of Ports] 1 in a file named .s2p", "a.s2p",
         v2 + "# MHz S RI R 50\n[Number of Ports] 1\n" + onePortLines(reflection(50), Form::RI),
         true},
        {"the frequency on a line of its own, the pair on the next", "a.ts",
         v2 + "# MHz S MA\n[Number of Ports] 1\n[Network Data]\n" +
             onePortLines(reflection(50), Form::MA, "\n"),
         true},
        {"an information block, and a noise block of rising frequencies after the data", "a.ts",
         v2 +
             "# MHz S RI\n[Number of Ports] 1\n[Begin Information]\n[Manufacturer] x\n"
             "1 0.5 0.5\n[End Information]\n[Network Data]\n" +
             onePortLines(reflection(50), Form::RI) + "[Noise Data]\n100 2 0.5 30 0.3\n[End]\n",
         true},
        {"lines of higher frequency after [End]", "a.ts",
         v2 + "# MHz S RI\n[Number of Ports] 1\n[Network Data]\n" +
             onePortLines(reflection(50), Form::RI) + "[End]\n100 0.5 0.5\n",
         true},
        {"version 1: R written as a complex number with no imaginary part", "a.s1p",
         "# MHz S RI R (75+0j)\n" + onePortLines(reflection(75), Form::RI), false},
        {"version 1: Z normalised to R", "a.s1p",
         "# MHz Z RI R 25\n" +
             onePortLines([](double mhz) { return probeImpedance(mhz) / 25.0; }, Form::RI),
         false},
    };
    // Every case is compared against the same plain 50-ohm file, since they all describe the one
    // probe impedance.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectLoadsAsPlain(c.name, c.text, plain, c.shownCurves);
    }
}

// The two-port cases start from the network's Z at each point. Each form is written from Z, from Y
// = Z^-1 or from S, in its declared order.
TEST_F(TouchstoneForms, TwoPortFormsReadAsTheirPlainFile) {
    std::vector<Matrix> z;
    for (const double mhz : frequenciesMhz) z.push_back(twoPortZ(mhz));
    // One triangle of the matrix stands for the symmetric matrix it gives.
    const auto upper = [](Matrix m) { return Matrix{m[0], m[1], m[1], m[3]}; };
    const auto lower = [](Matrix m) { return Matrix{m[0], m[2], m[2], m[3]}; };
    // The plain file of the network, or of its matrices mirrored, with S from
    // Z or from Y by the textbook formulas.
    const auto plainOfZ = [&](const std::function<Matrix(Matrix)>& mirror) {
        std::vector<Matrix> s;
        for (const Matrix& m : z) s.push_back(scatteringOfZ(mirror(m), 50));
        return plainFile(s, 2);
    };
    const auto plainOfY = [&](const std::function<Matrix(Matrix)>& mirror) {
        std::vector<Matrix> s;
        // The triangle is taken of Y, not of Z, because the Y form lists Y entries. Mirroring Z
        // first would give a different network.
        for (const Matrix& m : z) s.push_back(scatteringOfY(mirror(inverse(m)), 50));
        return plainFile(s, 2);
    };
    const auto same = [](Matrix m) { return m; };
    // Data lines of the matrices `of(Z)`, with the pairs at `order` (indices
    // into N11 N12 N21 N22), each after the first following `between`.
    const auto lines = [&](const std::function<Matrix(const Matrix&)>& of, Form form,
                           std::vector<int> order, const char* between = "") {
        std::string text;
        for (std::size_t i = 0; i < z.size(); ++i) {
            const Matrix m = of(z[i]);
            text += numberText(frequenciesMhz[i]);
            for (std::size_t k = 0; k < order.size(); ++k)
                text += (k == 0 ? "" : between) + pairText(m[order[k]], form);
            text += "\n";
        }
        return text;
    };
    const auto zOf = [](const Matrix& m) { return m; };
    const auto yOf = [](const Matrix& m) { return inverse(m); };
    const auto sOf = [](double r) { return [r](const Matrix& m) { return scatteringOfZ(m, r); }; };
    // 21_12 is the version 1 order, the same one plainFile writes.
    const std::vector<int> order21_12 = {0, 2, 1, 3};
    const std::vector<int> order12_21 = {0, 1, 2, 3};
    const std::string v2 = "[Version] 2.0\n";
    const std::string twoPorts = "[Number of Ports] 2\n";
    struct Case {
        const char* what;
        const char* name;
        std::string text;
        std::string plain;
        bool shownCurves;
    };
    // The two cases against 75 ohms, and Z with a 75 75 reference, set shownCurves false for the
    // same reason as the one-port cases.
    const Case cases[] = {
        {"S, order 12_21", "b.ts",
         v2 + "# MHz S RI R 50\n" + twoPorts + "[Two-Port Data Order] 12_21\n[Network Data]\n" +
             lines(sOf(50), Form::RI, order12_21) + "[End]\n",
         plainOfZ(same), true},
        {"S, order 21_12, magnitude and angle", "b.ts",
         v2 + "# MHz S MA R 50\n" + twoPorts + "[Two-Port Data Order] 21_12\n[Network Data]\n" +
             lines(sOf(50), Form::MA, order21_12),
         plainOfZ(same), true},
        {"Z in ohms, order 12_21", "b.ts",
         v2 + "# MHz Z RI R 50\n" + twoPorts + "[Two-Port Data Order] 12_21\n[Network Data]\n" +
             lines(zOf, Form::RI, order12_21),
         plainOfZ(same), true},
        {"Y in siemens, order 21_12, dB", "b.ts",
         v2 + "# MHz Y DB R 50\n" + twoPorts + "[Two-Port Data Order] 21_12\n[Network Data]\n" +
             lines(yOf, Form::DB, order21_12),
         plainOfY(same), true},
        {"Z, upper triangle", "b.ts",
         v2 + "# MHz Z RI R 50\n" + twoPorts + "[Matrix Format] Upper\n[Network Data]\n" +
             lines(zOf, Form::RI, {0, 1, 3}),
         plainOfZ(upper), true},
        {"Y, lower triangle", "b.ts",
         v2 + "# MHz Y MA R 50\n" + twoPorts + "[Matrix Format] lower\n[Network Data]\n" +
             lines(yOf, Form::MA, {0, 2, 3}),
         plainOfY(lower), true},
        {"Z in ohms against [Reference] 75 75", "b.ts",
         v2 + "# MHz Z RI\n" + twoPorts + "[Reference] 75 75\n[Network Data]\n" +
             lines(zOf, Form::RI, order21_12),
         plainOfZ(same), false},
        {"S against [Reference] values on two lines, which override R", "b.ts",
         v2 + "# MHz S RI R 50\n" + twoPorts + "[Reference]\n75\n75.0\n[Network Data]\n" +
             lines(sOf(75), Form::RI, order21_12),
         plainOfZ(same), false},
        {"each pair on a line of its own, then a noise block", "b.s1p",
         v2 + "# MHz S RI R 50\n" + twoPorts + "[Network Data]\n" +
             lines(sOf(50), Form::RI, order21_12, "\n  ") + "[Noise Data]\n1 2 0.5 30 0.3\n",
         plainOfZ(same), true},
        {"version 1: R of one value per port", "b.s2p",
         "# MHz S RI R 75 75\n" + lines(sOf(75), Form::RI, order21_12), plainOfZ(same), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectLoadsAsPlain(c.name, c.text, c.plain, c.shownCurves);
    }
}

TEST_F(TouchstoneForms, OnlyOneOrTwoPortsAndOnePositiveReferenceImpedance) {
    const std::string data = "1 0.5 0.1\n";
    const std::string v2 = "[Version] 2.0\n";
    struct Case {
        const char* name;
        std::string text;
        const char* message;  // after the quoted file name
    };
    // The expected messages show the reader's own rewrite of what it read. (50-1.5E1J) is reported
    // as (50-15j). Six R values are cut to four and "...". For "50 ohm" only the first token that
    // is not a number is shown.
    const Case cases[] = {
        {"a.s2p", "# MHz S RI R 50 25\n1 0.5 0.1 0.2 0 0.2 0 0.5 0.1\n",
         "'s reference impedance 50 25 is not one positive number of ohms"},
        {"a.ts", v2 + "# MHz S RI R 50\n[Number of Ports] 2\n[Reference] 50 25.0\n[Network Data]\n",
         "'s reference impedance 50 25 is not one positive number of ohms"},
        {"a.ts", v2 + "# MHz S RI\n[Number of Ports] 2\n[Reference]\n50\n25\n[Network Data]\n",
         "'s reference impedance 50 25 is not one positive number of ohms"},
        {"a.s1p", "# MHz S RI R (50+10j)\n" + data,
         "'s reference impedance (50+10j) is not one positive number of ohms"},
        {"a.s1p", "# MHz S RI R (50-1.5E1J)\n" + data,
         "'s reference impedance (50-15j) is not one positive number of ohms"},
        {"a.s1p", "# MHz S RI R 0\n" + data,
         "'s reference impedance 0 is not one positive number of ohms"},
        {"a.s1p", "# MHz S RI R -50\n" + data,
         "'s reference impedance -50 is not one positive number of ohms"},
        {"a.s1p", "# MHz Z RI R 1e-60\n" + data,
         "'s reference impedance 1e-60 is not one positive number of ohms"},
        {"a.ts", v2 + "# MHz Z RI R 50\n[Number of Ports] 1\n[Reference] 0\n" + data,
         "'s reference impedance 0 is not one positive number of ohms"},
        // A [Reference] that gives no number: the option line's R is no stand-in.
        {"a.ts", v2 + "# MHz S RI R 50\n[Number of Ports] 1\n[Reference] abc\n" + data,
         "'s reference impedance abc is not one positive number of ohms"},
        {"a.ts", v2 + "# MHz S RI R 50\n[Number of Ports] 1\n[Reference] (75+-3j)\n" + data,
         "'s reference impedance (75+-3j) is not one positive number of ohms"},
        {"a.ts", v2 + "# MHz S RI R 50\n[Number of Ports] 2\n[Reference]\n50\n50 ohm\n" + data,
         "'s reference impedance ohm is not one positive number of ohms"},
        {"a.ts", v2 + "# MHz S RI R 50\n[Number of Ports] 1\n[Reference]\n[Network Data]\n" + data,
         "'s [Reference] line gives no reference impedance"},
        {"a.s2p", "# MHz S RI R 50 50 50 50 50 25\n" + data,
         "'s reference impedance 50 50 50 50 ... is not one positive number of ohms"},
        {"a.s3p", "# MHz S RI R 50\n" + data, " has 3 ports; vok reads one- and two-port files"},
        {"a.S12P", "# MHz S RI R 50\n" + data, " has 12 ports; vok reads one- and two-port files"},
        {"a.s1p", v2 + "# MHz S RI R 50\n[Number of Ports] 3\n" + data,
         " has 3 ports; vok reads one- and two-port files"},
        {"a.s2p", v2 + "# MHz S RI R 50\n[number of ports] 0\n" + data,
         " has 0 ports; vok reads one- and two-port files"},
        {"a.s3p", v2 + "# MHz S RI R 50 25\n" + data,
         " has 3 ports; vok reads one- and two-port files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each refused file loads no point, so lastIndex stays -1. The message is the quoted full
        // path followed by the case's text.
        loadText(c.name, c.text, *sweep);
        EXPECT_EQ(sweep->lastIndex, -1);
        EXPECT_EQ(describeLoadFailure(load), "'" + dir.file(c.name) + "'" + c.message);
    }
    // A name like that of a three-port file, with the version 2 port count.
    loadText("a.s3p", v2 + "# MHz S RI R 50 25\n[Number of Ports] 1\n[Reference] 50\n" + data,
             *sweep);
    // The [Number of Ports] 1 keyword wins over the .s3p name, so its one data line loads as one
    // point.
    EXPECT_EQ(sweep->lastIndex, 0) << describeLoadFailure(load);
    // Tables are no Touchstone files whatever their name.
    loadText("a.s3p", "#FREQ MHz\n1 50 -20\n", *sweep);
    // A #FREQ table named .s3p is read as a table, not refused for its port count.
    EXPECT_EQ(sweep->lastIndex, 0) << describeLoadFailure(load);
}

TEST_F(TouchstoneForms, ANulByteOnALineThatContinuesTheFirstPointMakesABinaryFile) {
    // The explicit length 25 keeps the NUL and the rest of the line in the string. From a bare
    // literal, std::string would stop at the NUL. The NUL sits on the continuation of the first
    // two-port point.
    const std::string text = "[Version] 2.0\n# MHz S RI\n[Number of Ports] 2\n1 0.5 0.1\n" +
                             std::string("0.2\0 0.1 0.2 0.1 0.5 0.1\n", 25) + "2 0.5 0.1\n";
    loadText("b.ts", text, *sweep);
    // The whole file is refused, not just the point holding the byte. Even the later, well-formed
    // point at 2 MHz does not load.
    EXPECT_EQ(sweep->lastIndex, -1);
    EXPECT_EQ(describeLoadFailure(load), "'" + dir.file("b.ts") + "' is not a text file");
}

// Examples that the Touchstone files of a file library are tested with
// (tests/data, from scikit-rf).
TEST_F(TouchstoneForms, TheExamplesOfAFileLibraryReadAsTheStandardMeansThem) {
    // VOK_TEST_DATA is the directory of the library's example files. It is read as text and loaded
    // under its bare name inside the temporary directory.
    const auto path = [](const char* name) { return std::string(VOK_TEST_DATA) + "/" + name; };
    const auto loadPath = [&](const char* name, Sweep& into) {
        loadText(name, readFileText(path(name)), into);
    };
    // ex_2.ts: version 2, one-port Z in ohms, magnitude and angle.
    loadPath("ex_2.ts", *sweep);
    ASSERT_EQ(sweep->lastIndex, 4) << describeLoadFailure(load);
    EXPECT_EQ(sweep->portCount, 1);
    for (int i = 0; i <= 4; ++i) {
        // ex_2.ts point i has magnitude 11 + i at an angle of 10(i + 1) degrees. Plot 2 holds its
        // real and imaginary parts, compared to within 1e-5.
        const double angle = (i + 1) * 10 * M_PI / 180;
        EXPECT_EQ(sweep->frequency[i], i + 1);
        EXPECT_NEAR(sweep->plotPairs[2].first[i], (11 + i) * std::cos(angle), 1e-5);
        EXPECT_NEAR(sweep->plotPairs[2].second(i), (11 + i) * std::sin(angle), 1e-5);
    }
    // ex_7.ts holds in ohms what its version 1 twin ex_9.s1p holds normalised
    // to 75 ohms: the same impedances, the same soil.
    loadPath("ex_7.ts", *sweep);
    loadPath("ex_9.s1p", *expected);
    ASSERT_EQ(sweep->lastIndex, 4) << describeLoadFailure(load);
    ASSERT_EQ(expected->lastIndex, 4);
    // ex_7.ts is read with a reference impedance of 20 ohms, yet its impedances and soil match
    // those of ex_9.s1p.
    EXPECT_EQ(sweep->referenceImpedance, 20);
    for (int i = 0; i <= 4; ++i) {
        EXPECT_EQ(sweep->frequency[i], expected->frequency[i]);
        EXPECT_NEAR(sweep->plotPairs[2].first[i], expected->plotPairs[2].first[i], 1e-4);
        EXPECT_NEAR(sweep->plotPairs[2].second(i), expected->plotPairs[2].second(i), 1e-4);
        EXPECT_NEAR(sweep->permittivity[i], expected->permittivity[i],
                    1e-4 * expected->permittivity[i]);
        EXPECT_NEAR(sweep->conductivity[i], expected->conductivity[i],
                    1e-4 * expected->conductivity[i]);
    }
    // ex_4.ts: four ports. ex_17.ts: a two-port whose ports have references
    // of 50 and 25 ohms.
    loadPath("ex_4.ts", *sweep);
    // Refused before any point is read. Only the message is checked here.
    EXPECT_EQ(describeLoadFailure(load),
              "'" + dir.file("ex_4.ts") + "' has 4 ports; vok reads one- and two-port files");
    loadPath("ex_17.ts", *sweep);
    EXPECT_EQ(describeLoadFailure(load), "'" + dir.file("ex_17.ts") +
                                             "''s reference impedance 50 25 is not one positive "
                                             "number of ohms");
    // ex_18.s2p: version 1, its noise block begins at a falling frequency.
    loadPath("ex_18.s2p", *sweep);
    // The noise block starts at a frequency lower than the last network point, which ends the
    // network data. Two points load, the second at 22000.
    ASSERT_EQ(sweep->lastIndex, 1);
    EXPECT_EQ(sweep->portCount, 2);
    EXPECT_EQ(sweep->frequency[1], 22000);
}

#ifdef VOK_PROGRAM
// As a user runs vok on them: exit code 1, one line, no results file.
TEST(TouchstoneBatch, RefusedFilesEndWithOneLineAndNoResults) {
    // Copies go into a temporary directory. The program runs there, so its messages show bare file
    // names rather than full paths.
    TempDir dir;
    for (const char* name : {"ex_4.ts", "ex_17.ts", "ex_2.ts"})
        writeFileText(dir.file(name), readFileText(std::string(VOK_TEST_DATA) + "/" + name));
    writeFileText(dir.file("complex.s1p"), "# MHz S RI R (50+10j)\n1 0.5 0.1\n");
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"ex_4.ts", "vok: 'ex_4.ts' has 4 ports; vok reads one- and two-port files\n"},
        {"ex_17.ts",
         "vok: 'ex_17.ts''s reference impedance 50 25 is not one positive number of ohms\n"},
        {"complex.s1p",
         "vok: 'complex.s1p''s reference impedance (50+10j) is not one positive "
         "number of ohms\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each refused file must give exit code 1, that one line on standard error prefixed "vok:
        // ", and no out.txt.
        const ProgramRun run = runProgram(VOK_PROGRAM, {c.name, "out.txt"}, dir.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.standardError, c.message);
        EXPECT_FALSE(fileExists(dir.file("out.txt")));
    }
    const ProgramRun run =
        runProgram(VOK_PROGRAM, {"--dimensions", "300 20 80 10 2 0 0 0 mm d", "ex_2.ts", "out.txt"},
                   dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    // One result record per point of ex_2.ts: five in all.
    EXPECT_EQ(parseResultsText(readFileText(dir.file("out.txt"))).size(), 5u);
}
#endif

}  // namespace
