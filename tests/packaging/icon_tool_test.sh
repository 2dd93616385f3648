#!/usr/bin/env bash
# The build tool that turns a captured frame into the icons: it keeps the
# centred square of the frame and averages the area each icon pixel covers.
# Usage: icon_tool_test.sh ICON_TOOL
set -uo pipefail
tool=$1
. "$(dirname "$0")/tree_checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The distinct colours of a picture, as "r,g,b" lines.
colours() { convert "$1" -depth 8 -unique-colors txt:- | sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'; }

# A frame whose margins left and right of the centred 200 x 200 square are
# red: no red may reach an icon of any size.
convert -size 320x200 xc:red -fill blue -draw 'rectangle 60,0 259,199' "PNG24:$work/margins.png"
for size in 16 33 200 256; do
  if "$tool" "$work/margins.png" "$size" "$work/margins-$size.png"; then
    file -b "$work/margins-$size.png" | grep -q "^PNG image data, $size x $size," ||
      fail "size $size: $(file -b "$work/margins-$size.png")"
    got=$(colours "$work/margins-$size.png")
    [ "$got" = "0,0,255" ] || fail "size $size: colours outside the centre square: $got"
  else
    fail "size $size: the tool failed"
  fi
done

# One-pixel stripes of black and white average to one grey when an icon pixel
# covers whole stripes (200 / 25 = 8 columns); at 256 each pixel covers less
# than one stripe and the stripes stay apart.
convert -size 200x200 pattern:vertical2 "PNG24:$work/stripes.png"
"$tool" "$work/stripes.png" 25 "$work/stripes-25.png" || fail "stripes: the tool failed"
got=$(colours "$work/stripes-25.png")
[ "$got" = "128,128,128" ] || fail "stripes at 25: not one mid grey: $got"
"$tool" "$work/stripes.png" 256 "$work/stripes-256.png" || fail "stripes at 256: the tool failed"
got=$(colours "$work/stripes-256.png" | head -1)
[ "$got" = "0,0,0" ] || fail "stripes at 256: the darkest colour is $got, not black"

# Every refusal is one line naming the tool, with a failing exit code.
while IFS='|' read -r case_name size input; do
  output=$("$tool" "$input" "$size" "$work/out.png" 2>&1)
  status=$?
  [ "$status" -ne 0 ] || fail "$case_name: exit code 0"
  [ "$(wc -l <<<"$output")" -eq 1 ] && [[ "$output" == kestra1-icon:* ]] ||
    fail "$case_name: message '$output'"
  [ ! -e "$work/out.png" ] || fail "$case_name: left an icon behind"
done <<CASES
size zero|0|$work/margins.png
size too large|1025|$work/margins.png
size not a number|12px|$work/margins.png
size empty||$work/margins.png
missing frame|16|$work/no-such-frame.png
not a picture|16|$0
CASES

finish
