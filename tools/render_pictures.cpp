// Draws the pictures of the README from a measurement file: the plot window as
// it first opens (permittivity and conductivity) and the console panel, both
// with the plot window's own 8x16 glyphs, as PNG files.
//
//   render_pictures [measurement file] [output directory]
//
// Defaults: examples/probe.s1p and docs/ of the source tree.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "common/console_grid.h"
#include "input/measurement_reader.h"
#include "plot/glyphs.h"
#include "plot/png_writer.h"
#include "plot/raster.h"
#include "vok/panel.h"
#include "vok/plot_view.h"
#include "vok/shell_state.h"

namespace vok {

namespace {

// The console grid in 8x16 cells; the first sixteen palette entries are the
// standard console colours, so a cell's colour is its palette entry.
void drawConsole(const ConsoleGrid& grid, Raster& raster) {
    openRaster(raster, 640, 480);  // the default palette
    raster.width = grid.columns() * glyphWidth;
    raster.height = grid.rows() * glyphHeight;
    std::uint8_t* page = raster.pages[0];
    for (int row = 1; row <= grid.rows(); ++row)
        for (int column = 1; column <= grid.columns(); ++column) {
            const ConsoleCell& cell = grid.cell(column, row);
            const std::uint8_t* rows = glyphRows(static_cast<unsigned char>(cell.character));
            const bool cursorHere =
                grid.cursorVisible() && grid.cursorColumn() == column && grid.cursorRow() == row;
            for (int y = 0; y < glyphHeight; ++y) {
                int bits = rows[y];
                if (cursorHere && (y == 13 || y == 14)) bits = 0xFF;  // underline cursor
                for (int x = 0; x < glyphWidth; ++x) {
                    const int at = ((row - 1) * glyphHeight + y) * raster.width +
                                   (column - 1) * glyphWidth + x;
                    page[at] = (bits >> x & 1) ? cell.colour : 0;
                }
            }
        }
    raster.shownPage = 0;
}

bool fail(const std::string& what) {
    std::fprintf(stderr, "render_pictures: %s\n", what.c_str());
    return false;
}

}  // namespace

}  // namespace vok

using namespace vok;

int main(int argc, char** argv) {
    const std::filesystem::path source = VOK_SOURCE_DIR;
    const std::string measurement =
        argc > 1 ? argv[1] : (source / "examples" / "probe.s1p").string();
    const std::filesystem::path out = argc > 2 ? std::filesystem::path(argv[2]) : source / "docs";

    auto shell = std::make_unique<ShellState>();
    auto sweep = std::make_unique<Sweep>();
    auto fit = std::make_unique<FitState>();
    auto raster = std::make_unique<Raster>();
    shell->load.measurementPath = measurement;
    shell->load.loadOrigin = LoadOrigin::FreshTakingDimensions;  // take the file's dimensions line
    loadMeasurement(shell->load, *sweep, *fit);
    if (sweep->lastIndex < 1) return fail("cannot load '" + measurement + "'"), 1;

    std::error_code error;
    std::filesystem::create_directories(out, error);

    // The panel first: opening the plot window marks the load as seen.
    shell->readoutFrequency = 10;  // MHz, moved into the data when outside
    setFieldLayout(*shell);
    clampReadoutFrequency(*shell, *sweep);
    ConsoleGrid grid(panelColumns, panelRows(*shell));
    drawPanel(*shell, *sweep, grid);
    drawConsole(grid, *raster);
    const std::string panelPicture = (out / "panel.png").string();
    if (!writePng(*raster, 0, panelPicture)) return fail("cannot write " + panelPicture), 1;

    shell->view.screenMode = 19;
    shell->view.gridMode = 2;
    openPlotView(*shell, *sweep, *raster, true);
    const std::string plotPicture = (out / "plot.png").string();
    if (!writePng(*raster, raster->shownPage, plotPicture))
        return fail("cannot write " + plotPicture), 1;
    std::printf("%s\n%s\n", panelPicture.c_str(), plotPicture.c_str());
    return 0;
}
