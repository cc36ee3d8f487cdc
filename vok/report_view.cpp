/*
 * Builds the report figure of one plot from the loaded sweep. plotContentFor picks the plot
 * window's two columns, and nameQuantities turns them into axis titles with units and into
 * legends. Frequencies and values are then copied over every point from index 0 to lastIndex. On
 * plots 0 and 1 each point also gets a hollow flag from soilFits. The caption holds the display
 * file name, the probe's dimensions line and, on those plots, a count of the points no soil fits.
 */
#include "vok/report_view.h"

#include <string>

#include "input/dimensions_line.h"
#include "input/measurement_reader.h"
#include "input/sweep.h"
#include "vok/plot_view.h"

namespace vok {

namespace {

// The unit is kept apart from the name so that a title gets " (unit)" only when there is one.
struct Quantity {
    std::string name, unit;  // unit empty: a pure number
};

// The two quantities of a plot, named as a document names them.
void nameQuantities(const PlotContent& content, int plotIndex, const LoadSettings& load,
                    Quantity& left, Quantity& right) {
    static const std::string ohms = "\xCE\xA9", degrees = "\xC2\xB0";  // Ω, °
    const bool polar = content.componentBit;
    // Plot 1 is tested before plotKind, so its names hold whatever plot kind plotContentFor gives
    // it.
    if (plotIndex == 1) {
        left = {"Relative permittivity", ""};
        right = {"Conductivity", "mS/m"};
    } else if (content.plotKind == 0) {
        left = {"Skin depth", load.geometry.metricUnits != 0 ? "m" : "ft"};
        right = {"Loss tangent", ""};
    } else if (content.plotKind == 8) {
        left = polar ? Quantity{"Impedance magnitude", ohms} : Quantity{"Resistance", ohms};
        right = polar ? Quantity{"Impedance phase", degrees} : Quantity{"Reactance", ohms};
    } else {
        // The window's names, such as "S11 Real": the parameter, then the component.
        const std::string parameter = content.leftName.substr(0, content.leftName.find(' '));
        // From the left name "S11 Real" the parameter is "S11", giving "S11, real part", or "S11
        // magnitude" on a polar plot. A name without a space is kept whole, since find returns
        // npos.
        left = {parameter + (polar ? " magnitude" : ", real part"), ""};
        right = polar ? Quantity{parameter + " phase", degrees}
                      : Quantity{parameter + ", imaginary part", ""};
    }
}

}  // namespace

ReportFigure reportFigureFor(const LoadSettings& load, const Sweep& sweep, int plotIndex,
                             FrequencyScale scale) {
    ReportFigure figure;
    figure.scale = scale;
    const PlotContent content = plotContentFor(plotIndex, load.componentMode, load.cmMode, sweep);
    Quantity quantities[2];
    nameQuantities(content, plotIndex, load, quantities[0], quantities[1]);
    for (int c = 0; c < 2; ++c) {
        const Quantity& q = quantities[c];
        // For example "Conductivity (mS/m)", while the unitless "Loss tangent" stays bare.
        figure.curves[c].title = q.unit.empty() ? q.name : q.name + " (" + q.unit + ")";
        figure.curves[c].legend = q.name + (c == 0 ? " (left axis)" : " (right axis)");
    }

    // When lastIndex is -1 there are no points, so every vector stays empty and no count line is
    // added.
    const int points = sweep.lastIndex + 1;
    // Plots 0 and 1 show the fit's results: hollow where no soil fits.
    const bool fitResults = plotIndex <= 1;
    figure.frequencyMhz.assign(sweep.frequency, sweep.frequency + points);
    const float* columns[2] = {content.leftColumn, content.rightColumn};
    for (int c = 0; c < 2; ++c) {
        ReportCurve& curve = figure.curves[c];
        curve.values.assign(columns[c], columns[c] + points);
        // On plots other than 0 and 1, hollow stays empty. Where it is filled, 1 marks a point
        // where no soil fits.
        if (fitResults) {
            curve.hollow.resize(static_cast<std::size_t>(points));
            for (int i = 0; i < points; ++i) curve.hollow[i] = soilFits(sweep, i) ? 0 : 1;
        }
    }
    figure.hollowLegend = "No soil fits the data";

    figure.caption.push_back(plotDisplayName(load, plotIndex, sweep));
    figure.caption.push_back("Probe: " + dimensionsLineText(load.geometry));
    // Adds a caption line only on the fit-result plots, and only when at least one point is
    // unfitted.
    if (const int unfitted = fitResults ? unfittedPointCount(sweep) : 0; unfitted > 0)
        figure.caption.push_back("No soil fits the data at " + std::to_string(unfitted) + " of " +
                                 std::to_string(points) + " points, drawn hollow.");
    return figure;
}

}  // namespace vok
