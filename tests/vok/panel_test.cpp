// The console panel driven through the in-memory console: whole screens (text,
// colours and cursor) after scripted keys and clicks.
#include "vok/panel.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vok/session.h"

using namespace vok;

namespace {

// Three points at 1, 2 and 4 MHz; the read-out at 3 MHz lies half-way
// between the last two.
void fillSweep(Sweep& sweep, int points) {
    // With points 0 the sweep's last index is -1, an empty sweep; more than three points still
    // fill only the three given ones.
    sweep.lastIndex = points - 1;
    // Every value doubles from 2 to 4 MHz, so at 3 MHz the interpolation gives permittivity (20 +
    // 40) / 2 = 30, conductivity 3, skin depth 9 and loss tangent 1.25, shown as 1.3.
    const double frequencies[] = {1, 2, 4};
    const float permittivity[] = {10, 20, 40}, conductivity[] = {1, 2, 4}, skin[] = {3, 6, 12},
                loss[] = {0.5f, 1, 1.5f};
    for (int i = 0; i < points && i < 3; ++i) {
        sweep.frequency[i] = frequencies[i];
        sweep.permittivity[i] = permittivity[i];
        sweep.conductivity[i] = conductivity[i];
        sweep.skinDepth[i] = skin[i];
        sweep.lossTangent[i] = loss[i];
    }
}

// One panel under test: the shell, sweep and fit it draws from, the hooks' counters, and the knobs
// a test sets before start() to shape what the load hook returns.
struct Panel {
    std::unique_ptr<ShellState> shell = std::make_unique<ShellState>();
    std::unique_ptr<Sweep> sweep = std::make_unique<Sweep>();
    std::unique_ptr<FitState> fit = std::make_unique<FitState>();
    // Made only in start(), after the test has changed the shell.
    std::unique_ptr<PanelSession> session;
    int points = 3;
    // Copied into the sweep's fitResidual on every load, whatever the number of points.
    float residuals[3] = {};  // fitResidual of the three points
    // Replaces the 4 MHz permittivity after fillSweep, when there are three points.
    float permittivityAt4Mhz = 40;
    // loads counts calls of the load hook; start() alone makes it 1, so every later rise is a
    // refit.
    int loads = 0, saves = 0;
    // What the openPlot hook answers: false stands for a machine without a display.
    bool display = false;
    int plotOpenings = 0;

    // The geometry is in metres and shown in inches by default: 1 m buried reads 39.370 ", 0.1 m
    // reads 3.937 ", 0.2 m reads 7.874 " and 0.01 m reads 0.394 ".
    Panel() {
        shell->load.measurementPath = "/data/probe.s1p";
        shell->readoutFrequency = 3;
        ProbeGeometry& g = shell->load.geometry;
        g.buriedLength = 1;
        g.exposedLength = 0.1f;
        g.rodSpacing = 0.2f;
        g.rodDiameter = 0.01f;
        g.conductorKind = 1;
        g.conductorSize = 0.00825246f;  // gauge 1/0
    }

