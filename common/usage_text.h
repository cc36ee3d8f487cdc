// The --help texts of vok and zav: how to run them, the files they read and
// the keys they answer to. The manual pages vok(1) and zav(1) say more.
#pragma once

// The adjacent literals join into one NUL-terminated array, and inline constexpr gives every file
// that includes this header the same single definition. Each line ends in "\n", so the text prints
// as is. It names three ways to run vok: with no argument, the panel opens on the last file (else
// Switch.s1p); with one name, the panel opens on that file; with two names, vok writes the results
// and ends without a window. Only that last form can exit with 1.
inline constexpr char vokUsageText[] =
    "Usage: vok [MEASUREMENT [RESULTS]]\n"
    "       vok --help | --version\n"
    "\n"
    "Fits soil permittivity and conductivity to the impedance measured on a\n"
    "two-rod probe, at every frequency of a measurement file.\n"
    "\n"
    "  vok                       panel on the last file (else Switch.s1p)\n"
    "  vok MEASUREMENT           panel on MEASUREMENT\n"
    "  vok MEASUREMENT RESULTS   write RESULTS and end, without a window\n"
    "\n"
    "Measurement files: Touchstone .s1p/.s2p (option line such as\n"
    "  \"# MHz S RI R 50\"; RI, MA or DB), or impedance tables whose header\n"
    "  begins with #FREQ, \"FREQ or FREQ(. A comment line \"!Dimensions ...\"\n"
    "  describes the probe; NAME.cm beside NAME.s1p is its common-mode file.\n"
    "Results: one line per frequency, MHz,permittivity,conductivity (mS/m).\n"
    "\n"
    "Panel keys: digits . - type a value; Enter takes it, or goes to the next\n"
    "  field; Backspace; Up Down Home End PgUp PgDn choose a field;\n"
    "  Alt+E exports NAME.txt; Esc saves the settings and quits.\n"
    "  Click the results for the plot window; click Wire/Strap, Gauge/Diam or\n"
    "  a unit to change it; right click: common-mode suppression on/off.\n"
    "Plot window keys: wheel: plots; left/right click: curves;\n"
    "  Left Right, keypad 5: frequency span; C: common mode; 1-6: trims;\n"
    "  D: quarter wave; F: comments; M: magnitude/phase; S R O: save, recall,\n"
    "  overlay curves; G: grid; + -: size; Esc: back to the panel.\n"
    "\n"
    "Settings: vok.ini beside vok when that folder is writable, else\n"
    "  $XDG_CONFIG_HOME/vok/vok.ini (~/.config/vok/vok.ini).\n"
    "Exit code 0; 1 when RESULTS could not be written.\n";

// Built the same way as vokUsageText. It states the job file's limits: 100 files and 100
// frequencies, a weight of 1 when none is given, and measurement names taken relative to the
// working directory. It also says where zav looks for vok: beside zav, else ./vok in the working
// directory.
inline constexpr char zavUsageText[] =
    "Usage: zav [JOB_FILE]\n"
    "       zav --help | --version\n"
    "\n"
    "Runs vok on every measurement file listed in JOB_FILE and prints the minimum,\n"
    "weighted average and maximum of permittivity and conductivity per frequency.\n"
    "\n"
    "JOB_FILE (NAME.zav) lists one item per line: a measurement file, optionally\n"
    "  followed by a blank and an averaging weight (default 1), or a frequency in\n"
    "  MHz. At most 100 files and 100 frequencies.\n"
    "Measurement files are named relative to the working directory; vok is the one\n"
    "  beside zav, else ./vok in the working directory.\n"
    "On a terminal, any key closes the table. zav.ini and zav.tmp are kept in the\n"
    "  working directory. Without an argument, zav shows a short help text.\n";
