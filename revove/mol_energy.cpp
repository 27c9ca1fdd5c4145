// Interaction-energy maps around a structure: probe van der Waals energy read
// from the pair tables, hydrophobicity shells around apolar carbons and
// halogens, and screened electrostatics from template or stored charges.
#include "mol_energy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "Conditions.h"
#include "ResIni.h"
#include "fpad.h"
#include "mol_grid.h"
#include "pdbIter.h"

namespace {

const int NONE = -1;

// Rows of the element symbols C H N O S P CA FE MG MN NA ZN NI CU K CO AL BR
// CL CR SI CD AU AG PT HG I F D, in Symbol order.
const int rows_54[Table_Elements::size] = {2,    21, 7,    12,   15,   20,   34,   31,   33,   33,
                                           35,   30, NONE, NONE, 36,   NONE, NONE, 28,   27,   NONE,
                                           NONE, NONE, NONE, NONE, NONE, NONE, 29, 26, NONE};
const int rows_45[Table_Elements::size] = {0,    14, 6,    9,    12,   13,   25,   23,   24,   NONE,
                                           26,   22, NONE, NONE, 27,   NONE, NONE, 20,   19,   NONE,
                                           NONE, NONE, NONE, NONE, NONE, NONE, 21, 18, NONE};

int symbolRow(Symbol s)
{
    const int* rows = num_atom_type == 54 ? rows_54 : num_atom_type == 45 ? rows_45 : nullptr;
    return rows != nullptr && s < Table_Elements::size ? rows[s] : NONE;
}

// Row of a 1-based template type code; codes outside the active table (those
// of other conventions) name no row.
int codeRow(int code)
{
    return code >= 1 && code <= num_atom_type ? code - 1 : NONE;
}

// What the maps learn of an atom from the residue templates and its element.
struct AtomTyping {
    bool templateResidue = false;          // parent is a residue or nucleotide named like a template
    const t_aa_atom_p* record = nullptr;   // that template's record of the atom's name
    int templateRow = NONE;                // the record's row of the active table
    int elementRow = NONE;

    int row() const { return templateRow != NONE ? templateRow : elementRow; }
};

const char* parentName(Atom* a)
{
    PDB_Container* p = a->getFather();
    return p != nullptr ? p->getName() : "";
}

AtomTyping typeAtom(Atom* a)
{
    AtomTyping t;
    PDB_Container* parent = a->getFather();
    const TElement kind = parent != nullptr ? parent->getClass() : pdb_null;
    const int k = kind == pdb_residue || kind == pdb_nucleotide ? template_index(parent->getName()) : NONE;
    if (k != NONE) {
        t.templateResidue = true;
        // Every record that holds an atom, also for the templates without the three extras.
        for (int i = 0; i < template_records(k) && t.record == nullptr; ++i)
            if (std::strncmp(AA[k].atom[i].atom_name, a->getPdbName(), 4) == 0)
                t.record = &AA[k].atom[i];
    }
    if (t.record != nullptr)
        t.templateRow = codeRow(t.record->fullatom_type);
    t.elementRow = get_element_type(a->getElement());
    return t;
}

bool skipsHydrogen(Atom* a, int withH)
{
    return withH == 0 && molgrid::isPlainHydrogen(a);
}

// createVolumeCentered(voxel_size, withHyd) grown by trunc(pad) voxels on
// every side, all 0; null after a message naming who.
vlVolume* paddedMap(Macromolecule* m, float voxel_size, bool withHyd, float pad, const char* who)
{
    vlVolume* base = molgrid::sized(m->createVolumeCentered(voxel_size, withHyd), who);
    if (base == nullptr)
        return nullptr;
    if (!(pad >= 0.0f && pad <= 32767.0f)) {
        std::fprintf(stderr, "%s> ERROR: a margin of %g voxels does not fit a map\n", who, pad);
        delete base;
        return nullptr;
    }
    const int p = static_cast<int>(pad);
    vlVolume* vol = FOPS::padVolume(base, vlDim(p, p, p), true);   // says why when it gives none
    if (vol != nullptr)
        vol->clear(0);
    return vol;
}

// A map being filled: its voxels, origin and voxel size.
struct EnergyGrid {
    molgrid::FloatGrid g;
    vlPoint3f o;
    vlUnit u;

    explicit EnergyGrid(vlVolume* vol) : g(vol), o(vol->position), u(vol->units()) {}

