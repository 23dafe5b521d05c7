#!/usr/bin/env bash
# Compares `tarvik-probe measure` with `du -sxB1` on a small tree with hard links, symbolic
# links, a fifo and an unreadable folder, run as an unprivileged user (uid 65534 when started
# as root, so that the folder really is unreadable). Prints both results for three roots: the
# whole tree, a readable folder alone, and the unreadable folder itself.
#
# usage: bench/du-agreement.sh PROBE
set -euo pipefail

probe=${1:?usage: $0 PATH-TO-tarvik-probe}
if [[ $(id -u) -eq 0 ]]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
    as_user=()
fi

tree=$(mktemp -d /tmp/tarvik-du-agreement.XXXXXX)
trap 'chmod -R u+rwx "$tree"; rm -rf "$tree"' EXIT
chmod 755 "$tree"
mkdir -p "$tree/open/deep" "$tree/locked/inner" "$tree/other"
head -c 300000 /dev/zero >"$tree/open/big"
head -c 5000 /dev/zero >"$tree/open/deep/small"
ln "$tree/open/big" "$tree/other/big-again"
ln "$tree/open/big" "$tree/open/deep/big-third"
ln -s ../open "$tree/other/link-to-folder"
ln -s "$(printf 'x%.0s' {1..200})" "$tree/other/long-dangling-link"
mkfifo "$tree/other/pipe"
head -c 70000 /dev/zero >"$tree/locked/inner/hidden"
chmod 000 "$tree/locked"

compare() {
    local root=$1 label=$2
    local probe_out du_out du_errors allocated
    probe_out=$("${as_user[@]}" "$probe" measure "$root")
    du_errors=$(mktemp)
    du_out=$("${as_user[@]}" du -sxB1 "$root" 2>"$du_errors" || true)
    allocated=$(sed -n 's/.*"allocated":\([0-9]*\).*/\1/p' <<<"$probe_out")
    printf '%s\n  tarvik-probe: %s\n  du -sxB1:     %s bytes\n' "$label" "$probe_out" "${du_out%%[[:space:]]*}"
    sed 's/^/                (/; s/$/)/' "$du_errors"
    printf '  difference:   %d bytes\n' $((${du_out%%[[:space:]]*} - allocated))
    rm -f "$du_errors"
}

echo "the unreadable folder's own allocation: $(stat -c %b "$tree/locked") blocks of 512 bytes"
compare "$tree" "the whole tree"
compare "$tree/open" "a readable folder with hard links"
compare "$tree/locked" "the unreadable folder as the root"
