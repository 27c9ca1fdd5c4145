#!/usr/bin/env python3
"""Reference secondary-structure codes for the tests of test_sequence.cpp.

An independent implementation of the secondary-structure rules
(Macromolecule::secondary_structure) and of the PDB reader rules that decide
which atoms make up the C-alpha trace.  It is written from the rules, not from
the C++ sources, and uses the Python standard library only.

    python3 secondary_structure_reference.py FILE.pdb [--chain X] [--residues A-B] [--cxx]

prints the code string ('H', 'E', 'C', one per C-alpha atom).  --chain and
--residues keep only the ATOM/HETATM lines of that chain (column 22) and with a
residue number (columns 23-26) in A..B, as the tests do before they read the
file; --cxx prints the string as a C++ string literal cut into lines.

Precision as the rules fix it: coordinates are stored as float; the second
differences and the ratios of step 2 are single precision, the columns double;
the window minima are returned as floats, so the score (min1 + min2) / 2 is a
float compared with the thresholds 0.3 and 0.75.  Single-precision operations
are computed in double and rounded to float, which gives the correctly rounded
float result for + - * / (53 >= 2 * 24 + 2).
"""

import argparse
import math
import struct
import sys

# ---- IEEE single precision ------------------------------------------------

FLT_MAX = struct.unpack("<f", b"\xff\xff\x7f\x7f")[0]
# Values at or beyond FLT_MAX + half an ulp (2**128 - 2**103) round to infinity.
FLT_OVERFLOW = 2.0 ** 128 - 2.0 ** 103


def f32(x):
    """x rounded to the nearest float (ties to even), infinities and NaN kept."""
    if math.isnan(x) or math.isinf(x):
        return x
    if abs(x) >= FLT_OVERFLOW:
        return math.copysign(math.inf, x)
    if abs(x) > FLT_MAX:
        return math.copysign(FLT_MAX, x)
    return struct.unpack("<f", struct.pack("<f", x))[0]


def ieee_div(x, y):
    """x / y with IEEE rules for zero denominators (no exception)."""
    if y == 0.0:
        if x == 0.0 or math.isnan(x):
            return math.nan
        return math.copysign(math.inf, x) * math.copysign(1.0, y)
    return x / y


def fdiv(x, y):
    return f32(ieee_div(x, y))


# ---- The reader: the atoms named " CA ", in atom order ------------------

def atom_lines(path, chain=None, residues=None):
    """The lines of the file, keeping only the chosen atom lines when asked."""
    with open(path, "r", newline="") as f:
        text = f.read()
    lines = text.splitlines(keepends=True)
    if chain is None and residues is None:
        return lines
    kept = []
    for line in lines:
        if not (line.startswith("ATOM  ") or line.startswith("HETATM")):
            continue
        if chain is not None and line[21:22] != chain:
            continue
        if residues is not None:
            number = int(line[22:26])
            if not residues[0] <= number <= residues[1]:
                continue
        kept.append(line)
    return kept


def atof(field):
    """C atof of a fixed-width field: the longest leading number, else 0."""
    s = field.strip()
    for end in range(len(s), 0, -1):
        try:
            return float(s[:end])
        except ValueError:
            pass
    return 0.0


def ca_trace(lines):
    """Positions (floats) of the atoms named " CA " that the PDB reader keeps.

    Every ATOM or HETATM line becomes one atom of the structure, in file
    order, unless its alternate-location character is an upper-case letter
    from B to Z.  The depth-first atom order of the tree is the file order of
    these lines: every new residue, segment, chain or molecule is appended
    after the ones before it.  The atom keeps its 4-character name (columns
    13-16), so the trace holds every kept atom named " CA ", small molecules
    included.
    """
    trace = []
    for line in lines:
        # The reader works on pieces of at most 81 characters, newline included.
        if len(line.rstrip("\r\n")) > 80:
            sys.exit("lines longer than 80 characters are not handled by this script")
        record = line[0:6]
        if record not in ("ATOM  ", "HETATM"):
            continue
        alt = line[16:17]
        if "B" <= alt <= "Z":
            continue
        name = line[12:16]
        if name != " CA ":
            continue
        if line[17:20] == "CA ":
            # A small molecule "CA " would make this atom calcium, not a C-alpha
            # named " CA "; not handled here.
            sys.exit("residue named 'CA ' holds an atom ' CA ': not handled by this script")
        trace.append(tuple(f32(atof(line[c:c + 8])) for c in (30, 38, 46)))
    return trace


# ---- secondary_structure --------------------------------------------------

H1, H2 = 2.881525456, 2.532088887
H3, H4 = 3.513337098, 3.228707461