    void voxelOf(Atom* a, float* v) const
    {
        float p[3];
        a->getPosition(p);
        v[0] = (p[0] - o.x()) / u.x();
        v[1] = (p[1] - o.y()) / u.y();
        v[2] = (p[2] - o.z()) / u.z();
    }
    // Å from voxel coordinate v to voxel (i, j, k).
    float distance(const float* v, int i, int j, int k) const
    {
        const float dx = v[0] - i, dy = v[1] - j, dz = v[2] - k;
        return u.x() * std::sqrt(dx * dx + dy * dy + dz * dz);
    }
};

// Calls f(i, j, k) for the voxels of the window around voxel coordinate v:
// per axis from trunc(floor(v) - reach) to trunc(ceil(v) + reach) - 1, the
// ends clamped to 0 and dim - 1, so the last plane is never reached. Every
// voxel is visited once per call, so the walk follows memory order.
template <class F>
void forEachVoxelNear(const molgrid::FloatGrid& g, const float* v, float reach, F f)
{
    int lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        const float h = std::trunc(std::ceil(v[a]) + reach), l = std::trunc(std::floor(v[a]) - reach);
        if (!std::isfinite(h) || !std::isfinite(l))
            return;
        hi[a] = h >= g.dim[a] ? g.dim[a] - 1 : h <= 0.0f ? 0 : static_cast<int>(h);
        lo[a] = l <= 0.0f ? 0 : l >= g.dim[a] ? g.dim[a] : static_cast<int>(l);
    }
    for (int k = lo[2]; k < hi[2]; ++k)
        for (int j = lo[1]; j < hi[1]; ++j)
            for (int i = lo[0]; i < hi[0]; ++i)
                f(i, j, k);
}

typedef const float (*PairTable)[PAIR_BINS];

// A van der Waals map being filled from one pair table within reach voxels of
// each atom; it reports the atoms without a table row.
class VdwFill {
public:
    VdwFill(vlVolume* vol, PairTable table, float reach) : grid(vol), table(table), reach(reach) {}
    VdwFill(const VdwFill&) = delete;
    VdwFill& operator=(const VdwFill&) = delete;
    ~VdwFill()
    {
        if (skipped)
            std::fputc('\n', stderr);
    }

    void add(Atom* a, int row)
    {
        if (row == NONE) {
            skip(a);
            return;
        }
        float v[3];
        grid.voxelOf(a, v);
        const double tenths = grid.u.x() / 0.1;
        const float* energy = table[row];
        forEachVoxelNear(grid.g, v, reach, [&](int i, int j, int k) {
            const double dx = v[0] - double(i), dy = v[1] - double(j), dz = v[2] - double(k);
            const float d = static_cast<float>(tenths * std::sqrt(dx * dx + dy * dy + dz * dz));
            if (!(d < PAIR_BINS - 1))   // bin 299 and beyond: no next bin to interpolate towards
                return;
            const int n = static_cast<int>(d);
            const float t = d - n;
            grid.g.at(i, j, k) += 1.0f * ((1.0f - t) * energy[n] + t * energy[n + 1]);
        });
    }

private:
    void skip(Atom* a)
    {
        if (!skipped)
            std::fputs("CreateVDW skipped atoms\n", stderr);
        skipped = true;
        std::fprintf(stderr, "%s[%s] %d;", parentName(a), a->getPdbName(), a->getPdbSerial());
    }

    EnergyGrid grid;
    PairTable table;
    float reach;
    bool skipped = false;
};

// The table the all-atom map reads for opt, filled; null after a message for
// an opt that names none.
PairTable vdwTable(int opt, float probeRad, float probeEmax, float rm, float f1, float f2)
{
    switch (opt) {
    case 0:
        init_vdw_c(probeRad, probeEmax, rm, f1, f2);
        return VDW_C;
    case 1:
        init_vdw_h();
        return VDW_H;
    default:
        std::fprintf(stderr, "createVDW> ERROR: opt %d names no table (0 probe, 1 polar hydrogen)\n", opt);
        return nullptr;
    }
}

// Backbone and the first side-chain atoms, which the all-atom map adds first.
bool isCoreName(Atom* a)
{
    for (const char* name : {" C  ", " CA ", " N  ", " O  ", " CB ", " CG ", " CD ", " CE ", " CZ "})
        if (std::strcmp(a->getPdbName(), name) == 0)
            return true;
    return false;
}

