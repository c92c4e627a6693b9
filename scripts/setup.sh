#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the project needs.
# Safe to run again: apt-get skips what is there. Needs root (or sudo) for apt-get.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6test6 libgl-dev libxcb1-dev
  libsqlite3-dev sqlite3 libicu-dev
  libpq-dev postgresql
  libfreetype-dev libfontconfig-dev fonts-liberation
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  clang clang-format libclang-rt-14-dev
  libxlsxwriter-dev libzip-dev zlib1g-dev qt6-translations-l10n
  python3 python3-xlrd libfreexl-dev gnumeric python3-openpyxl libreoffice-calc-nogui poppler-utils
  python3-pandas python3-xlwt python3-psycopg2
  xvfb xauth xdotool x11-apps netpbm
  locales
  dpkg-dev lintian desktop-file-utils bash-completion man-db systemd
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  if [ "$(id -u)" -eq 0 ]; then
    apt_get=(apt-get)
  elif command -v sudo >/dev/null 2>&1; then
    apt_get=(sudo apt-get)
  else
    echo "setup: these packages are missing: ${missing[*]}" >&2
    echo "setup: run this script as root (or install sudo) so that apt-get can install them." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${apt_get[@]}" update -qq
  "${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# The German locale: the users' own, and the tests check that number texts do not follow it.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [ "$(id -u)" -eq 0 ]; then
    sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
  else
    echo "setup: the locale de_DE.UTF-8 is missing; as root: enable it in /etc/locale.gen and run locale-gen." >&2
  fi
fi

# PostgreSQL refuses to run as root; the tests start their server as this account when they run as root.
if [ "$(id -u)" -eq 0 ] && ! id velmora-pg >/dev/null 2>&1; then
  useradd --system --no-create-home --shell /usr/sbin/nologin velmora-pg
fi
