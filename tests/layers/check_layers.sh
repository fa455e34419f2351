#!/bin/sh
# Fails when a source folder includes a folder it may not: the layers point one way (see
# docs/architecture.md), and only crypto/ includes mbedTLS, only ui/qt/ includes Qt, only
# metadata/mds_download.cc includes libcurl.
#
#   check_layers.sh SRC_DIR
set -u
src=$1
status=0

# folder: the folders its files may include besides itself.
allowed() {
  case $1 in
    base) echo "" ;;
    protocol) echo "" ;;
    cbor) echo "base" ;;
    crypto) echo "base" ;;
    # The recorder reads CBOR to find what it must not keep.
    transport) echo "base protocol cbor" ;;
    ctap) echo "base protocol cbor crypto transport" ;;
    model) echo "base protocol cbor crypto transport ctap" ;;
    config | attestation) echo "base protocol cbor crypto transport ctap model" ;;
    # The survey reads the configuration block and clears the certificate files of the last one.
    survey) echo "base protocol cbor crypto transport ctap model config attestation" ;;
    # FIDO metadata reads the certificates the fetches kept.
    metadata) echo "base protocol cbor crypto transport ctap model attestation" ;;
    # The rows of the lists from the typed report, and the lists as text and JSON, for the
    # command line and the window's Save report.
    report) echo "base protocol cbor crypto transport ctap model survey config attestation metadata" ;;
    ui) echo "base protocol cbor crypto transport ctap model survey config attestation metadata report" ;;
    # The simulated key shares no host code: only the port interface it implements.
    simkey) echo "base protocol cbor crypto transport/hid_port.h" ;;
    *) echo "?" ;;
  esac
}

for dir in "$src"/*/; do
  folder=$(basename "$dir")
  rules=$(allowed "$folder")
  if [ "$rules" = "?" ]; then
    echo "no layer rule for src/$folder" >&2
    status=1
    continue
  fi
  # ui/qt and ui/win32 are the windows: they may include everything but the command line.
  files=$(find "$dir" -name '*.h' -o -name '*.cc' | grep -v -e "^$src/ui/qt/" -e "^$src/ui/win32/")
  for file in $files; do
    grep -oE '^#include "[^"]+"' "$file" | sed 's/#include "//; s/"$//' | while read -r included; do
      target=${included%%/*}
      [ "$target" = "$folder" ] && continue
      # The version, written by the build from the project's: it includes nothing, any layer may.
      [ "$included" = "tolvane_version.h" ] && continue
      ok=0
      for rule in $rules; do
        if [ "$rule" = "$target" ] || [ "$rule" = "$included" ]; then ok=1; fi
      done
      if [ $ok -eq 0 ]; then
        echo "${file#"$src"/} includes $included" >&2
        echo x
      fi
    done
  done
done | grep -q x && status=1

mbedtls=$(grep -rlE '#include <mbedtls/' "$src" | grep -v "^$src/crypto/")
qt=$(grep -rlE '#include <Q' "$src" | grep -v "^$src/ui/qt/")
for file in $mbedtls; do echo "${file#"$src"/} includes mbedTLS outside crypto/" >&2; status=1; done
for file in $qt; do echo "${file#"$src"/} includes Qt outside ui/qt/" >&2; status=1; done
# libcurl: the metadata download alone.
curl=$(grep -rlE '#include <curl/' "$src" | grep -v "^$src/metadata/mds_download.cc$")
for file in $curl; do echo "${file#"$src"/} includes libcurl outside metadata/mds_download.cc" >&2; status=1; done
exit $status
