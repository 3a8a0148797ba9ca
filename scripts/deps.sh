#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12: the Debian
# packages (only when one is missing) and the pinned npm packages.
#
# It runs before every start of scripts/run.sh, so the path where nothing is
# missing stays quick: the package list is asked of dpkg in one query, and not
# at all while dpkg's database has not changed since the last run found
# everything; npm runs only when the lock file or node_modules changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  libgtk-3-dev libwebkit2gtk-4.1-dev
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav gstreamer1.0-gl
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev zlib1g-dev libsodium-dev
  libbrotli-dev brotli ffmpeg
  googletest libgtest-dev libgmock-dev libcpp-httplib-dev
  xvfb xauth openbox webkit2gtk-driver x11-utils xinput xdotool imagemagick minisign
  fonts-noto-cjk fonts-dejavu-core dbus dconf-gsettings-backend xdg-utils nodejs npm curl locales
  uidmap valgrind gdb
)

stamp_dir=node_modules/.zuvi-deps
apt_stamp=$stamp_dir/debian-packages
npm_stamp=$stamp_dir/npm
dpkg_status=/var/lib/dpkg/status

# ---- Debian packages -----------------------------------------------------
# The stamp names the list that was found complete; it stays good while
# dpkg's database is older than it (any install or removal rewrites it).
apt_ok=false
if [[ -f "$apt_stamp" && -f "$dpkg_status" && ! "$dpkg_status" -nt "$apt_stamp" ]]; then
  read -r stamped < "$apt_stamp" || true
  [[ "${stamped:-}" == "${packages[*]}" ]] && apt_ok=true
fi

if [[ $apt_ok == false ]]; then
  declare -A installed=()
  # One query for the whole list; a name dpkg does not know at all is simply
  # absent from its answer (and dpkg-query then exits with 1).
  while read -r name state; do
    [[ $state == installed ]] && installed[$name]=1
  done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)

  missing=()
  for package in "${packages[@]}"; do
    [[ -n "${installed[$package]:-}" ]] || missing+=("$package")
  done
  # Node and npm may come from outside Debian on a developer's machine.
  if command -v node >/dev/null && command -v npm >/dev/null; then
    filtered=()
    for package in "${missing[@]+"${missing[@]}"}"; do
      [[ "$package" == nodejs || "$package" == npm ]] || filtered+=("$package")
    done
    missing=("${filtered[@]+"${filtered[@]}"}")
  fi

  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  if ((${#missing[@]} > 0)); then
    echo "Installing Debian packages: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi

# The tests of locale-independent numbers (the media probe, the render
# arguments) run under a comma-decimal locale, which Debian does not generate
# by default.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Generating the de_DE.UTF-8 locale"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

# ---- npm -----------------------------------------------------------------
# npm ci only when the lock file changed since the last install, or when
# node_modules no longer holds what that install put there (npm rewrites its
# own record, node_modules/.package-lock.json, whenever it changes the tree).
npm_state() {
  local lock="" tree=""
  { read -r lock _ && read -r tree _; } < <(sha256sum package-lock.json node_modules/.package-lock.json 2>/dev/null) || true
  echo "$lock $tree"
}
stamped_npm=""
[[ -f "$npm_stamp" ]] && read -r stamped_npm < "$npm_stamp"
# The lock file names every package by version and digest, so a package the
# npm cache already holds is taken from it without asking the registry again;
# only what it lacks is fetched (a fresh clone on a machine that installed
# once asks nothing).
if [[ ! -f node_modules/.package-lock.json || "$stamped_npm" != "$(npm_state)" ]]; then
  npm ci --no-audit --no-fund --prefer-offline
  mkdir -p "$stamp_dir"
  npm_state > "$npm_stamp"
fi

# Written last: npm ci replaces node_modules, and with it this folder.
if [[ $apt_ok == false ]]; then
  mkdir -p "$stamp_dir"
  echo "${packages[*]}" > "$apt_stamp"
fi
