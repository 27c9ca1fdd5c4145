#ifndef ZLM_MACROMOLECULE_H
#define ZLM_MACROMOLECULE_H

#include <type_traits>
#include <vector>

#include "ResIni.h"
#include "container.h"

// Bounding box of a structure's atoms and its centre, in Å.
struct Dimensions {
    float Xmax = -1e6f, Ymax = -1e6f, Zmax = -1e6f;
    float Xmin = 1e6f, Ymin = 1e6f, Zmin = 1e6f;
    float geometricCenter[3] = {0.0f, 0.0f, 0.0f};

    Dimensions() = default;
    explicit Dimensions(const Dimensions* other) : Dimensions(*other) {}
};

// Root of one atomic structure: its children are Protein, NAcid and SMol.
// An empty structure is valid: num_atoms() is 0 and getCurrentAtom() null.
class Macromolecule : public PDB_Container {
public:
    Macromolecule();
    Macromolecule(const char* name, int in_nid);
    // Deep copy: shares nothing with old; only the box centre is taken over.
    explicit Macromolecule(Macromolecule* old);
    // Copies of the molecules of list[0 .. num_m - 1], in order, named like list[0].
    Macromolecule(Macromolecule** list, int num_m);
    ~Macromolecule() override = default;

    TElement getClass() override { return pdb_macro; }
    TMOL getMolType() override { return tmol_null; }

    // Depth-first walk over the atoms on the tree's own cursors; start it with
    // initAll(). Empty containers are skipped; getCurrentAtom() is null only
    // when the structure holds no atom, and a failed nextAtom() stays on the
    // last atom.
    Atom* getCurrentAtom();
    bool nextAtom();

    // edits
    // Applies op to every atom of the walk; false when any apply failed (all
    // atoms are still visited).
    bool applyAtoms(class AtomOperator* op);
    // Every atom becomes op's image of the atom at the same walk place in ref;
    // false when any apply failed or ref runs out of atoms.
    bool applyAtoms(class AtomOperator* op, Macromolecule* ref);
    bool moveAll(float* offset) override;
    // Moves the structure so that its box centre is at the origin; the stored
    // box describes the moved structure.
    void centerBox();
    Dimensions* getDimension();
    // Positions of ref's atoms, walk place by walk place; false, changing
    // nothing, when the atom counts differ.
    bool copy_coordinates(Macromolecule* ref);
    // Atom k takes coords[3k .. 3k+2]; coords holds 3 values per atom.
    bool copy_coordinates(double* coords);
    // Removes hydrogen and deuterium atoms and the small-molecule bonds to them.
    void deleteHYDS();
    void delete_waters();
    void delete_heteros();
    void delete_duplicates();
    // Puts the atoms of every residue and nucleotide into template order
    // (DETAIL 0 all template atoms, 1 N CA C O, 2 with CB, else heavy atoms).
    void format_residues(int DETAIL);
    // The same with the stored template index and another choice of atoms;
    // returns the number of template atoms not found.
    int format_residues(bool withH, int model);
    // Renames ASP, CYS, GLU, HIS, LYS and TYR residues by their hydrogens.
    void rename_residues();
    // Turns protein residues in template order into N, CA, C, CB and side-chain
    // pseudo-atoms (mass in the occupancy, electrons in the temperature factor);
    // returns the number of residues.
    int reducedmodel_3BBR2(bool nomass, bool nocharge);
    // New structure sharing the atoms strictly inside the cube of half side
    // xdim around C, or the box min-max; it owns its containers only.
    Macromolecule* select_Box(float* C, float xdim);
    Macromolecule* select_Box(float* min, float* max);

    // projection
    // New zeroed Float volume around the structure, odd dimensions, position
    // (0, 0, 0); null for a structure without atoms or an unusable size.
    class vlVolume* createVolume(float unit);
    class vlVolume* createVolume_pad(float unit, int pad);
    // As createVolume, positioned so that the centroid (without hydrogens when
    // Hyd is false) lies on the centre voxel.
    class vlVolume* createVolumeCentered(float unit, bool Hyd);
    // Model maps: centroid on the centre voxel, weight atomic number / bfs[i]
    // (bfs holds one weight per atom of the walk); null where createVolume is.
    class vlVolume* fillVolumeNE(float unit);
    class vlVolume* fillVolumeBFS(float unit, float* bfs);
    // Box midpoint on the centre voxel, weight temperature factor / mass.
    class vlVolume* fillVolumeNE_3BB2R(float unit);
    class vlVolume* fillVolumeBeta(float unit);
    class vlVolume* fillVolumeMW(float unit);
    // Cube of side maxLenght around the stored box midpoint, atomic numbers.
    class vlVolume* fillVolume(float maxLenght, float unit);
    // Moves vlm so that the stored box midpoint is on its centre voxel, then
    // adds atomic numbers.
    void project(class vlVolume* vlm);
    // Add atomic numbers (or 1) at vlm's own origin and voxel size.
    void project_Real(class vlVolume* vlm);
    void project_unit(class vlVolume* vlm);
    // Adds temperature factors with a splat that also fills the outermost
    // layer, or into the containing voxel when fast.
    void project_RealNE_3BB2R(class vlVolume* vlm, bool fast);

