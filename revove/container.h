#ifndef ZLM_CONTAINER_H
#define ZLM_CONTAINER_H

// The structure tree between the root and the atoms.
//
// A container owns its children: destroying it destroys the whole subtree;
// add() takes over a pointer, remove() only unlinks. Atom ownership: an atom
// holder (Residue, Nucleotide, SMol) with ownsAtoms() false (set with
// setOwnsAtoms(false), which marks a whole subtree) never destroys its atoms
// or its bonds; erase only unlinks them. Selections use it to list atoms that
// another tree owns. Copies always own what they hold.
#include <cstdio>
#include <new>
#include <vector>

#include "Atomo.h"

class PDB_Container : public PDB_Contained {
public:
    ~PDB_Container() override;

    // Appends c; c keeps a father it already has. False when the list cannot grow.
    bool add(PDB_Contained* c);
    int getLimit() const { return static_cast<int>(elements.size()); }
    PDB_Contained* getE(int pos) const;
    // Index of the first child whose name equals name exactly, else -1.
    int getPosition(const char* name);
    PDB_Contained* getCurrent() const;
    bool init();
    int end();
    bool next();
    bool previous();
    // Unlink only; the caller becomes responsible for the child.
    bool remove(int pos);
    bool remove(const char* name);
    bool removeAll();
    // Destroy (or, in a non-owning atom holder, only unlink) and unlink.
    bool erase(int pos);
    bool erase(const char* name);
    bool eraseAll();
    // Detaches the nodes of class level (without father), destroys the rest
    // of the subtree and empties this container.
    bool erase_level(TElement level);
    void modifyName(const char* name);
    int getIdNumber() const { return nid; }
    void exchange(int i, int j);
    int num_atoms();
    void delete_hydrogens();
    void delete_hetero();
    void delete_water();
    void delete_duplicates();
    bool check_consistency();

    // Residues, nucleotides and small molecules hold atoms; the rest hold containers.
    bool holdsAtoms();
    bool ownsAtoms() const { return owns_atoms; }
    // Sets atom ownership of every container of the subtree.
    void setOwnsAtoms(bool own);

    char* getName() override { return id; }
    bool moveAll(float* offset) override;
    bool moveAlln(float* offset) override;
    bool initAll() override;

protected:
    PDB_Container() = default;
    PDB_Container(const char* name, int in_nid);

    // Destroys a child of this container, honouring atom ownership.
    virtual void destroyChild(PDB_Contained* child);
    // Erases the children whose mark is set, last first.
    void eraseMarked(const std::vector<bool>& marked);
    // Erases the children for which pred(child) is true, last first.
    template <class Pred>
    void eraseWhere(Pred pred)
    {
        for (int i = getLimit() - 1; i >= 0; --i)
            if (pred(elements[i]))
                erase(i);
    }
    // Drops the whole list; the cursor becomes -1.
    void clearList();
    // Appends make(i) for i = 0 .. n - 1 where it is not null, then puts the
    // cursor on the first child; an allocation failure prints message on
    // stream and keeps what was added so far.
    template <class F>
    void fillChildren(int n, F make, std::FILE* stream, const char* message)
    {
        try {
            for (int i = 0; i < n; ++i)
                if (PDB_Contained* c = make(i))
                    if (!add(c)) {
                        delete c;
                        throw std::bad_alloc();
                    }
        } catch (const std::bad_alloc&) {
            std::fputs(message, stream);
        }
        currentE = elements.empty() ? -1 : 0;
    }

    // Copy constructors: each child of old that copyOne copies, or nothing
    // (cursor -1) without with_elements.
    template <class F>
    void copyChildren(PDB_Container* old, bool with_elements, F copyOne, std::FILE* stream, const char* message)
    {
        if (!with_elements) {
            currentE = -1;
            return;
        }
        fillChildren(
            old->getLimit(), [old, &copyOne](int i) { return copyOne(old->getE(i)); }, stream, message);
    }

    Tname id = {};
    int nid = 0;
    std::vector<PDB_Contained*> elements;
    int currentE = 0;
    bool owns_atoms = true;
};

class Chain;

class Molecule : public PDB_Container {
protected:
    Molecule() = default;
    Molecule(const char* name, int in_nid) : PDB_Container(name, in_nid) {}
    // Chains of a protein or nucleic acid, atoms of a small molecule.
    Molecule(Molecule* old, bool with_elements);
};

class Protein : public Molecule {
public:
    Protein();
    Protein(const char* name, int i_nid) : Molecule(name, i_nid) {}
    Protein(Protein* old, bool with_elements) : Molecule(old, with_elements) {}
    TElement getClass() override { return pdb_protein; }
    TMOL getMolType() override { return tmol_protein; }
};

class NAcid : public Molecule {
public:
    NAcid();
    NAcid(const char* name, int i_nid) : Molecule(name, i_nid) {}
    NAcid(NAcid* old, bool with_elements) : Molecule(old, with_elements) {}
    TElement getClass() override { return pdb_nacid; }
    TMOL getMolType() override { return tmol_nacid; }
};

