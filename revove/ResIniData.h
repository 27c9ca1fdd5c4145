#ifndef ZLM_RESINIDATA_H
#define ZLM_RESINIDATA_H

// Fixed data of the residue templates and the storage of the built entries;
// internal to the template builders.

#include <cstddef>
#include <memory>
#include <vector>

struct t_aa;
struct t_aa_atom_p;

// Bonds, placement and ideal coordinates of one template record.
struct RecordGeometry {
    int nbonds;
    int bonds[4];
    bool hastemplate;
    int ta[3];
    float icoor[3];
};

// One record of an amino-acid or terminal template, under every convention.
struct TemplateAtom {
    const char* name;
    float charge_rosseta;   // also the Sybil charge
    float charge_icm;
    float charge_eef1;
    int type_rosseta;       // also the ICM code and the code for values outside the four
    int type_eef1;
    int type_sybil;
    RecordGeometry geometry;
};

// Inclusive range of records that a ring-closing dihedral moves.
struct ChiRange {
    int first, last;
};

struct ResidueTemplate {
    const char* name3;
    char name1;
    bool polar, nonpolar, aromatic, charged;
    int natoms, nheavyatoms, nchi;
    float mass;
    int natoms_EEF1;
    int HNpos, HApos;
    bool terminal;          // NtE, CtE: no extra records, no hydrogen or acceptor lists
    bool has_eef1;          // without it EEF1 is treated as a value outside the four
    int protonation_h;      // hydrogen added by protonation (Hapo type, polar list), or -1
    const TemplateAtom* atoms;
    int chi[4][4];
    int chi_types[4];
    const ChiRange* ring_chi;   // moving atoms of a ring side chain, instead of the bond walk
    int nacceptors;
    int acceptors[4][2];    // (acceptor, base)
};

// Indexed by residue constant, ALA to CtE.
extern const ResidueTemplate* const residue_templates[32];

// Owns the arrays hanging off one entry of AA. Rebuilding an entry releases
// the arrays of the earlier build instead of leaving them behind.
class TemplateArrays {
public:
    // A zero-initialised array of n elements, or null for n == 0.
    template <class T>
    T* alloc(std::size_t n)
    {
        if (n == 0)
            return nullptr;
        std::shared_ptr<T[]> block(new T[n]());
        blocks_.push_back(block);
        return block.get();
    }
    void clear() { blocks_.clear(); }

private:
    std::vector<std::shared_ptr<void>> blocks_;
};

// Zeroes entry `index` of AA, releases its arrays and gives their new owner.
TemplateArrays& reset_template(int index);

// Copies a 4-character atom name and its NUL into a record's name field.
void set_atom_name(char* field, const char* name);

// Writes the name (three characters at most; the entry's zeroed fourth byte
// ends it), one-letter code and counts into an entry reset by reset_template.
void fill_header(t_aa& aa, const char* name3, char name1, int natoms, int nheavyatoms, int nchi);

// Writes name, charge, type code and geometry into one template record.
void fill_record(t_aa_atom_p& rec, const char* name, float charge, int type, const RecordGeometry& geometry);

#endif
