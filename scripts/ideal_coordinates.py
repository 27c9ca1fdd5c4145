#!/usr/bin/env python3
"""Writes the ideal coordinates of the residue and nucleotide templates.

    python3 scripts/ideal_coordinates.py [--fragments DIR] [--check]

Heavy atoms come from the idealised fragments of Debian's libball1.5-data
(usr/share/BALL-1.5/fragments/*.db: the amino acids and the nucleotides A, C,
G, T, U). Without --fragments the package is fetched with `apt-get download`
into a temporary folder, never installed. Hydrogens, the backbone O and H and
the RNA O2' are built from standard geometry. The values are written into the
icoor fields of revove/ResIniData.cpp and revove/Nucleotides.cpp; --check only
tells whether those files hold what this script writes (status 1 if not).

ALA and " DG" keep the coordinates they carry; the others follow them:
- heavy atoms by name (O1P/O2P -> OP1/OP2, C5M -> C7, * -> '). The variants
  take their parent's fragment (NtE, CtE and GLH from GLU, ASH from ASP, CYX
  and CYM from CYS, HIP, HID and HIE from HIS, LYN from LYS, TYM from TYR,
  MSE from MET). GLN is GLU with NE2 1.328 A from CD on OE2's bond, since the
  GLN fragment's backbone is distorted (CA-C 1.625 A).
- equivalent heavy atoms are named as in deposited structures: VAL CG1 and LEU
  CD1 by IUPAC pro-chirality, ARG NH1 cis to CD, ASP OD1, GLU OE1, PHE and
  TYR CD1 with the side-chain dihedral within +-90 degrees, the phosphate
  oxygens in the handedness of " DG".
- the backbone " O  " (not in CtE) and " H  " (not in NtE) take ALA's bond,
  angle and dihedral to N, CA and C: the fragments are free zwitterions.
- hydrogens: C-H 1.09 A (1.08 on sp2 carbons), N-H 1.01, O-H 0.96, S-H 1.34;
  tetrahedral or trigonal about their atom; methyl and ammonium groups
  staggered, the first hydrogen anti to the chain; hydroxyl and thiol
  hydrogens (C-O-H 109.5, C-S-H 96 degrees) at the staggered or planar
  dihedral farthest from other atoms. Pairs on one atom are named by rule:
  * methylene of amino acids by IUPAC: the "2" hydrogen (after the program's
    pdb renaming "1H..", so 1HB = HB2) has (X - C) x (Y - C) . (H - C) < 0,
    X the preceding atom of the chain (N for glycine's CA, CG for proline's
    CD), Y the other heavy neighbour;
  * NH2: the first hydrogen cis to OD1 (ASN), OE1 (GLN), NE (ARG), and as in
    " DG" cis to N1 (guanine N2, adenine N6) or N3 (cytosine N4);
  * sugars as in " DG": 1H5' pro-S, 1H2' (H2') trans to O3', 2H2' (H2'')
    cis to O3'; in RNA O2' takes the H2'' place, 1.413 A from C2'.
- the hydrogens that protonation adds (ASH 2HD, GLH 2HE, HID and HIP HD1)
  have no placement template and keep the zero vector.
- each amino-acid template is put in ALA's frame by its CA, N and C, each
  nucleotide in " DG"'s frame by its C1', O4' and C4'.
"""
import argparse
import glob
import math
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESIDUES = os.path.join(ROOT, "revove", "ResIniData.cpp")
NUCLEOTIDES = os.path.join(ROOT, "revove", "Nucleotides.cpp")
HNAMES = os.path.join(ROOT, "revove", "HNames.cpp")

# Template -> fragment file; None keeps the template's own coordinates.
AMINO_SOURCE = {
    "ALA": None, "NtE": "GLU", "CtE": "GLU", "ASH": "ASP", "GLH": "GLU", "GLN": "GLU", "CYX": "CYS",
    "CYM": "CYS", "HIP": "HIS", "HID": "HIS", "HIE": "HIS", "LYN": "LYS", "TYM": "TYR", "MSE": "MET",
}
NUCLEOTIDE_SOURCE = {"DGUA": None, "DADE": "A", "DCYT": "C", "DTHY": "T",
                     "GUA": "G", "ADE": "A", "CYT": "C", "URA": "U"}