    // The session starts by calling the load hook once, which is why tests expect loads to be 1
    // right after start().
    void start() {
        SessionHooks hooks;
        // lastIndex is reset first so that a run with no points leaves an empty sweep rather than
        // the previous one.
        hooks.load = [this](LoadSettings&, Sweep& s, FitState&) {
            ++loads;
            s.lastIndex = -1;
            if (points > 0) fillSweep(s, points);
            for (int i = 0; i < 3; ++i) s.fitResidual[i] = residuals[i];
            if (points >= 3) s.permittivity[2] = permittivityAt4Mhz;
        };
        hooks.save = [this] { ++saves; };
        hooks.openPlot = [this] {
            ++plotOpenings;
            return display;
        };
        session = std::make_unique<PanelSession>(*shell, *sweep, *fit, hooks);
        session->start();
    }
    // The tests expect true while the panel keeps running and false after Escape.
    bool send(const ConsoleEvent& event) { return session->handle(event); }
    void press(ConsoleKey key) { send(ConsoleEvent::keyPress(key)); }
    // A carriage return becomes an Enter press, so "12\r" types 12 and commits it.
    void type(const std::string& text) {
        for (const char c : text)
            send(c == '\r' ? ConsoleEvent::keyPress(ConsoleKey::Enter) : ConsoleEvent::typed(c));
    }
    // Columns and rows are counted from 1, as in the dumps and in grid().cell().
    void click(int column, int row, MouseAction action = MouseAction::LeftPress) {
        send(ConsoleEvent::mouseAt(action, column, row));
    }
    std::string screen() const { return session->grid().dump(); }
    std::string row(int r) const { return session->grid().rowText(r); }
};

// The expected dump: rows padded to 26 columns, all in colour 7 except the
// listed cells (row -> {first column, last column, colour digit}).
struct Span {
    // Columns first to last inclusive, counted from 1; colour is the character the dump shows for
    // that cell, such as '7' or 'E'.
    int row, first, last;
    char colour;
};
// Each text row is padded to 26 columns and closed with "|" so trailing blanks are visible, then
// one colour row per text row follows. Example: Span{4, 15, 20, 'E'} turns cells 15 to 20 of the
// fourth colour row into 'E'.
std::string expectedScreen(std::vector<std::string> rows, const std::vector<Span>& colours,
                           const std::string& cursor) {
    std::string text;
    for (std::string& r : rows) {
        r.resize(26, ' ');
        text += r + "|\n";
    }
    std::vector<std::string> colourRows(rows.size(), std::string(26, '7'));
    for (const Span& s : colours) {
        for (int c = s.first; c <= s.last; ++c) colourRows[s.row - 1][c - 1] = s.colour;
    }
    for (const std::string& r : colourRows) text += r + "\n";
    return text + "cursor " + cursor + "\n";
}

}  // namespace

// The default panel: values read out at 3 MHz half-way between the 2 and 4 MHz points, lengths in
// inches, a wire entered by gauge, and the cursor at column 15 of row 9, the frequency field
// selected at start.
TEST(Panel, ShowsResultsAndAGaugeWireInInches) {
    Panel panel;
    panel.start();
    EXPECT_EQ(
        panel.screen(),
        expectedScreen(
            {"", "        probe.s1p", "", " Permittivity   30.0", " Conductivity    3.0 mS/m",
             " Skin Depth      9.0 ft", " Loss Tangent    1.3", "", " Frequency      3.000 MHz",
             " Rod Buried    39.370 \"", "    Exposed     3.937 \"", "    Spacing     7.874 \"",
             "   Diameter     0.394 \"", " Wire Gauge         0", " Capacitance      0.0 pF", ""},
            {}, "15,9 shown"));
}

// A metric strap adds a Thickness row, lengths turn into millimetres (1 m reads 1000.0 mm) and the
// skin depth into metres. A path with backslashes keeps only its name, cut to 26 columns, and the
// four result values take colour E.
TEST(Panel, ShowsAStrapInMillimetresWithSuppressionOffInYellow) {
    Panel panel;
    ProbeGeometry& g = panel.shell->load.geometry;
    g.metricUnits = 255;
    g.conductorKind = -1;
    g.conductorSize = 0.025f;
    g.strapThickness = 0.001f;
    g.shuntCapacitance = 12.5f;
    panel.shell->load.cmMode = CmMode::CompanionShown;
    panel.shell->load.measurementPath = "C:\\meas\\a-very-long-measurement-name.s1p";
    panel.start();
    EXPECT_EQ(
        panel.screen(),
        expectedScreen(
            {"", "a-very-long-measurement-na", "", " Permittivity   30.0",
             " Conductivity    3.0 mS/m", " Skin Depth      9.0 m", " Loss Tangent    1.3", "",
             " Frequency      3.000 MHz", " Rod Buried    1000.0 mm", "    Exposed     100.0 mm",
             "    Spacing     200.0 mm", "   Diameter      10.0 mm", " Strap Width     25.0 mm",
             "   Thickness      1.0 mm", " Capacitance     12.5 pF", ""},
            {{4, 15, 20, 'E'}, {5, 15, 25, 'E'}, {6, 15, 23, 'E'}, {7, 15, 20, 'E'}},
            "15,9 shown"));
}

