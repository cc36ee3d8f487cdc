#!/usr/bin/env bash
# Installs vok and zav into a staging directory (DESTDIR) and checks what an
# installed copy needs: the files land where the desktop looks for them, the
# installed programs run, the installed zav finds the installed vok, a job
# file opened from the desktop runs in its own folder, and vok keeps its
# settings under $XDG_CONFIG_HOME, beside itself only as a portable copy (a
# vok.ini there already), and never beside an installed copy run as root.
# Needs no display.
#
#   scripts/install-check.sh [build-dir]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

fail() { echo "install-check: FAIL: $*" >&2; exit 1; }
note() { echo "install-check: $*"; }

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
log=$(mktemp)
cmake --build "$build" --target vok vok-panel zav manpages -j"$(nproc)" >"$log" 2>&1 || { cat "$log"; fail "build"; }
rm -f "$log"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")

work=$(mktemp -d)
# Each panel run gets a tmux server of its own, its socket in $work so that
# none is left among the user's tmux sockets.
tmux_socket=
panel_runs=0
cleanup() {
  [ -z "$tmux_socket" ] || tmux -S "$tmux_socket" kill-server 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

# --- Files in place -----------------------------------------------------------
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
usr=$stage/usr
bin=$usr/bin
for f in bin/vok bin/vok-panel bin/zav libexec/vok/zav-open; do
  [ -x "$usr/$f" ] || fail "$f not installed as a program"
done
for f in share/man/man1/vok.1.gz share/man/man1/vok-panel.1.gz share/man/man1/zav.1.gz \
         share/applications/zav.desktop share/mime/packages/zav-job.xml \
         share/doc/vok/copyright share/doc/vok/changelog.gz \
         share/doc/vok/examples/60-vok-pocket-vna.rules share/doc/vok/README.md \
         share/doc/vok/docs/measurements.md share/doc/vok/docs/plot.png; do
  [ -f "$usr/$f" ] || fail "$f not installed"
done

# Manual pages: the sections a user looks for, and no roff warnings.
for page in vok zav; do
  text=$(gzip -dc "$usr/share/man/man1/$page.1.gz")
  for section in NAME SYNOPSIS OPTIONS "EXIT STATUS" FILES; do
    grep -q "^\.SH \"\?$section\"\?\$" <<<"$text" || fail "$page(1) lacks the $section section"
  done
  if command -v groff >/dev/null; then
    warnings=$(groff -t -man -Tutf8 -ww -z <<<"$text" 2>&1) || fail "$page(1) does not format"
    [ -z "$warnings" ] || fail "$page(1): $warnings"
  fi
done
for section in "THE PANEL" "THE PLOT WINDOW" "MEASUREMENT FILES" "MEASURING FROM THE INSTRUMENT"; do
  gzip -dc "$usr/share/man/man1/vok.1.gz" | grep -q "^\.SH $section\$" || fail "vok(1) lacks $section"
done

# Desktop entry: zav in a terminal for the type that *.zav files get.
desktop=$usr/share/applications/zav.desktop
mime_xml=$usr/share/mime/packages/zav-job.xml
job_type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$mime_xml")
[ -n "$job_type" ] || fail "no MIME type in zav-job.xml"
grep -q '<glob pattern="\*\.zav"/>' "$mime_xml" || fail "*.zav is not in the MIME type"
grep -qx 'Terminal=true' "$desktop" || fail "the desktop entry does not run in a terminal"
grep -qx "MimeType=$job_type;" "$desktop" || fail "the desktop entry does not open $job_type"
opener=$(sed -n 's/^Exec=\(.*\) %f$/\1/p' "$desktop")
[ "$opener" = /usr/libexec/vok/zav-open ] || fail "desktop entry runs '$opener'"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop entry does not validate"
fi
if command -v xmllint >/dev/null; then
  xmllint --noout "$mime_xml" || fail "zav-job.xml is not well-formed"
fi
if command -v update-mime-database >/dev/null; then
  cp -r "$usr/share/mime" "$work/mime"
  update-mime-database "$work/mime" 2>/dev/null
  grep -qx "[0-9]*:$job_type:\*\.zav" "$work/mime/globs2" || fail "MIME database has no *.zav glob"
fi
if command -v update-desktop-database >/dev/null; then
  cp -r "$usr/share/applications" "$work/applications"
  update-desktop-database "$work/applications"
  grep -qx "$job_type=zav.desktop;" "$work/applications/mimeinfo.cache" \
    || fail "desktop database does not give $job_type to zav"
fi
note "files in place"

# --- The installed programs run -----------------------------------------------
for program in vok zav; do
  out=$("$bin/$program" --version) || fail "$program --version exits $?"
  grep -qF "$version" <<<"$out" || fail "$program --version says '$out', not $version"
  out=$("$bin/$program" --help </dev/null) || fail "$program --help exits $?"
  [ -n "$out" ] || fail "$program --help prints nothing"
done

# The main job: the installed zav, started where there is no ./vok, runs the
# installed vok beside it; with that vok gone the same job counts nothing.
jobs="$work/site \$1 'a' b"                 # blanks and shell characters
mkdir "$jobs"
# A small impedance table with the probe's dimensions, so that the fit has a
# probe to work with whatever settings there are.
cat >"$jobs/probe.csv" <<'TABLE'
!Dimensions 12 1 4 0.5 10 0 0 0
#FREQ MHz
1 200 -300
2 150 -200
5 100 -100
10 80 -50
20 60 -20
50 50 10
100 45 40
TABLE
(cd "$jobs" && timeout 60 "$bin/vok" probe.csv results.txt) || fail "installed vok batch run failed"
lines=$(wc -l <"$jobs/results.txt")
[ "$lines" -gt 0 ] || fail "installed vok wrote no results"
# A frequency inside the measurement: the middle point's, from the results.
frequency=$(sed -n "$(( (lines + 1) / 2 ))p" "$jobs/results.txt" | cut -d, -f1)
printf 'probe.csv\n%s\n' "$frequency" >"$jobs/site.zav"

# Report pictures: the installed vok hands them to the installed vok-panel,
# which loads cairo; the installed zav draws its own.
(cd "$jobs" && timeout 60 "$bin/vok" --pdf probe.csv probe.pdf) || fail "installed vok --pdf failed"
[ "$(head -c 5 "$jobs/probe.pdf")" = "%PDF-" ] || fail "installed vok --pdf wrote no PDF"
(cd "$jobs" && timeout 60 "$bin/zav" --svg site.zav site.svg) || fail "installed zav --svg failed"
grep -q '<svg' "$jobs/site.svg" || fail "installed zav --svg wrote no SVG"
rm -f "$jobs/probe.pdf" "$jobs/site.svg"
note "installed vok and zav draw report pictures"

# Prints the largest count of the table that zav wrote on standard input.
largest_count() {
  awk '$1 ~ /^[0-9]*\.[0-9]+$/ && $2 ~ /^[0-9]+$/ && $2 > n { n = $2 } END { print n + 0 }'
}
count=$(cd "$jobs" && timeout 60 "$bin/zav" site.zav </dev/null | largest_count)
[ "$count" -ge 1 ] || fail "installed zav counted no measurement (did it find vok?)"
note "installed zav runs the installed vok (count $count at $frequency MHz)"
mv "$bin/vok" "$work/vok.aside"
count=$(cd "$jobs" && timeout 60 "$bin/zav" site.zav </dev/null | largest_count)
mv "$work/vok.aside" "$bin/vok"
[ "$count" -eq 0 ] || fail "zav counted $count measurements with no vok beside it"

# A double-click: the opener gets the job's full path and runs zav in its folder.
rm -f "$jobs/zav.ini"
count=$(cd / && timeout 60 "$usr/libexec/vok/zav-open" "$jobs/site.zav" </dev/null | largest_count)
[ "$count" -ge 1 ] || fail "zav-open did not run the job in its folder"
[ -e "$jobs/zav.ini" ] || fail "zav-open did not leave zav.ini in the job's folder"
note "a job file opened from the desktop runs in its folder"

# --- Where vok keeps its settings ---------------------------------------------
# vok writes vok.ini when its panel ends (Esc). The panel runs in a detached
# tmux session. Root may write anywhere, so as root vok runs as 'nobody'.
if ! command -v tmux >/dev/null; then
  note "SKIPPED settings location: tmux is not installed"
  exit 0
fi
run_as=()
owner=$(id -u)
if [ "$owner" -eq 0 ]; then
  owner=65534
  run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi
chmod 755 "$jobs"
chmod 644 "$jobs/probe.csv"

# Runs vok's panel in $jobs with the arguments in panel_args and the given
# environment assignments, keeps what the panel shows in $work/pane.txt once
# the measurement's name is on it (or after 10 s), then leaves it with Esc.
panel_args=(probe.csv)
run_panel() {
  local program=$1; shift
  local launcher=$work/panel.sh rc=$work/panel.rc
  rm -f "$rc"
  panel_runs=$((panel_runs + 1))
  tmux_socket=$work/tmux-$panel_runs
  {
    printf 'cd %q || exit 1\n' "$jobs"
    printf '%q ' env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME "$@" \
      "${run_as[@]}" "$program" "${panel_args[@]}"
    printf '\necho $? >%q\n' "$rc"
  } >"$launcher"
  tmux -S "$tmux_socket" -f /dev/null new-session -d -x 100 -y 30 "bash $launcher"
  local i
  for i in $(seq 100); do
    tmux -S "$tmux_socket" capture-pane -p >"$work/pane.txt" 2>/dev/null || true
    grep -q probe.csv "$work/pane.txt" && break
    sleep 0.1
  done
  tmux -S "$tmux_socket" send-keys Escape 2>/dev/null || true
  for i in $(seq 100); do
    [ -f "$rc" ] && break
    sleep 0.1
  done
  if [ ! -f "$rc" ]; then
    tmux -S "$tmux_socket" capture-pane -p 2>/dev/null || true
    fail "vok's panel did not end on Esc"
  fi
  tmux -S "$tmux_socket" kill-server 2>/dev/null || true
  [ "$(cat "$rc")" = 0 ] || fail "vok's panel ended with exit code $(cat "$rc")"
}

# A settings file as vok writes it: version byte 93 first, the file name last.
check_settings() {
  local file=$1
  [ -f "$file" ] || fail "no settings in $file"
  [ "$(head -c1 "$file" | od -An -tu1 | tr -d ' ')" = 93 ] || fail "$file is not a settings file"
  [ "$(tail -c9 "$file")" = probe.csv ] || fail "$file does not end in the measurement's name"
}

# Started without an argument, vok opens the measurement its settings name.
check_reads_back() {
  panel_args=()
  run_panel "$@"
  panel_args=(probe.csv)
  grep -q probe.csv "$work/pane.txt" || fail "$1 did not read its settings back: $(cat "$work/pane.txt")"
}

mkdir -p "$work/home" "$work/config"
chown "$owner" "$work/home" "$work/config"
[ "$(id -u)" -eq 0 ] || chmod a-w "$bin"
run_panel "$bin/vok" HOME="$work/home" XDG_CONFIG_HOME="$work/config"
check_settings "$work/config/vok/vok.ini"
check_reads_back "$bin/vok" HOME="$work/home" XDG_CONFIG_HOME="$work/config"
run_panel "$bin/vok" HOME="$work/home"
check_settings "$work/home/.config/vok/vok.ini"
chmod u+w "$bin"
[ ! -e "$bin/vok.ini" ] || fail "installed vok wrote vok.ini into its own directory"
note "installed vok keeps vok.ini under XDG_CONFIG_HOME, else ~/.config"

# Root may write beside the installed vok; it keeps its settings under its
# configuration folder all the same.
if [ "$(id -u)" -eq 0 ]; then
  rm -rf "$work/config/vok"
  saved_run_as=("${run_as[@]}")
  run_as=()
  run_panel "$bin/vok" HOME="$work/home" XDG_CONFIG_HOME="$work/config"
  run_as=("${saved_run_as[@]}")
  check_settings "$work/config/vok/vok.ini"
  [ ! -e "$bin/vok.ini" ] || fail "installed vok run as root wrote vok.ini into its own directory"
  chown -R "$owner" "$work/config"
  note "installed vok run as root keeps vok.ini under XDG_CONFIG_HOME too"
fi

# A copy in a folder of its own that its user may write: no vok.ini is put
# there unless one is there already, which makes it a portable copy.
portable=$work/portable
mkdir "$portable"
cp "$build/vok/vok" "$build/vok/vok-panel" "$portable/"
chown "$owner" "$portable"
rm -rf "$work/config/vok"
run_panel "$portable/vok" HOME="$work/home" XDG_CONFIG_HOME="$work/config"
check_settings "$work/config/vok/vok.ini"
[ ! -e "$portable/vok.ini" ] || fail "a copy without vok.ini wrote one beside itself"
rm -rf "$work/config/vok"
: >"$portable/vok.ini"
chown "$owner" "$portable/vok.ini"
run_panel "$portable/vok" HOME="$work/home" XDG_CONFIG_HOME="$work/config"
check_settings "$portable/vok.ini"
check_reads_back "$portable/vok" HOME="$work/home" XDG_CONFIG_HOME="$work/config"
[ ! -e "$work/config/vok" ] || fail "portable vok wrote under XDG_CONFIG_HOME"
note "a copy keeps vok.ini beside itself only when one is there (a portable copy)"
note "all checks passed"
