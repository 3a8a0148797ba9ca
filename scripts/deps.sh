#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12: the Debian
# packages (only when one is missing) and the pinned npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  libgtk-3-dev libwebkit2gtk-4.1-dev
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav gstreamer1.0-gl
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev zlib1g-dev libsodium-dev
  libbrotli-dev brotli ffmpeg
  googletest libgtest-dev libgmock-dev libcpp-httplib-dev
  xvfb xauth openbox webkit2gtk-driver x11-utils xdotool imagemagick minisign
  fonts-noto-cjk fonts-dejavu-core dbus xdg-utils nodejs npm curl locales
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
# Node and npm may come from outside Debian on a developer's machine.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for package in "${missing[@]}"; do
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

# The tests of locale-independent numbers (the media probe, the render
# arguments) run under a comma-decimal locale, which Debian does not generate
# by default.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Generating the de_DE.UTF-8 locale"
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

# npm ci only when the lock file changed since the last install.
stamp=node_modules/.zuvi-lock.sha256
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [[ ! -f "$stamp" || "$(cat "$stamp")" != "$want" ]]; then
  npm ci --no-audit --no-fund
  echo "$want" > "$stamp"
fi
