# Sourced by the scripts that take files out of Debian's packages.
# fetch_deb NAME [VERSION] prints the name of NAME's package file (of that
# VERSION when given) in the current folder, fetched with apt-get download
# unless one is there already (as root after an apt-get update when the
# first try fails; otherwise it says what to run), or nothing when it cannot
# be had: then download-errors.txt holds what apt said. Nothing is
# installed.
fetch_deb() {
  local name=$1 version=${2:-} deb pattern
  # A package file's name has the version's epoch colon as %3a.
  pattern="${name}_*.deb"
  [ -z "$version" ] || pattern="${name}_${version//:/%3a}_*.deb"
  deb=$(ls -t $pattern 2>/dev/null | head -n 1 || true)
  if [ -z "$deb" ] && [ -n "$name" ]; then
    local spec=$name${version:+=$version}
    if ! apt-get download -q "$spec" >/dev/null 2>download-errors.txt; then
      if [ "$(id -u)" -eq 0 ]; then
        { apt-get update -qq && apt-get download -q "$spec"; } >/dev/null 2>download-errors.txt || true
      else
        echo "Debian's package $spec could not be fetched. Run:" >&2
        echo "  sudo apt-get update" >&2
        echo "then build again." >&2
      fi
    fi
    deb=$(ls -t $pattern 2>/dev/null | head -n 1 || true)
  fi
  echo "$deb"
}

# pinned NAME prints the version of NAME in the packages.txt that PINNED
# names (CDRW_DEBIAN_PINNED), or nothing.
pinned() {
  [ -z "${PINNED:-}" ] || awk -v n="$1" '$1 == n { print $2; exit }' "$PINNED"
}