PROTONATION_H = {("ASH", "2HD "), ("GLH", "2HE "), ("HID", " HD1"), ("HIP", " HD1")}
GREEK = "ABGDEZH"
TETRAHEDRAL = 109.47

# ---------------------------------------------------------------- vectors


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def add(a, b):
    return [a[i] + b[i] for i in range(3)]


def scale(a, s):
    return [x * s for x in a]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def norm(a):
    return scale(a, 1.0 / math.sqrt(dot(a, a)))


def dist(a, b):
    return math.sqrt(dot(sub(a, b), sub(a, b)))


def volume(c, x, y, h):
    return dot(cross(sub(x, c), sub(y, c)), sub(h, c))


def dihedral(p0, p1, p2, p3):
    b1 = norm(sub(p2, p1))
    v = sub(sub(p0, p1), scale(b1, dot(sub(p0, p1), b1)))
    w = sub(sub(p3, p2), scale(b1, dot(sub(p3, p2), b1)))
    return math.degrees(math.atan2(dot(cross(b1, v), w), dot(v, w)))


def angle(a, b, c):
    u, v = norm(sub(a, b)), norm(sub(c, b))
    return math.degrees(math.acos(max(-1.0, min(1.0, dot(u, v)))))


def frame(origin, along, inplane):
    """Orthonormal axes: x towards `along`, y in the plane of `inplane`."""
    x = norm(sub(along, origin))
    z = norm(cross(x, sub(inplane, origin)))
    return x, cross(z, x), z


def superposer(src, dst):
    """Maps the frame of three source points onto that of three target points."""
    fs, fd = frame(*src), frame(*dst)

    def move(p):
        q = sub(p, src[0])
        local = [dot(q, axis) for axis in fs]
        return add(dst[0], add(add(scale(fd[0], local[0]), scale(fd[1], local[1])), scale(fd[2], local[2])))
    return move


def place(a, b, c, bond, theta, phi):
    """The point d with |cd| = bond, angle b-c-d = theta, dihedral a-b-c-d = phi (degrees)."""
    theta, phi = math.radians(theta), math.radians(phi)
    bc = norm(sub(c, b))
    n = norm(cross(sub(b, a), bc))
    m = cross(n, bc)
    d2 = [-bond * math.cos(theta), bond * math.sin(theta) * math.cos(phi), bond * math.sin(theta) * math.sin(phi)]
    return add(c, add(add(scale(bc, d2[0]), scale(m, d2[1])), scale(n, d2[2])))

# ---------------------------------------------------------------- inputs


def read_fragment(path):
    """Atom name -> [element, position] of a fragment file."""
    atoms = {}
    body = open(path).read()
    body = body[body.index("<node>Atoms"):body.index("<node>Bonds")]
    for m in re.finditer(r"<node>([^<]+)<value>(\S+)\s+(\S+)\s+(\S+)\s+(\S+)</value>", body):
        atoms[m.group(1)] = [m.group(2), [float(m.group(k)) for k in (3, 4, 5)]]
    return atoms


# One template record: its name, bonded records and ideal coordinates.
RECORD = re.compile(r'^(\s*\{"(.{4})",.*\{\d+, \{([\d, ]*)\}, (?:true|false), \{[\d, ]*\}, )\{([^{}]*)\}(\}\},?\s*)$')


