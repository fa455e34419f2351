#!/bin/sh
# Unpacks a built package into a throw-away root and runs its program from there, with the
# system's libraries (LD_LIBRARY_PATH as it is), as an installed copy would run.
#   check-package.sh tolvane_VERSION_ARCH.deb
set -eu
deb=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

dpkg-deb --info "$deb" >/dev/null
dpkg -x "$deb" "$root"
program="$root/usr/bin/tolvane"
[ -x "$program" ] || { echo "check-package: no usr/bin/tolvane in $deb" >&2; exit 1; }

# Everything the desktop needs is where it looks for it.
for file in usr/bin/tolvane-window usr/share/applications/io.tolvane.Tolvane.desktop \
  usr/share/metainfo/io.tolvane.Tolvane.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/tolvane.svg \
  usr/share/icons/hicolor/48x48/apps/tolvane.png \
  usr/share/man/man1/tolvane.1.gz \
  usr/share/bash-completion/completions/tolvane \
  usr/share/zsh/vendor-completions/_tolvane \
  usr/lib/udev/rules.d/70-tolvane.rules \
  usr/share/doc/tolvane/copyright; do
  [ -f "$root/$file" ] || { echo "check-package: $file missing" >&2; exit 1; }
done

version=$("$program" --version)
echo "$version"
expected="tolvane $(dpkg-deb --field "$deb" Version | sed 's/\.0$//')"
[ "$version" = "$expected" ] || { echo "check-package: '$version', not '$expected'" >&2; exit 1; }

report=$("$program" report --demo)
printf '%s\n' "$report" | grep -q '^Device name  *| Tolvane Demo Key' ||
  { echo "check-package: the demo report has no device name" >&2; exit 1; }
echo "check-package: $(basename "$deb") runs from $root"