// The atoms start to end - 1 of the flattened walk of a structure; none,
// after a message naming who, when that is not a range of its atoms.
class AtomRange {
public:
    AtomRange(Macromolecule* m, int start, int end, const char* who)
        : it(m, true, true, true, false), start(start), end(end)
    {
        ok = start >= 0 && start <= end && end <= it.num_atom();
        if (!ok)
            std::fprintf(stderr, "%s> ERROR: atoms %d to %d are not a range of the %d atoms\n", who, start, end,
                         it.num_atom());
    }
    bool valid() const { return ok; }
    template <class F>
    void forEach(F f)
    {
        for (it.pos_atom = start; it.pos_atom < end; it.next_atom())
            f(it.get_atom());
    }

private:
    pdbIter it;
    int start, end;
    bool ok;
};

const char* const KK_NAMES[] = {" C  ", " CA ", " N  ", " O  ", " CB ", " HA ", " H  "};

// The hydrophobicity map's side files: the backbone atoms to "kk1.pdb", the
// others to "kk2.pdb".
void writeHydrophobyParts(Macromolecule* m)
{
    Conditions rule;
    Condition* names = new Condition(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    for (const char* name : KK_NAMES)
        names->add(name);
    rule.add(names);
    for (bool backbone : {true, false}) {
        const std::unique_ptr<Macromolecule> part(m->select(&rule, backbone, false));
        part->writePDB(backbone ? "kk1.pdb" : "kk2.pdb", true, false);
    }
}

bool hydrophobicElement(Atom* a)
{
    const Element* e = a->getElement();
    if (e == nullptr)
        return false;
    for (Symbol s : {C, BR, CL, I, F})
        if (e->symbol == s)
            return true;
    return false;
}

// Shell values around an atom with ideal radius in_ideal: 1 from in_ideal to
// 0.6 Å beyond, then falling to 0 at in_ideal + 1 Å. Where shells of several
// atoms meet, a voxel keeps the largest value.
void addShell(const EnergyGrid& grid, Atom* a, float in_ideal)
{
    const float in_max = in_ideal + 1.0f;
    float v[3];
    grid.voxelOf(a, v);
    forEachVoxelNear(grid.g, v, in_max / grid.u.x() + 1.0f, [&](int i, int j, int k) {
        const float dist = grid.distance(v, i, j, k);
        float value;
        if (in_ideal < dist && dist <= in_ideal + 0.6)
            value = 1.0f;
        else if (in_ideal + 0.6 < dist && dist < in_max)
            value = static_cast<float>((1.0 + in_ideal - dist) * 2.5);
        else
            return;
        float& cell = grid.g.at(i, j, k);
        cell = std::max(cell, value);
    });
}

// Adds the potential of charge on an atom of the given radius to every voxel
// closer than 30 Å.
void addCoulomb(const EnergyGrid& grid, Atom* a, float charge, float radius, int type)
{
    float v[3];
    grid.voxelOf(a, v);
    forEachVoxelNear(grid.g, v, 31.0f, [&](int i, int j, int k) {
        const float dist = grid.distance(v, i, j, k);
        if (dist < 30.0f)
            grid.g.at(i, j, k) += autodock_ele(dist, 8.0f, 30.0f, radius, charge, type);
    });
}

// The template charge and radius of a residue atom of a template residue, and
// whether they add anything (a zero charge adds 0 everywhere). Other atoms
// (radius 1, charge 0) and residue atoms missing from their template (taken
// for hydrogens: charge 0) add nothing.
bool templateCharge(Atom* a, float* charge, float* radius)
{
    const AtomTyping t = typeAtom(a);
    if (!t.templateResidue)
        return false;
    if (t.record == nullptr) {
        std::fprintf(stderr, "Alert: Atom type not found. Treated as Hydrogen: %s %d\n", a->getPdbName(),
                     a->getPdbSerial());
        return false;
    }
    *charge = t.record->charge;
    *radius = t.templateRow != NONE ? atom_types[t.templateRow].vdw : 1.0f;
    return *charge != 0.0f;
}

// The renamed templates and their charges without hydrogens, as the
// electrostatic maps read them; every step writes fixed values, so a repeated
// call changes nothing.
void prepareTemplates()
{
    aa_iupac2pqr();
    init_ele();
    change_charges_withoutH();
}

vlVolume* elePaddedMap(Macromolecule* m, float voxel_size, const char* who)
{
    return paddedMap(m, voxel_size, true, static_cast<float>((30.0 / voxel_size) * 0.5), who);
}

// Adds the template-charge potential of atom a (skipping hydrogens unless
// withH and atoms of small molecules).
void addTemplateCharge(const EnergyGrid& grid, Atom* a, int type, int withH)
{
    PDB_Container* parent = a->getFather();
    if (skipsHydrogen(a, withH) || (parent != nullptr && parent->getClass() == pdb_smol))
        return;
    float charge, radius;
    if (templateCharge(a, &charge, &radius))
        addCoulomb(grid, a, charge, radius, type);
}

} // namespace