    // property maps
    // Clear vol, then add per atom at vol's own origin and voxel size its
    // occupancy / 100 where that is above 0, or its temperature factor
    // (hydrogens only with withH; deuterium counts as a heavy atom).
    void projectASA(class vlVolume* vol, int withH);
    void projectCharge(class vlVolume* vol, int withH);
    // Write the negated occupancy map (then print its total) or the charge map,
    // centroid on the centre voxel; false, after a message, when there is no
    // map (no atoms) or the file could not be written whole.
    bool writeASA_c(const char* filename, float voxel_size, int withH);
    bool writeCharge(const char* filename, float voxel_size, int withH);
    // 1 inside a sphere of factor_radius times the element's van der Waals
    // radius (times 3 Å for the _loop form) around each atom, box midpoint on
    // the centre voxel; center_hyd has no effect. Null after a message
    // without atoms.
    class vlVolume* project_radiusVDW(float unit, int withH, bool center_hyd, float factor_radius);
    class vlVolume* project_radiusVDW_loop(float unit, int withH, bool center_hyd, float factor_radius);
    // Simulated density at resolution res: a Gaussian of integral 1 per atom
    // weighted by its atomic number / temperature factor. Null, after
    // "Increase the sampling and try again", below about 2.94 voxels per res.
    class vlVolume* pdb2map_real(float res, float unit);
    class vlVolume* pdb2map_real_3BB2R(float res, float unit);

    // energy maps (the residue templates must have been built)
    // Probe van der Waals energy from the pair tables: opt 0 fills VDW_C with
    // the probe parameters and reads it, opt 1 fills and reads VDW_H; the range
    // form takes the atoms start to end - 1 of the flattened walk and always
    // VDW_C. Null after a message for another opt, a bad range or no atoms.
    // opt2 and opt3 have no effect.
    class vlVolume* createVDW(float voxel_size, int opt, ConventionNames opt2, Convention opt3, float probeRad,
                              float probeEmax, int withH, bool center_hyd, float rm, float f1, float f2);
    class vlVolume* createVDW(int start, int end, float voxel_size, int opt, ConventionNames opt2, Convention opt3,
                              float probeRad, float probeEmax, int withH, bool center_hyd, float rm, float f1,
                              float f2);
    bool writeVDW(const char* filename, float voxel_size, int opt, ConventionNames opt2, Convention opt3,
                  float probeRad, float probeEmax, int withH, bool center_hyd, float rm, float f1, float f2);
    // Shells around the apolar carbons and halogens whose occupancy is at
    // least 5: 1 from ideal + radius to 0.6 Å beyond, falling to 0 at 1 Å
    // beyond; where shells meet, a voxel keeps the largest value. Also writes
    // the backbone and the other atoms to "kk1.pdb" and "kk2.pdb" in the
    // working directory. opt2, opt3, max and sigma have no effect.
    class vlVolume* project_Hydrophoby(float voxel_size, ConventionNames opt2, Convention opt3, float ideal,
                                       float max, float sigma, int withH, bool center_hyd);
    // Screened Coulomb potential of the template charges (renaming the
    // template hydrogens to the PQR naming and setting the charges without
    // hydrogens for good; a residue atom missing from its template counts as
    // a hydrogen, charge 0), or of the charges and radii stored in the atoms'
    // temperature factors and occupancies (createELE_file). threshold has no
    // effect; the range form is as for createVDW.
    class vlVolume* createELE(float voxel_size, float threshold, int type, int withH);
    class vlVolume* createELE(int start, int end, float voxel_size, float threshold, int type, int withH);
    class vlVolume* createELE_file(float voxel_size, int type, int withH);
    bool writeELE(const char* filename, float voxel_size, ConventionNames opt2, Convention opt3, float threshold,
                  int type, int withH);
    bool writeELE(const char* filename, float voxel_size, int type, bool withH);

