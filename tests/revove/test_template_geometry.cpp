// The ideal coordinates of the 40 templates: chemistry a residue built from a
// template must have, and hydrogens placed from them on real structures.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Macromolecule.h"
#include "ResIni.h"
#include "mol_file_test_util.h"

namespace {

struct P {
    double x, y, z;
};

P operator-(P a, P b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(P a, P b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P cross(P a, P b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(P a) { return std::sqrt(dot(a, a)); }
double dist(P a, P b) { return length(a - b); }

// Signed volume (x - c) × (y - c) · (h - c).
double volume(P c, P x, P y, P h) { return dot(cross(x - c, y - c), h - c); }

// IUPAC dihedral a-b-c-d in degrees: 0 cis, ±180 trans.
double dihedral(P a, P b, P c, P d)
{
    const P b1 = c - b;
    const P n1 = cross(b - a, b1), n2 = cross(b1, d - c);
    return std::atan2(dot(cross(n1, n2), b1) / length(b1), dot(n1, n2)) * 180 / 3.14159265358979323846;
}

// The four hydrogens that protonation adds carry no coordinates (and no
// placement template): ASH HD2, GLH HE2, HID HD1, HIP HD1.
bool unplaced(int k, int i)
{
    return (k == ASH && i == 12) || (k == GLH && i == 15) || (k == HID && i == 11) || (k == HIP && i == 12);
}

char element(const std::string& name)
{
    for (char c : name)
        if (std::isalpha(static_cast<unsigned char>(c)))
            return c;
    return '?';
}

// One template built as a residue: the atoms' positions, names and bonds.
class Built {
public:
    explicit Built(int k) : k_(k), residue_(k, 1, 1, ' ', k < DGUA ? tmol_protein : tmol_nacid)
    {
        const t_aa& t = AA[k];
        pos_.resize(t.natoms);
        links_.resize(t.natoms);
        for (int i = 0; i < t.natoms; ++i) {
            float p[3];
            static_cast<Atom*>(residue_.getE(i))->getPosition(p);
            pos_[i] = {p[0], p[1], p[2]};
            for (int b = 0; b < t.atom[i].nbonded_neighbors; ++b) {
                const int j = t.atom[i].bonded_neighbor[b];
                if (j < t.natoms) {   // the terminal atoms name a partner that does not name them
                    link(i, j);
                    link(j, i);
                }
            }
        }
    }

    int size() const { return static_cast<int>(pos_.size()); }
    P at(int i) const { return pos_[i]; }
    P at(const char* name) const { return pos_[index(name)]; }
    int index(const char* name) const
    {
        const int i = find(name);
        if (i < 0)
            ADD_FAILURE() << AA[k_].aa_name3 << " has no " << name;
        return i < 0 ? 0 : i;
    }
    bool has(const char* name) const { return find(name) >= 0; }
    std::string name(int i) const { return AA[k_].atom[i].atom_name; }
    char elem(int i) const { return element(name(i)); }
    bool bonded(int i, int j) const
    {
        for (int b : links_[i])
            if (b == j)
                return true;
        return false;
    }
    const std::vector<int>& links(int i) const { return links_[i]; }
    std::vector<int> hydrogens(int i) const
    {
        std::vector<int> out;
        for (int b : links_[i])
            if (elem(b) == 'H')
                out.push_back(b);
        return out;
    }
    void move(int i, P p)
    {
        const float f[3] = {float(p.x), float(p.y), float(p.z)};
        static_cast<Atom*>(residue_.getE(i))->setPosition(f);
    }
    // Where place_atom puts record i of the residue.
    P placed(int i)
    {
        EXPECT_TRUE(residue_.place_atom(i)) << AA[k_].aa_name3 << ":" << name(i);
        float f[3];
        static_cast<Atom*>(residue_.getE(i))->getPosition(f);
        return {f[0], f[1], f[2]};
    }

private:
    int find(const char* name) const
    {
        for (int i = 0; i < size(); ++i)
            if (std::strcmp(AA[k_].atom[i].atom_name, name) == 0)
                return i;
        return -1;
    }
    void link(int i, int j)
    {
        if (!bonded(i, j))
            links_[i].push_back(j);
    }

    int k_;
    Residue residue_;
    std::vector<P> pos_;
    std::vector<std::vector<int>> links_;
};

std::string where(int k, const Built& r, int i)
{
    return std::string(AA[k].aa_name3) + ":" + r.name(i);
}

// Expected length range of bond i-j, by the elements and, for carbon, whether
// it is tetrahedral (four partners).
std::pair<double, double> bond_range(const Built& r, int i, int j)
{
    char a = r.elem(i), b = r.elem(j);
    const auto single = [](double v) { return std::make_pair(v, v); };
    if (a == 'H' || b == 'H') {
        const char heavy = a == 'H' ? b : a;
        return single(heavy == 'C' ? 1.09 : heavy == 'N' ? 1.01 : heavy == 'O' ? 0.96 : 1.34);
    }
    int ci = i, cj = j;
    if (a > b) {
        std::swap(a, b);
        std::swap(ci, cj);
    }
    const bool sp3 = r.links(ci).size() == 4;
    if (a == 'C' && b == 'C')
        return sp3 && r.links(cj).size() == 4 ? std::make_pair(1.51, 1.54) : std::make_pair(1.33, 1.51);
    if (a == 'C' && b == 'N')
        return sp3 ? std::make_pair(1.45, 1.50) : std::make_pair(1.30, 1.40);
    if (a == 'C' && b == 'O')
        return sp3 ? std::make_pair(1.41, 1.45) : std::make_pair(1.21, 1.38);
    if (a == 'C' && b == 'S')
        return std::make_pair(1.79, 1.83);
    if (a == 'O' && b == 'P')
        return std::make_pair(1.48, 1.61);
    return single(0);
}

class TemplateGeometry : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_aminoacids(Rosseta, pdb); }
};

TEST_F(TemplateGeometry, EveryBondHasItsChemicalLength)
{
    int checked = 0;
    for (int k = 0; k < NUM_TEMPLATES; ++k) {
        const Built r(k);
        ASSERT_EQ(r.size(), AA[k].natoms);
        for (int i = 0; i < r.size(); ++i)
            for (int j : r.links(i)) {
                if (j < i || unplaced(k, i) || unplaced(k, j))
                    continue;
                const auto range = bond_range(r, i, j);
                const double d = dist(r.at(i), r.at(j));
                EXPECT_GT(d, range.first - 0.05) << where(k, r, i) << "-" << r.name(j);
                EXPECT_LT(d, range.second + 0.05) << where(k, r, i) << "-" << r.name(j);
                ++checked;
            }
    }
    EXPECT_GT(checked, 700);
}

TEST_F(TemplateGeometry, NoTwoAtomsCloserThanABond)
{
    for (int k = 0; k < NUM_TEMPLATES; ++k) {
        const Built r(k);
        for (int i = 0; i < r.size(); ++i)
            for (int j = i + 1; j < r.size(); ++j)
                if (!r.bonded(i, j) && !unplaced(k, i) && !unplaced(k, j)) {
                    EXPECT_GT(dist(r.at(i), r.at(j)), 1.6) << where(k, r, i) << " " << r.name(j);
                }
    }
}

// Every atom with a placement template comes back to its ideal position when
// placed on the template-built residue: its references are not collinear and
// agree with the coordinates.
TEST_F(TemplateGeometry, PlaceAtomRestoresEveryTemplatePosition)
{
    int placed = 0;
    for (int k = 0; k < NUM_TEMPLATES; ++k) {
        Built r(k);
        for (int i = 0; i < r.size(); ++i) {
            if (!AA[k].atom[i].hastemplate)
                continue;
            r.move(i, {50, -40, 30});
            EXPECT_LT(dist(r.placed(i), r.at(i)), 1e-3) << where(k, r, i);
            ++placed;
        }
    }
    EXPECT_GT(placed, 300);
}

// Residue name (a template's or its variants'), centre, three neighbours, sign.
struct Centre {
    std::vector<const char*> residues;
    const char *centre, *a, *b, *c;
    int sign;
};

bool named(int k, const std::vector<const char*>& residues)
{
    for (const char* n : residues)
        if (std::strcmp(AA[k].aa_name3, n) == 0)
            return true;
    return residues.empty() && k < DGUA && k != GLY;
}

TEST_F(TemplateGeometry, ChiralCentresAreThoseOfNaturalResidues)
{
    const Centre centres[] = {
        {{}, " CA ", " N  ", " C  ", " CB ", +1},                           // L amino acids
        {{"THR"}, " CB ", " CA ", " OG1", " CG2", +1},                      // (2S,3R)
        {{"ILE"}, " CB ", " CA ", " CG1", " CG2", +1},                      // (2S,3S)
        {{"VAL"}, " CB ", " CA ", " CG1", " CG2", -1},                      // CG1 pro-R
        {{"LEU"}, " CG ", " CB ", " CD1", " CD2", -1},                      // CD1 pro-R
    };
    for (int k = 0; k < DGUA; ++k) {
        const Built r(k);
        for (const Centre& c : centres)
            if (named(k, c.residues)) {
                EXPECT_GT(c.sign * volume(r.at(c.centre), r.at(c.a), r.at(c.b), r.at(c.c)), 0)
                    << AA[k].aa_name3 << " at" << c.centre;
            }
    }
    // Sugars: D-(deoxy)ribose as in " DG"; the RNA O2' cis to O3'.
    const Built dg(DGUA);
    const char* sugar[][4] = {{" C1'", " O4'", " C2'", " C4'"}, {" C3'", " C4'", " C2'", " O3'"},
                              {" C4'", " O4'", " C3'", " C5'"}};
    for (int k = DGUA; k < NUM_TEMPLATES; ++k) {
        const Built r(k);
        for (const auto& s : sugar) {
            const double want = volume(dg.at(s[0]), dg.at(s[1]), dg.at(s[2]), dg.at(s[3]));
            EXPECT_GT(want * volume(r.at(s[0]), r.at(s[1]), r.at(s[2]), r.at(s[3])), 0) << AA[k].aa_name3 << s[0];
        }
        const int base = r.has(" N9 ") ? r.index(" N9 ") : r.index(" N1 ");
        EXPECT_TRUE(r.bonded(r.index(" C1'"), base)) << AA[k].aa_name3;
        if (AA[k].is_RNA) {
            EXPECT_LT(std::fabs(dihedral(r.at(" O2'"), r.at(" C2'"), r.at(" C3'"), r.at(" O3'"))), 90);
        } else {
            EXPECT_EQ(r.hydrogens(r.index(" C2'")).size(), 2u) << AA[k].aa_name3;
        }
    }
}

// The IUPAC number of a methylene hydrogen from its name after the pdb
// renaming: a number in front counts from 1 ("1HB " is HB2), one behind is
// the IUPAC number itself (" HB2"). NtE and CtE are not renamed: their
// builders' names carry the IUPAC number in front ("2HB ").
int methylene_number(int k, const std::string& name)
{
    const bool renamed = k < NtE;   // the terminal templates keep their builders' IUPAC numbers
    return std::isdigit(static_cast<unsigned char>(name[0])) ? name[0] - '0' + (renamed ? 1 : 0) : name[3] - '0';
}

// The heavy atom before atom c along the side chain (N before CA).
int preceding(const Built& r, int c)
{
    const std::string greek = "ABGDEZH";
    const std::string n = r.name(c);
    const std::string want = n == " CA " ? " N  " : std::string(" C") + greek[greek.find(n[2]) - 1] + " ";
    for (int b : r.links(c))
        if (r.name(b) == want)
            return b;
    return -1;
}

// IUPAC: looking at a methylene carbon C with X the preceding heavy atom and Y
// the other, H2 has (X - C) × (Y - C) · (H - C) < 0 and H3 the opposite sign.
// Checked on deposited structures with hydrogens (2K39, 1EJG).
TEST_F(TemplateGeometry, MethyleneHydrogensCarryTheirIupacProchirality)
{
    int pairs = 0;
    for (int k = 0; k < DGUA; ++k) {
        const Built r(k);
        for (int c = 0; c < r.size(); ++c) {
            const std::vector<int> hs = r.hydrogens(c);
            if (r.elem(c) != 'C' || hs.size() != 2)
                continue;
            const int x = preceding(r, c);
            ASSERT_GE(x, 0) << where(k, r, c);
            int y = -1;
            for (int b : r.links(c))
                if (b != x && r.elem(b) != 'H')
                    y = b;
            for (int h : hs) {
                const int number = methylene_number(k, r.name(h));
                ASSERT_TRUE(number == 2 || number == 3) << where(k, r, h);
                const double v = volume(r.at(c), r.at(x), r.at(y), r.at(h));
                EXPECT_EQ(v < 0, number == 2) << where(k, r, h);
            }
            ++pairs;
        }
    }
    EXPECT_GT(pairs, 40);
}

// Pairs on one atom whose names say which side they lie on: the hydrogen of
// the first name is cis (or, for 1H2', trans) to a reference atom across a bond.
struct Side {
    std::vector<const char*> residues;
    const char *h, *on, *across, *ref;
    bool cis;
};

TEST_F(TemplateGeometry, PairedHydrogensLieOnTheSideTheirNamesSay)
{
    const Side sides[] = {
        {{"ASN"}, "1HD2", " ND2", " CG ", " OD1", true},
        {{"GLN"}, "1HE2", " NE2", " CD ", " OE1", true},
        {{"ARG"}, " NH1", " CZ ", " NE ", " CD ", true},
        {{"ARG"}, "1HH1", " NH1", " CZ ", " NE ", true},
        {{"ARG"}, "1HH2", " NH2", " CZ ", " NE ", true},
        {{" DG", "  G"}, "1H2 ", " N2 ", " C2 ", " N1 ", true},
        {{" DA", "  A"}, "1H6 ", " N6 ", " C6 ", " N1 ", true},
        {{" DC", "  C"}, "1H4 ", " N4 ", " C4 ", " N3 ", true},
        {{" DG", " DA", " DC", " DT", "  G", "  A", "  C", "  U"}, "1H2'", " C2'", " C3'", " O3'", false},
        {{" DG", " DA", " DC", " DT"}, "2H2'", " C2'", " C3'", " O3'", true},
    };
    int seen = 0;
    for (int k = 0; k < NUM_TEMPLATES; ++k) {
        const Built r(k);
        for (const Side& s : sides)
            if (named(k, s.residues)) {
                const double d = dihedral(r.at(s.h), r.at(s.on), r.at(s.across), r.at(s.ref));
                EXPECT_EQ(std::fabs(d) < 90, s.cis) << AA[k].aa_name3 << ":" << s.h << " " << d;
                ++seen;
            }
    }
    EXPECT_EQ(seen, 23);
    // 1H5' is the pro-S hydrogen (H5'), as in " DG".
    for (int k = DGUA; k < NUM_TEMPLATES; ++k) {
        const Built r(k);
        EXPECT_GT(volume(r.at(" C5'"), r.at(" O5'"), r.at(" C4'"), r.at("1H5'")), 0) << AA[k].aa_name3;
    }
}

// Largest distance of the atoms from their least-squares plane. The normal is
// the axis whose covariance minor is largest (a plane seen edge-on).
double off_plane(const Built& r, const std::vector<const char*>& names)
{
    P c{0, 0, 0};
    for (const char* name : names)
        c = {c.x + r.at(name).x / names.size(), c.y + r.at(name).y / names.size(), c.z + r.at(name).z / names.size()};
    double xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
    for (const char* name : names) {
        const P d = r.at(name) - c;
        xx += d.x * d.x, xy += d.x * d.y, xz += d.x * d.z, yy += d.y * d.y, yz += d.y * d.z, zz += d.z * d.z;
    }
    const double dx = yy * zz - yz * yz, dy = xx * zz - xz * xz, dz = xx * yy - xy * xy;
    const P n = dx >= dy && dx >= dz ? P{dx, xz * yz - xy * zz, xy * yz - xz * yy}
              : dy >= dz             ? P{xz * yz - xy * zz, dy, xy * xz - yz * xx}
                                     : P{xy * yz - xz * yy, xy * xz - yz * xx, dz};
    double worst = 0;
    for (const char* name : names)
        worst = std::max(worst, std::fabs(dot(r.at(name) - c, n)) / length(n));
    return worst;
}

TEST_F(TemplateGeometry, RingsBasesAndAmidesArePlanar)
{
    const std::vector<const char*> phenyl = {" CG ", " CD1", " CD2", " CE1", " CE2", " CZ ", " CB ", " HD1", " HD2",
                                             " HE1", " HE2"};
    const std::vector<const char*> pdb_phenyl = {" CG ", " CD1", " CD2", " CE1", " CE2", " CZ ", " CB ", "1HD ",
                                                 "2HD ", "1HE ", "2HE ", " HZ "};
    const std::vector<const char*> imidazole = {" CG ", " ND1", " CD2", " CE1", " NE2", " CB ", " HE1", " HD2"};
    const std::vector<const char*> indole = {" CG ", " CD1", " CD2", " NE1", " CE2", " CE3", " CZ2", " CZ3",
                                             " CH2", " CB ", " HD1", " HE1", " HE3", " HZ2", " HZ3", " HH2"};
    const std::map<std::string, std::vector<const char*>> planes = {
        {"PHE", pdb_phenyl}, {"TYR", phenyl}, {"TYM", phenyl}, {"HIS", imidazole}, {"HIP", imidazole},
        {"HID", imidazole}, {"HIE", imidazole}, {"TRP", indole},
        {"ASN", {" CB ", " CG ", " OD1", " ND2", "1HD2", "2HD2"}},
        {"GLN", {" CG ", " CD ", " OE1", " NE2", "1HE2", "2HE2"}},
        {"ARG", {" NE ", " CZ ", " NH1", " NH2", " CD ", " HE ", "1HH1", "2HH1", "1HH2", "2HH2"}},
    };
    for (int k = 0; k < NUM_TEMPLATES; ++k) {
        const Built r(k);
        std::vector<const char*> names;
        if (k >= DGUA) {   // the base and the sugar carbon it hangs on
            for (int i = 0; i < r.size(); ++i) {
                const std::string n = r.name(i);
                if (n.find('\'') == std::string::npos && n != " P  " && n != " OP1" && n != " OP2" &&
                    n.rfind(" H5", 0) != 0)   // nor thymine's methyl hydrogens
                    names.push_back(AA[k].atom[i].atom_name);
            }
            names.push_back(" C1'");
        } else if (planes.count(AA[k].aa_name3)) {
            names = planes.at(AA[k].aa_name3);
        } else {
            continue;
        }
        EXPECT_LT(off_plane(r, names), 0.07) << AA[k].aa_name3;   // " DG" as given: 0.062
    }
}

// ---- hydrogens placed on deposited structures

// One residue of a PDB file: name and atom positions by atom name.
struct FileResidue {
    std::string name;
    std::map<std::string, P> atoms;
};

std::string trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The residues of a PDB file's first model (first alternate location).
std::vector<FileResidue> read_residues(const std::string& path)
{
    std::vector<FileResidue> out;
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line) && line.rfind("ENDMDL", 0) != 0) {
        if ((line.rfind("ATOM", 0) != 0 && line.rfind("HETATM", 0) != 0) || line.size() < 54 ||
            (line[16] != ' ' && line[16] != 'A'))
            continue;
        const std::string key = line.substr(17, 10);
        if (key != last)
            out.push_back({trimmed(line.substr(17, 3)), {}});
        last = key;
        out.back().atoms[trimmed(line.substr(12, 4))] = {std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)),
                                                          std::stod(line.substr(46, 8))};
    }
    return out;
}