// A small molecule: atoms held directly, plus the bonds between them.
class SMol : public Molecule {
public:
    SMol();
    SMol(const char* name, int i_nid, int i_pos);
    // Copies atoms and bonds (between the copied atoms at the same indices).
    SMol(SMol* old, bool with_elements);
    ~SMol() override;

    TElement getClass() override { return pdb_smol; }
    TMOL getMolType() override { return tmol_smol; }

    void insertBond(Bond* b);
    int get_numBonds() const { return static_cast<int>(bonds.size()); }
    Bond* getBond(int i) const;
    // Unlinks b from its atoms and this list, then destroys it; false when absent.
    bool deleteBond(Bond* b);
    void deleteHydrogenBonds();
    int get_pos() const { return npos; }

protected:
    // An atom this molecule owns takes its bonds along.
    void destroyChild(PDB_Contained* child) override;

private:
    int npos = 0;
    std::vector<Bond*> bonds;   // owned
};

// Index of at among smol's children, or -1.
int return_pos_aux_smol(SMol* smol, Atom* at);

class Chain : public PDB_Container {
public:
    Chain();
    Chain(const char* name, int i_nid) : PDB_Container(name, i_nid) {}
    Chain(Chain* old, bool with_elements);
    TElement getClass() override { return pdb_chain; }
    // The father's type; without a father the first segment's.
    TMOL getMolType() override;
};

class Segment : public PDB_Container {
public:
    Segment();
    Segment(const char* name, int in_nid) : PDB_Container(name, in_nid) {}
    Segment(Segment* old, bool with_elements);
    TElement getClass() override { return pdb_segment; }
    // The first fragment's type; without fragments the father's.
    TMOL getMolType() override;
};

class Fragment : public PDB_Container {
public:
    int get_pos() const { return npos; }
    char get_letter() const { return letter; }
    char get_ss() const { return ss; }
    void set_ss(char ch) { ss = ch; }
    // Index in AA of the template named like this fragment.
    int get_fragid() const { return fragid; }

protected:
    Fragment();
    Fragment(const char* name, int i_nid, int i_npos, char i_letter);
    Fragment(Fragment* old, bool with_elements);

    int npos = 0;
    char letter = ' ';
    char ss = ' ';
    unsigned char fragid = 0;
};

class Residue : public Fragment {
public:
    Residue(const char* name, int in_nid, int in_npos, char i_letter) : Fragment(name, in_nid, in_npos, i_letter) {}
    Residue(Fragment* old, bool with_elements) : Fragment(old, with_elements) {}
    // The atoms of template aa of AA in template order, serials 0, 1, ...;
    // t is not used.
    Residue(int aa, int in_nid, int in_npos, char in_letter, TMOL t);
    TElement getClass() override { return pdb_residue; }
    TMOL getMolType() override { return tmol_protein; }

    // Geometry (mol_geometry.cpp). The atoms are taken in template order:
    // N, CA, C, then template atom i at position i. A method that needs an
    // atom the residue lacks prints a message on standard error, changes
    // nothing and returns false. Matrices are three row pointers.
    // The chi angles (degrees) of template aan into chis[0..3]; 9999 for a
    // chi whose atoms the residue lacks, 0 beyond the template's chis.
    void get_achis(int aan, float* chis);
    void Rotate(float** matrix);
    void Rotrans(float** matrix, const float* vector);
    // Moves the residue so that CA (C) is at the origin.
    bool OriginCA();
    bool OriginC();
    // positions[i] = atom i - CA, one row per atom.
    bool OriginCA(float positions[][3]);
    // Subtracts row 1 from every row, one row per atom of the residue.
    bool OriginCA2(float positions[][3]);
    // Sets the chi angles of the residue's template to newchi (degrees).
    bool rotamerize2(const float* newchi);
    // This residue's atoms superposed onto resi's N, CA, C, into positions.
    bool Align(Residue* resi, float positions[][3]);
    // Moves the residue onto the given backbone points, anchored at "NH",
    // "CA" or " C"; another anchor leaves it unchanged. The second form also
    // writes the two transforms applied into caller storage and prints them.
    bool Align_backbone(const float* NH, const float* CA, const float* C, const char* atom);
    bool Align_backbone(const float* NH, const float* CA, const float* C, const char* atom, float** matrix_out,
                        float* vector_out, float** matrix_out2, float* vector_out2);
    // Rebuilds atom atom from the template's ideal coordinates and its three
    // placement atoms; refused for an atom the template cannot place.
    bool place_atom(int atom);
};

class Nucleotide : public Fragment {
public:
    Nucleotide(const char* name, int in_nid, int in_npos, char i_letter)
        : Fragment(name, in_nid, in_npos, i_letter)
    {
    }
    Nucleotide(Fragment* old, bool with_elements) : Fragment(old, with_elements) {}
    TElement getClass() override { return pdb_nucleotide; }
    TMOL getMolType() override { return tmol_nacid; }
};

#endif
