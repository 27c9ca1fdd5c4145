#ifndef ZLM_ATOMO_H
#define ZLM_ATOMO_H

// Atom-level declarations of the structure model: the element table, the
// atom-type tables, the common node base, atoms and bonds.
#include <string>
#include <vector>

#include "AtomTypes.h"
#include "Elements.h"

// A position in Å.
struct Tcoor {
    float x, y, z;
};

// Node classes, the value of getClass().
enum TElement : int {
    pdb_null = 0, pdb_world, pdb_macro, pdb_protein, pdb_nacid, pdb_smol, pdb_chain, pdb_segment, pdb_residue,
    pdb_nucleotide, pdb_atom
};

// Molecule types, the value of getMolType().
enum TMOL : int { tmol_null = 0, tmol_protein, tmol_nacid, tmol_smol };

// Copies at most size - 1 characters of src into dst and always terminates;
// a null src gives an empty text.
void copyName(char* dst, const char* src, unsigned size);

class PDB_Container;

// Base of every node of the structure tree.
class PDB_Contained {
public:
    PDB_Contained() = default;
    PDB_Contained(const PDB_Contained&) = delete;
    PDB_Contained& operator=(const PDB_Contained&) = delete;
    // Virtual so that a container can destroy any child through its base.
    virtual ~PDB_Contained() = default;

    PDB_Container* getFather() const;
    bool setFather(void* f);

    virtual char* getName() = 0;
    // Translate every atom at or below the node by +offset / -offset.
    virtual bool moveAll(float* offset) = 0;
    virtual bool moveAlln(float* offset) = 0;
    virtual TElement getClass() = 0;
    // Puts every cursor of the subtree on its first child; false without children.
    virtual bool initAll() = 0;
    virtual TMOL getMolType() = 0;

private:
    void* father = nullptr;   // the container that adopted the node
};

class Bond;

class Atom : public PDB_Contained {
public:
    // Carbon named " C  " at the origin, everything else 0.
    Atom();
    Atom(Element* e, const float* pos, float charge, const char* name, int serial, float occ, float fact);
    // Element row and charge from an atom-type row; occupancy and B-factor 1.
    Atom(const Atom_type& type, const char* name, const float* pos, int serial);
    // Copy of the atom's own data: no father, no bonds.
    explicit Atom(const Atom* a);
    ~Atom() override = default;   // the Bond objects belong to their small molecule

    void getPosition(float* out) const;
    void setPosition(const float* in);
    float getCharge() const { return charge; }
    void setCharge(float c) { charge = c; }
    Element* getElement() const { return element; }
    int getPdbSerial() const { return pdbSerialNumber; }
    void setPdbSerial(int s) { pdbSerialNumber = s; }
    char* getPdbName() { return pdbName; }
    void setPdbName(const char* name);
    float getPdbocc() const { return pdbocc; }
    void setPdbocc(float o) { pdbocc = o; }
    float getPdbfact() const { return pdbfact; }
    void setPdbfact(float f) { pdbfact = f; }

    bool move(const float* offset);
    bool moven(const float* offset);

    char* getName() override { return pdbName; }
    bool moveAll(float* offset) override { return move(offset); }
    bool moveAlln(float* offset) override { return moven(offset); }
    TElement getClass() override { return pdb_atom; }
    bool initAll() override { return true; }
    TMOL getMolType() override;

    // Non-owning list of the bonds that touch this atom.
    int get_numBonds() const { return static_cast<int>(bonds.size()); }
    Bond* getBond(int i) const;
    void insertBond(Bond* b);
    // Unlinks the first entry equal to b; false when there is none.
    bool removeBond(Bond* b);

private:
    std::vector<Bond*> bonds;
    Element* element;
    float charge;
    Tcoor position;
    int pdbSerialNumber;
    char pdbName[5];
    float pdbocc;
    float pdbfact;
};

// Hydrogen or deuterium; an atom without an element row is neither.
bool isHydrogen(const Atom* a);

// An atom name with its blanks left out: programs write " CA " from column 13
// as "CA  ", and both name one atom.
std::string nameWithoutBlanks(const char* name);

// A bond between two atoms of a small molecule; it owns neither atom.
class Bond {
public:
    Bond(Atom* init, Atom* final, int link) : init(init), final(final), link(link) {}
    Atom* getInit() const { return init; }
    Atom* getFinal() const { return final; }
    int getLink() const { return link; }

private:
    Atom* init;
    Atom* final;
    int link;   // bond-type code; 1-8 for the mol2 types
};

#endif