def shape_row(P, i):
    """Step 2: the four columns of row i, or None when the window leaves the trace."""
    n = len(P)
    if i < n - 4:
        idx = [i + m for m in range(5)]
    else:
        idx = [i - m for m in range(5)]
    if min(idx) < 0 or max(idx) >= n:
        # Only in traces of five to seven positions: the rows i with
        # n - 4 <= i < 4 would read before the start of the trace, and the
        # rules give them none.  They are taken to hold no value, which no
        # threshold accepts: the choice the implementation makes and documents.
        return None
    W = [P[k] for k in idx]
    sums = [0.0, 0.0, 0.0, 0.0]
    for x in range(3):
        w = [W[m][x] for m in range(5)]
        s1 = f32(f32(w[2] - f32(2.0 * w[1])) + w[0])
        s2 = f32(f32(w[3] - f32(2.0 * w[2])) + w[1])
        s3 = f32(f32(w[4] - f32(2.0 * w[3])) + w[2])
        b = fdiv(s1, s2)
        a = fdiv(s3, s2)
        f = fdiv(f32(w[3] - w[1]), f32(w[2] - w[0]))
        terms = [ieee_div(b + H1, a - H2) + 1.0,
                 ieee_div(b + 1.0, a) + 1.0,
                 ieee_div(b - H3, a + H4) + 1.0,
                 f - 1.0]
        for c in range(4):
            t = terms[c]
            sums[c] += t * t
    return [math.sqrt(s) if not math.isnan(s) else math.nan for s in sums]


def window_minima(D, p, start, end):
    """Step 3: min1 and min2 of column p over rows start, start - 1, ..., end, as floats."""
    min1, min2, at = 10000.0, 1000.0, None
    for r in range(start, end - 1, -1):
        v = D[r][p] if D[r] is not None else math.nan
        if v < min1:
            min1, at = v, r
    for r in range(start, end - 1, -1):
        v = D[r][p] if D[r] is not None else math.nan
        if r != at and v < min2:
            min2 = v
    return f32(min1), f32(min2)


def score(D, start, helix_end, strand_end):
    """Step 4: 'H', 'E' or 'C' from the windows start..helix_end and start..strand_end."""
    for p in range(3):
        min1, min2 = window_minima(D, p, start, helix_end)
        if f32(min1 + min2) / 2 < 0.3:
            return "H"
    min1, min2 = window_minima(D, 3, start, strand_end)
    if f32(min1 + min2) / 2 < 0.75:
        return "E"
    return "C"


def secondary_structure(P):
    n = len(P)
    if n < 5:
        # Left to the implementer; the implementation gives coil.
        return "C" * n
    D = [shape_row(P, i) for i in range(n)]
    ss = ["C"] * n
    for i in range(0, 4):
        ss[i] = score(D, i, 0, 0)
    for i in range(4, n - 4):
        ss[i] = score(D, i, i - 4, i - 3)
    for i in range(max(n - 4, 0), n):
        ss[i] = score(D, n - 1, i, i)

    # Step 5: boundary clean-up.
    last = 4
    i = 4
    while i < n - 4:
        if last == "E" and ss[i] == "H":
            ss[i - 1] = "C"
            if ss[i - 2] == "E":
                ss[i - 2] = "C"
        elif last == "H" and ss[i] == "E":
            ss[i] = "C"
            if ss[i + 1] == "E":
                ss[i + 1] = "C"
        last = ss[i]
        i += 1

    # Step 6: run clean-up; the last run is not examined.
    run_start, run_length = 0, 1
    for i in range(1, n):
        if ss[i] == ss[i - 1]:
            run_length += 1
            continue
        code = ss[i - 1]
        if (code == "E" and run_length == 1) or (code == "H" and 1 <= run_length <= 3):
            for k in range(run_start, i):
                ss[k] = "C"
        run_start, run_length = i, 1
    return "".join(ss)


def cxx_literal(s, width=60):
    return "\n".join('"%s"' % s[k:k + width] for k in range(0, len(s), width))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("pdb")
    ap.add_argument("--chain")
    ap.add_argument("--residues", help="first-last residue numbers, e.g. 1-7")
    ap.add_argument("--cxx", action="store_true", help="print a C++ string literal")
    args = ap.parse_args()
    residues = None
    if args.residues:
        first, last = args.residues.split("-")
        residues = (int(first), int(last))
    codes = secondary_structure(ca_trace(atom_lines(args.pdb, args.chain, residues)))
    print(cxx_literal(codes) if args.cxx else codes)


if __name__ == "__main__":
    main()
