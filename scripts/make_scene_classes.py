#!/usr/bin/env python3
"""Writes the class tables of the scene classification into a C++ source file.

    scripts/make_scene_classes.py [output]

default output: rendering/ib/Function/Sensing/IICSSceneClassTables.cpp

The classification compares feature vectors (each feature 0..100) with class vectors by
Euclidean distance. Two table sets are made:

- whole image, 6 features: mean R, mean G, mean B, mean Y, faces present (0 or 100), face size
  (largest face diagonal in percent of the image diagonal); 98 classes, every vote ratio 100;
- grid parts, 8 features: mean R, G, B, Y, the bright cut-off level of Y (the level that cuts
  off the brightest 0.5 %), and the ranges (maximum - minimum) of Y, Cb and Cr, each scaled
  to 0..100; 603 classes with vote ratios 47..100 (373 of them 100).

Each scene has a prototype range per feature (the "prototypes" of WHOLE and PART below). A class is drawn inside its
scene's ranges from a seeded generator: R, G and B first (with the channel order the scene asks
for), Y then follows from them with the BT.601 weights, so that a class is a colour a photo can
have. The sample rows (SAMPLES) are written first in their scene's group, verbatim, and no drawn
class repeats any earlier class, so each sample row is its own nearest class at distance 0.

Scene codes: 1 portrait, 2 night scene with faces, 3 landscape with faces, 4 night scene,
5 landscape, 6 under-exposure.
"""

import os
import random
import sys

SEED = 20260

# Whole image. Ranges are inclusive (low, high). "order" constrains the means: "rgb" is
# R > G > B (skin), None is free. Faces present and face size separate the scenes that share
# their colours: landscapes and night scenes have no face, portraits large faces, landscapes
# and night scenes with faces small ones.
WHOLE = {
    "features": ["R", "G", "B", "Y", "faces", "size"],
    "channels": [0, 1, 2, 9, 14, 14],
    "values": [2, 2, 2, 2, 13, 14],
    "prototypes": [
        # scene, count, R, G, B, faces, size, order
        (5, 29, (20, 75), (20, 75), (15, 85), 0, (0, 0), None),
        (1, 25, (30, 80), (22, 65), (15, 60), 100, (18, 45), "rgb"),
        (3, 19, (20, 75), (20, 75), (15, 85), 100, (3, 15), None),
        (4, 18, (2, 22), (2, 20), (2, 22), 0, (0, 0), None),
        (2, 7, (2, 24), (2, 20), (2, 20), 100, (3, 30), None),
    ],
    "samples": [
        # features..., scene, ratio
        ((42, 22, 24, 24, 0, 0), 5, 100),
        ((11, 8, 4, 8, 0, 0), 4, 100),
        ((42, 43, 42, 43, 100, 8), 3, 100),
        ((38, 30, 27, 32, 100, 32), 1, 100),
    ],
}

# Grid parts: night parts are dark with a bright cut-off from about 80 (lights) and a wide Y
# range; under-exposed parts are dark, with a bright cut-off below about 60 and narrow ranges;
# portrait parts are skin (R > G > B) with narrow Cb and Cr ranges; landscape parts are
# mid to bright with moderate ranges.
PART = {
    "features": ["R", "G", "B", "Y", "bright", "Yrange", "Cbrange", "Crrange"],
    "channels": [0, 1, 2, 9, 9, 9, 10, 11],
    "values": [2, 2, 2, 2, 19, 18, 18, 18],
    "prototypes": [
        # scene, count, R, G, B, bright, Y range, Cb range, Cr range, order
        (5, 268, (22, 98), (22, 95), (18, 98), (50, 100), (20, 90), (5, 50), (5, 50), None),
        (6, 167, (3, 32), (3, 30), (2, 30), (12, 58), (8, 50), (3, 20), (3, 20), None),
        (4, 143, (2, 26), (2, 24), (2, 26), (80, 100), (60, 100), (20, 70), (20, 70), None),
        (1, 25, (60, 98), (40, 82), (30, 75), (65, 98), (20, 50), (3, 15), (3, 15), "rgb"),
    ],
    "samples": [
        ((96, 59, 70, 71, 83, 33, 11, 24), 5, 100),
        ((17, 16, 13, 16, 99, 99, 52, 62), 4, 100),
        ((9, 9, 6, 9, 44, 50, 11, 9), 6, 94),
        ((91, 75, 68, 79, 87, 41, 7, 11), 1, 100),
    ],
    # Vote ratios: this many classes at 100, the rest drawn from 47..99 (47 and 99 included).
    "ratio_full": 373,
    "ratio_low": (47, 99),
}


def luma(r, g, b):
    return int(0.299 * r + 0.587 * g + 0.114 * b + 0.5)


def draw_rgb(rng, rr, gr, br, order):
    while True:
        r, g, b = rng.randint(*rr), rng.randint(*gr), rng.randint(*br)
        if order == "rgb" and not (r > g > b):
            continue
        return r, g, b


