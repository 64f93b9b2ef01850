#!/usr/bin/env bash
# A throw-away OpenPGP key for the signed checksums' tests, in a GNUPGHOME
# of its own, and the check of a signature made with it.
#   test_key.sh make HOME       a fresh HOME with the key "cdrwflash test key"
#   test_key.sh check HOME DIST DIST/SHA256SUMS.asc verifies (gpg --verify),
#                               and a SHA256SUMS changed by one byte fails
set -euo pipefail
home=$2
export GNUPGHOME=$home
case "$1" in
  make)
    gpgconf --kill all 2>/dev/null || true
    rm -rf "$home"
    mkdir -m 700 -p "$home"
    gpg --batch --quiet --passphrase '' --quick-gen-key "cdrwflash test key <test@example.org>" ed25519 sign never
    gpg --batch --list-keys "cdrwflash test key"
    ;;
  check)
    dist=$3
    trap 'gpgconf --kill all 2>/dev/null || true' EXIT
    [ -f "$dist/SHA256SUMS.asc" ] || { echo "no $dist/SHA256SUMS.asc"; exit 1; }
    head -n 1 "$dist/SHA256SUMS.asc" | grep -qx -- '-----BEGIN PGP SIGNATURE-----' ||
      { echo "SHA256SUMS.asc is not an armoured signature"; exit 1; }
    gpg --batch --verify "$dist/SHA256SUMS.asc" "$dist/SHA256SUMS"
    changed=$(mktemp)
    # Its first digit made an X.
    { printf X; tail -c +2 "$dist/SHA256SUMS"; } >"$changed"
    if gpg --batch --verify "$dist/SHA256SUMS.asc" "$changed" 2>/dev/null; then
      rm -f "$changed"
      echo "a changed SHA256SUMS verified"
      exit 1
    fi
    rm -f "$changed"
    echo "A changed SHA256SUMS fails verification, as it should."
    ;;
esac
