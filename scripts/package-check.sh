#!/usr/bin/env bash
# Builds the Debian package with cpack, checks it with lintian (any error or
# warning fails), installs it with dpkg, runs the main job with the installed
# programs, and removes the package again. Installing needs root (or sudo);
# the package must not be installed already. scripts/install-deps.sh
# installs lintian.
#
#   scripts/package-check.sh [build-dir]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build=${1:-build}

fail() { echo "package-check: FAIL: $*" >&2; exit 1; }
note() { echo "package-check: $*"; }
installed() { dpkg-query -W -f='${Status}' vok 2>/dev/null | grep -q "install ok installed"; }

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
installed && fail "the vok package is installed already (dpkg -r vok to remove it)"
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps.sh installs it)"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
log=$(mktemp)
cmake --build "$build" --target vok zav manpages -j"$(nproc)" >"$log" 2>&1 || { cat "$log"; fail "build"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")

work=$(mktemp -d)
we_installed=false
cleanup() {
  if $we_installed && installed; then $sudo dpkg -r vok >/dev/null || true; fi
  rm -rf "$work" "$log"
}
trap cleanup EXIT
chmod 755 "$work"

# --- Build and inspect the package --------------------------------------------
(cd "$build" && cpack -G DEB -B "$work/package") >"$log" 2>&1 || { cat "$log"; fail "cpack"; }
deb=$(echo "$work"/package/vok_*.deb)
[ -f "$deb" ] || fail "cpack made no vok_*.deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vok ] || fail "package name '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "package version '$(field Version)', not $version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer field"
[ -n "$(field Description)" ] || fail "no Description field"
depends=$(field Depends)
# SDL2 and cairo are opened at run time, so they are named by hand; every
# library that the programs link dynamically must be named as well (vok may
# have the C++ runtime and ncurses built in).
for library in libsdl2-2.0-0 libcairo2 libc6; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done
needed=$(objdump -p "$build/vok/vok" "$build/vok/vok-panel" "$build/zav/zav" | awk '/NEEDED/ { print $2 }' | sort -u)
# The panel uses the system's ncurses, not a copy of its own.
panel_needed=$(objdump -p "$build/vok/vok-panel" | awk '/NEEDED/ { print $2 }')
grep -Eqx 'libncursesw?\.so\.6' <<<"$panel_needed" || fail "vok-panel does not link the shared ncurses"
for pair in libstdc++.so.6:libstdc++6 libncurses.so.6:libncurses6 libncursesw.so.6:libncursesw6 \
            libtinfo.so.6:libtinfo6; do
  if grep -qx "${pair%%:*}" <<<"$needed"; then
    grep -q "\b${pair#*:}\b" <<<"$depends" || fail "Depends lacks ${pair#*:}: $depends"
  fi
done
contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
for f in ./usr/bin/vok ./usr/bin/vok-panel ./usr/bin/zav ./usr/libexec/vok/zav-open \
         ./usr/share/man/man1/vok.1.gz ./usr/share/man/man1/zav.1.gz \
         ./usr/share/applications/zav.desktop ./usr/share/mime/packages/zav-job.xml \
         ./usr/share/doc/vok/copyright ./usr/share/doc/vok/changelog.gz \
         ./usr/share/doc/vok/examples/60-vok-pocket-vna.rules ./usr/share/doc/vok/README.md \
         ./usr/share/doc/vok/docs/measurements.md ./usr/share/doc/vok/docs/plot.png; do
  grep -qx "$f" <<<"$contents" || fail "package lacks $f"
done
note "built $(basename "$deb"), Depends: $depends"

# The licence and the changelog as Debian reads them: the copyright file in
# the machine-readable format with the text of LICENSE, and a changelog whose
# newest entry is this version.
unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"
copyright=$unpacked/usr/share/doc/vok/copyright
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
  || fail "the copyright file is not in the machine-readable format"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file does not state the MIT (Expat) licence"
# The last paragraph holds the licence text, one blank-led line each, "." for
# an empty line; it must be LICENSE's text from its permission notice on.
licence_text=$(awk '/^License: Expat$/ { text = ""; next } { text = text $0 "\n" } END { printf "%s", text }' \
  "$copyright" | sed 's/^ //; s/^\.$//')
[ "$licence_text" = "$(sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE")" ] \
  || fail "the licence text of the copyright file differs from LICENSE"
changelog=$unpacked/usr/share/doc/vok/changelog.gz
newest=$(gzip -dc "$changelog" | head -n 1)
[[ "$newest" == "vok ($version) "* ]] || fail "the changelog's newest entry is '$newest', not version $version"
cmp -s "$changelog" <(gzip -9 -n -c "$source_dir/packaging/changelog") \
  || fail "changelog.gz is not packaging/changelog compressed by gzip -9 -n"

# Debian's package checker: errors and warnings fail; an override the package
# ships is listed with its reason. (With the overrides shown, lintian's exit
# code counts the overridden tags too, so its report is read instead: 0 and 2
# are a finished check, anything else a failure of lintian itself.)
status=0
lintian --show-overrides "$deb" >"$log" 2>&1 || status=$?
{ [ "$status" -eq 0 ] || [ "$status" -eq 2 ]; } || { cat "$log"; fail "lintian ended with $status"; }
if grep -q '^[EW]: ' "$log"; then
  grep -v '^running with root privileges' "$log"
  fail "lintian reports errors or warnings"
fi
grep -v '^running with root privileges' "$log" | sed 's/^/package-check: lintian: /' || true
note "lintian: no errors or warnings"

# --- Install, run, remove -----------------------------------------------------
if ! $sudo dpkg -i "$deb" >"$log" 2>&1; then
  # Missing libraries on a fresh machine: let apt bring them in.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -f -y -qq >>"$log" 2>&1 || true
fi
we_installed=true
installed || { cat "$log"; fail "dpkg -i"; }
for program in vok zav; do
  /usr/bin/$program --version | grep -qF "$version" || fail "installed $program --version does not give $version"
done

job=$work/job
mkdir "$job"
if [ -f "$source_dir/examples/site.zav" ]; then
  cp -r "$source_dir/examples/." "$job/"
  table=$(cd "$job" && timeout 120 /usr/bin/zav site.zav </dev/null)
  count=$(awk '$1 ~ /^[0-9]*\.[0-9]+$/ && $2 ~ /^[0-9]+$/ && $2 > n { n = $2 } END { print n + 0 }' <<<"$table")
  [ "$count" -ge 1 ] || { echo "$table"; fail "installed zav counted no measurement on site.zav"; }
  note "installed zav on site.zav: up to $count measurements per frequency"
  (cd "$job" && timeout 60 /usr/bin/zav --pdf site.zav site.pdf && timeout 60 /usr/bin/vok --svg north.s1p north.svg) \
    || fail "installed vok and zav drew no report picture"
  [ "$(head -c 5 "$job/site.pdf")" = "%PDF-" ] || fail "installed zav --pdf wrote no PDF"
  note "installed vok and zav draw report pictures"
else
  cp "$source_dir/examples/probe.s1p" "$job/"
  (cd "$job" && timeout 60 /usr/bin/vok probe.s1p probe.txt) || fail "installed vok on probe.s1p"
  [ -s "$job/probe.txt" ] || fail "installed vok wrote no results"
  note "installed vok on probe.s1p: $(wc -l <"$job/probe.txt") results"
fi

# The triggers of shared-mime-info and desktop-file-utils, when present,
# have registered the job-file type.
if [ -f /usr/share/mime/globs2 ] && command -v update-mime-database >/dev/null; then
  grep -q ':application/x-zav-job:\*\.zav$' /usr/share/mime/globs2 \
    || fail "the MIME database does not know *.zav after installing"
fi
if command -v update-desktop-database >/dev/null; then
  grep -q '^application/x-zav-job=.*zav\.desktop' /usr/share/applications/mimeinfo.cache \
    || fail "the desktop database does not open job files with zav"
fi

if command -v man >/dev/null; then
  [ "$(man -w vok 2>/dev/null)" = /usr/share/man/man1/vok.1.gz ] || fail "man vok does not find the page"
fi

$sudo dpkg -r vok >"$log" 2>&1 || { cat "$log"; fail "dpkg -r"; }
we_installed=false
for f in /usr/bin/vok /usr/bin/vok-panel /usr/bin/zav /usr/share/applications/zav.desktop; do
  [ ! -e "$f" ] || fail "$f is left after dpkg -r"
done
if [ -f /usr/share/mime/globs2 ] && grep -q 'application/x-zav-job' /usr/share/mime/globs2; then
  fail "the MIME database still knows *.zav after removing"
fi
note "installed, ran and removed; all checks passed"
