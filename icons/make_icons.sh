#!/usr/bin/env bash
# Draws Tarnwick's icon (a film frame with a rename arrow on a blue rounded square) and writes every
# size the build and the page use. Needs ImageMagick's convert; run it again after changing the artwork.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size 1024x1024 gradient:'#3b82f6-#1e3a8a' \
  \( -size 1024x1024 xc:black -fill white -draw 'roundrectangle 64,64 960,960 200,200' \) \
  -alpha off -compose CopyOpacity -composite -compose Over \
  -fill none -stroke white -strokewidth 44 -draw 'roundrectangle 232,272 792,752 48,48' \
  -stroke none -fill white \
  -draw 'rectangle 272,312 332,372' -draw 'rectangle 272,652 332,712' \
  -draw 'rectangle 692,312 752,372' -draw 'rectangle 692,652 752,712' \
  -draw 'polygon 420,430 420,594 620,512' \
  PNG32:"$work/master.png"

convert "$work/master.png" -resize 32x32 PNG32:32x32.png
convert "$work/master.png" -resize 128x128 PNG32:128x128.png
convert "$work/master.png" -resize 256x256 PNG32:128x128@2x.png
cp "$work/master.png" ../ui/public/app-icon.png
for size in 16 24 32 48 64 256; do
  convert "$work/master.png" -resize ${size}x${size} PNG32:"$work/ico-$size.png"
done
convert "$work"/ico-{16,24,32,48,64,256}.png icon.ico

# ICNS: "icns", the file length, then entries of a type, their length and a PNG (ic07 128, ic08 256,
# ic09 512, ic10 1024). ImageMagick 6 cannot write this container, so it is put together here.
for pair in ic07:128 ic08:256 ic09:512 ic10:1024; do
  convert "$work/master.png" -resize "${pair#*:}x${pair#*:}" PNG32:"$work/${pair%%:*}.png"
done
python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
entries = b""
for kind in ("ic07", "ic08", "ic09", "ic10"):
    data = open(f"{work}/{kind}.png", "rb").read()
    entries += kind.encode() + struct.pack(">I", len(data) + 8) + data
open("icon.icns", "wb").write(b"icns" + struct.pack(">I", len(entries) + 8) + entries)
PY