def make_rows(rng, spec, draw):
    """The sample rows first in their scene's group, then drawn classes up to the count; no
    vector repeats an earlier one. Drawn classes have no ratio yet (None)."""
    rows = []
    seen = set()
    for proto in spec["prototypes"]:
        scene, count = proto[0], proto[1]
        for vec, _, ratio in (s for s in spec["samples"] if s[1] == scene):
            rows.append((vec, scene, ratio))
            seen.add(vec)
        while sum(1 for r in rows if r[1] == scene) < count:
            vec = draw(rng, proto)
            if vec not in seen:
                seen.add(vec)
                rows.append((vec, scene, None))
    return rows


def draw_whole(rng, proto):
    _, _, rr, gr, br, faces, size, order = proto
    r, g, b = draw_rgb(rng, rr, gr, br, order)
    return (r, g, b, luma(r, g, b), faces, rng.randint(*size))


def draw_part(rng, proto):
    _, _, rr, gr, br, bright, yr, cbr, crr, order = proto
    r, g, b = draw_rgb(rng, rr, gr, br, order)
    return (r, g, b, luma(r, g, b), rng.randint(*bright), rng.randint(*yr), rng.randint(*cbr),
            rng.randint(*crr))


def make_whole(rng):
    return [(vec, scene, 100) for vec, scene, _ in make_rows(rng, WHOLE, draw_whole)]


def make_part(rng):
    rows = make_rows(rng, PART, draw_part)
    # Ratios: the sample rows keep theirs; of the drawn classes, enough get 100 to make
    # ratio_full in all, the others a lower ratio, with both ends of the low range present.
    fixed_full = sum(1 for r in rows if r[2] == 100)
    drawn = [i for i, r in enumerate(rows) if r[2] is None]
    rng.shuffle(drawn)
    full = set(drawn[: PART["ratio_full"] - fixed_full])
    low = [i for i in drawn if i not in full]
    lo, hi = PART["ratio_low"]
    out = []
    for i, (vec, scene, ratio) in enumerate(rows):
        if ratio is None:
            if i in full:
                ratio = 100
            elif i == low[0]:
                ratio = lo
            elif i == low[1]:
                ratio = hi
            else:
                ratio = rng.randint(lo, hi)
        out.append((vec, scene, ratio))
    return out


def c_array(ctype, name, values, per_line):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(str(v) for v in values[i : i + per_line]) + ",")
    return "const %s %s[] = {\n%s\n};\n" % (ctype, name, "\n".join(lines))


def table_set(suffix, spec, rows):
    dims = len(spec["features"])
    text = "// Features: %s.\n" % ", ".join(spec["features"])
    text += c_array("int32_t", "VectorColorSpaceTable" + suffix, spec["channels"], 8)
    text += c_array("int32_t", "VectorAnalysisDataTable" + suffix, spec["values"], 8)
    axis = []
    for vec, _, _ in rows:
        axis.extend(vec)
    text += c_array("uint8_t", "VectorClassAxisTable" + suffix, axis, dims * 2)
    text += c_array("int32_t", "VectorClassSceneTable" + suffix, [r[1] for r in rows], 16)
    text += c_array("uint8_t", "VectorClassRatioTable" + suffix, [r[2] for r in rows], 16)
    return text, dims


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "rendering/ib/Function/Sensing/IICSSceneClassTables.cpp")
    rng = random.Random(SEED)
    whole = make_whole(rng)
    part = make_part(rng)
    assert len(whole) == 98 and len(part) == 603
    assert sum(1 for r in part if r[2] == 100) == 373
    assert min(r[2] for r in part) == 47 and max(r[2] for r in part) == 100

    whole_text, whole_dims = table_set("", WHOLE, whole)
    part_text, part_dims = table_set("_Part", PART, part)
    src = [
        "// Generated by scripts/make_scene_classes.py; edit the script, not this file.",
        "#include <cstdint>",
        "",
        '#include "Function/Sensing/IICSImageVectorClassification.h"',
        "",
        "namespace {",
        "",
        whole_text,
        part_text,
        "}  // namespace",
        "",
        "const _V_ALL_CLASS_INFO IICS_WholeImageClasses = {",
        "    %d, %d, VectorColorSpaceTable, VectorAnalysisDataTable, VectorClassAxisTable," % (
            len(whole), whole_dims),
        "    VectorClassSceneTable, VectorClassRatioTable};",
        "",
        "const _V_ALL_CLASS_INFO IICS_PartClasses = {",
        "    %d, %d, VectorColorSpaceTable_Part, VectorAnalysisDataTable_Part," % (
            len(part), part_dims),
        "    VectorClassAxisTable_Part, VectorClassSceneTable_Part, VectorClassRatioTable_Part};",
        "",
    ]
    with open(out, "w") as f:
        f.write("\n".join(src))


if __name__ == "__main__":
    main()
