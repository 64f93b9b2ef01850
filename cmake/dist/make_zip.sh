#!/usr/bin/env bash
# A zip whose bytes the files alone decide: the members in the order given,
# each readable by all and dated SOURCE_DATE_EPOCH (in UTC: a zip's dates
# are local times), no extra fields (Info-ZIP's -X: no owners, no Unix
# times) and no folder entries.
# Usage: make_zip.sh OUT DIR NAME...   (SOURCE_DATE_EPOCH in the environment)
set -euo pipefail
out=$1 dir=$2
shift 2
cd "$dir"
chmod 644 "$@"
touch -d "@${SOURCE_DATE_EPOCH:?}" "$@"
rm -f "$out" "$out.part"
TZ=UTC zip -q -X -D "$out.part" "$@"
mv "$out.part" "$out"
