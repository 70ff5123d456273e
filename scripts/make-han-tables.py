#!/usr/bin/env python3
"""Writes store/HanTables.inc, what the search needs to find Chinese text the
way it is typed: the pinyin readings of every Han character Unicode's Unihan
database gives Mandarin readings for, and the pairs of characters that are
one another's Traditional or Simplified form (or a regional variant of the
Traditional one), from OpenCC's character tables. Run it from anywhere; the
output is checked in, so the build needs neither Python nor the sources.

Sources (Debian packages): unicode-data for
/usr/share/unicode/Unihan_Readings.txt.bz2 and Unihan_Variants.txt.bz2;
opencc and libopencc-data for opencc_dict and /usr/share/opencc/*.ocd2.

Readings: every reading of kMandarin, kHanyuPinyin, kHanyuPinlu, kXHC1983
and kTGHZ2013, without tones; ü is written both v (as input methods type it)
and u. A character none of these fields reads takes the readings of its
Simplified, Traditional, semantic or Z variants (Unihan_Variants) that have
some. Each character refers to one set of readings; the sets are listed once.
"""
import bz2
import collections
import pathlib
import re
import subprocess
import sys
import tempfile
import unicodedata

UNIHAN = pathlib.Path("/usr/share/unicode")
OPENCC = pathlib.Path("/usr/share/opencc")
OUT = pathlib.Path(__file__).resolve().parent.parent / "store" / "HanTables.inc"

READING_FIELDS = {"kMandarin", "kHanyuPinyin", "kHanyuPinlu", "kXHC1983", "kTGHZ2013"}
FILLING_VARIANTS = {"kSimplifiedVariant", "kTraditionalVariant", "kSemanticVariant", "kZVariant"}
OPENCC_TABLES = ["STCharacters", "TSCharacters", "TWVariants", "HKVariants"]


