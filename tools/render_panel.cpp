// Draws the console panel as it first opens on a measurement, with no
// settings file, into a PNG file: the panel's own grid of characters in the
// plot window's 8x16 glyphs and the console's sixteen colours. The panel runs
// in a terminal, which a picture cannot show as it is; this is the one
// picture of the documentation not drawn by vok or zav themselves.
//
//   render_panel MEASUREMENT PICTURE.png
#include <cstdio>
#include <memory>
#include <string>

#include "common/console_grid.h"
#include "plot/glyphs.h"
#include "plot/png_writer.h"
#include "plot/raster.h"
#include "vok/session.h"
#include "vok/settings_file.h"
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
    std::fprintf(stderr, "render_panel: %s\n", what.c_str());
    return false;
}

}  // namespace

}  // namespace vok

using namespace vok;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: render_panel MEASUREMENT PICTURE.png\n", stderr);
        return 2;
    }
    auto shell = std::make_unique<ShellState>();
    auto sweep = std::make_unique<Sweep>();
    auto fit = std::make_unique<FitState>();
    auto raster = std::make_unique<Raster>();
    // No settings file: the start defaults, as on a first run.
    readStartSettings(*shell, argv[1]);
    SessionHooks hooks;
    hooks.save = [] {};
    PanelSession session(*shell, *sweep, *fit, hooks);
    session.start();
    if (sweep->lastIndex < 1) return fail(std::string("cannot load '") + argv[1] + "'"), 1;
    drawConsole(session.grid(), *raster);
    if (!writePng(*raster, 0, argv[2])) return fail(std::string("cannot write ") + argv[2]), 1;
    return 0;
}