class Template:
    def __init__(self, key):
        self.key = key
        self.lines = []             # (line number, match) per record
        self.natoms = None          # records with coordinates
        self.pdb = {}               # record -> name after the pdb renaming

    def add(self, n, match):
        self.lines.append((n, match))

    @property
    def names(self):
        return [m.group(2) for _, m in self.lines]

    def bonds(self, i):
        return [int(b) for b in self.lines[i][1].group(3).split(",") if b.strip()]

    def coords(self, i):
        values = [float(v.rstrip("f")) for v in self.lines[i][1].group(4).split(",") if v.strip()]
        return values or None

    def index(self, name):
        return self.names.index(name)

    def neighbours(self, i):
        """Records bonded to i, whichever of the two lists the bond."""
        listed = set(self.bonds(i)) | {k for k in range(self.natoms) if i in self.bonds(k)}
        return sorted(b for b in listed if b < self.natoms)

    def heavy_neighbours(self, i):
        return [b for b in self.neighbours(i) if element(self.names[b]) != "H"]


def read_templates(path):
    text = open(path).read().split("\n")
    templates, current = {}, None
    for n, line in enumerate(text):
        m = re.match(r"const \w+ atoms_(\w+)\[\] = \{", line)
        if m:
            current = templates[m.group(1)] = Template(m.group(1))
        elif line.startswith("};"):
            current = None
        elif current is not None:
            r = RECORD.match(line)
            if not r:
                sys.exit("unreadable record in %s:%d" % (path, n + 1))
            current.add(n, r)
        m = re.match(r"const ResidueTemplate template_(\w+) = \{", line)
        if m:   # natoms opens the third line of the initialiser
            templates[m.group(1)].natoms = int(text[n + 2].split(",")[0])
    for t in templates.values():
        t.natoms = t.natoms or len(t.lines)
    return text, templates


def read_pdb_names(templates):
    """Hydrogen names after the pdb renaming; the rows start at the first hydrogen."""
    text = open(HNAMES).read()
    block = text[text.index("hnames_pdb[]"):]
    block = block[:block.index("};")]
    for m in re.finditer(r"/\* (\w+) \*/ \{([^}]*)\}", block):
        t = templates[m.group(1)]
        first = min(i for i, n in enumerate(t.names) if element(n) == "H")
        for k, name in enumerate(re.findall(r'"(.{4})"', m.group(2))):
            t.pdb[first + k] = name

# ---------------------------------------------------------------- naming rules


def element(name):
    return "H" if name.lstrip("0123456789 ")[0] == "H" else name.strip()[0]


def fragment_name(name):
    n = name.strip().replace("'", "*")
    return {"OP1": "O1P", "OP2": "O2P", "C7": "C5M"}.get(n, n)


def pair_rank(t, h, methylene):
    """0 for the hydrogen of a pair that its pair's rule places first, 1 for the other.

    Methylene pairs of amino acids carry their IUPAC numbers 2 and 3: in front
    in the builders' names ("2HB "), renumbered 1 and 2 by the pdb renaming
    ("1HB " = HB2), behind in a few pdb names (LEU " HB2"). Other pairs number
    their hydrogens 1 and 2 in front ("1HD2", "1H5'")."""
    name = t.pdb.get(h, t.names[h]).strip()
    if not methylene:
        return int(name[0]) - 1
    if not name[0].isdigit():
        return int(name[-1]) - 2
    return int(name[0]) - (1 if h in t.pdb else 2)


def previous_atom(t, c):
    """The heavy neighbour that precedes atom c along the chain (N for CA)."""
    name = t.names[c].strip()
    want = "N" if name == "CA" else "C" + GREEK[GREEK.index(name[1]) - 1]
    return [b for b in t.neighbours(c) if t.names[b].strip() == want][0]


# The atom that the first hydrogen of an NH2 group is cis to.
NH2_CIS = {"ND2": "OD1", "NE2": "OE1", "NH1": "NE", "NH2": "NE", "N2": "N1", "N6": "N1", "N4": "N3"}