    // statistical-potential typing
    // malloc'ed arrays the caller frees: coordinates (3 per atom), per-residue
    // atom counts, first-atom and " CA " offsets (3 x atom index; -1 without a
    // " CA ") and tobi_atom types of the residue and nucleotide atoms; the
    // arrays hold all atoms, small-molecule atoms last with zero coordinates
    // and type 18. Returns the number of residues minus one (-1 on failure).
    int pdbmatrices(float** coord, int** nres, int** pfirst, int** cas, int** tpatom);
    // The same for the residues named like a template, with Soap codes (-1
    // where the table has no entry) and atom indices; entries past the typed
    // atoms and residues are 0. Returns the residue count (-1 on failure).
    int ppimatrices(float** cxyz, int** tpatom, int** spatom, int** pfirst, int** cas, int** nres);

    // selections
    // New structures holding the atoms that fit (positive) or do not fit the
    // rules. select and select_aaName share this structure's atoms: the result
    // owns its containers only, and this structure must outlive it. With
    // include_hetero every small-molecule atom is taken. select_cpy owns
    // copies of the atoms.
    Macromolecule* select(class Conditions* cond, bool positive, bool include_hetero);
    Macromolecule* select_cpy(class Conditions* cond, bool positive);
    // The residues, nucleotides and small molecules whose names begin with the
    // first three characters of an entry of the null-terminated list, whole.
    Macromolecule* select_aaName(char** aaName);

    // measures
    // Mean atom position; false, with (0, 0, 0), for a structure without atoms.
    bool geoCenter(float* position);
    // Bounding box and its midpoint into the stored Dimensions; a structure
    // without atoms gets the default box and midpoint (0, 0, 0).
    void geoBox();
    // Twice the largest distance of an atom (of a backbone atom " C  ", " CA ",
    // " N  ", " O  ") from the coordinate origin; 0 without any.
    float maxLength();
    float maxLength_backbone();
    // Largest distance between two atoms.
    float maxDist();
    // Mean position weighted by the element's atomic radius ('A') or weight
    // ('W'); false with a message for another identifier or a zero total.
    bool geoProperty(float* position, char propierty);
    // Sum of the atomic numbers.
    float eDensity();
    int get_num_atoms();
    // A small molecule counts as one fragment.
    int get_num_fragments();
    // New malloc'ed per-atom arrays in atom order, freed by the caller with
    // free(): x, y, z per atom; atomic numbers; density weights by template
    // position. Null for a structure without atoms or without memory.
    void coordMatrix(float** coord);
    void getPtrAtomProperty(float** coord);
    void getPtrAtomPropertyBFS(float** coord);
    // Writes the "molinf>" summary of the hierarchy.
    void info(FILE* file);
    // Temperature factors of the residue and nucleotide atoms from table, one
    // value per atom, or per fragment when fragment is set.
    void exchange_Pdbfact(double* table, bool fragment);
    // Every atom's temperature factor, small molecules included, into table.
    void get_Pdbfact(double* table);

    // comparison
    // Atoms are paired in walk order: all molecule types, or proteins and
    // nucleic acids only for the fragment-list, alignment-string and mask forms.
    // Structures of different sizes are compared over the shorter walk without
    // a message (check num_atoms() first where that matters); wrmsd2 and
    // gaussian_weight end the process on a count mismatch.
    float rmsd(Macromolecule* mol2);
    // Pairs every atom of this structure with the atom of mol2 of the same
    // chain, residue number, insertion code and name, whatever the order of
    // the files: partner[i] is the walk index in mol2 of atom i's partner, -1
    // when mol2 holds no such atom, holds several, or gave it to an earlier
    // atom. Gives the number of atoms left without a partner.
    int pairByIdentity(Macromolecule* mol2, std::vector<int>& partner);
    // Atom i meets atom partner[i] of mol2, for i below partner.size(); an
    // entry that names no atom of mol2 pairs nothing.
    float rmsd(Macromolecule* mol2, const std::vector<int>& partner);
    // As rmsd(mol2); each mol2 atom's temperature factor becomes its pair distance.
    float rmsd_bf(Macromolecule* mol2);
    // Fragment pairs (list[0][k] here, list[1][k] in mol2; negative: no partner).
    float rmsd(Macromolecule* mol2, const int* const* list, int total);
    float rmsd(Macromolecule* mol2, const int* const* list, int total, Macromolecule* other1,
               Macromolecule* other2, const int* const* list2, int total2);
    // Alignment strings list[0], list[1]: '1' a residue, '0' a gap.
    float rmsd(Macromolecule* mol2, const char* const* list);
    // The k-th atom marked in mask1 meets the k-th atom of mol2 marked in mask2.
    float rmsd(Macromolecule* mol2, const bool* mask1, const bool* mask2);
    float wrmsd2(Macromolecule* mol2, const double* weights);
    // Per-atom exp(-d²/c) into *p_profile (allocated with malloc when null).
    void gaussian_weight(Macromolecule* mol2, double** p_profile, double c);
    void gaussian_weight(Macromolecule* mol2, double** p_profile, const bool* mask1, const bool* mask2, double c);
    // Atom mask marking the " CA " and " P  " atoms of the fragments marked in
    // mask; the caller frees it with free().
    bool* maskres2maskatom(const bool* mask);
    // RMSD and per-fragment distances into *profile (allocated with malloc when null).
    double dist_profile(Macromolecule* mol2, double** profile, const bool* mask1, const bool* mask2);
    // Minimal RMSD after superposing mol2 onto this structure; mdest holds the
    // rotation (columns 0-2) and translation (column 3) that do it.
    float minRmsd(Macromolecule* mol2, float mdest[3][4]);
    float minRmsd(Macromolecule* mol2, float mdest[3][4], const bool* mask1, const bool* mask2);
    float minWRmsd(Macromolecule* mol2, float mdest[3][4], const double* profile);
    float minWRmsd(Macromolecule* mol2, float mdest[3][4], const double* profile, const bool* mask1,
                   const bool* mask2);
    // Closed form without transform; 20000 when the correlation matrix is
    // singular (planar atoms), 1 when its cubic shows no three real roots.
    float minRmsd(Macromolecule* mol2);

