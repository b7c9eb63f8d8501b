#!/bin/sh
# Renders one man page from its Markdown source: render.sh SOURCE OUT.gz VERSION DATE
# A Japanese page (SOURCE ending in .ja.1.md) joins its source lines without a space between Japanese characters
# and gets the break points that troff cannot find in Japanese text itself. Compressed without a time stamp, so that
# the same source gives the same bytes.
set -eu
src="$1" out="$2" version="$3" date="$4"
from=markdown
case "$src" in *.ja.1.md) from=markdown+east_asian_line_breaks ;; esac
here="$(dirname "$0")"
tmp="$out.tmp"
pandoc --standalone --from "$from" --to man -V adjusting=l -M footer="Tavrin $version" -M date="$date" "$src" |
  perl "$here/break-japanese.pl" | gzip -9n >"$tmp"
mv "$tmp" "$out"