def first_of_pair(t, pos, c):
    """Test that tells the position of the first hydrogen of atom c's pair."""
    at = {n.strip(): p for n, p in zip(t.names, pos) if p is not None}
    name = t.names[c].strip()
    if name == "C5'":           # 1H5' is pro-S
        return lambda p: volume(pos[c], at["O5'"], at["C4'"], p) > 0
    if name == "C2'":           # 1H2' is H2', trans to O3'
        return lambda p: abs(dihedral(p, pos[c], at["C3'"], at["O3'"])) > 90
    if name in NH2_CIS:
        across = pos[t.heavy_neighbours(c)[0]]
        return lambda p: abs(dihedral(p, pos[c], across, at[NH2_CIS[name]])) < 90
    x = previous_atom(t, c)     # IUPAC: H2 has (X - C) x (Y - C) . (H - C) < 0
    y = [b for b in t.heavy_neighbours(c) if b != x][0]
    return lambda p: volume(pos[c], pos[x], pos[y], p) < 0


def order_pair(t, pos, c, hs, sites):
    """The two sites of atom c's hydrogens in the order of the template records hs."""
    test = first_of_pair(t, pos, c)
    first = [p for p in sites if test(p)]
    if len(first) != 1:
        sys.exit("%s: cannot tell the hydrogens of %s apart" % (t.key, t.names[c]))
    ordered = [first[0]] + [p for p in sites if p is not first[0]]
    methylene = element(t.names[c]) == "C" and t.names[c].strip() not in ("C5'", "C2'")
    return [ordered[pair_rank(t, h, methylene)] for h in hs]


# Equivalent atoms swapped together when the first of them breaks its rule.
EQUIVALENT = {"VAL": [("CG1", "CG2")], "LEU": [("CD1", "CD2")], "ARG": [("NH1", "NH2")],
              "ASP": [("OD1", "OD2")], "GLU": [("OE1", "OE2")],
              "PHE": [("CD1", "CD2"), ("CE1", "CE2")], "TYR": [("CD1", "CD2"), ("CE1", "CE2")]}


def breaks_rule(key, pos, hand):
    """Whether the first atom of key's equivalent pair breaks the naming rule."""
    if key == "VAL":    # CG1 pro-R
        return volume(pos["CB"], pos["CA"], pos["CG1"], pos["CG2"]) > 0
    if key == "LEU":    # CD1 pro-R
        return volume(pos["CG"], pos["CB"], pos["CD1"], pos["CD2"]) > 0
    if key == "ARG":    # NH1 cis to CD
        return abs(dihedral(pos["NH1"], pos["CZ"], pos["NE"], pos["CD"])) > 90
    if key == "ASP":    # chi2 of OD1 within +-90
        return abs(dihedral(pos["CA"], pos["CB"], pos["CG"], pos["OD1"])) > 90
    if key == "GLU":
        return abs(dihedral(pos["CB"], pos["CG"], pos["CD"], pos["OE1"])) > 90
    if key in ("PHE", "TYR"):
        return abs(dihedral(pos["CA"], pos["CB"], pos["CG"], pos["CD1"])) > 90
    return volume(pos["P"], pos["O5*"], pos["O1P"], pos["O2P"]) * hand < 0


def name_equivalent_atoms(key, fragment, phosphate_hand):
    """Names the fragment's equivalent heavy atoms as deposited structures do."""
    pairs = EQUIVALENT.get(key, [("O1P", "O2P")] if "O1P" in fragment else [])
    pos = {n: p for n, (e, p) in fragment.items()}
    if pairs and breaks_rule(key, pos, phosphate_hand):
        for a, b in pairs:      # hydrogens are built afterwards, from the renamed atoms
            fragment[a], fragment[b] = fragment[b], fragment[a]


def glutamine_from_glutamate(fragment):
    """GLU's atoms with NE2 in place of OE2, at the amide C-N length."""
    cd, oe2 = fragment["CD"][1], fragment.pop("OE2")[1]
    fragment["NE2"] = ["N", add(cd, scale(norm(sub(oe2, cd)), 1.328))]

# ---------------------------------------------------------------- building


