// The console panel. Rows and columns are 1-based, as the console counts them:
//
//   row 2      file name, centred; red when nothing is loaded
//   rows 4-7   permittivity, conductivity, skin depth, loss tangent at the
//              read-out frequency (yellow while common-mode suppression is off,
//              red where no soil fits the measurement)
//   row 9      field 0, the read-out frequency
//   rows 10-13 fields 1-4, the rods
//   row 14     field 5, the connecting wire or strap
//   row 15     field 6 for a strap: its thickness
//   last field the shunt capacitance; below it one blank row for notices
//              (among them that no soil fits at the read-out frequency)
//   last row   with an instrument (--sweep): the instrument and its grid, or
//              what to do about it (yellow)
//
// Without a probe that a fit can use, rows 4-7 say how to type one in in
// place of the results. `?`, F1 and the keys the panel does not know list its
// keys over the whole panel until the next key.
#include "vok/panel.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "common/file_name.h"
#include "common/picture_template.h"
#include "model/complex.h"

namespace vok {

namespace {

constexpr int firstFieldRow = 9;
constexpr int conductorRow = 14;
constexpr int conductorField = 5;
constexpr int lastResultRow = 7;
constexpr int unitColumn = 23;
constexpr int blankedCells = 11;  // cleared from valueColumn when typing starts

constexpr double inchesPerMetre = 39.37008;
constexpr double millimetresPerMetre = 1000;
constexpr double longRodLimit = 2.5399746;       // m, just under 100 inches
constexpr double shortRodLimit = 0.2539746;      // m, just under 10 inches
constexpr double smallestConductor = 0.0000799;  // m
constexpr double largestConductor = 0.0999;      // m
constexpr double capacitanceLimit = 99.9;        // pF

std::string filled(std::string_view picture, float value) {
    PictureTemplate statement;
    std::string out;
    beginTemplate(statement, picture);
    putReal(statement, value, FieldEnding::Continue, out);
    endTemplate(statement, out);
    return out;
}

std::string filledInteger(std::string_view picture, std::int64_t value) {
    PictureTemplate statement;
    std::string out;
    beginTemplate(statement, picture);
    putInteger(statement, value, FieldEnding::Continue, out);
    endTemplate(statement, out);
    return out;
}

std::string filledWithText(std::string_view picture, float value, std::string_view text) {
    PictureTemplate statement;
    std::string out;
    beginTemplate(statement, picture);
    putReal(statement, value, FieldEnding::Continue, out);
    putText(statement, text, FieldEnding::Continue, out);
    endTemplate(statement, out);
    return out;
}

void printAt(ConsoleGrid& grid, int column, int row, std::string_view text) {
    grid.moveCursor(column, row);
    grid.write(text);
}

bool metric(const ShellState& shell) {
    return shell.load.geometry.metricUnits != 0;
}

double unitFactor(const ShellState& shell) {
    return metric(shell) ? millimetresPerMetre : inchesPerMetre;
}

// Picture of a length in the conductor and thickness rows (10 characters).
std::string_view unitPicture(const ShellState& shell) {
    return metric(shell) ? "  ##.# mm " : "#.#### \"  ";
}

int fieldCountFor(std::int8_t conductorKind) {
    return hasStrapThickness(conductorKind) ? 8 : 7;
}

// The read-out: the two points around the frequency and the weight of the upper one.
struct Readout {
    bool valid = false;
    double frequency = 0;  // MHz, moved into the data's range
    int upper = 0;
    double weight = 0;
};

Readout lookUp(float readoutFrequency, const Sweep& sweep) {
    Readout readout;
    const int last = sweep.lastIndex;
    if (last <= 0) return readout;
    double f = readoutFrequency;
    int i = 0;
    while (i <= last && !(f < sweep.frequency[i])) ++i;
    if (i > last) {
        f = sweep.frequency[last];
        i = last;
    } else if (i == 0) {
        f = sweep.frequency[0];
        i = 1;
    }
    const double below = sweep.frequency[i - 1];
    const double above = sweep.frequency[i];
    readout.valid = true;
    readout.frequency = f;
    readout.upper = i;
    // Equal neighbouring frequencies (possible in impedance tables) have no
    // interval to interpolate in.
    readout.weight = above > below ? (f - below) / (above - below) : (f >= above ? 1.0 : 0.0);
    return readout;
}

// True when a point that the read-out's values come from is one where no soil
// fits: the read-out frequency falls on such a point or next to one.
bool readoutUnfitted(const Readout& readout, const Sweep& sweep) {
    return (readout.weight < 1 && !soilFits(sweep, readout.upper - 1)) ||
           (readout.weight > 0 && !soilFits(sweep, readout.upper));
}

float interpolated(const float* column, const Readout& readout) {
    const double t = readout.weight;
    return static_cast<float>((1 - t) * column[readout.upper - 1] + t * column[readout.upper]);
}

std::string conductorText(const ShellState& shell) {
    const ProbeGeometry& geometry = shell.load.geometry;
    if (geometry.conductorKind == wireByGauge) {
        const double gauge = wireGaugeForDiameter(geometry.conductorSize);
        if (!(std::fabs(gauge) < 1e6))
            return filled(" Wire Gauge     ##.##   ", static_cast<float>(gauge));
        const std::int32_t nearest = roundToInt(gauge);
        if (nearest < 0) return filledInteger(" Wire Gauge      ##/0   ", 1 - nearest);
        if (std::fabs(gauge - nearest) >= 0.005) {
            return filled(" Wire Gauge     ##.##   ", static_cast<float>(gauge));
        }
        return filledInteger(" Wire Gauge        ##   ", nearest);
    }
    const std::string label =
        geometry.conductorKind == wireByDiameter ? " Wire Diam     " : " Strap Width   ";
    return filled(label + std::string(unitPicture(shell)),
                  static_cast<float>(geometry.conductorSize * unitFactor(shell)));
}

void drawRods(const ShellState& shell, ConsoleGrid& grid) {
    static constexpr std::string_view inchPictures[] = {
        " Rod Buried  ####.### \" ", "    Exposed  ####.### \" ", "    Spacing   ###.### \" ",
        "   Diameter   ###.### \" "};
    static constexpr std::string_view millimetrePictures[] = {
        " Rod Buried    ####.# mm", "    Exposed    ####.# mm", "    Spacing     ###.# mm",
        "   Diameter     ###.# mm"};
    const ProbeGeometry& geometry = shell.load.geometry;
    const float lengths[] = {geometry.buriedLength, geometry.exposedLength, geometry.rodSpacing,
                             geometry.rodDiameter};
    const auto& pictures = metric(shell) ? millimetrePictures : inchPictures;
    for (int rod = 0; rod < 4; ++rod) {
        printAt(grid, 1, firstFieldRow + 1 + rod,
                filled(pictures[rod], static_cast<float>(lengths[rod] * unitFactor(shell))));
    }
}

// In place of the results when no probe is described (a first run, no
// vok.ini) or the one typed so far has no soil to fit (a length still 0).
bool drawProbeHowTo(const ShellState& shell, const Sweep& sweep, ConsoleGrid& grid) {
    const ProbeFault fault = probeFault(shell.load.geometry);
    if (fault == ProbeFault::None || sweep.lastIndex < 0) return false;
    printAt(grid, 1, 4,
            fault == ProbeFault::NotDescribed ? " No probe is described:"
                                              : " The probe is incomplete:");
    printAt(grid, 1, 5, " pick a size with Up or");
    printAt(grid, 1, 6, " Down, type it and Enter;");
    printAt(grid, 1, 7, " ? lists the keys");
    return true;
}

void drawKeys(const ShellState& shell, ConsoleGrid& grid) {
    static constexpr std::string_view keys[] = {
        " The panel's keys",         "",
        " Up, Down   pick a field",  " 0-9 . -    type a value",
        " Enter      take it",       " Backspace  undo a digit",
        " Home, End  first, last",   " u          mm or inches",
        " Alt+E      results file",  " Esc        save and quit",
        " Click the results: plot",  " Click Wire: wire, strap",
        " Right click: common mode",
    };
    int row = 1;
    for (const std::string_view line : keys) printAt(grid, 1, row++, line);
    if (!shell.instrumentRow.empty()) printAt(grid, 1, row++, " F5         sweep again");
    printAt(grid, 1, row + 1, " Any key goes back");
    grid.showCursor(false);
}

bool drawResults(const ShellState& shell, const Sweep& sweep, ConsoleGrid& grid) {
    static constexpr std::string_view labels[] = {
        " Permittivity            ", " Conductivity            ", " Skin Depth              ",
        " Loss Tangent            "};
    if (drawProbeHowTo(shell, sweep, grid)) return false;
    for (int row = 0; row < 4; ++row) printAt(grid, 1, 4 + row, labels[row]);
    const Readout readout = lookUp(shell.readoutFrequency, sweep);
    if (!readout.valid) return false;
    if (readoutUnfitted(readout, sweep))
        grid.setColour(consoleRed);
    else
        grid.setColour(suppressionOff(shell.load.cmMode) ? consoleYellow : consoleNormal);
    printAt(grid, valueColumn, 4, filled("####.#", interpolated(sweep.permittivity, readout)));
    printAt(grid, valueColumn, 5, filled("####.# mS/m", interpolated(sweep.conductivity, readout)));
    printAt(grid, valueColumn, 6,
            filledWithText("####.# &", interpolated(sweep.skinDepth, readout),
                           metric(shell) ? "m " : "ft"));
    printAt(grid, valueColumn, 7, filled("####.#", interpolated(sweep.lossTangent, readout)));
    grid.setColour(consoleNormal);
    return true;
}

// The number at the start of the typed text: its longest prefix that reads as
// a decimal number, 0 when there is none.
float typedValue(const std::string& text) {
    float value = 0;
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return result.ec == std::errc() ? value : 0.0f;
}

float limitedLength(double metres, double limit) {
    return static_cast<float>(metres > limit ? limit : metres);
}

PanelAction commitField(ShellState& shell) {
    const double v = typedValue(shell.inputBuffer);
    shell.inputBuffer.clear();
    ProbeGeometry& geometry = shell.load.geometry;
    const double u = unitFactor(shell);
    const int field = shell.selectedField;
    if (field == 0) {
        shell.readoutFrequency = static_cast<float>(v);
        return PanelAction::Redraw;
    }
    if (field == shell.fieldCount - 1) {
        geometry.shuntCapacitance = static_cast<float>(
            std::fabs(v) <= capacitanceLimit ? v : std::copysign(capacitanceLimit, v));
        return PanelAction::Reload;
    }
    switch (field) {
        case 1:
            geometry.buriedLength = limitedLength(v / u, longRodLimit);
            break;
        case 2:
            geometry.exposedLength = limitedLength(v / u, longRodLimit);
            break;
        case 3:
            geometry.rodSpacing = limitedLength(v / u, shortRodLimit);
            break;
        case 4:
            geometry.rodDiameter = limitedLength(v / u, shortRodLimit);
            break;
        case conductorField: {
            double d = 0;
            if (geometry.conductorKind == wireByGauge) {
                d = wireDiameterForGauge(v);
            } else {
                d = v * (metric(shell) ? 0.001 : 0.0254);
            }
            if (d < smallestConductor) d = smallestConductor;
            if (d > largestConductor) d = largestConductor;
            geometry.conductorSize = static_cast<float>(d);
            break;
        }
        default:  // the strap's thickness
            geometry.strapThickness = limitedLength(v / u, largestConductor);
            break;
    }
    return PanelAction::Reload;
}

void selectField(ShellState& shell, int field) {
    shell.selectedField = field;
    shell.cursorRow = field + firstFieldRow;
}

void nextField(ShellState& shell) {
    selectField(shell, (shell.selectedField + 1) % shell.fieldCount);
}

void previousField(ShellState& shell) {
    selectField(shell, shell.selectedField <= 0 ? shell.fieldCount - 1 : shell.selectedField - 1);
}

// Rows 10-13 always show a length unit; row 14 unless the wire is given by
// gauge; row 15 for a strap's thickness.
int lastUnitRow(std::int8_t conductorKind) {
    return 13 + (conductorKind != wireByGauge ? 1 : 0) + (hasStrapThickness(conductorKind) ? 1 : 0);
}

PanelAction handleMouse(ShellState& shell, const ConsoleEvent& event) {
    ProbeGeometry& geometry = shell.load.geometry;
    const int r = event.row;
    const int c = event.column;
    switch (event.mouse) {
        case MouseAction::LeftPress:
            if (r <= lastResultRow) return PanelAction::OpenPlot;
            if (r == conductorRow && c <= 6) {  // "Wire" or "Strap": exchange the two
                geometry.conductorKind = wireStrapExchanged(geometry.conductorKind);
                if (isWire(geometry.conductorKind) && shell.selectedField > conductorField)
                    --shell.selectedField;
                if (hasStrapThickness(geometry.conductorKind) && shell.selectedField == 6)
                    shell.selectedField = 7;
                shell.cursorRow = shell.selectedField + firstFieldRow;
                setFieldLayout(shell);
                return PanelAction::Reload;
            }
            if (r == conductorRow && c >= 7 && c <= 11 && isWire(geometry.conductorKind)) {
                // "Gauge" or "Diam": the same wire, entered the other way.
                geometry.conductorKind = gaugeDiameterExchanged(geometry.conductorKind);
                return PanelAction::Redraw;
            }
            if (r >= 10 && r <= lastUnitRow(geometry.conductorKind) && c >= unitColumn) {
                geometry.metricUnits = static_cast<std::uint8_t>(~geometry.metricUnits);
                return PanelAction::Reload;  // the skin depth changes unit too
            }
            if (r >= firstFieldRow && r <= shell.lastFieldRow && (c <= 21 || r == firstFieldRow)) {
                selectField(shell, r - firstFieldRow);
                return PanelAction::Update;
            }
            return PanelAction::None;
        case MouseAction::RightPress:
            if (shell.load.cmMode == CmMode::None) return PanelAction::None;
            shell.load.cmMode = switchedCmMode(shell.load.cmMode);
            // A positive origin makes the reload keep the new setting.
            shell.load.loadOrigin = switchedReloadOrigin(shell.load.loadOrigin);
            return PanelAction::Reload;
        case MouseAction::WheelUp:
            previousField(shell);
            return PanelAction::Update;
        case MouseAction::WheelDown:
            nextField(shell);
            return PanelAction::Update;
        case MouseAction::None:
            break;
    }
    return PanelAction::None;
}

}  // namespace

void setFieldLayout(ShellState& shell) {
    shell.fieldCount = fieldCountFor(shell.load.geometry.conductorKind);
    shell.lastFieldRow = shell.fieldCount + 8;
    if (shell.selectedField >= shell.fieldCount) selectField(shell, shell.fieldCount - 1);
}

int panelRows(const ShellState& shell) {
    return (hasStrapThickness(shell.load.geometry.conductorKind) ? 17 : 16) +
           (shell.instrumentRow.empty() ? 0 : 1);
}

void clampReadoutFrequency(ShellState& shell, const Sweep& sweep) {
    const Readout readout = lookUp(shell.readoutFrequency, sweep);
    if (readout.valid) shell.readoutFrequency = static_cast<float>(readout.frequency);
}

void drawPanel(const ShellState& shell, const Sweep& sweep, ConsoleGrid& grid) {
    const int rows = panelRows(shell);
    if (grid.columns() != panelColumns || grid.rows() != rows) {
        grid.resize(panelColumns, rows);
    } else {
        grid.clear();
    }
    grid.setColour(consoleNormal);
    if (shell.showingKeys) {
        drawKeys(shell, grid);
        return;
    }

    // The name is UTF-8 text (the file name's bytes): centred by the columns
    // it takes on the screen, cut at a whole character.
    const std::string_view name =
        textWithinColumns(fileNamePart(shell.load.measurementPath), panelColumns);
    grid.setColour(sweep.lastIndex == -1 ? consoleRed : consoleNormal);
    printAt(grid, (panelColumns - textColumns(name)) / 2 + 1, 2, name);
    grid.setColour(consoleNormal);

    const bool results = drawResults(shell, sweep, grid);
    printAt(grid, 1, firstFieldRow, filled(" Frequency    ###.### MHz", shell.readoutFrequency));
    drawRods(shell, grid);
    printAt(grid, 1, conductorRow, conductorText(shell));
    const ProbeGeometry& geometry = shell.load.geometry;
    int row = conductorRow + 1;
    if (hasStrapThickness(geometry.conductorKind)) {
        printAt(grid, 1, row++,
                filled("   Thickness   " + std::string(unitPicture(shell)),
                       static_cast<float>(geometry.strapThickness * unitFactor(shell))));
    }
    printAt(grid, 1, row++, filled(" Capacitance    ###.# pF", geometry.shuntCapacitance));
    printAt(grid, 1, row, std::string(panelColumns, ' '));
    if (!shell.panelNotice.empty()) {
        printAt(grid, 1, row, shell.panelNotice);
    } else if (const Readout readout = lookUp(shell.readoutFrequency, sweep);
               results && readout.valid && readoutUnfitted(readout, sweep)) {
        printAt(grid, 1, row, noSoilFitsNotice);
    }
    if (!shell.instrumentRow.empty()) {
        grid.setColour(shell.instrumentWarning ? consoleYellow : consoleDarkGrey);
        printAt(grid, 1, row + 1, textWithinColumns(shell.instrumentRow, panelColumns));
        grid.setColour(consoleNormal);
    }

    int cursorColumn = valueColumn;
    if (!shell.inputBuffer.empty()) {
        printAt(grid, valueColumn, shell.cursorRow, std::string(blankedCells, ' '));
        printAt(grid, valueColumn, shell.cursorRow, shell.inputBuffer);
        cursorColumn += static_cast<int>(shell.inputBuffer.size());
    }
    grid.moveCursor(cursorColumn, shell.cursorRow);
    grid.showCursor(sweep.lastIndex >= 0);
}

PanelAction handlePanelEvent(ShellState& shell, const ConsoleEvent& event) {
    if (shell.showingKeys && event.key != ConsoleKey::Close) {
        // Any key or click goes back to the panel (a resized terminal does not).
        if (event.key == ConsoleKey::None && event.mouse == MouseAction::None)
            return PanelAction::None;
        shell.showingKeys = false;
        return PanelAction::Update;
    }
    if (event.key == ConsoleKey::Escape || event.key == ConsoleKey::Close) return PanelAction::Quit;
    const bool loaded = shell.loadedLastIndex >= 0;
    const bool typing = !shell.inputBuffer.empty();
    if (event.key == ConsoleKey::F1 && !typing) {
        shell.showingKeys = true;
        return PanelAction::Update;
    }
    // Also when nothing could be loaded: a new sweep is the way out of that.
    if (event.key == ConsoleKey::F5)
        return shell.instrumentRow.empty() || typing ? PanelAction::None : PanelAction::Sweep;
    if (event.mouse != MouseAction::None) {
        if (typing || !loaded) return PanelAction::None;
        return handleMouse(shell, event);
    }
    switch (event.key) {
        case ConsoleKey::Backspace:
            if (!typing) return PanelAction::None;
            shell.inputBuffer.pop_back();
            return shell.inputBuffer.empty() ? PanelAction::Redraw : PanelAction::Update;
        case ConsoleKey::Enter:
            if (!loaded) return PanelAction::None;
            if (!typing) {
                nextField(shell);
                return PanelAction::Update;
            }
            return commitField(shell);
        case ConsoleKey::Character: {
            const char c = event.character;
            const bool capacitanceField = shell.selectedField == shell.fieldCount - 1;
            const bool accepted =
                (c >= '0' && c <= '9') || c == '.' || (c == '-' && capacitanceField);
            if (!typing && (c == 'u' || c == 'U')) {
                if (!loaded) return PanelAction::None;
                shell.load.geometry.metricUnits =
                    static_cast<std::uint8_t>(~shell.load.geometry.metricUnits);
                return PanelAction::Reload;  // the skin depth changes unit too
            }
            // `?` and the printable keys that mean nothing here list the keys,
            // as the plot window's unknown keys do.
            if (!typing && !accepted && c > ' ' && c < 127 && c != '-' && c != '.') {
                shell.showingKeys = true;
                return PanelAction::Update;
            }
            if (!accepted || !loaded || shell.inputBuffer.size() >= inputCapacity)
                return PanelAction::None;
            shell.inputBuffer += c;
            return PanelAction::Update;
        }
        default:
            break;
    }
    if (!loaded || typing) return PanelAction::None;
    switch (event.key) {
        case ConsoleKey::AltE:
            return PanelAction::Export;
        case ConsoleKey::Home:
        case ConsoleKey::PageUp:
            selectField(shell, 0);
            return PanelAction::Update;
        case ConsoleKey::End:
        case ConsoleKey::PageDown:
            selectField(shell, shell.fieldCount - 1);
            return PanelAction::Update;
        case ConsoleKey::Up:
            previousField(shell);
            return PanelAction::Update;
        case ConsoleKey::Down:
            nextField(shell);
            return PanelAction::Update;
        default:
            return PanelAction::None;
    }
}

}  // namespace vok