int get_element_type(const Element* e)
{
    return e != nullptr ? symbolRow(e->symbol) : NONE;
}

vlVolume* Macromolecule::createVDW(float voxel_size, int opt, ConventionNames, Convention, float probeRad,
                                   float probeEmax, int withH, bool center_hyd, float rm, float f1, float f2)
{
    const PairTable table = vdwTable(opt, probeRad, probeEmax, rm, f1, f2);
    if (table == nullptr)
        return nullptr;
    vlVolume* vol = paddedMap(this, voxel_size, center_hyd, static_cast<float>(30.0 / (2.0 * voxel_size)),
                              "createVDW");
    if (vol == nullptr)
        return nullptr;
    VdwFill fill(vol, table, 30.0f);
    for (bool core : {true, false})
        forEachAtom(this, [&](Atom* a) {
            if (isCoreName(a) == core && !skipsHydrogen(a, withH))
                fill.add(a, typeAtom(a).row());
        });
    return vol;
}

vlVolume* Macromolecule::createVDW(int start, int end, float voxel_size, int, ConventionNames, Convention,
                                   float probeRad, float probeEmax, int withH, bool center_hyd, float rm, float f1,
                                   float f2)
{
    AtomRange range(this, start, end, "createVDW");
    if (!range.valid())
        return nullptr;
    init_vdw_c(probeRad, probeEmax, rm, f1, f2);
    vlVolume* vol = paddedMap(this, voxel_size, center_hyd, static_cast<float>(20.0 / (2.0 * voxel_size)),
                              "createVDW");
    if (vol == nullptr)
        return nullptr;
    VdwFill fill(vol, VDW_C, 20.0f);
    range.forEach([&](Atom* a) {
        if (skipsHydrogen(a, withH))
            return;
        const AtomTyping t = typeAtom(a);
        if (!t.templateResidue)
            std::fprintf(stderr, "aa %s not found\n", parentName(a));
        fill.add(a, t.row());
    });
    return vol;
}

bool Macromolecule::writeVDW(const char* filename, float voxel_size, int opt, ConventionNames opt2, Convention opt3,
                             float probeRad, float probeEmax, int withH, bool center_hyd, float rm, float f1,
                             float f2)
{
    return molgrid::writeAndRelease(
        createVDW(voxel_size, opt, opt2, opt3, probeRad, probeEmax, withH, center_hyd, rm, f1, f2), filename,
        "writeVDW");
}

vlVolume* Macromolecule::project_Hydrophoby(float voxel_size, ConventionNames, Convention, float ideal, float, float,
                                            int withH, bool center_hyd)
{
    vlVolume* vol = molgrid::sized(createVolumeCentered(voxel_size, center_hyd), "project_Hydrophoby");
    if (vol == nullptr)
        return nullptr;
    writeHydrophobyParts(this);
    const EnergyGrid grid(vol);
    forEachAtom(this, [&](Atom* a) {
        if (a->getPdbocc() < 5.0f || skipsHydrogen(a, withH))
            return;
        int row = typeAtom(a).row();
        if (row == NONE) {
            std::fprintf(stderr, "Alert hydropho: Atom type not found. Treated as Hydrogen: %s %d %s\n",
                         a->getPdbName(), a->getPdbSerial(), a->getElement() != nullptr ? a->getElement()->name : "");
            row = symbolRow(H);
            if (row == NONE)
                return;
        }
        if (row != 0 && atom_types[row].polar != POLAR && hydrophobicElement(a))
            addShell(grid, a, ideal + atom_types[row].vdw);
    });
    return vol;
}

vlVolume* Macromolecule::createELE(float voxel_size, float, int type, int withH)
{
    prepareTemplates();
    vlVolume* vol = elePaddedMap(this, voxel_size, "createELE");
    if (vol == nullptr)
        return nullptr;
    const EnergyGrid grid(vol);
    forEachAtom(this, [&](Atom* a) { addTemplateCharge(grid, a, type, withH); });
    return vol;
}

