#!/usr/bin/env python3
"""Scores a deep scan's recovered files against a test disk's manifest.

    score-carve.py MANIFEST RECOVERED_DIR

MANIFEST is fragmented.tsv (with a pieces column) or a corpus manifest.tsv (every file in
one piece). Prints per type: files in one piece and in two, three or more pieces, how many of
each came back byte-exact, and the files written that match no original: "wrong" when they
begin like an original but differ from it (a file a user cannot tell from a good one), else
"noise". Exit status 0.
"""
import collections, hashlib, os, sys

def main():
    manifest, folder = sys.argv[1], sys.argv[2]
    rows = [l.rstrip('\n').split('\t') for l in open(manifest)]
    head, rows = rows[0], rows[1:]
    col = {name: i for i, name in enumerate(head)}
    originals, starts = {}, {}
    for r in rows:
        pieces = int(r[col['pieces']]) if 'pieces' in col else 1
        originals[r[col['sha256']]] = (r[col['type']], pieces)
    by_sha = {}
    written = collections.Counter()
    wrong = collections.Counter()
    noise = collections.Counter()
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            data = open(path, 'rb').read()
            sha = hashlib.sha256(data).hexdigest()
            ext = name.rsplit('.', 1)[-1]
            written[ext] += 1
            if sha in originals:
                by_sha[sha] = ext
                continue
            starts.setdefault(data[:4096], []).append(ext)
    total = collections.defaultdict(lambda: [0, 0, 0, 0, 0, 0])  # one, one ok, two, two ok, more, more ok
    for sha, (kind, pieces) in originals.items():
        slot = 0 if pieces == 1 else 2 if pieces == 2 else 4
        total[kind][slot] += 1
        if sha in by_sha:
            total[kind][slot + 1] += 1
    # A wrong file begins with the first 4 KiB of an original.
    first_blocks = {original_head(r, col, manifest) for r in rows}
    for head_bytes, exts in starts.items():
        for ext in exts:
            if head_bytes in first_blocks:
                wrong[ext] += 1
            else:
                noise[ext] += 1
    print(f"{'type':8s} {'1 piece':>11s} {'2 pieces':>11s} {'3+ pieces':>11s}")
    sums = [0] * 6
    for kind in sorted(total):
        t = total[kind]
        sums = [a + b for a, b in zip(sums, t)]
        print(f"{kind:8s} {t[1]:5d}/{t[0]:<5d} {t[3]:5d}/{t[2]:<5d} {t[5]:5d}/{t[4]:<5d}")
    print(f"{'all':8s} {sums[1]:5d}/{sums[0]:<5d} {sums[3]:5d}/{sums[2]:<5d} {sums[5]:5d}/{sums[4]:<5d}")
    print('written by extension: ' + ', '.join(f'{k} {v}' for k, v in sorted(written.items())))
    print('wrong (begins like an original, differs): ' +
          (', '.join(f'{k} {v}' for k, v in sorted(wrong.items())) or 'none'))
    print('noise (matches nothing): ' + (', '.join(f'{k} {v}' for k, v in sorted(noise.items())) or 'none'))

def original_head(row, col, manifest):
    """The first 4 KiB of an original, from the corpus files beside the manifest or the disk."""
    base = os.path.dirname(os.path.abspath(manifest))
    if 'fat_path' in col:
        path = os.path.join(base, 'files', row[col['fat_path']])
        return open(path, 'rb').read(4096)
    image = os.path.join(base, 'fragmented.img')
    first = int(row[col['offsets']].split(',')[0].split('+')[0])
    with open(image, 'rb') as f:
        f.seek(2048 * 512 + first)
        return f.read(min(4096, int(row[col['size']])))

if __name__ == '__main__':
    main()