// With no points the name turns red, the value columns stay blank and the cursor is hidden. Every
// event below is accepted yet changes nothing, opens no plot and loads nothing; Escape alone ends
// the session, saving once.
TEST(Panel, WithoutDataShowsTheNameInRedAndOnlyEscapeWorks) {
    Panel panel;
    panel.points = 0;
    panel.start();
    const std::string blank = panel.screen();
    EXPECT_EQ(panel.row(2), "        probe.s1p         ");
    EXPECT_EQ(panel.session->grid().cell(9, 2).colour, consoleRed);
    EXPECT_EQ(panel.row(4), " Permittivity             ");
    EXPECT_NE(blank.find("cursor 15,9 hidden"), std::string::npos);

    const ConsoleEvent ignored[] = {
        ConsoleEvent::typed('5'),
        ConsoleEvent::keyPress(ConsoleKey::Enter),
        ConsoleEvent::keyPress(ConsoleKey::Down),
        ConsoleEvent::keyPress(ConsoleKey::End),
        ConsoleEvent::keyPress(ConsoleKey::AltE),
        ConsoleEvent::mouseAt(MouseAction::LeftPress, 3, 4),
        ConsoleEvent::mouseAt(MouseAction::LeftPress, 3, 14),
        ConsoleEvent::mouseAt(MouseAction::WheelDown, 3, 9),
    };
    for (const ConsoleEvent& event : ignored) EXPECT_TRUE(panel.send(event));
    EXPECT_EQ(panel.screen(), blank);
    EXPECT_EQ(panel.plotOpenings, 0);
    EXPECT_EQ(panel.loads, 1);
    EXPECT_FALSE(panel.send(ConsoleEvent::keyPress(ConsoleKey::Escape)));
    EXPECT_EQ(panel.saves, 1);
}

// One point gives no values to show, yet the frequency can still be typed: 12 is stored as typed
// because a single point gives no range to clamp to.
TEST(Panel, OnePointShowsLabelsWithoutValuesAndStillEdits) {
    Panel panel;
    panel.points = 1;
    panel.start();
    EXPECT_EQ(panel.row(4), " Permittivity             ");
    panel.type("12\r");
    EXPECT_EQ(panel.shell->readoutFrequency, 12);  // one point: nothing to clamp to
    EXPECT_EQ(panel.row(9), " Frequency     12.000 MHz ");
}