vlVolume* Macromolecule::createELE(int start, int end, float voxel_size, float, int type, int withH)
{
    AtomRange range(this, start, end, "createELE");
    if (!range.valid())
        return nullptr;
    prepareTemplates();
    vlVolume* vol = elePaddedMap(this, voxel_size, "createELE");
    if (vol == nullptr)
        return nullptr;
    const EnergyGrid grid(vol);
    range.forEach([&](Atom* a) { addTemplateCharge(grid, a, type, withH); });
    return vol;
}

vlVolume* Macromolecule::createELE_file(float voxel_size, int type, int withH)
{
    vlVolume* vol = elePaddedMap(this, voxel_size, "createELE_file");
    if (vol == nullptr)
        return nullptr;
    const EnergyGrid grid(vol);
    forEachAtom(this, [&](Atom* a) {
        if (skipsHydrogen(a, withH))
            return;
        float radius = a->getPdbocc();
        if (radius == 0.0f) {
            std::fputs("Alert: Radius 0.0??? changed to 1.2\n", stderr);
            radius = 1.2f;
        }
        if (a->getPdbfact() != 0.0f)   // a zero charge adds 0 everywhere
            addCoulomb(grid, a, a->getPdbfact(), radius, type);
    });
    return vol;
}

bool Macromolecule::writeELE(const char* filename, float voxel_size, ConventionNames, Convention, float threshold,
                             int type, int withH)
{
    return molgrid::writeAndRelease(createELE(voxel_size, threshold, type, withH), filename, "writeELE");
}

bool Macromolecule::writeELE(const char* filename, float voxel_size, int type, bool withH)
{
    return molgrid::writeAndRelease(createELE_file(voxel_size, type, withH), filename, "writeELE");
}

namespace {

// The switch of the electrostatic functions between ron and roff: 1 at ron,
// 0 at roff.
float switchValue(float dist, float ron, float roff)
{
    const float fall = roff - dist, span = roff - ron;
    return (2.0f * dist + roff - 3.0f * ron) * (fall * fall) / (span * span * span);
}

} // namespace

float autodock_ele(float dist, float ron, float roff, float radius, float charge, int type)
{
    float vNear = 0.0f, vFar = 0.0f;
    switch (type) {
    case 0: vNear = 0.95f, vFar = 0.25f; break;
    case 1: vNear = 1.8f, vFar = 0.85f; break;
    case 2: vNear = 2.8f, vFar = 1.5f; break;
    default: break;
    }
    const float r = std::max(dist, radius);
    // Sigmoidal distance-dependent dielectric (Mehler and Solmajer).
    const float eps = -8.5525f + 86.9525f / (1.0f + 7.7839f * std::exp(-0.3153767f * r));
    float s = 1.0f;
    if (dist > roff)
        return 0.0f;
    if (!(dist < ron))
        s = switchValue(dist, ron, roff);
    if (vNear == 0.0f && vFar == 0.0f)
        return static_cast<float>(332.0 / (4.0 * r * r) * (double(s) * charge));
    const float v = dist < ron || dist < radius ? vNear : vFar;
    return static_cast<float>(double(s) * v * 332.0 * charge / (double(r) * eps));
}

float original_ele(float dist, float ron, float roff, float radius, float charge, float charge2)
{
    if (dist > roff)
        return 0.0f;
    const float s = dist < ron ? 1.0f : switchValue(dist, ron, roff);
    const double c = dist < 4.5f ? 1.0 : switchValue(dist, ron, roff) / 5.0;
    if (dist >= radius)
        return static_cast<float>(dist < 5.0f ? c * 1.7 * charge * 332.0 / (4.0 * dist * dist)
                                              : double(s) * charge2 * 332.0 / (4.0 * dist * dist));
    return dist < 5.0f ? static_cast<float>(c * 1.7 * charge * 332.0 / (4.0 * radius * radius)) : 0.0f;
}

float elect_limited(float point, float limit, float perc, float in300)
{
    const float lo = static_cast<float>(332.0 / (4.0 * limit * limit) - in300);
    const float b = limit - perc * limit;
    const float hi = static_cast<float>(332.0 / (4.0 * b * b) - in300);
    const float slope = std::log(hi - lo) / limit;
    return hi - std::exp(slope * point);
}
