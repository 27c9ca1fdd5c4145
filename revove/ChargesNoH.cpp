// Group charges for structures whose hydrogens are absent.
#include <cstring>

#include "ResIni.h"

namespace {

// atom is a four-character PDB name with its blanks, compared exactly.
struct GroupCharge {
    const char* atom;
    float charge;
};

// Unused side slots are zero-initialized, so their atom is null and skipped.
struct TemplateCharges {
    std::int16_t res;
    GroupCharge side[5];   // heavy atoms charged apart from the backbone defaults
};

// N, CA, C, O; the side entries run after it, so PRO overrides its N and CA.
const float BACKBONE[4] = {-0.16f, 0.16f, 0.51f, -0.51f};
const float OXT_CHARGE = -0.67f;

// The backbone sums to 0, so before OXT's -0.67 a residue's net charge is its side sum: LYS +1.00,
// ASP -1.02, ALA 0.
const TemplateCharges charges_without_h[] = {
    {ALA, {}},
    {CYS, {{" CB ", 0.07f}, {" SG ", -0.07f}}},
    {ASP, {{" CB ", -0.1f}, {" CG ", 0.6f}, {" OD1", -0.76f}, {" OD2", -0.76f}}},
    {GLU, {{" CG ", -0.18f}, {" CD ", 0.62f}, {" OE1", -0.76f}, {" OE2", -0.76f}}},
    {PHE, {}},
    {GLY, {}},
    {HIS, {{" CG ", 0.1f}, {" ND1", -0.4f}, {" CD2", 0.1f}, {" CE1", 0.3f}, {" NE2", -0.1f}}},
    {ILE, {}},
    {LYS, {{" CE ", 0.31f}, {" NZ ", 0.69f}}},
    {LEU, {}},
    {MET, {{" CG ", 0.04f}, {" SD ", -0.09f}, {" CE ", 0.05f}}},
    {ASN, {{" CG ", 0.55f}, {" OD1", -0.55f}}},
    {PRO, {{" N  ", -0.29f}, {" CA ", 0.11f}}},
    {GLN, {{" CD ", 0.55f}, {" OE1", -0.55f}}},
    {ARG, {{" CD ", 0.05f}, {" NE ", 0.1f}, {" CZ ", 0.3f}, {" NH1", 0.25f}, {" NH2", 0.25f}}},
    {SER, {{" CB ", 0.13f}, {" OG ", -0.13f}}},
    {THR, {{" CB ", 0.13f}, {" OG1", -0.13f}}},
    {VAL, {}},
    {TRP, {{" CG ", -0.03f}, {" CD1", 0.03f}, {" CD2", 0.1f}, {" NE1", -0.23f}, {" CE2", 0.13f}}},
    {TYR, {{" CZ ", 0.11f}, {" OH ", -0.11f}}},
    {ASH, {{" CG ", 0.7f}, {" OD1", -0.5f}, {" OD2", -0.2f}}},
    {CYX, {{" CB ", 0.08f}, {" SG ", -0.08f}}},
    {GLH, {{" CD ", 0.7f}, {" OE1", -0.5f}, {" OE2", -0.2f}}},
    {HIP, {{" ND1", 0.4f}, {" NE2", 0.4f}}},
    {HID, {{" CG ", 0.1f}, {" ND1", -0.1f}, {" CD2", 0.1f}, {" CE1", 0.3f}, {" NE2", -0.4f}}},
    {HIE, {{" CG ", 0.1f}, {" ND1", -0.4f}, {" CD2", 0.1f}, {" CE1", 0.3f}, {" NE2", -0.1f}}},
    {TYM, {{" CZ ", 0.11f}, {" OH ", -0.11f}}},
    {LYN, {{" CE ", 0.31f}, {" NZ ", 0.69f}}},
    {MSE, {{" CG ", 0.04f}, {" SD ", -0.09f}, {" CE ", 0.05f}}},
};

// Heavy-atom names are never renamed, so they identify the records.
void set_heavy_charge(t_aa& aa, const GroupCharge& g)
{
    // Only the first nheavyatoms records are searched, so hydrogen records are never matched.
    for (int i = 0; i < aa.nheavyatoms; ++i) {
        if (std::strcmp(aa.atom[i].atom_name, g.atom) == 0)
            aa.atom[i].charge = g.charge;
    }
}

} // namespace

void change_charges_withoutH()
{
    for (const TemplateCharges& t : charges_without_h) {
        // AA is indexed by the residue code; a template not yet built has a null atom array and is
        // skipped.
        t_aa& aa = AA[t.res];
        if (aa.atom == nullptr)
            continue;
        // The extra records are cleared too, so hydrogens and extra atoms end at 0.
        for (int i = 0; i < aa.natoms + NUM_EXTRA_ATOMS; ++i)
            aa.atom[i].charge = 0.0f;
        // Assumes every built template starts with N, CA, C, O as records 0-3.
        for (int i = 0; i < 4; ++i)
            aa.atom[i].charge = BACKBONE[i];
        for (const GroupCharge& g : t.side) {
            if (g.atom != nullptr)
                set_heavy_charge(aa, g);
        }
        // Set last so nothing overwrites it; record natoms lies in the cleared range only when
        // NUM_EXTRA_ATOMS is at least 1.
        aa.atom[aa.natoms].charge = OXT_CHARGE;
    }
}
