#!/bin/sh
# Validates the desktop entry and the metainfo, offline, and checks what ties them together:
# the metainfo's launchable is the name the entry is installed under, and the entry's icon is
# the one drawn in data/icons.
#   desktop_files_check.sh DATA_DIR APPSTREAMCLI DESKTOP_FILE_VALIDATE
set -u
data=$1
appstreamcli=$2
desktop_file_validate=$3
status=0

if ! "$desktop_file_validate" "$data/tolvane.desktop"; then
  echo "tolvane.desktop does not validate" >&2
  status=1
fi
if ! "$appstreamcli" validate --no-net --explain "$data/io.tolvane.Tolvane.metainfo.xml"; then
  echo "io.tolvane.Tolvane.metainfo.xml does not validate" >&2
  status=1
fi

launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' \
  "$data/io.tolvane.Tolvane.metainfo.xml")
if [ "$launchable" != "io.tolvane.Tolvane.desktop" ]; then
  echo "metainfo launches '$launchable', the entry is installed as io.tolvane.Tolvane.desktop" >&2
  status=1
fi
icon=$(sed -n 's/^Icon=//p' "$data/tolvane.desktop")
if [ ! -f "$data/icons/$icon.svg" ]; then
  echo "the entry's icon '$icon' has no data/icons/$icon.svg" >&2
  status=1
fi
exit $status
