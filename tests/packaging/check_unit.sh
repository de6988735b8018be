#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Blipcount developers
# Checks the station's unit file with systemd's own verifier: the unit as installed, but
# starting the program of this build (the verifier wants an executable where ExecStart points).
# Any word from the verifier fails the check, warnings of unknown keys too. Where systemd's tools
# are not installed the check is skipped (exit 77) with a message.
# Usage: check_unit.sh UNIT BINARY WORKDIR
set -eu
unit=$1 binary=$2 work=$3
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "skipped: systemd-analyze is not installed (Debian package systemd)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
sed "s|^ExecStart=/usr/bin/blipcount |ExecStart=$binary |" "$unit" > "$work/blipcount.service"
grep -q "^ExecStart=$binary " "$work/blipcount.service" || {
  echo "no ExecStart=/usr/bin/blipcount line in $unit"
  exit 1
}
# The manual page is not installed yet; the package installs it (Package.InstallsExactlyTheListedFiles).
if ! said=$(cd "$work" && systemd-analyze verify --man=no ./blipcount.service 2>&1); then
  printf '%s\n' "$said"
  exit 1
fi
if [ -n "$said" ]; then
  printf '%s\n' "$said"
  exit 1
fi
echo "systemd-analyze verify: $unit has nothing to report"