def unihan_lines(name):
    with bz2.open(UNIHAN / f"Unihan_{name}.txt.bz2", "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            code, field, value = line.rstrip("\n").split("\t")
            yield int(code[2:], 16), field, value


def readings_of(field, value):
    if field == "kMandarin":
        return value.split()
    if field == "kHanyuPinlu":  # lè(283) yuè(54)
        return [re.sub(r"\(\d+\)$", "", item) for item in value.split()]
    # kHanyuPinyin 10019.020:tiàn,diàn; kXHC1983 and kTGHZ2013 0683.040:lè
    return [r for item in value.split() for r in item.split(":")[1].split(",")]


def toneless(reading):
    """The spellings a reading is typed as: tone marks dropped, ü as v and as u."""
    letters = ""
    for ch in unicodedata.normalize("NFD", reading.lower()):
        if ch == "\u0308":  # the diaeresis of ü
            letters += "\u0308"
        elif not unicodedata.combining(ch):
            letters += ch
    letters = unicodedata.normalize("NFC", letters)
    if not re.fullmatch(r"[a-zü]+", letters):
        sys.exit(f"unexpected reading {reading!r}")
    if "ü" in letters:
        return [letters.replace("ü", "v"), letters.replace("ü", "u")]
    return [letters]


def read_readings():
    readings = collections.defaultdict(set)
    for code, field, value in unihan_lines("Readings"):
        if field in READING_FIELDS:
            for reading in readings_of(field, value):
                readings[code].update(toneless(reading))
    filled = {}
    variants = collections.defaultdict(set)
    for code, field, value in unihan_lines("Variants"):
        if field in FILLING_VARIANTS:
            for item in value.split():
                other = int(item.split("<")[0][2:], 16)
                variants[code].add(other)
                variants[other].add(code)
    for code, others in variants.items():
        if code not in readings:
            got = set().union(*(readings[o] for o in others if o in readings))
            if got:
                filled[code] = got
    readings.update(filled)
    return readings, len(filled)


def read_variant_pairs():
    pairs = set()
    with tempfile.TemporaryDirectory() as folder:
        for table in OPENCC_TABLES:
            text = pathlib.Path(folder) / f"{table}.txt"
            subprocess.run(["opencc_dict", "-i", str(OPENCC / f"{table}.ocd2"), "-o", str(text),
                            "-f", "ocd2", "-t", "text"], check=True, stdout=subprocess.DEVNULL)
            for line in text.read_text(encoding="utf-8").splitlines():
                key, values = line.split("\t")
                for value in values.split():
                    if len(key) != 1 or len(value) != 1:
                        sys.exit(f"{table}: not one character to one: {line!r}")
                    if key != value:
                        pairs.add((ord(key), ord(value)))
                        pairs.add((ord(value), ord(key)))
    return sorted(pairs)


def runs_of(codes):
    """Consecutive code points, as (first, count)."""
    runs = []
    for code in codes:
        if runs and runs[-1][0] + runs[-1][1] == code:
            runs[-1][1] += 1
        else:
            runs.append([code, 1])
    return runs


def numbers(values, per_line=16):
    items = [str(v) for v in values]
    return "\n".join("    " + ", ".join(items[i:i + per_line]) + ","
                     for i in range(0, len(items), per_line))


def main():
    readings, filled = read_readings()
    syllables = sorted(set().union(*readings.values()))
    syllable_id = {s: i for i, s in enumerate(syllables)}
    sets = sorted({tuple(sorted(syllable_id[s] for s in r)) for r in readings.values()})
    set_id = {s: i for i, s in enumerate(sets)}
    codes = sorted(readings)
    char_sets = [set_id[tuple(sorted(syllable_id[s] for s in readings[c]))] for c in codes]
    set_starts = [0]
    for s in sets:
        set_starts.append(set_starts[-1] + len(s))
    pairs = read_variant_pairs()
    runs = runs_of(codes)
    assert len(syllables) < 1 << 16 and len(sets) < 1 << 16

    uro_and_a = [c for c in list(range(0x4E00, 0xA000)) + list(range(0x3400, 0x4DC0))
                 if unicodedata.category(chr(c)) == "Lo"]
    unread = [c for c in uro_and_a if c not in readings]

    out = [
        "// Made by scripts/make-han-tables.py from Unicode's Unihan database",
        "// (Unihan_Readings.txt: kMandarin, kHanyuPinyin, kHanyuPinlu, kXHC1983, kTGHZ2013;",
        f"// Unihan_Variants.txt for {filled} characters that have no reading of their own) and",
        "// OpenCC's STCharacters, TSCharacters, TWVariants and HKVariants, as Debian's",
        "// unicode-data and libopencc-data ship them; do not edit.",
        f"// {len(codes)} characters, {len(syllables)} syllables, {len(sets)} sets of readings,",
        f"// {len(pairs) // 2} pairs of variants. Of the {len(uro_and_a)} characters of CJK Unified",
        f"// Ideographs and Extension A, {len(unread)} have no Mandarin reading in these sources.",
        "",
        "// The toneless syllables, in order.",
        "inline constexpr const char* kSyllables[] = {",
    ]
    line = "   "
    for s in syllables:
        item = f' "{s}",'
        if len(line) + len(item) > 100:
            out.append(line)
            line = "   "
        line += item
    out += [line, "};", "",
            "// The syllables of each set of readings: set i holds",
            "// kSetSyllables[kSetStarts[i]] up to kSetSyllables[kSetStarts[i + 1]].",
            "inline constexpr std::uint16_t kSetSyllables[] = {",
            numbers([i for s in sets for i in s]), "};",
            "inline constexpr std::uint32_t kSetStarts[] = {", numbers(set_starts), "};", "",
            "// Characters with readings, as runs of consecutive code points: {first, count};",
            "// their sets of readings follow one another in kCharSets, run after run.",
            "inline constexpr HanRun kRuns[] = {",
            numbers([f"{{0x{first:X}, {count}}}" for first, count in runs], 6), "};",
            "inline constexpr std::uint16_t kCharSets[] = {", numbers(char_sets, 20), "};", "",
            "// Each pair of variants both ways round, a character and its variant, sorted by",
            "// their code points, in UTF-8.",
            "inline constexpr const char kVariantPairs[] =",
            "\n".join(f'    "{"".join(chr(a) + chr(b) for a, b in pairs[i:i + 16])}"'
                      for i in range(0, len(pairs), 16)) + ";", ""]
    OUT.write_text("\n".join(out), encoding="utf-8")
    print(f"{OUT}: {len(codes)} characters ({filled} by their variants), {len(syllables)} "
          f"syllables, {len(sets)} sets, {len(runs)} runs, {len(pairs) // 2} pairs; "
          f"{len(unread)} of {len(uro_and_a)} in CJK Unified Ideographs and Extension A unread")


main()
