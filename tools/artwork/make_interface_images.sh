#!/usr/bin/env bash
# Draws the product's interface images (project/embedded/Images) with
# ImageMagick and the fonts of Debian's fonts-inter. The images are stored at
# twice the size the interface shows them; a button's filmstrip holds its two
# states (off, then on) one above the other. Not part of the build: run it
# after changing the artwork and commit the PNGs it writes.
#
#   tools/artwork/make_interface_images.sh [output folder]
set -euo pipefail

out="${1:-$(cd "$(dirname "$0")/../.." && pwd)/project/embedded/Images}"
bold=/usr/share/fonts/opentype/inter/Inter-Bold.otf
regular=/usr/share/fonts/opentype/inter/Inter-Regular.otf
semibold=/usr/share/fonts/opentype/inter/Inter-SemiBold.otf

for f in "$bold" "$regular" "$semibold"; do
    [ -f "$f" ] || { echo "missing $f: install fonts-inter" >&2; exit 1; }
done
command -v convert >/dev/null || { echo "convert is missing: install imagemagick" >&2; exit 1; }
mkdir -p "$out"

# PNGs without time stamps, so that the same artwork gives the same bytes.
png=(-define png:exclude-chunks=date,time -strip -depth 8)

# The background (shown 131 pixels to the left): a dark slate field lit
# around the logo, two faint arcs
# sweeping across it and a darker band on the right behind the library list.
convert -size 3200x3200 radial-gradient:'#3b4252'-'#0a0c10' -crop 2306x1204+450+1100 +repage \
        -fill none -stroke '#ffffff16' -strokewidth 3 \
        -draw "ellipse 1150,1900 1500,1150 200,340" \
        -draw "ellipse 1150,2050 1700,1250 205,335" \
        -stroke none -fill '#00000066' -draw "rectangle 2068,0 2306,1204" \
        -fill '#ffffff12' -draw "rectangle 2066,0 2068,1204" \
        "${png[@]}" "$out/SettingsBackground_1145_594.png"

# A filmstrip of two states, 2 x the button size each: outline and text,
# then a lit fill with the same text.
button() # name width height text pointsize
{
    local name="$1" w="$2" h="$3" text="$4" pt="$5" r=$(( $3 / 5 ))
    convert \( -size "${w}x${h}" xc:none -fill '#ffffff10' -stroke '#d8dce6' -strokewidth 3 \
                 -draw "roundrectangle 2,2 $((w - 3)),$((h - 3)) $r,$r" \
                 -font "$semibold" -pointsize "$pt" -fill '#d8dce6' -stroke none -gravity center -annotate +0+1 "$text" \) \
            \( -size "${w}x${h}" xc:none -fill '#d8dce6' -stroke '#ffffff' -strokewidth 3 \
                 -draw "roundrectangle 2,2 $((w - 3)),$((h - 3)) $r,$r" \
                 -font "$semibold" -pointsize "$pt" -fill '#14161c' -stroke none -gravity center -annotate +0+1 "$text" \) \
            -append "${png[@]}" "$out/$name"
}

button "Add_Library_Button_90_30.png" 180 60 "ADD LIBRARY" 22
button "Configure_Settings_Button_233_39.png" 466 78 "CONFIGURE SETTINGS" 32

# The product's word mark with a thin rule under it.
convert -size 730x150 xc:none -font "$bold" -pointsize 104 -kerning 14 -fill '#eceef2' \
        -gravity north -annotate +0+2 'CORVANE' \
        -fill '#9aa3b5' -draw "rectangle 215,136 515,139" \
        "${png[@]}" "$out/Logo.png"

# The maker's mark: a small diamond over its name.
convert -size 140x72 xc:none -fill '#d8dce6' -draw "polygon 70,4 82,16 70,28 58,16" \
        -font "$semibold" -pointsize 17 -kerning 2 -gravity north -annotate +0+32 'VELMORA' \
        -font "$regular" -pointsize 11 -kerning 4 -fill '#9aa3b5' -annotate +0+54 'SOUNDS' \
        "${png[@]}" "$out/Velmora Sounds Logo.png"