    // contacts
    // Atoms are taken in walk order and compared by squared distances in
    // single precision; mol may be this structure (every atom then meets itself).
    // Whether some pair of atoms, both of occupancy above acc, is closer than limit.
    bool collision(Macromolecule* mol, float limit, float acc);
    // Pairs closer than limit, hydrogens left out (deuterium counts).
    int count_clashes(Macromolecule* mol, float limit);
    // Smallest distance, with the PDB serials of the first closest pair;
    // 3162.2776 and the serials untouched when no pair is that close.
    float minDistance(Macromolecule* mol, int* index1, int* index2);
    // New triangle of the distances of atoms i < j, row by row (pair i, j at
    // j + n·i - i·(i + 3)/2 - 1), freed with free(); null for fewer than two
    // atoms or without memory.
    void distanceMatrix(double** dmatrix);
    // Fragment pairs (proteins, nucleic acids and, with withHET, small
    // molecules) with some atoms closer than distance: block[0] the fragment
    // indices here, block[1] in mol2, *numContacts entries. Pairs whose first
    // atoms lie over 30 - distance apart are never reported. The caller frees
    // both arrays and the block with free(); null without memory.
    int** getInterface(Macromolecule* mol2, float distance, int* numContacts, bool withHET);
    // For each of the total fragment indices of list (proteins and nucleic
    // acids), its counterpart in mol2: the closest fragment of the same name
    // whose main atom lies within distance, else the closest one within
    // distance + 3, + 6 or + 9 whose two neighbours on each side carry the
    // same names; -1 for none (or an index outside this structure), -2 for a
    // fragment without main atom. Freed with free(); null without memory.
    int* relative(Macromolecule* mol2, const int* list, float distance, int total);

    // sequence and secondary structure
    // New strings freed with free() (null without memory). The C-alpha
    // trace is the atoms named " CA " in walk order.
    // The names of the residues and nucleotides, joined.
    char* getResInfo();
    // One letter per residue or nucleotide holding a C-alpha atom, 'X' for a
    // name that matches no template.
    char* get_sequence();
    // Whether the occupancies sum to more than the atom count + 10 (they hold
    // surface areas).
    bool check_asa();
    // The stored code of the residue holding each C-alpha atom; ' ' where
    // none was assigned.
    char* get_ss();
    // Assigns 'H', 'E' or 'C' to the residues of the C-alpha trace from its
    // shape (all 'C' for fewer than five C-alpha atoms); gives the codes
    // when output_char is set, else null.
    char* secondary_structure(bool output_char);
    // Append the positions of the atoms named " CA "; " N  ", " CA ", " C  "
    // up to the first " C  "; all " N  ", " CA ", " C  ".
    void loadCAs(std::vector<Tcoor>& list);
    void loadNCACFirstAA(std::vector<Tcoor>& list);
    void coordBackbone(std::vector<Tcoor>& list);

