#!/usr/bin/env python3
"""Writes a corpus of short link files for judging encoding detection.

Names are made the way people name files: Chinese titles with episode
numbers, brackets and release tags, single Chinese words, English and other
European names with accents and symbols, Japanese, Korean and Russian names,
emoji. The words come from Debian word lists (python3-jieba's dictionary,
/usr/share/dict, hunspell's Russian and Korean dictionaries, skkdic's
Japanese one), never from the detector's own tables. Each file holds one or
three links, and is saved as GBK and as UTF-8 without a mark; a file is kept
only where its bytes are valid both ways, which is where a detector has to
judge.

    make_encoding_corpus.py OUT_DIR [FILES] [--part tune|heldout]

The words are split in two by a hash of the word: "tune" uses three quarters
of them, "heldout" the rest, with another seed, so that a held-out corpus
shares no word with the one the detector was tuned on. OUT_DIR gets
NNNNN.u.txt (saved as UTF-8) and NNNNN.g.txt (saved as GBK) and index.tsv:
file, the encoding it was saved in (u or g), the kind of names.
"""
import hashlib
import itertools
import os
import random
import re
import sys
import unicodedata

JIEBA = "/usr/lib/python3/dist-packages/jieba/dict.txt"
DICTS = {
    "english": "/usr/share/dict/words",
    "french": "/usr/share/dict/french",
    "german": "/usr/share/dict/ngerman",
    "spanish": "/usr/share/dict/spanish",
    "italian": "/usr/share/dict/italian",
    "portuguese": "/usr/share/dict/portuguese",
}
RUSSIAN = "/usr/share/hunspell/ru_RU.dic"
KOREAN = "/usr/share/hunspell/ko.dic"
JAPANESE = "/usr/share/skk/SKK-JISYO.L"


def held_out(word):
    return hashlib.md5(word.encode("utf-8")).digest()[0] % 4 == 0


def keep(words, part):
    return [w for w in words if held_out(w) == (part == "heldout")]


def read_lines(path, encoding="utf-8"):
    with open(path, encoding=encoding, errors="ignore") as f:
        return f.read().splitlines()


def chinese_words(part):
    words = []
    for line in read_lines(JIEBA):
        p = line.split()
        if len(p) < 3 or p[2] == "zg" or int(p[1]) < 20:
            continue
        w = p[0]
        if 1 <= len(w) <= 6 and all(0x4E00 <= ord(c) <= 0x9FFF for c in w):
            words.append((w, int(p[1])))
    words = [w for w in words if held_out(w[0]) == (part == "heldout")]
    return words


def european_words(part):
    out = {}
    for lang, path in DICTS.items():
        if not os.path.exists(path):
            continue
        ws = [w for w in read_lines(path) if w and "'" not in w and 2 <= len(w) <= 14]
        out[lang] = keep(ws, part)
    return out


def russian_words(part):
    ws = [l.split("/")[0] for l in read_lines(RUSSIAN)[1:]]
    return keep([w for w in ws if w and 2 <= len(w) <= 12 and re.fullmatch(r"[\u0400-\u04FF-]+", w)], part)


def korean_words(part):
    # The dictionary spells syllables as decomposed jamo.
    ws = [unicodedata.normalize("NFC", l.split("/")[0]) for l in read_lines(KOREAN)[1:]]
    return keep([w for w in ws if w and re.fullmatch(r"[\uAC00-\uD7A3]{2,6}", w)], part)


def japanese_words(part):
    ws = []
    for line in read_lines(JAPANESE, "euc-jp"):
        if line.startswith(";") or " /" not in line:
            continue
        for cand in line.split(" /", 1)[1].split("/"):
            cand = cand.split(";")[0]
            if 2 <= len(cand) <= 8 and re.fullmatch(r"[\u3041-\u30FF\u4E00-\u9FFF]+", cand) and \
                    re.search(r"[\u3041-\u30FF]", cand):
                ws.append(cand)
    return keep(sorted(set(ws)), part)


def emoji():
    out = []
    for cp in list(range(0x1F300, 0x1F5FF)) + list(range(0x1F600, 0x1F64F)) + list(range(0x1F680, 0x1F6C5)):
        if unicodedata.name(chr(cp), ""):
            out.append(chr(cp))
    return out


EXTS = [".rmvb", ".avi", ".mkv", ".mp4", ".rm", ".wmv", ".flv"]
TAGS = ["BD1280", "HD720P", "1080p", "DVD", "TC", "国语中字", "中英双字", "高清", "x264", "HDTV", "BluRay",
        "完整版", "未删减", "粤语", "DVDRip", "TS"]