def tetrahedral_pair(c, a, b):
    """The two remaining sites of a tetrahedral atom c bonded to a and b (unit vectors)."""
    u = norm(add(norm(sub(a, c)), norm(sub(b, c))))
    w = norm(cross(sub(a, c), sub(b, c)))
    half = math.radians(TETRAHEDRAL / 2)
    return [add(scale(u, -math.cos(half)), scale(w, sign * math.sin(half))) for sign in (1, -1)]


def away_from(here, neighbours, bond):
    """The site at bond from here opposite the mean direction of its neighbours."""
    total = [0.0, 0.0, 0.0]
    for q in neighbours:
        total = add(total, norm(sub(q, here)))
    return add(here, scale(norm(scale(total, -1)), bond))


def clearest(t, pos, h, candidates):
    """Of candidate positions for record h, the one farthest from every other atom."""
    others = [p for i, p in enumerate(pos) if p is not None and i != h and i not in t.neighbours(h)]
    return max(candidates, key=lambda p: min(dist(p, q) for q in others))


H_BOND = {"C": 1.09, "N": 1.01, "O": 0.96, "S": 1.34}


def place_hydrogens(t, pos, c, hs):
    """Positions of the hydrogens hs of atom c from its heavy neighbours."""
    heavy = t.heavy_neighbours(c)
    kind = element(t.names[c])
    planar = len(heavy) + len(hs) == 3 and kind in "CN" and (kind == "C" or any(
        len(t.neighbours(b)) == 3 for b in heavy))
    bond = H_BOND[kind] - (0.01 if planar and kind == "C" else 0.0)
    p = [pos[b] for b in heavy]
    here = pos[c]
    if len(heavy) == 3 or (len(heavy) == 2 and planar):
        return [away_from(here, p, bond)]
    if len(heavy) == 2:
        sites = [add(here, scale(d, bond)) for d in tetrahedral_pair(here, p[0], p[1])]
        return order_pair(t, pos, c, hs, sites)
    y = heavy[0]
    if planar:      # NH2: first cis to its reference atom, second trans
        ref = pos[t.index(" %-3s" % NH2_CIS[t.names[c].strip()])]
        return [place(ref, pos[y], here, bond, 120.0, phi) for phi in (0.0, 180.0)]
    z = min(b for b in t.heavy_neighbours(y) if b != c)
    if len(hs) == 1:    # hydroxyl or thiol
        angle_h = 96.0 if kind == "S" else TETRAHEDRAL
        ring = len(t.neighbours(y)) == 3
        phis = (0.0, 180.0) if ring else (180.0, 60.0, -60.0)
        return [clearest(t, pos, hs[0], [place(pos[z], pos[y], here, bond, angle_h, phi) for phi in phis])]
    return [place(pos[z], pos[y], here, bond, TETRAHEDRAL, 180.0 - 120.0 * k) for k in range(len(hs))]


# Backbone atoms rebuilt from ALA: atom -> (dihedral start, angle vertex, parent).
FROM_ALA = {" H  ": (" C  ", " CA ", " N  "), " O  ": (" N  ", " CA ", " C  ")}


def internal(t, name):
    a, b, c = FROM_ALA[name]
    x, y, z, h = (t.coords(t.index(n)) for n in (a, b, c, name))
    return dist(z, h), angle(y, z, h), dihedral(x, y, z, h)


