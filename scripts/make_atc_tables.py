#!/usr/bin/env python3
"""Writes rendering/ib/Function/AutoRevivo/IICC_ATCTables.cpp, the byte-coded tone-curve tables
of the automatic fix.

Design
------
Six distinct tables: Standard, Flash Standard, Landscape, Portrait, Nightscene and Flash
Nightscene.  The PP and CP forms of a table are the same bytes, and Flash Landscape and Flash
Portrait are the plain Landscape and Portrait tables.  Header values and lengths are fixed; so is
the make-up of the items where the header leaves a single choice (Standard 17 polynomial,
3 straight-shadow and 5 gamma items; Flash Standard 19, 3, 4; Nightscene 8, 0, 2; Flash
Nightscene 9, 0, 2).

Curves lift more the darker the photo:
- per white band (group): the lower the white level, the stronger the lift;
- per entry, by combined measure (share of shadow and mid pixels): entries for larger measures
  lift more;
- per item, by shadow share: items for larger shares lift more.
Gamma values lie in 85..120 (above 100 the curve lifts; 100 is never used).  A polynomial item
is the cubic y = 255 (u + s u (1 - u)^2), u = x / 255, which is monotone for s < 3; its
coefficients (expanded in powers of x) are rounded to the table's 24-bit decimal format.
Every group's last entry and every entry's last item have threshold 255 and so catch all
remaining measures.

Every item is run through the curve rules (gamma, gamma above a straight shadow part, decimal
polynomial) and must give a monotone curve with fewer than 11 clipped ends.
"""

import math
import os
import sys

TABLES = {
    # name: (k, low, high, group sizes, white thresholds, (poly, straight, gamma), length, strength)
    "Standard": (10, 40, 128, [1, 2, 3, 5], [109, 184, 215, 255], (17, 3, 5), 509, 1.0),
    "FlashStandard": (10, 40, 128, [1, 1, 2, 3, 5], [109, 144, 199, 224, 255], (19, 3, 4), 564,
                      0.8),
    "Landscape": (10, 40, 128, [1, 2, 3, 5], [109, 184, 215, 255], (17, 3, 5), 509, 0.7),
    "Portrait": (10, 40, 128, [1, 2, 3, 5], [109, 179, 229, 255], (15, 4, 6), 462, 0.6),
    "Nightscene": (10, 10, 60, [1, 2, 3], [99, 199, 255], (8, 0, 2), 243, 0.5),
    "FlashNightscene": (10, 30, 90, [1, 2, 4], [109, 199, 255], (9, 0, 2), 272, 0.6),
}

ALIASES = {}  # the sixteen names -> table
for scene in ("Standard", "Landscape", "Portrait", "Nightscene"):
    for flash in ("", "Flash"):
        for variant in ("PP", "CP"):
            src = flash + scene if (flash + scene) in TABLES else scene
            ALIASES["ucIICC_ATCTBL_%s%s%s" % (flash, scene, variant)] = src

# --- decimal fixed point and the curve rules (as the engine runs them) ---


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def normalise(m, e):
    while m < -10000 or m > 10000:
        m = tdiv(m + 5, 10)
        e += 1
    return m, e


def multi(a, b):
    am, ae = normalise(*a)
    bm, be = normalise(*b)
    return normalise(am * bm, ae + be)


def to_minus4(m, e):
    while e < -4:
        m = tdiv(m + 5, 10)
        e += 1
    while e > -4:
        m *= 10
        e -= 1
    return m, e


def add(a, b):
    if b[0] == 0:
        return a
    am, _ = to_minus4(*a)
    bm, _ = to_minus4(*b)
    return (am + bm, -4)


def poly_curve(coefs):
    curve = [0] * 256
    for x in range(1, 256):
        s = coefs[0]
        for k in range(1, 6):
            term = (0, 0)
            if coefs[k][0] != 0:
                term = (x, 0)
                for _ in range(k - 1):
                    term = multi(term, (x, 0))
                term = multi(term, coefs[k])
            s = add(s, term)
        v = s[0] * 256 + 1280000
        curve[x] = 65280 if v >= 652810000 else (0 if v < -9999 else tdiv(v, 10000))
    return curve


POWER = [0.0] + [i ** 0.01 for i in range(1, 256)]


def raised(r, e):
    v = r
    for _ in range(1, e):
        v *= r
    return v


def gamma_curve(gamma):
    e = 10000 // gamma - 1
    return [0] + [int((raised(POWER[i] / POWER[255], e) * 255 + 0.5) * 256) for i in range(1, 256)]