SYMBOLS = ["©", "®", "×", "°", "€", "★", "☆", "™", "·", "–", "—", "…", "♥", "♪", "№", "±", "²", "½",
           "«", "»", "“", "”"]


class Namer:
    def __init__(self, part, seed):
        self.r = random.Random(seed)
        self.part = part
        first = [bytes([0xC2, t]).decode("gbk") for t in range(0xA1, 0xC0)]
        second = [bytes([0xCE, t]).decode("gbk") for t in range(0xA1, 0xC0)]
        self.sign_greek = [a + b for a in first for b in second if held_out(a + b) == (part == "heldout")]
        cw = chinese_words(part)
        self.zh = [w for w, _ in cw]
        self.zh_cum = list(itertools.accumulate(f ** 0.5 for _, f in cw))
        self.eu = european_words(part)
        self.ru = russian_words(part)
        self.ko = korean_words(part)
        self.ja = japanese_words(part)
        self.emoji = emoji()

    def zh_word(self, k=1):
        return "".join(self.r.choices(self.zh, cum_weights=self.zh_cum, k=k))

    def chinese_title(self):
        r = self.r
        name = self.zh_word(r.choice([1, 1, 2, 2, 3]))
        form = r.random()
        if form < 0.25:
            name += "第%d集" % r.randint(1, 60)
        elif form < 0.4:
            name += "[%02d]" % r.randint(1, 40)
        elif form < 0.5:
            name = "[%s]%s" % (self.zh_word(), name)
        elif form < 0.6:
            name = "【%s】%s" % (self.zh_word(), name)
        elif form < 0.7:
            name += "." + r.choice(TAGS)
        elif form < 0.78:
            name += r.choice(TAGS)
        elif form < 0.85:
            name += " " + "%02d" % r.randint(1, 30)
        if r.random() < 0.2:
            name = r.choice(["[www.dy2018.com]", "[电影天堂www.dy2018.com]", "阳光电影www.ygdy8.com."]) + name
        return name + r.choice(EXTS)

    def chinese_single(self):
        return self.zh_word() + self.r.choice(EXTS + [""])

    def european(self):
        r = self.r
        lang = r.choice(list(self.eu))
        ws = self.eu[lang]
        # Names with letters beyond ASCII are what matters here.
        accented = [w for w in r.sample(ws, 40) if any(ord(c) > 127 for c in w)]
        words = [r.choice(accented) if accented and r.random() < 0.7 else r.choice(ws)
                 for _ in range(r.choice([1, 1, 2, 2, 3]))]
        words = [w.capitalize() if r.random() < 0.5 else w for w in words]
        sep = r.choice([" ", ".", "_", " ", "-"])
        name = sep.join(words)
        form = r.random()
        if form < 0.3:
            name += sep + r.choice(SYMBOLS) + (str(r.randint(1, 2024)) if r.random() < 0.5 else "")
        elif form < 0.45:
            name = r.choice(SYMBOLS) + name
        elif form < 0.6:
            name += sep + "S%02dE%02d" % (r.randint(1, 9), r.randint(1, 24))
        elif form < 0.7:
            name += " (%d)" % r.randint(1950, 2024)
        return name + r.choice(EXTS)

    def english_symbol(self):
        r = self.r
        ws = self.eu["english"]
        name = r.choice(ws) + r.choice(SYMBOLS) + r.choice(ws)
        if r.random() < 0.5:
            name = "%d%s %s" % (r.randint(1, 99), r.choice(["°C", "×", "°", "€", "™"]), r.choice(ws))
        return name + r.choice(EXTS)

    def russian(self):
        r = self.r
        words = [r.choice(self.ru) for _ in range(r.choice([1, 1, 2, 3]))]
        if r.random() < 0.5:
            words[0] = words[0].capitalize()
        name = r.choice([" ", ".", "_"]).join(words)
        if r.random() < 0.3:
            name += " %d" % r.randint(1, 20)
        return name + r.choice(EXTS)

    def korean(self):
        r = self.r
        return " ".join(r.choice(self.ko) for _ in range(r.choice([1, 2]))) + \
            (" %02d" % r.randint(1, 20) if r.random() < 0.4 else "") + r.choice(EXTS)

    def japanese(self):
        r = self.r
        name = "".join(r.choice(self.ja) for _ in range(r.choice([1, 1, 2])))
        if r.random() < 0.3:
            name += " 第%d話" % r.randint(1, 24)
        return name + r.choice(EXTS)

    def with_emoji(self):
        r = self.r
        base = r.choice([self.chinese_single, self.european, self.russian])()
        stem, dot, ext = base.rpartition(".")
        e = r.choice(self.emoji)
        return (e + stem if r.random() < 0.3 else stem + e) + dot + ext

    def lone_capital(self):
        # One Greek or Cyrillic capital as the whole name, ASCII around it:
        # "Λ.avi", "Λ 07.wmv".
        r = self.r
        letter = chr(r.choice([c for c in range(0x391, 0x3AA) if c != 0x3A2] + list(range(0x410, 0x430))))
        return letter + r.choice(["", "", " %02d" % r.randint(1, 30), "." + r.choice(TAGS)]) + r.choice(EXTS)

    def sign_and_greek(self):
        # Two common Chinese characters whose GBK bytes read in UTF-8 as a
        # Latin-1 sign and a Greek letter: "芦苇" as "«έ". The first takes a
        # GBK lead byte C2 with a trail byte below C0, the second the lead
        # byte CE; a person's given name is often such a pair.
        r = self.r
        return r.choice(self.sign_greek) + r.choice(["", "", " %02d" % r.randint(1, 30)]) + r.choice(EXTS)

    KINDS = [("chinese_title", 30), ("chinese_single", 12), ("european", 22), ("english_symbol", 8),
             ("russian", 10), ("japanese", 8), ("korean", 4), ("with_emoji", 6)]
    # Shapes found misread after the tuning: only the held-out part has them.
    HELDOUT_KINDS = [("lone_capital", 3), ("sign_and_greek", 3)]

    def sample(self):
        kinds = self.KINDS + (self.HELDOUT_KINDS if self.part == "heldout" else [])
        kind = self.r.choices([k for k, _ in kinds], [w for _, w in kinds])[0]
        return kind, getattr(self, kind)()


