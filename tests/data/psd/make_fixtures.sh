#!/bin/sh
# Rebuilds the layered Photoshop fixtures with ImageMagick; run from this folder.
# RGB: a white background, "Sky" (opaque red 4 x 3 at 1,1) and "Blue half" (blue, alpha 128, 4 x 4 at 3,2).
# Gray: "Light" (gray 200, 3 x 3 at 0,0) and "Dark" (gray 40, alpha 64, 6 x 5 at 2,1) over transparency.
set -e
tmp=$(mktemp -d)
convert -size 8x6 xc:none -fill red -draw 'rectangle 1,1 4,3' "$tmp/sky.png"
convert -size 8x6 xc:none -fill 'rgba(0,0,255,0.5)' -draw 'rectangle 3,2 6,5' "$tmp/blue.png"
convert "$tmp/sky.png" "$tmp/blue.png" -background white -flatten rgb_flat.png
for pair in RLE:rle None:raw; do
  convert rgb_flat.png \( "$tmp/sky.png" -trim -set label Sky \) \( "$tmp/blue.png" -trim -set label 'Blue half' \) \
    -type TrueColorAlpha -compress "${pair%%:*}" "rgb_${pair##*:}.psd"
done
convert -size 8x6 xc:none -fill 'gray(200)' -draw 'rectangle 0,0 2,2' "$tmp/light.png"
convert -size 8x6 xc:none -fill 'graya(40,0.25)' -draw 'rectangle 2,1 7,5' "$tmp/dark.png"
convert "$tmp/light.png" "$tmp/dark.png" -background none -flatten -type GrayscaleAlpha PNG32:gray_flat.png
convert gray_flat.png \( "$tmp/light.png" -trim -set label Light \) \( "$tmp/dark.png" -trim -set label Dark \) \
  -type GrayscaleAlpha -compress RLE gray_rle.psd
rm -r "$tmp"
