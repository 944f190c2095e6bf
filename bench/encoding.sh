#!/usr/bin/env bash
# How often the encoding of short link files valid both as UTF-8 and as GBK
# is judged wrong, by tesmora and by uchardet on the same files, side by side.
# The corpus (bench/make_encoding_corpus.py) is made from Debian word lists:
# a part the detector was tuned on and a held-out part it never saw.
# Usage: bench/encoding.sh [FILES]   (FILES per part; builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
JOBS=${JOBS:-2} "$ROOT/scripts/build" native >&2
files=${1:-4000}
command -v uchardet >/dev/null || { echo "uchardet is missing: run scripts/setup" >&2; exit 1; }

corpus=$BUILD/bench/encoding-corpus-$files
for part in tune heldout; do
    if [ ! -f "$corpus/$part/index.tsv" ]; then
        rm -rf "$corpus/$part"
        python3 "$ROOT/bench/make_encoding_corpus.py" "$corpus/$part" "$files" --part $part
    fi
done

python3 - "$corpus" "$BUILD/native/bench/encoding_verdict" <<'EOF'
import collections
import os
import subprocess
import sys

corpus, verdict = sys.argv[1], sys.argv[2]
CODECS = {"ansi": "gbk", "utf-8": "utf-8"}


def decodes_right(data, truth, name):
    try:
        return data.decode(CODECS.get(name, name)) == truth
    except (LookupError, UnicodeDecodeError):
        return False


print("%-22s %6s %14s %14s" % ("files", "count", "tesmora wrong", "uchardet wrong"))
for part in ("tune", "heldout"):
    base = os.path.join(corpus, part)
    rows = [l.split("\t") for l in open(os.path.join(base, "index.tsv"), encoding="utf-8").read().splitlines()]
    paths = [os.path.join(base, r[0]) for r in rows]
    ours = dict(l.split("\t")[:2] for l in subprocess.run(
        [verdict], input="\n".join(paths) + "\n", capture_output=True, text=True,
        check=True).stdout.splitlines())
    theirs = {}
    for i in range(0, len(paths), 500):
        out = subprocess.run(["uchardet"] + paths[i:i + 500], capture_output=True, text=True,
                             check=True).stdout
        for line in out.splitlines():
            p, _, enc = line.rpartition(": ")
            theirs[p] = enc.strip().lower()
    groups = collections.defaultdict(lambda: [0, 0, 0])
    for r, p in zip(rows, paths):
        data = open(p, "rb").read()
        truth = data.decode("utf-8" if r[1] == "u" else "gbk")
        saved = "UTF-8" if r[1] == "u" else "GBK"
        chinese = "Chinese" if r[2].startswith("chinese") else "other"
        for key in ("all", saved, "%s %s" % (saved, chinese), "%s %s link%s" % (saved, r[3], "s" if r[3] != "1" else "")):
            g = groups[key]
            g[0] += 1
            g[1] += not decodes_right(data, truth, ours[p])
            g[2] += not decodes_right(data, truth, theirs.get(p, "?"))
    print("-- %s" % part)
    for key in sorted(groups, key=lambda k: (k != "all", k)):
        n, a, b = groups[key]
        print("%-22s %6d %13.2f%% %13.2f%%" % (key, n, 100.0 * a / n, 100.0 * b / n))
EOF
