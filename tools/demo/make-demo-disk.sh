#!/usr/bin/env bash
# Makes the demo disk: an MBR disk image of 128 MiB with a FAT32, a FAT16, an NTFS and an exFAT
# partition, files copied in and some of them deleted again, so that a scan has something to find:
# text, and pictures, a PDF and a ZIP archive (real formats, so that a deep scan finds them too).
#   make-demo-disk.sh OUTPUT.img [MAKE_DEMO_NTFS]
# MAKE_DEMO_NTFS is the built tool that writes the NTFS volume (build/tools/demo/make_demo_ntfs);
# make_demo_files, which writes the real-format files, and make_demo_exfat, which writes the
# exFAT volume, are taken from the same folder.
set -euo pipefail
out=${1:?usage: make-demo-disk.sh OUTPUT.img [MAKE_DEMO_NTFS]}
make_ntfs=${2:-$(dirname "$0")/../../build/tools/demo/make_demo_ntfs}
make_files=$(dirname "$make_ntfs")/make_demo_files
make_exfat=$(dirname "$make_ntfs")/make_demo_exfat
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
img="$work/disk.img"

truncate -s 128M "$img"
sfdisk --quiet "$img" <<'TABLE'
label: dos
label-id: 0x7e3a91c2
start=2048, size=81920, type=c
start=83968, size=40960, type=6
start=124928, size=65536, type=7
start=190464, size=65536, type=7
TABLE

fat32_offset=2048
fat16_offset=83968
# mkfs.fat counts in KiB; it warns that the image goes on past the partition, which is meant.
mkfs.fat -F 32 -s 1 -n DEMO32 --offset=$fat32_offset "$img" 40960 >/dev/null 2>&1
mkfs.fat -F 16 -n DEMO16 --offset=$fat16_offset "$img" 20480 >/dev/null 2>&1

# Some content: text and folders, and per volume the files of real formats (photos, a PDF, a ZIP).
m32="$img@@$((fat32_offset * 512))"
m16="$img@@$((fat16_offset * 512))"
export MTOOLS_SKIP_CHECK=1
volume=0
for m in "$m32" "$m16"; do
  volume=$((volume + 1))
  files="$work/files-$volume"
  mkdir -p "$files/Documents"
  "$make_files" "$files" $volume > "$work/deleted-$volume"
  for i in 1 2 3; do
    for ((n = 1; n <= 200 * i; n++)); do echo "Line $n of quarterly report $i, kept for the demo."; done \
      > "$files/Documents/report-$i.txt"
  done
  printf 'Shopping list\n- bread\n- milk\n' > "$files/notes.txt"
  mcopy -s -i "$m" "$files/Photos" "$files/Documents" "$files/notes.txt" ::/
  while read -r path; do mdel -i "$m" "::$path"; done < "$work/deleted-$volume"
done
# Deleted besides: a text in a folder of FAT32, and one in the root of FAT16.
mdel -i "$m32" ::/Documents/report-2.txt
mdel -i "$m16" ::/notes.txt ::/Documents/report-2.txt

ntfs_offset=124928
"$make_ntfs" "$work/ntfs.img" $((65536 * 512))
dd if="$work/ntfs.img" of="$img" bs=512 seek=$ntfs_offset conv=notrunc status=none

# exFAT (the card in a camera): the real-format files of volume 4 and a note, the listed ones
# and the note deleted.
exfat_offset=190464
files="$work/files-4"
mkdir -p "$files"
"$make_files" "$files" 4 > "$work/deleted-4"
printf 'Shopping list\n- bread\n- milk\n' > "$files/notes.txt"
mapfile -t deleted < <(sed 's|^/||' "$work/deleted-4")
"$make_exfat" "$work/exfat.img" $((65536 * 512)) $exfat_offset "$files" "${deleted[@]}" notes.txt
dd if="$work/exfat.img" of="$img" bs=512 seek=$exfat_offset conv=notrunc status=none

mkdir -p "$(dirname "$out")"
mv "$img" "$out"
echo "demo disk: $out"