    // file input
    // Readers append what a file holds; they are false when the structure
    // still has no atom afterwards (with a warning), and after a message on
    // standard error when the file cannot be opened, its extension is unknown
    // or an atom name holds no letter (the atoms before that line stay).
    // A file that does not open or holds a NUL byte is refused with a
    // message that names it and says why; *said (when given) is then set, and
    // nothing is left to add.
    // readPDB chooses by the extension of the name's last path component:
    // .pdb/.ent/.pqr (any case) or none, .mol2, .sdf.
    bool readPDB(const char* name, bool* said = nullptr);
    // PDB columns; PQR columns for a name ending in ".pqr" or without '.'.
    bool readPDB_pdb(const char* name, bool* said = nullptr);
    // The SMALL molecules of a Tripos mol2 file.
    bool readMol2(const char* name, bool* said = nullptr);
    // The V2000 records of an SDF file.
    bool readSDF(const char* name, bool* said = nullptr);

    // file output
    // PDB writers: PQR columns for a name ending in ".pqr"; number true writes
    // the stored serials and residue ids, false running serials (restarting
    // per chain) and positions + 1. Fields are kept to their columns. False
    // when the file cannot be created (or written).
    // The whole structure; false without atoms; change_name renames every atom
    // after its element (" C  ", " FE ") for good.
    bool writePDB(const char* name, bool number, bool change_name);
    // Appends the structure as model n.
    bool writeMPDB(const char* name, int n, bool number);
    // The fragments (a small molecule counts as one) whose walk index is among
    // list[0 .. total - 1].
    bool writePDB(const char* name, const int* list, int total, bool number);
    // The atoms whose walk index is (sign) or is not (!sign) in the list.
    bool writePDB_atoms(const char* name, const int* list, int total, bool sign, bool number);
    // This structure's fragments listed in list[0], then mol2's listed in
    // list[1] (all when list is null), then "END".
    bool writePDB(Macromolecule* mol2, const char* name, const int* const* list, int total, bool number);
    // Every small molecule as one SDF record / one mol2 molecule; false when
    // the file cannot be created.
    bool writeSDF(const char* name);
    bool writeMol2(const char* name);

private:
    // Appends deep copies of the molecules of list[0 .. num_m - 1], in order.
    void copyMolecules(Macromolecule** list, int num_m);

    Dimensions macromoleculeDimension;
};

// Calls f(atom) on every atom in walk order, restarting the walk first; an f
// that returns bool ends the walk by returning false.
template <class F>
void forEachAtom(Macromolecule* m, F f)
{
    m->initAll();
    for (Atom* a = m->getCurrentAtom(); a != nullptr; a = m->nextAtom() ? m->getCurrentAtom() : nullptr) {
        if constexpr (std::is_same_v<decltype(f(a)), bool>) {
            if (!f(a))
                return;
        } else {
            f(a);
        }
    }
}

// Calls f(child) on every child of c, as a Child*, through c's own cursor,
// which the walk restarts and leaves on the last child.
template <class Child = PDB_Contained, class F>
void forEachChild(PDB_Container* c, F f)
{
    if (!c->init())
        return;
    do
        f(static_cast<Child*>(c->getCurrent()));
    while (c->next());
}

// measures
// Mean position of all atoms, or of those that are neither hydrogen nor
// deuterium; false, with (0, 0, 0), when there is none.
bool atomCentroid(Macromolecule* m, float* position, bool withHydrogens);

// contacts
// Whether some atom of res1 lies closer than sqrt(square_distance) to some
// atom of res2; false at once when their first atoms lie over
// sqrt(square_limit) apart, and for an empty fragment.
bool closeResidues(PDB_Container* res1, PDB_Container* res2, float square_distance, float square_limit);
// Whether the main atoms (" CA " of a residue, " P  " of a nucleotide) of two
// fragments of one class lie closer than sqrt(square_distance), with the same
// names when name is set. *distance: the squared distance when true; -1 when
// res1 lacks its main atom; 0 otherwise, also for fragments that are neither
// residues nor nucleotides; unchanged for fragments of different classes.
bool sameResidues(PDB_Container* res1, PDB_Container* res2, float square_distance, float* distance, bool name);

// secondary structure
// Over rows start, start - 1, ..., end of column p of the shape table d: the
// smallest value (from 10000) and the smallest of the other rows (from 1000);
// i, the position being scored, does not enter.
void aux_min_w(const double (*d)[4], int p, int i, int start, int end, float* min1, float* min2);

// edits
// Renames one amino-acid residue by its hydrogens (protonation state).
void check_resnames(Fragment* r);

// file input
// strcmp after tolower of every character (file-name extensions).
int pdb_strcasecmp(const char* s1, const char* s2);
// Squared distance of two positions (no square root is taken).
float sqrt_dist(const float* d1, const float* d2);
// 1-based position of at among smol's atoms, -1 when it is not one of them.
int return_pos_aux(SMol* smol, Atom* at);

#endif
