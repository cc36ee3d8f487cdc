// The help screen and the table of minimum, average and maximum per frequency.
#include "zav/table.h"

#include <cmath>

#include "common/csv_text.h"
#include "common/picture_template.h"

namespace zav {

using namespace vok;

namespace {

// A value cell after its comma; empty when the value is not finite (an
// average over weights that sum to 0).
void appendCell(std::string& line, float value) {
    // The comma is added even when the value is left out, so every row keeps the same number of
    // cells.
    line += ',';
    if (std::isfinite(value)) appendCsvFloat(line, value);
}

}  // namespace

void printHelp(ConsoleLines& console) {
    console.print(
        "\n"
        " Create xxx.zav with a list of measurement files\n"
        " and a list of frequencies in MHz, one item per\n"
        " line, and run \"zav xxx.zav\" in a terminal. The\n"
        " files are found beside xxx.zav. Once zav is\n"
        " installed, double-clicking xxx.zav in the file\n"
        " manager runs it in a terminal window too. zav\n"
        " calls vok for each file and displays minimum,\n"
        " average, and maximum permittivity and conductivity\n"
        " for each frequency. Follow any filename with an\n"
        " optional averaging weight, which defaults to 1.\n"
        " \"zav --help\" and \"man zav\" tell more.\n");
}

// Each row is built in passes over one console line. First come frequency and count, then minimum
// and maximum in dark grey. The cursor then returns to the line start, and the averages are
// written in normal colour into the gaps at columns 20 and 40. Only the last field ends the line.
void printTable(const std::vector<FrequencyRow>& rows, ConsoleLines& console) {
    console.print("\n");
    console.print("                Permittivity        Conductivity\n");
    console.print("  MHz    #           Zav                 Zav");
    // The second header line is printed whole first, then the cursor goes back to its start, so
    // the dark grey Min and Max labels fill blank spaces beside each Zav heading.
    console.toLineStart();
    console.setColour(consoleDarkGrey);
    console.moveToColumn(16);
    console.print("Min");
    console.moveToColumn(28);
    console.print("Max");
    console.moveToColumn(36);
    console.print("Min");
    console.moveToColumn(48);
    console.print("Max");
    console.print("\n");
    console.setColour(consoleNormal);

    PictureTemplate statement;
    std::string text;
    for (const FrequencyRow& row : rows) {
        text.clear();
        // Below 1 MHz the template has no integer digits and three decimal places, so a fraction
        // of a MHz does not collapse to a single decimal.
        beginTemplate(statement, row.frequency >= 1.0f ? "###.#  ###" : " .###  ###");
        putReal(statement, row.frequency, FieldEnding::Continue, text);
        putInteger(statement, row.count, FieldEnding::Continue, text);
        endTemplate(statement, text);
        console.print(text);
        // A frequency that no file gave values for shows only frequency and count; its value
        // columns stay blank.
        if (row.count == 0) {
            console.print("\n");
            continue;
        }

        text.clear();
        console.setColour(consoleDarkGrey);
        // The wide gaps between each minimum and maximum are left for the averages written later
        // in this row.
        beginTemplate(statement, "   ###.#       ###.#   ###.#       ###.#");
        putReal(statement, row.minPermittivity, FieldEnding::Continue, text);
        putReal(statement, row.maxPermittivity, FieldEnding::Continue, text);
        putReal(statement, row.minConductivity, FieldEnding::Continue, text);
        putReal(statement, row.maxConductivity, FieldEnding::Continue, text);
        endTemplate(statement, text);
        console.print(text);
        console.toLineStart();
        console.setColour(consoleNormal);

        // The averages land in the blank columns that the statement above left;
        // without an average (weights that sum to 0) they stay blank.
        const float permittivity = averagePermittivity(row);
        const float conductivity = averageConductivity(row);
        // If either average is not finite, both are left out, even when the other one could be
        // shown.
        if (!std::isfinite(permittivity) || !std::isfinite(conductivity)) {
            console.print("\n");
            continue;
        }
        text.clear();
        console.moveToColumn(20);
        beginTemplate(statement, "###.#");
        putReal(statement, permittivity, FieldEnding::Continue, text);
        endTemplate(statement, text);
        console.print(text);

        text.clear();
        console.moveToColumn(40);
        beginTemplate(statement, "###.#");
        // Only this final field uses LastNewLine, so the row's newline comes from here and not
        // from the earlier passes.
        putReal(statement, conductivity, FieldEnding::LastNewLine, text);
        endTemplate(statement, text);
        console.print(text);
    }
}

// Unlike the console table, a non-finite average here blanks only its own cell, and the other
// average is still written.
void printTableCsv(const std::vector<FrequencyRow>& rows, ConsoleLines& console) {
    console.print(
        "frequency_mhz,count,permittivity_min,permittivity_avg,permittivity_max,"
        "conductivity_min_ms_per_m,conductivity_avg_ms_per_m,conductivity_max_ms_per_m\n");
    std::string line;
    for (const FrequencyRow& row : rows) {
        line.clear();
        appendCsvFloat(line, row.frequency);
        line += ',';
        line += std::to_string(row.count);
        if (row.count == 0) {
            // Six commas stand for the six cells appendCell would add, so an empty row keeps the
            // header's eight columns.
            line += ",,,,,,";
        } else {
            appendCell(line, row.minPermittivity);
            appendCell(line, averagePermittivity(row));
            appendCell(line, row.maxPermittivity);
            appendCell(line, row.minConductivity);
            appendCell(line, averageConductivity(row));
            appendCell(line, row.maxConductivity);
        }
        line += '\n';
        // Each row is printed as a whole line, including its newline.
        console.print(line);
    }
}

}  // namespace zav