// units 0 means inches and 255 millimetres; kind 1 is a wire by gauge, 2 a wire by diameter and -1
// a strap. field is how many fields below the frequency the value lies, and stored is in metres.
// Example: 250 inches is limited to 99.999, stored as 99.999 × 0.0254 = 2.5399746 m.
TEST(Panel, CommitsTypedValuesWithTheirUnitsAndLimits) {
    struct Case {
        const char* what;
        std::uint8_t units;
        std::int8_t kind;
        int field;
        const char* typed;
        float ProbeGeometry::*member;
        float stored;
        const char* shown;  // the field's row afterwards
    };
    const Case cases[] = {
        {"buried, inches, limited", 0, 1, 1, "250", &ProbeGeometry::buriedLength, 2.5399746f,
         " Rod Buried    99.999 \"   "},
        {"buried, millimetres, limited", 255, 1, 1, "2540", &ProbeGeometry::buriedLength,
         2.5399746f, " Rod Buried    2540.0 mm  "},
        {"exposed", 0, 1, 2, "12.5", &ProbeGeometry::exposedLength, 12.5f / 39.37008f,
         "    Exposed    12.500 \"   "},
        {"spacing, limited", 255, 1, 3, "300", &ProbeGeometry::rodSpacing, 0.2539746f,
         "    Spacing     254.0 mm  "},
        {"diameter, a point alone is 0", 0, 1, 4, ".", &ProbeGeometry::rodDiameter, 0,
         "   Diameter     0.000 \"   "},
        {"gauge 12", 0, 1, 5, "12", &ProbeGeometry::conductorSize, 0.0020526f,
         " Wire Gauge        12     "},
        {"gauge 0 is the 1/0 wire", 0, 1, 5, "0", &ProbeGeometry::conductorSize, 0.0082515f,
         " Wire Gauge         0     "},
        {"gauge 50 stops at the thinnest wire", 0, 1, 5, "50", &ProbeGeometry::conductorSize,
         0.0000799f, " Wire Gauge        40     "},
        {"gauge between two sizes", 0, 1, 5, "12.5", &ProbeGeometry::conductorSize, 0.0019372f,
         " Wire Gauge     12.50     "},
        {"wire diameter, inches", 0, 2, 5, "0.1", &ProbeGeometry::conductorSize, 0.00254f,
         " Wire Diam     0.1000 \"   "},
        {"strap width, mm, limited", 255, -1, 5, "150", &ProbeGeometry::conductorSize, 0.0999f,
         " Strap Width     99.9 mm  "},
        {"strap thickness, mm", 255, -1, 6, "2", &ProbeGeometry::strapThickness, 0.002f,
         "   Thickness      2.0 mm  "},
        {"capacitance, strap", 0, -1, 7, "-150", &ProbeGeometry::shuntCapacitance, -99.9f,
         " Capacitance    -99.9 pF  "},
        {"capacitance, wire", 0, 1, 6, "5.5.5", &ProbeGeometry::shuntCapacitance, 5.5f,
         " Capacitance      5.5 pF  "},
        {"capacitance, a minus alone is 0", 0, 1, 6, "-", &ProbeGeometry::shuntCapacitance, 0,
         " Capacitance      0.0 pF  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Panel panel;
        panel.shell->load.geometry.metricUnits = c.units;
        panel.shell->load.geometry.conductorKind = c.kind;
        panel.start();
        // Selection starts on the frequency, field 0, so c.field presses of Down reach the wanted
        // field, shown on row 9 + c.field.
        for (int i = 0; i < c.field; ++i) panel.press(ConsoleKey::Down);
        panel.type(c.typed);
        EXPECT_EQ(panel.loads, 1);
        panel.type("\r");
        EXPECT_EQ(panel.loads, 2);  // every change of the probe refits
        // Relative tolerance, with a floor so that values of 0 can still be compared.
        EXPECT_NEAR(panel.shell->load.geometry.*c.member, c.stored,
                    1e-6f * std::max(1.0f, std::abs(c.stored)) + 5e-8f);
        EXPECT_EQ(panel.row(9 + c.field), c.shown);
        EXPECT_TRUE(panel.shell->inputBuffer.empty());
    }
}

// Down selects the buried length on row 10; the cursor moves one column for each character taken,
// from 15 to 17 after "12".
TEST(Panel, TypingBlanksTheValueEchoesAndBackspaceRestoresIt) {
    Panel panel;
    panel.start();
    panel.press(ConsoleKey::Down);
    panel.type("1x-2");  // a letter, and a minus outside the capacitance field, are not taken
    EXPECT_EQ(panel.row(10),
              " Rod Buried   12          ");  // the 11 cells from column 15 are blanked
    EXPECT_NE(panel.screen().find("cursor 17,10 shown"), std::string::npos);

    // While typing, clicks and navigation keys are ignored.
    panel.click(3, 12);
    panel.press(ConsoleKey::Down);
    panel.press(ConsoleKey::AltE);
    // The selection is still the buried length, field 1.
    EXPECT_EQ(panel.shell->selectedField, 1);

    panel.press(ConsoleKey::Backspace);
    EXPECT_EQ(panel.row(10), " Rod Buried   1           ");
    panel.press(ConsoleKey::Backspace);
    // Deleting the last typed character gives the stored value back and puts the cursor at column
    // 15 again.
    EXPECT_EQ(panel.row(10), " Rod Buried    39.370 \"   ");
    EXPECT_NE(panel.screen().find("cursor 15,10 shown"), std::string::npos);

    panel.type("12345678901");  // the eleventh character is not taken
    // The input holds at most ten characters.
    EXPECT_EQ(panel.shell->inputBuffer, "1234567890");
    EXPECT_EQ(panel.row(10), " Rod Buried   1234567890  ");
    // Nothing was committed, so there was no refit.
    EXPECT_EQ(panel.loads, 1);
}

// With a wire by gauge the fields run from 0 to 6. Up from 0 and Down from 6 wrap around, Enter
// moves like Down, End and PageDown go to the last field, Home and PageUp to the first, the wheel
// works wherever the pointer is, and an unknown extended key does nothing.
TEST(Panel, KeysAndTheWheelMoveBetweenFieldsWithWrapAround) {
    struct Step {
        ConsoleEvent event;
        int field;
    };
    const Step steps[] = {
        {ConsoleEvent::keyPress(ConsoleKey::Up), 6},
        {ConsoleEvent::keyPress(ConsoleKey::Enter), 0},
        {ConsoleEvent::keyPress(ConsoleKey::Down), 1},
        {ConsoleEvent::keyPress(ConsoleKey::End), 6},
        {ConsoleEvent::keyPress(ConsoleKey::Down), 0},
        {ConsoleEvent::keyPress(ConsoleKey::PageDown), 6},
        {ConsoleEvent::keyPress(ConsoleKey::Home), 0},
        {ConsoleEvent::mouseAt(MouseAction::WheelUp, 40, 30), 6},
        {ConsoleEvent::mouseAt(MouseAction::WheelDown, 1, 1), 0},
        {ConsoleEvent::keyPress(ConsoleKey::Down), 1},
        {ConsoleEvent::keyPress(ConsoleKey::PageUp), 0},
        {ConsoleEvent::keyPress(ConsoleKey::OtherExtended), 0},
    };
    Panel panel;
    panel.start();
    for (const Step& step : steps) {
        panel.send(step.event);
        EXPECT_EQ(panel.shell->selectedField, step.field);
        // The shell's cursor row and the grid's always sit nine rows below the field's index.
        EXPECT_EQ(panel.shell->cursorRow, step.field + 9);
        EXPECT_EQ(panel.session->grid().cursorRow(), step.field + 9);
    }
    EXPECT_EQ(panel.loads, 1);
}

// Clicks select the field of the row clicked, except in the gap between value and unit or below
// the last field. A click on "Gauge" turns the same wire into a diameter, 0.00825246 m / 0.0254 =
// 0.3249 ", without a refit; a click on a unit switches every length, and refits since the skin
// depth changes unit.
TEST(Panel, ClicksSelectRowsAndSwitchUnitsAndConductorEntry) {
    Panel panel;
    panel.start();
    panel.click(21, 12);  // on the spacing row's text
    EXPECT_EQ(panel.shell->selectedField, 3);
    panel.click(22, 13);  // between the value and the unit: nothing
    EXPECT_EQ(panel.shell->selectedField, 3);
    panel.click(26, 9);  // the frequency row counts across its whole width
    EXPECT_EQ(panel.shell->selectedField, 0);
    panel.click(10, 16);  // below the last field
    EXPECT_EQ(panel.shell->selectedField, 0);

    panel.click(24, 14);  // a gauge has no unit to click, and the unit column selects nothing
    EXPECT_EQ(panel.shell->load.geometry.metricUnits, 0);
    EXPECT_EQ(panel.shell->selectedField, 0);
    panel.click(8, 14);  // "Gauge": the same wire, entered as a diameter
    EXPECT_EQ(panel.shell->load.geometry.conductorKind, 2);
    EXPECT_EQ(panel.row(14), " Wire Diam     0.3249 \"   ");
    EXPECT_EQ(panel.loads, 1);
    panel.click(23, 14);  // the diameter's unit
    EXPECT_EQ(panel.shell->load.geometry.metricUnits, 255);
    EXPECT_EQ(panel.row(14), " Wire Diam        8.3 mm  ");
    EXPECT_EQ(panel.row(6), " Skin Depth      9.0 m    ");
    EXPECT_EQ(panel.loads, 2);  // the skin depth changes unit: refit
    panel.click(26, 10);
    EXPECT_EQ(panel.shell->load.geometry.metricUnits, 0);
}

// Turning the wire into a strap adds a thickness row, so the capacitance moves from field 6 on row
// 15 to field 7 on row 16 and the cursor follows it. Turning the strap back into a wire removes
// that row and puts the selection on the conductor, field 5.
TEST(Panel, WireAndStrapExchangeKeepsTheCursorOnItsField) {
    Panel panel;
    panel.start();
    panel.press(ConsoleKey::End);  // capacitance, row 15
    panel.click(2, 14);            // "Wire" -> strap
    EXPECT_EQ(panel.shell->load.geometry.conductorKind, -1);
    EXPECT_EQ(panel.shell->selectedField, 7);
    EXPECT_EQ(panel.session->grid().rows(), 17);
    EXPECT_EQ(panel.row(15), "   Thickness   0.0000 \"   ");
    EXPECT_EQ(panel.row(16), " Capacitance      0.0 pF  ");
    EXPECT_NE(panel.screen().find("cursor 15,16 shown"), std::string::npos);
    EXPECT_EQ(panel.loads, 2);

    panel.press(ConsoleKey::Up);  // thickness
    panel.click(6, 14);           // "Strap" -> wire by gauge again
    EXPECT_EQ(panel.shell->load.geometry.conductorKind, 1);
    EXPECT_EQ(panel.shell->selectedField, 5);
    EXPECT_EQ(panel.shell->fieldCount, 7);
    EXPECT_EQ(panel.session->grid().rows(), 16);
    EXPECT_EQ(panel.row(15), " Capacitance      0.0 pF  ");
}

// A zero conductor kind is shown as a strap without a thickness row, and clicks on its label leave
// the kind at 0; fields still work, as the capacitance one field below takes 3.
TEST(Panel, AnAllZeroProbeShowsAStrapWithoutThicknessThatCannotBeSwitched) {
    Panel panel;
    panel.shell->load.geometry = ProbeGeometry{};
    panel.start();
    EXPECT_EQ(panel.row(14), " Strap Width   0.0000 \"   ");
    EXPECT_EQ(panel.row(15), " Capacitance      0.0 pF  ");
    panel.click(2, 14);
    EXPECT_EQ(panel.shell->load.geometry.conductorKind, 0);
    panel.click(9, 14);
    EXPECT_EQ(panel.shell->load.geometry.conductorKind, 0);
    EXPECT_EQ(panel.shell->selectedField, 5);
    panel.press(ConsoleKey::Down);
    panel.type("3\r");
    EXPECT_EQ(panel.shell->load.geometry.shuntCapacitance, 3);
}

// A right click anywhere toggles a suppressed companion file to shown, marks the next load as
// something other than a plain reload and loads again, and the results turn yellow. When there is
// no companion file the click does nothing and does not load.
TEST(Panel, RightClickSwitchesCommonModeAndKeepsItOnReload) {
    Panel panel;
    panel.shell->load.cmMode = CmMode::CompanionSuppressed;
    panel.start();
    panel.click(1, 1, MouseAction::RightPress);
    EXPECT_EQ(panel.shell->load.cmMode, CmMode::CompanionShown);
    EXPECT_GT(panel.shell->load.loadOrigin, LoadOrigin::Reload);
    EXPECT_EQ(panel.loads, 2);
    EXPECT_EQ(panel.session->grid().cell(15, 4).colour, consoleYellow);

    Panel without;
    without.start();
    without.click(1, 1, MouseAction::RightPress);
    EXPECT_EQ(without.shell->load.cmMode, CmMode::None);
    EXPECT_EQ(without.loads, 1);
}

// A frequency below the first point is raised to 1 MHz and one above the last is lowered to 4 MHz.
// Between points the values are interpolated: 1.5 MHz gives (10 + 20) / 2 = 15. Nothing is loaded
// again.
TEST(Panel, ReadOutFrequencyIsClampedToTheDataAndInterpolated) {
    struct Case {
        const char* typed;
        float frequency;
        const char* permittivity;
    };
    const Case cases[] = {{"0.001", 1, " Permittivity   10.0      "},
                          {"4.5", 4, " Permittivity   40.0      "},
                          {"1.5", 1.5f, " Permittivity   15.0      "},
                          {"2", 2, " Permittivity   20.0      "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Panel panel;
        panel.start();
        panel.type(std::string(c.typed) + "\r");
        EXPECT_EQ(panel.shell->readoutFrequency, c.frequency);
        EXPECT_EQ(panel.row(4), c.permittivity);
        EXPECT_EQ(panel.loads, 1);  // the read-out needs no new load
    }
}

// A left click on the results row asks for the plot. Without a display the notice fills row 16 and
// stays through a plain move, until a committed value redraws the panel; with a display the plot
// opens and the file is loaded again when it closes.
TEST(Panel, AClickOnTheResultsWithoutADisplaySaysSoInTheLastRow) {
    Panel panel;
    panel.start();
    const std::string before = panel.screen();
    panel.click(5, 2);
    EXPECT_EQ(panel.plotOpenings, 1);
    EXPECT_EQ(panel.row(16), "No display available      ");
    EXPECT_EQ(panel.loads, 1);
    panel.press(ConsoleKey::Down);  // the notice stays until something is redrawn
    EXPECT_EQ(panel.row(16), "No display available      ");
    panel.press(ConsoleKey::Up);
    panel.type("5\r");
    EXPECT_EQ(panel.row(16), std::string(26, ' '));

    panel.display = true;  // the window opens; closing it reloads the file
    panel.click(20, 7);
    EXPECT_EQ(panel.plotOpenings, 2);
    EXPECT_EQ(panel.loads, 2);
    EXPECT_EQ(panel.row(16), std::string(26, ' '));
}

// Where the read-out takes its values from a point where no soil fits (the
// 4 MHz point here), the values are red and the notice row says so; values
// from points that fit look as always.
TEST(Panel, ReadOutFromAPointWhereNoSoilFitsIsRedWithANotice) {
    const std::string notice = "No soil fits the data here";
    struct Case {
        const char* typed;
        bool unfitted;
    };
    // 3 MHz is interpolated between the 2 and 4 MHz points and so takes a share of the bad one; 2
    // MHz sits on a good point and 1.5 MHz lies between good ones.
    const Case cases[] = {{"3", true}, {"4", true}, {"2", false}, {"1.5", false}};
    for (const bool belowOne : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            Panel panel;
            panel.shell->load.cmMode =
                CmMode::CompanionShown;  // red wins over the yellow of suppression off
            if (belowOne) {
                // A point counts as unfitted either when its permittivity is below 1 or when its
                // residual is above 0.001.
                panel.permittivityAt4Mhz = 0.9f;  // fitted, but below that of empty space
            } else {
                panel.residuals[2] = 0.0011f;
            }
            // A residual of exactly 0.001 still counts as a fit, so the 2 MHz point stays good in
            // both rounds.
            panel.residuals[1] = 0.001f;  // at the limit: still a fit
            panel.start();
            panel.type(std::string(c.typed) + "\r");
            const std::string expectedRow = c.unfitted ? notice : std::string(26, ' ');
            EXPECT_EQ(panel.row(16), expectedRow);
            for (int row = 4; row <= 7; ++row) {
                // Column 18 lies inside each of the four result values on rows 4 to 7.
                EXPECT_EQ(panel.session->grid().cell(18, row).colour,
                          c.unfitted ? consoleRed : consoleYellow)
                    << "row " << row;
            }
        }
    }

    // A notice of the program's own (no display) takes the row first.
    Panel panel;
    // A residual of 1 makes the 4 MHz point unfitted, so the notice appears right after start, at
    // the default read-out of 3 MHz.
    panel.residuals[2] = 1;
    panel.start();
    EXPECT_EQ(panel.row(16), notice);
    panel.click(5, 2);
    EXPECT_EQ(panel.row(16), "No display available      ");
}

// Whole gauges show no decimals, sizes between two gauges show two, wires thicker than gauge 0
// show as 2/0 or 3/0, and anything thinner than gauge 40 shows as 40.
TEST(Panel, ShowsAWireAsAWholeGaugeAFractionOrAnOughtSize) {
    struct Case {
        float diameter;  // m
        const char* shown;
    };
    const Case cases[] = {
        {0.00825246f, " Wire Gauge         0     "}, {0.0020526f, " Wire Gauge        12     "},
        {0.0019372f, " Wire Gauge     12.50     "},  {0.0092f, " Wire Gauge       2/0     "},
        {0.01f, " Wire Gauge       3/0     "},       {0.0000799f, " Wire Gauge        40     "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diameter);
        Panel panel;
        panel.shell->load.geometry.conductorSize = c.diameter;
        panel.start();
        EXPECT_EQ(panel.row(14), c.shown);
    }
}

// A file name is UTF-8 text: one cell per character (two for a wide one),
// centred by the columns it takes and cut at a whole character. Bytes of no
// valid character show as "?" each, as before.
TEST(Panel, ShowsUtf8FileNamesCentredByTheirColumns) {
    const struct {
        const char* path;
        // The expected row is 26 columns wide, and wide characters take two columns each, so it
        // can be longer than 26 bytes.
        const char* row;  // row 2 as UTF-8, 26 columns
        int firstColumn;  // where the name starts
    } cases[] = {
        {"/data/probe.s1p", "        probe.s1p         ", 9},
        {"/data/\xC5\xBC\xC3\xB3\xC5\x82w.s1p", "         \xC5\xBC\xC3\xB3\xC5\x82w.s1p         ",
         10},
        {"/d/\xE6\xB8\xAC\xE5\xAE\x9A.s1p", "         \xE6\xB8\xAC\xE5\xAE\x9A.s1p         ", 10},
        {"/d/\xE9t\xE9.s1p", "         ?t?.s1p          ", 10},
        {"/d/e\xCC\x81.s1p", "          e.s1p           ", 11},  // a combining accent takes no cell
        {"/d/\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.s1p",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         1},
        // 27 columns of which the last is half of a wide character: cut before it.
        {"/d/abcdefghijklmnopqrstuvwxy\xE6\xB8\xAC", "abcdefghijklmnopqrstuvwxy ", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Panel panel;
        panel.shell->load.measurementPath = c.path;
        panel.start();
        EXPECT_EQ(panel.row(2), c.row);
        // The cell at firstColumn holds a character and the cell before it a blank, which fixes
        // where the centred name begins.
        EXPECT_NE(panel.session->grid().cell(c.firstColumn, 2).character, U' ');
        if (c.firstColumn > 1) {
            EXPECT_EQ(panel.session->grid().cell(c.firstColumn - 1, 2).character, U' ');
        }
    }
}