def link(r, name):
    return "qvod://%d|%s|%s|" % (r.randint(10 ** 7, 2 * 10 ** 9),
                                  "".join(r.choice("0123456789ABCDEF") for _ in range(40)), name)


def valid_both(data):
    try:
        data.decode("utf-8")
        data.decode("gbk")
        return True
    except UnicodeDecodeError:
        return False


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    part = "heldout" if "--part" in sys.argv and sys.argv[sys.argv.index("--part") + 1] == "heldout" \
        else "tune"
    args = [a for a in args if a not in ("tune", "heldout")]
    out = args[0]
    want = int(args[1]) if len(args) > 1 else 4000
    os.makedirs(out, exist_ok=True)
    namer = Namer(part, 18 if part == "tune" else 1818)
    r = namer.r
    index = []
    # GBK text is valid UTF-8 far more rarely than UTF-8 text is valid GBK:
    # a third of the files are GBK, found among many more Chinese names.
    quota = {"u": want - want // 3, "g": want // 3}
    kept = {"u": 0, "g": 0}
    pool = []  # GBK names valid both ways
    triples = 0
    sign_greek_kept = 0
    tries = 0
    while (kept["u"] < quota["u"] or kept["g"] < quota["g"]) and tries < want * 2000:
        tries += 1
        gbk_only = kept["u"] >= quota["u"]
        if gbk_only:
            kind = r.choice(["chinese_single", "chinese_single", "chinese_title"])
            # Such pairs are always valid both ways, unlike most Chinese
            # names: held to a twentieth of the GBK files.
            if part == "heldout" and r.random() < 0.05 and sign_greek_kept < quota["g"] // 20:
                kind = "sign_and_greek"
            name = getattr(namer, kind)()
        else:
            kind, name = namer.sample()
        count = r.choice([1, 1, 3])
        names = [name] + [getattr(namer, kind)() for _ in range(count - 1)]
        if gbk_only and count == 3:
            # Three names each valid both ways make a file valid both ways:
            # the ASCII between them ends every character. A quarter of the
            # GBK files are such.
            if len(pool) < 3 or triples >= quota["g"] // 4:
                count = 1
                names = names[:1]
            else:
                names = r.sample(pool, 3)
                triples += 1
        text = "".join(link(r, x) + "\r\n" for x in names)
        for enc, tag in (("utf-8", "u"), ("gbk", "g")):
            if kept[tag] >= quota[tag]:
                continue
            try:
                data = text.encode(enc)
            except UnicodeEncodeError:
                continue
            if not any(b > 0x7F for b in data) or not valid_both(data):
                continue
            path = "%05d.%s.txt" % (len(index), tag)
            with open(os.path.join(out, path), "wb") as f:
                f.write(data)
            index.append((path, tag, kind, "%d" % count))
            if tag == "g" and count == 1 and kind != "sign_and_greek":
                pool.append(name)
            if tag == "g" and kind == "sign_and_greek":
                sign_greek_kept += 1
            kept[tag] += 1
    with open(os.path.join(out, "index.tsv"), "w") as f:
        for row in index:
            f.write("\t".join(row) + "\n")


if __name__ == "__main__":
    main()