def straight_curve(gamma, p):
    e = 10000 // gamma - 1
    c = [0] * 256
    for i in range(p + 1):
        c[i] = i * 256
    c[255] = 65280
    base = POWER[255 - p]
    assert abs(base) > 0.0001 and p > 0
    for x in range(p + 1, 256):
        c[x] = int(raised(POWER[x - p] / base, e) * (255 - p) * 256 + p * 256 + 0.5)
    b0, e0 = (8 * p) // 10, (12 * p) // 10
    A, C = c[e0] // 256, c[b0] // 256
    s = (A - C) * (50000 // (2 * p))
    q = s * s // 10000
    den = 10 * q + 100000
    g = ((9 * q + s + 100000) * p) // den
    r = ((s + 10 * q + 90000) * p) // den
    dg, db, de = (g - e0) * (g - b0), (b0 - g) * (b0 - e0), (e0 - g) * (e0 - b0)
    assert dg and db and de, "degenerate joint"
    for i in range(b0, e0 + 1):
        l1 = tdiv((i - e0) * (i - b0) * 10000, dg)
        l2 = tdiv((i - b0) * (i - g) * 10000, de)
        l0 = tdiv((i - g) * (i - e0) * 10000, db)
        c[i] = tdiv((l1 * r + l2 * A + l0 * C) * 256, 10000)
    return c


def check(curve, what):
    z = sum(1 for v in curve[:20] if v == 0) + sum(1 for v in curve[236:] if 65280 <= v <= 65535)
    assert z < 11, "%s: %d clipped ends" % (what, z)
    c = [min(max(v, 0), 65280) for v in curve]
    assert all(c[i] <= c[i + 1] for i in range(255)), "%s: not monotone" % what


# --- encoding ---


def decimal(v):
    """v as a 24-bit mantissa and a decimal exponent, with as many digits as fit."""
    if v == 0:
        return (0, 0)
    e = math.floor(math.log10(abs(v))) - 6
    m = round(v / 10.0 ** e)
    while abs(m) > 8388607:
        e += 1
        m = round(v / 10.0 ** e)
    return (m, e)


def cubic_coefs(s):
    # y = 255 (u + s u (1 - u)^2) = 255 ((1 + s) u - 2 s u^2 + s u^3), u = x / 255
    a = [0.0, 255 * (1 + s) / 255, -2 * 255 * s / 255 ** 2, 255 * s / 255 ** 3, 0.0, 0.0]
    return [decimal(v) for v in a]


def encode_coef(m, e):
    m &= 0xFFFFFF
    return bytes([(m >> 16) & 0xFF, (m >> 8) & 0xFF, m & 0xFF, e & 0xFF])


def spread(total, parts):
    base, extra = divmod(total, parts)
    return [base + (1 if i >= parts - extra else 0) for i in range(parts)]


def type_sequence(poly, straight, gamma):
    seq = ["P"] * poly
    # spread the other kinds evenly over the list
    others = ["S"] * straight + ["G"] * gamma
    n = len(seq) + len(others)
    out = []
    step = n / max(1, len(others))
    positions = {int(i * step + step / 2) for i in range(len(others))}
    it = iter(others)
    pi = iter(seq)
    for i in range(n):
        out.append(next(it) if i in positions else next(pi))
    return out


def build(name):
    k, low, high, groups, whites, kinds, length, strength = TABLES[name]
    n = len(groups)
    S = sum(groups)
    items_total = sum(kinds)
    counts = spread(items_total, S)
    types = type_sequence(*kinds)
    entries = []  # (tM, gamma)
    body = b""
    ti = 0
    e = 0
    for gi, size in enumerate(groups):
        band = 1.0 - gi / max(1, n - 1)  # 1 for the lowest white band
        for ei in range(size):
            dark = (ei + 1) / size
            tm = 255 if ei == size - 1 else round(100 * (ei + 1) / size)
            lift = strength * (0.15 + 0.35 * band + 0.3 * dark)
            gamma = max(85, min(120, 101 + round(19 * lift)))
            entries.append((tm, gamma))
            m = counts[e]
            for ii in range(m):
                ts = 255 if ii == m - 1 else round(100 * (ii + 1) / m)
                item_lift = lift * (0.6 + 0.4 * (ii + 1) / m)
                t = types[ti]
                ti += 1
                what = "%s entry %d item %d" % (name, e, ii)
                if t == "G":
                    body += bytes([ts, 1])
                    check(gamma_curve(gamma), what)
                elif t == "S":
                    p = 12 + round(20 * item_lift)
                    body += bytes([ts, 2, p])
                    check(straight_curve(gamma, p), what)
                else:
                    coefs = cubic_coefs(min(0.9, item_lift))
                    body += bytes([ts, 3]) + b"".join(encode_coef(*c) for c in coefs)
                    check(poly_curve(coefs), what)
            e += 1
    out = bytes([length & 0xFF, length >> 8, k, low, high, n]) + bytes(groups) + bytes(counts)
    out += bytes(whites)
    for tm, gamma in entries:
        out += bytes([tm, gamma])
    out += body
    assert len(out) == length - 1, "%s: %d bytes, want %d" % (name, len(out) + 1, length)
    out += bytes([sum(out) & 0xFF])
    return out


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = os.path.join(root, "rendering/ib/Function/AutoRevivo/IICC_ATCTables.cpp")
    lines = [
        "// Generated by scripts/make_atc_tables.py; do not edit.",
        '#include "Function/AutoRevivo/IICC_ATCTables.h"',
        "",
        "namespace {",
    ]
    for name in TABLES:
        data = build(name)
        lines.append("const unsigned char k%s[%d] = {" % (name, len(data)))
        for i in range(0, len(data), 16):
            lines.append("    " + ", ".join(str(b) for b in data[i:i + 16]) + ",")
        lines.append("};")
    lines.append("}  // namespace")
    lines.append("")
    for alias, src in ALIASES.items():
        lines.append("const unsigned char* const %s = k%s;" % (alias, src))
    lines.append("")
    lines.append("const IICC_ATCTableSet& IICC_ATCLibraryTables() {")
    lines.append("    static const IICC_ATCTableSet set = {{")
    for variant in ("PP", "CP"):
        lines.append("        {")
        for flash in ("", "Flash"):
            names = ", ".join("ucIICC_ATCTBL_%s%s%s" % (flash, s, variant)
                              for s in ("Standard", "Landscape", "Portrait", "Nightscene"))
            lines.append("            {%s}," % names)
        lines.append("        },")
    lines.append("    }};")
    lines.append("    return set;")
    lines.append("}")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