// A template hydrogen's name in the deposited (IUPAC) form: the number in
// front of a pdb name moves behind, a methylene's counted from 2.
std::string iupac_name(const std::string& pdb_name, bool methylene)
{
    std::string s = trimmed(pdb_name);
    if (std::isdigit(static_cast<unsigned char>(s[0])))
        s = s.substr(1) + std::to_string(s[0] - '0' + (methylene ? 1 : 0));
    return s;
}

// Each carbon-bound methine, methylene or aromatic hydrogen of a standard
// residue, placed from the deposited heavy atoms, lands on the deposited one.
// Crambin (1EJG, 0.54 A, riding hydrogens) is held to 0.3 A; the NMR ensemble
// of ubiquitin (2K39) to 0.5 A, since its refined geometry strains some CA
// (LEU 8: C-CA-CB 119.6 degrees puts HA 0.37 A from any tetrahedral site).
TEST_F(TemplateGeometry, PlaceAtomRebuildsDepositedHydrogens)
{
    const struct {
        const char* leaf;
        double tolerance;
        int at_least;
    } files[] = {{"pdb2k39_truncated.pdb", 0.5, 40}, {"pdb1ejg.pdb", 0.3, 150}};
    for (const auto& file : files) {
        const char* leaf = file.leaf;
        int placed = 0;
        const std::string path = molfile_test::test_structure(leaf);
        if (path.empty())
            GTEST_SKIP() << molfile_test::missing_structure(leaf);
        for (const FileResidue& fr : read_residues(path)) {
            testing::internal::CaptureStderr();   // waters and ions are no templates
            const int k = resnum_from_resname(fr.name.c_str());
            testing::internal::GetCapturedStderr();
            if (AA[k].aa_name3 != fr.name || k >= ASH)
                continue;
            Built r(k);
            bool complete = true;
            for (int i = 0; i < AA[k].nheavyatoms; ++i) {
                const auto found = fr.atoms.find(trimmed(r.name(i)));
                if (found == fr.atoms.end()) {
                    complete = false;
                    break;
                }
                r.move(i, found->second);
            }
            if (!complete)
                continue;
            for (int h = AA[k].nheavyatoms; h < r.size(); ++h) {
                const int c = r.links(h)[0];
                const size_t n = r.hydrogens(c).size();
                if (!AA[k].atom[h].hastemplate || r.elem(c) != 'C' || n == 3)
                    continue;   // methyl hydrogens turn with their group
                const auto deposited = fr.atoms.find(iupac_name(r.name(h), n == 2));
                if (deposited == fr.atoms.end())
                    continue;   // a few side chains of 1EJG lack a riding hydrogen
                EXPECT_LT(dist(r.placed(h), deposited->second), file.tolerance) << leaf << " " << where(k, r, h);
                ++placed;
            }
        }
        EXPECT_GE(placed, file.at_least) << leaf;
    }
}

} // namespace
