# Sourced by the scripts that take files out of Debian's packages.
# fetch_deb NAME prints the name of NAME's package file in the current
# folder, fetched with apt-get download unless one is there already (as
# root after an apt-get update when the first try fails; otherwise it says
# what to run), or nothing when it cannot be had. Nothing is installed.
fetch_deb() {
  local name=$1 deb
  deb=$(ls -t "${name}"_*.deb 2>/dev/null | head -n 1 || true)
  if [ -z "$deb" ] && [ -n "$name" ]; then
    if ! apt-get download -q "$name" >/dev/null 2>download-errors.txt; then
      if [ "$(id -u)" -eq 0 ]; then
        { apt-get update -qq && apt-get download -q "$name"; } >/dev/null 2>download-errors.txt || true
      else
        echo "Debian's package $name could not be fetched. Run:" >&2
        echo "  sudo apt-get update" >&2
        echo "then build again." >&2
      fi
    fi
    deb=$(ls -t "${name}"_*.deb 2>/dev/null | head -n 1 || true)
  fi
  echo "$deb"
}
