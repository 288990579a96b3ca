#!/usr/bin/env bash
# The manual page against groff and against the help of the binary: groff
# -ww finds nothing to warn about, every option of the -H list has an
# entry, the version is the binary's, and the sections come in order.
# An installed page (VX.1.gz) is read decompressed.
# Usage: manual_test.sh VX.1 VX
set -u
page=$1 vx=$2
fail=0
say() { echo "FAIL: $*"; fail=1; }

[ -s "$page" ] || { echo "FAIL: no manual page at $page"; exit 1; }
# An installed page is compressed.
if [[ $page == *.gz ]]; then
    plain=$(mktemp)
    trap 'rm -f "$plain"' EXIT
    gzip -dc "$page" > "$plain" || { echo "FAIL: $page does not decompress"; exit 1; }
    page=$plain
fi

# Also on a narrow terminal, where long words are hardest to place.
warnings=$(groff -man -ww -z "$page" 2>&1; groff -man -ww -z -rLL=60n "$page" 2>&1)
[ -z "$warnings" ] || say "groff -man -ww -z: $warnings"

# Each entry of the option list starts at column 1 with a dash; the heads
# of the page's entries are the line after .TP, in roff: \fB\-a\fR\fI*\fR.
heads=$(sed -n '/^\.SH OPTIONS/,/^\.SH /{/^\.TP/{n;p}}' "$page" |
    sed -e 's/\\f[BIR]//g' -e 's/\\-/-/g' -e 's/\\(ha/^/g' -e 's/\\(ti/~/g' -e 's/\\(ga/`/g' -e 's/\\://g' -e 's/\\e/\\/g')
count=0
while IFS= read -r option; do
    count=$((count + 1))
    grep -qxF -- "$option" <<<"$heads" || say "the option $option of vx -H has no entry in the page"
done < <("$vx" -H </dev/null | sed -n 's/^\(-[^ ]*\) .*/\1/p')
[ "$count" -ge 75 ] || say "vx -H listed only $count options"
[ "$(grep -c . <<<"$heads")" -eq "$count" ] || say "the page has $(grep -c . <<<"$heads") option entries, vx -H $count"

# The page as printed says what the help says: each entry of the -H list,
# its lines joined, appears word for word (roff's escapes undone by groff).
printed=$(groff -man -Tascii -P-cbou -rLL=200n "$page" 2>/dev/null | tr -s ' \n' '  ')
while IFS= read -r entry; do
    grep -qF -- "$entry" <<<"$printed" || say "the page does not print the -H entry: $entry"
done < <("$vx" -H </dev/null | awk '
    /^-/ { if (e != "") print e; e = $0; next }
    /^     / && e != "" { sub(/^ +/, ""); e = e " " $0; next }
    { if (e != "") print e; e = "" }
    END { if (e != "") print e }' | sed 's/^\(-[^ ]*\)  */\1 /' | tr -s ' ')

version=$("$vx" --version </dev/null)
grep -q "^\.TH VX 1 .*\"$version\"" "$page" || say "the page's header does not name \"$version\""

expected='NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"'
sections=$(sed -n 's/^\.SH //p' "$page" | paste -sd' ')
[ "$sections" = "$expected" ] || say "sections: $sections"

for tool in grep sed cut tr xargs; do
    grep -qx "\.BR $tool (1),\?" "$page" || say "SEE ALSO lacks $tool"
done

# The stages are a numbered list in the page's description.
[ "$(grep -c '^\.IP [0-9]*\. 4$' "$page")" -ge 15 ] || say "the description lacks the numbered stages"

[ $fail -eq 0 ] && echo "manual page: groff is silent, $count options, $version"
exit $fail
