#!/usr/bin/env bash
# Tests the Debian package as installed: unpacks it into a scratch root (dpkg -x) and runs the
# installed program from there, with the installed plug-in and a fresh home folder.
#
#   bash packaging/test_package.sh velmora_<version>_<arch>.deb
#
# Checks: lintian finds no error; the desktop entry passes desktop-file-validate and its icon is
# the one installed; the manual page formats without a warning and, with the completion, follows
# every --help of the installed program; bash-completion loads the completion from where it is
# installed; `velmora --version` names the installed plug-in; `velmora export` from the PATH
# writes the demo workbook (read back with xlrd); the systemd unit's command line, run as the
# unit gives it, fails as a first scheduled run with nothing remembered does, and then writes the
# remembered criteria's workbook twice without replacing the first; the timer and the service
# pass systemd-analyze; the crontab line runs the same command.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deb=$(realpath "$1")
version=$(dpkg-deb -f "$deb" Version)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "test_package: $*" >&2
    exit 1
}
step() { echo "== $*"; }

step "lintian"
# Warnings are shown, errors fail. As root lintian says that it should not run as root; that
# note is no finding.
set +e
findings=$(lintian --fail-on error --display-level '>=warning' "$deb" 2>&1)
rc=$?
set -e
grep -v '^running with root privileges is not recommended!$' <<<"$findings" || true
[ $rc -eq 0 ] || fail "lintian reports errors"

root=$work/root
dpkg -x "$deb" "$root"
velmora=$root/usr/bin/velmora

step "desktop entry"
desktop=$root/usr/share/applications/velmora.desktop
desktop-file-validate "$desktop"
icon=$(sed -n 's/^Icon=//p' "$desktop")
svg=$root/usr/share/icons/hicolor/scalable/apps/$icon.svg
[ -f "$svg" ] || fail "icon $icon is not installed ($svg)"
/usr/bin/python3 - "$svg" <<'EOF'
# The icon is the 32 x 32 picture: its rectangles cover every pixel exactly once.
import sys
import xml.etree.ElementTree as ET
svg = ET.parse(sys.argv[1]).getroot()
ns = "{http://www.w3.org/2000/svg}"
assert svg.get("viewBox") == "0 0 32 32", svg.get("viewBox")
covered = [[0] * 32 for _ in range(32)]
for rect in svg.iter(ns + "rect"):
    x, y, w, h = (int(rect.get(k)) for k in ("x", "y", "width", "height"))
    for yy in range(y, y + h):
        for xx in range(x, x + w):
            covered[yy][xx] += 1
assert all(c == 1 for row in covered for c in row), "pixels not covered exactly once"
EOF

step "manual page and completion"
manpage=$root/usr/share/man/man1/velmora.1.gz
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manpage" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man reports: $warnings"
completion=$root/usr/share/bash-completion/completions/velmora
zcat "$manpage" >"$work/velmora.1"
/usr/bin/python3 "$here/check_docs.py" "$velmora" "$work/velmora.1" "$completion"
# bash-completion loads completions on demand from <data dir>/bash-completion/completions.
loaded=$(XDG_DATA_DIRS=$root/usr/share bash --norc -c \
    'source /usr/share/bash-completion/bash_completion; __load_completion velmora; complete -p velmora')
[ "$loaded" = "complete -F _velmora velmora" ] || fail "bash-completion does not load it: $loaded"

# A fresh home, the installed program first in the PATH, nothing of the build tree.
fresh_home() {
    mkdir -p "$work/$1"
    echo "$work/$1"
}
run() {
    local home=$1
    shift
    env -i HOME="$home" PATH="$root/usr/bin:/usr/bin:/bin" USER=buero LANG=de_DE.UTF-8 "$@"
}

