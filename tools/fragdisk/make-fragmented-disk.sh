#!/usr/bin/env bash
# Builds a FAT32 test disk on which part of the files lie in two to four pieces, as on a disk
# that has been in use for a while, from the files of a carving corpus (build-corpus.sh):
#   make-fragmented-disk.sh CORPUS_DIR OUT_DIR [FAT_CLUSTER_LIST]
# Small filler files are copied first and every other one deleted, leaving holes; with the
# free-cluster hint cleared, the real files then fill the holes and go on after the next live
# filler. Every file's clusters are read back through our own FAT reader (fat_cluster_list)
# and checked against the original before everything is deleted.
# OUT_DIR gets fragmented.img (MBR disk, FAT32 at sector 2048, 4 KiB clusters) and
# fragmented.tsv: sha256, size, type, pieces, volume byte offset and length of each piece (OFFSET+LENGTH), name.
set -euo pipefail
export LC_ALL=C
corpus=$(cd "${1:?usage: make-fragmented-disk.sh CORPUS_DIR OUT_DIR [FAT_CLUSTER_LIST]}" && pwd)
mkdir -p "${2:?}"
out=$(cd "$2" && pwd)
list_tool=${3:-$(dirname "$0")/../../build/tools/fragdisk/fat_cluster_list}
[ -x "$list_tool" ] || { echo "build fat_cluster_list first ($list_tool)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

img="$out/fragmented.img" start=2048 size_mib=640
rm -f "$img"
truncate -s ${size_mib}M "$img"
sfdisk --quiet "$img" <<TABLE
label: dos
label-id: 0x5f3a2b17
start=$start, type=c
TABLE
mkfs.fat -F 32 -S 512 -s 8 -n FRAGMENTED --invariant --offset "$start" "$img" \
  $(((size_mib * 2048 - start) / 2)) >/dev/null 2>&1
export MTOOLS_SKIP_CHECK=1 TZ=UTC SOURCE_DATE_EPOCH=1796947200
m="$img@@$((start * 512))"

# The plan: filler files (their content cut from the middle of real files, so that what lies
# between two pieces looks like data, not noise), which of them go, and the order of the files.
python3 - "$corpus" "$work" <<'PY'
import os, random, sys
corpus, work = sys.argv[1], sys.argv[2]
rows = [l.rstrip('\n').split('\t') for l in open(os.path.join(corpus, 'manifest.tsv'))][1:]
rng = random.Random(20261212)
rng.shuffle(rows)
with open(os.path.join(work, 'order.tsv'), 'w') as f:
    for r in rows:
        f.write('\t'.join(r) + '\n')
big = [r for r in rows if int(r[1]) > 256 * 1024]
os.makedirs(os.path.join(work, 'fill'))
pairs = 600
with open(os.path.join(work, 'fillers.txt'), 'w') as names:
    for i in range(pairs):
        for kind, clusters in (('hole', rng.randint(16, 96)), ('keep', rng.randint(1, 12))):
            src = rng.choice(big)
            data = open(os.path.join(corpus, 'files', src[4]), 'rb').read()
            n = clusters * 4096
            at = rng.randrange(4096, max(4097, len(data) - n))
            chunk = (data[at:at + n] * 2)[:n]
            name = f'{kind}{i:04d}.bin'
            open(os.path.join(work, 'fill', name), 'wb').write(chunk)
            names.write(name + '\n')
PY

mmd -i "$m" ::/fill
while read -r name; do mcopy -i "$m" "$work/fill/$name" ::/fill/; done < "$work/fillers.txt"
grep '^hole' "$work/fillers.txt" | while read -r name; do mdel -i "$m" "::/fill/$name"; done
# Clear the FSInfo next-free hint, so that new clusters are taken from the start of the volume.
printf '\xff\xff\xff\xff' | dd of="$img" bs=1 seek=$(((start + 1) * 512 + 492)) conv=notrunc status=none

cut -f5 "$work/order.tsv" | awk -F/ '{p=""; for (i = 1; i < NF; i++) {p = p (i > 1 ? "/" : "") $i; print p}}' | sort -u |
  while read -r d; do mmd -i "$m" "::/$d"; done
cut -f5 "$work/order.tsv" | while read -r path; do
  mcopy -i "$m" "$corpus/files/$path" "::/$path"
done

"$list_tool" "$img" "$start" > "$work/clusters.tsv"

python3 - "$corpus" "$work" "$img" "$start" "$out/fragmented.tsv" <<'PY'
import collections, hashlib, os, sys
corpus, work, img, start, manifest = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
lines = [l.rstrip('\n').split('\t') for l in open(os.path.join(work, 'clusters.tsv')) if '\t' in l]  # the drive table's trace lines have no tab
geometry = [l for l in lines if l[0] == 'geometry'][0]
data_start, cluster_sectors = int(geometry[1]), int(geometry[2])
where = {l[0]: (int(l[1]), [tuple(map(int, r.split('-'))) for r in l[2:]]) for l in lines if l[0] != 'geometry'}
cluster = cluster_sectors * 512
def offset(c):
    return (data_start + (c - 2) * cluster_sectors) * 512
disk = open(img, 'rb')
count, bad = collections.Counter(), 0
with open(manifest, 'w') as m:
    m.write('sha256\tsize\ttype\tpieces\toffsets\toriginal_name\n')
    for sha, size, kind, name, path in (l.rstrip('\n').split('\t') for l in open(os.path.join(work, 'order.tsv'))):
        got_size, runs = where[path]
        data = b''
        for a, b in runs:
            disk.seek(start * 512 + offset(a))
            data += disk.read((b - a + 1) * cluster)
        if got_size != int(size) or hashlib.sha256(data[:int(size)]).hexdigest() != sha:
            bad += 1
            print(f'  MISMATCH {path}', file=sys.stderr)
        count[min(len(runs), 5)] += 1
        m.write(f"{sha}\t{size}\t{kind}\t{len(runs)}\t{','.join(f'{offset(a)}+{(b - a + 1) * cluster}' for a, b in runs)}\t{name}\n")
print('  pieces per file: ' + ', '.join(f"{k if k < 5 else '5+'}: {v}" for k, v in sorted(count.items())))
sys.exit(1 if bad else 0)
PY

mdeltree -i "$m" ::/Users ::/fill
echo "  $img: all files deleted; manifest $out/fragmented.tsv"