def build(t, fragment, ala):
    """Ideal coordinates of template t, in the fragment's frame."""
    pos = [None] * t.natoms
    for i, name in enumerate(t.names[:t.natoms]):
        if element(name) != "H" and name != " O2'":
            pos[i] = fragment[fragment_name(name)][1]
    if " O2'" in t.names:   # RNA: O2' on the site of C2' that 1H2' does not take
        c2 = t.index(" C2'")
        is_h2 = first_of_pair(t, pos, c2)
        sites = [add(pos[c2], scale(d, 1.413))
                 for d in tetrahedral_pair(pos[c2], pos[t.index(" C1'")], pos[t.index(" C3'")])]
        pos[t.index(" O2'")] = [p for p in sites if not is_h2(p)][0]
    rebuilt = {" H  ": t.key != "NtE", " O  ": t.key != "CtE"} if ala else {}
    for name, wanted in rebuilt.items():
        if wanted and name in t.names[:t.natoms]:
            a, b, c = (pos[t.index(n)] for n in FROM_ALA[name])
            pos[t.index(name)] = place(a, b, c, *internal(ala, name))
    by_parent = {}
    for i, name in enumerate(t.names[:t.natoms]):
        if element(name) == "H" and pos[i] is None and (t.key, name) not in PROTONATION_H:
            by_parent.setdefault(t.bonds(i)[0], []).append(i)
    # Atoms with more heavy neighbours first: a hydroxyl or thiol hydrogen is
    # turned clear of the atoms placed before it.
    for c in sorted(by_parent, key=lambda c: len(t.neighbours(c)) - len(by_parent[c]), reverse=True):
        for h, p in zip(by_parent[c], place_hydrogens(t, pos, c, by_parent[c])):
            pos[h] = p
    return pos

# ---------------------------------------------------------------- output


def fmt(v):
    text = ("%.3f" % v).rstrip("0").rstrip(".")
    text = "0" if text in ("-0", "") else text
    return text + ("f" if "." in text else ".0f")


def write(text, t, coords):
    for k, (n, m) in enumerate(t.lines):
        p = coords[k] if k < len(coords) else None
        field = "" if p is None else ", ".join(fmt(v) for v in p)
        text[n] = m.group(1) + "{" + field + "}" + m.group(5)


def fetch_fragments(tmp):
    subprocess.run(["apt-get", "download", "libball1.5-data"], cwd=tmp, check=True)
    deb = glob.glob(os.path.join(tmp, "libball1.5-data_*.deb"))[0]
    subprocess.run(["dpkg-deb", "-x", deb, os.path.join(tmp, "x")], check=True)
    return os.path.join(tmp, "x", "usr", "share", "BALL-1.5", "fragments")


def generate(folder):
    def fragment(name):
        return read_fragment(os.path.join(folder, name + ".db"))
    amino_text, aminos = read_templates(RESIDUES)
    nuc_text, nucleotides = read_templates(NUCLEOTIDES)
    read_pdb_names(aminos)
    ala, dg = aminos["ALA"], nucleotides["DGUA"]
    dg_at = {n.strip(): dg.coords(i) for i, n in enumerate(dg.names)}
    hand = math.copysign(1.0, volume(dg_at["P"], dg_at["O5'"], dg_at["OP1"], dg_at["OP2"]))
    jobs = [(amino_text, aminos, AMINO_SOURCE, (" CA ", " N  ", " C  "), ala),
            (nuc_text, nucleotides, NUCLEOTIDE_SOURCE, (" C1'", " O4'", " C4'"), dg)]
    for text, templates, sources, anchors, model in jobs:
        target = [model.coords(model.index(a)) for a in anchors]
        for key, t in templates.items():
            source = sources.get(key, key)
            if source is None:
                continue
            atoms = fragment(source)
            if key == "GLN":
                glutamine_from_glutamate(atoms)
            name_equivalent_atoms(source, atoms, hand)
            pos = build(t, atoms, ala if templates is aminos else None)
            move = superposer([pos[t.index(a)] for a in anchors], target)
            write(text, t, [move(p) if p is not None else None for p in pos])
    return "\n".join(amino_text), "\n".join(nuc_text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--fragments", help="folder of the fragment files (fetched when absent)")
    parser.add_argument("--check", action="store_true", help="only compare with the sources")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        residues, nucleotides = generate(args.fragments or fetch_fragments(tmp))
    if args.check:
        same = open(RESIDUES).read() == residues and open(NUCLEOTIDES).read() == nucleotides
        print("up to date" if same else "the templates differ from what this script writes")
        return 0 if same else 1
    open(RESIDUES, "w").write(residues)
    open(NUCLEOTIDES, "w").write(nucleotides)
    return 0


if __name__ == "__main__":
    sys.exit(main())