step "velmora --version"
home=$(fresh_home version)
versions=$(run "$home" velmora --version)
echo "$versions"
plugin=$(ls "$root"/usr/lib/*/velmora/plugins/qbxsalesstatistic.so)
[ "$(sed -n 1p <<<"$versions")" = "velmora $version" ] || fail "program version: $versions"
minor_revision=$(printf '%d.%02d.%03d' $(tr . ' ' <<<"$version"))
grep -qxF "PlugIn QBX Sales Statistic PlugIn $minor_revision ($plugin)" <<<"$versions" ||
    fail "the installed plug-in is not the one --version names"

step "velmora export"
home=$(fresh_home export)
# The shipped host.conf template holds every key with its default: the run accepts it.
mkdir -p "$home/.config/velmora"
cp "$root/usr/share/velmora/host.conf" "$home/.config/velmora/host.conf"
workbook=$(run "$home" velmora export 2>"$work/export.err") || {
    cat "$work/export.err"
    fail "velmora export failed"
}
[ "$workbook" = "$home/Velmora-Export/NoTimeRestrict_NoGrpRestrict.xls" ] ||
    fail "workbook at $workbook"
/usr/bin/python3 - "$workbook" <<'EOF'
import sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
assert sheet.cell_value(0, 0).startswith("Umsatzliste (gruppiert nach PLZ;"), sheet.cell_value(0, 0)
assert sheet.cell_value(1, 0) == "PLZ", sheet.cell_value(1, 0)
assert sheet.nrows > 100, sheet.nrows
EOF

step "systemd unit and timer"
examples=$root/usr/share/doc/velmora/examples
exec_start=$(sed -n 's/^ExecStart=//p' "$examples/velmora-export.service")
read -r -a command <<<"$exec_start"
[ "${command[0]}" = /usr/bin/velmora ] || fail "the unit runs ${command[0]}"
command[0]=$velmora
if command -v systemd-analyze >/dev/null; then
    mkdir -p "$work/units"
    sed "s|^ExecStart=/usr/bin/velmora|ExecStart=$velmora|" "$examples/velmora-export.service" \
        >"$work/units/velmora-export.service"
    cp "$examples/velmora-export.timer" "$work/units/"
    systemd-analyze verify "$work/units/velmora-export.service" "$work/units/velmora-export.timer"
    systemd-analyze calendar "$(sed -n 's/^OnCalendar=//p' "$examples/velmora-export.timer")" |
        grep -q '^Normalized form: \*-\*-01 06:00:00$' || fail "the timer is not monthly"
fi
cron_command=$(grep -v '^#' "$examples/crontab" | sed -E 's/^([^ ]+ +){5}//')
[ "$cron_command" = "$exec_start" ] || fail "crontab runs '$cron_command', the unit '$exec_start'"

home=$(fresh_home scheduled)
# The first scheduled run before any export was remembered: exit 1 and the reason, as the
# journal shows it.
set +e
run "$home" "${command[@]}" >"$work/first.out" 2>"$work/first.err"
rc=$?
set -e
[ $rc -eq 1 ] || fail "a run with nothing remembered ends with $rc"
grep -qF "velmora export: Mit --last fehlen die gemerkten Kriterien" "$work/first.err" ||
    fail "a run with nothing remembered says: $(cat "$work/first.err")"
[ ! -s "$work/first.out" ] || fail "a failed run printed a path"

remembered=$(run "$home" velmora export --remember --yes --from 01.2005 --to 12.2005 \
    --form order --dir "$home/Monatslisten" 2>/dev/null) || fail "remembering the criteria failed"
first=$(run "$home" "${command[@]}" 2>/dev/null) || fail "the unit's command failed"
second=$(run "$home" "${command[@]}" 2>/dev/null) || fail "the unit's second run failed"
[ "$remembered" = "$home/Monatslisten/0105_1205_NoGrpRestrict.xls" ] ||
    fail "remembered run: $remembered"
[ "$first" = "$home/Monatslisten/0105_1205_NoGrpRestrict_1.xls" ] || fail "first run: $first"
[ "$second" = "$home/Monatslisten/0105_1205_NoGrpRestrict_2.xls" ] || fail "second run: $second"
cmp -s "$remembered" "$first" && cmp -s "$first" "$second" ||
    fail "the scheduled runs did not export the remembered criteria"

echo "test_package: $(basename "$deb") installed and ran"
