#!/usr/bin/env bash
# Makes the desktop a test runs on, in the folder given, and prints its
# environment as NAME=value lines.
#
# Nothing of the machine's desktop may answer a test: an installed file
# manager's D-Bus service, a default handler for folders or web pages, a
# theme, icon theme or font, the user's locale or time zone, a sound server
# or device. Any of them would make a test pass on one machine and fail on
# another, so the test gets the system data GTK and GIO cannot start without
# (GSettings schemas, the MIME database, the default icon themes), the fonts
# the project installs, and nothing else: no `applications`, no `dbus-1`
# folder, no system-wide configuration, no session bus, no sound output, and
# an opener of its own that opens nothing.
#
#   tests/private-desktop.sh <folder>
#
# With ZUVI_TEST_FONTCONFIG naming the fonts.conf of a desktop made before
# (scripts/test.sh makes one for the whole run), its fonts and their cache
# serve this one too, instead of each application's home building its own.
set -euo pipefail
dir=$1

mkdir -p "$dir/share/icons" "$dir/share/applications" "$dir/config" "$dir/bin"
ln -sfn /usr/share/glib-2.0 "$dir/share/glib-2.0"
ln -sfn /usr/share/mime "$dir/share/mime"
for theme in Adwaita hicolor; do
  ln -sfn "/usr/share/icons/$theme" "$dir/share/icons/$theme"
done

generic() {  # family, preferred families...
  local family=$1
  shift
  printf '  <alias binding="same"><family>%s</family><prefer>' "$family"
  printf '<family>%s</family>' "$@"
  printf '</prefer></alias>\n'
}

# The font files of the packages scripts/deps.sh installs, one by one (other
# fonts in the same folders, another package's, stay out as well), and the
# configuration that names them alone.
make_fonts() {
  mkdir -p "$dir/fonts"
  while read -r font; do
    ln -sfn "$font" "$dir/fonts/"
  done < <(dpkg-query -L fonts-dejavu-core fonts-noto-cjk | grep -E '\.(ttf|ttc|otf)$')
  cat <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$dir/fonts</dir>
  <cachedir>$dir/font-cache</cachedir>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
  </match>
EOF
  generic sans-serif "DejaVu Sans" "Noto Sans CJK TC" "Noto Sans CJK SC"
  generic sans "DejaVu Sans" "Noto Sans CJK TC" "Noto Sans CJK SC"
  generic system-ui "DejaVu Sans" "Noto Sans CJK TC" "Noto Sans CJK SC"
  generic serif "DejaVu Serif" "Noto Serif CJK TC" "Noto Serif CJK SC"
  generic monospace "DejaVu Sans Mono" "Noto Sans Mono CJK TC" "Noto Sans Mono CJK SC"
  echo "</fontconfig>"
}

fontconfig=${ZUVI_TEST_FONTCONFIG:-}
if [[ -z $fontconfig || ! -f $fontconfig ]]; then
  fontconfig=$dir/fonts.conf
  make_fonts > "$fontconfig"
fi

# Notes what it was asked to open and says it could not: a test that opens
# something sets its own outcome here.
cat > "$dir/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >> '$dir/opened'
exit 3
EOF
chmod 755 "$dir/bin/xdg-open"

# Programs come from the system's folders and the desktop's own: no folder
# of the caller's PATH (one the user may not enter turns a missing program's
# ENOENT into EACCES; one of their own tools would stand in for the
# system's). Node may live elsewhere on a developer's machine, and only its
# own folder comes with it.
path=$dir/bin
node_dir=$(dirname "$(command -v node 2>/dev/null || echo /usr/bin/node)")
[[ $node_dir == /usr/bin || $node_dir == /bin ]] || path+=:$node_dir
path+=:/usr/bin:/bin

# The web engine's media find no sound output to try: each sound server's
# client the engine would otherwise try in turn (a JACK client has crashed the
# page process under load), a developer's speakers would play every test's
# sound, and the engine then falls back to its silent sink at the same pace.
silent=pulsesink:NONE,pipewiresink:NONE,jackaudiosink:NONE,alsasink:NONE,oss4sink:NONE,osssink:NONE,openalsink:NONE

cat <<EOF
XDG_DATA_DIRS=$dir/share
XDG_CONFIG_DIRS=$dir/config
FONTCONFIG_FILE=$fontconfig
DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/no-bus
GSETTINGS_BACKEND=memory
GTK_THEME=Adwaita
LANG=C
LC_ALL=C
LANGUAGE=
TZ=UTC
PATH=$path
GST_PLUGIN_FEATURE_RANK=$silent
EOF
