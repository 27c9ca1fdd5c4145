// Structure file output: PDB/PQR coordinate files, SDF and mol2.
//
// Every PDB field is kept to its columns (names cut, large numbers in
// hybrid-36, others wrapped or clamped), so that any structure, also one read
// from mol2 or SDF with long names or large numbers, is written as lines the
// fixed-column reader reads back.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Macromolecule.h"
#include "hybrid36.h"
#include "mol_io.h"

namespace {

// Integers that do not fit their column are written modulo 10^width.
int fit_int(int v, int width)
{
    long m = 1;
    for (int i = 0; i < width; ++i)
        m *= 10;
    if (v > -(m / 10) && v < m)
        return v;
    const long r = static_cast<long>(v) % m;
    return static_cast<int>(r < 0 ? r + m : r);
}

// An integer in width columns: the decimal when it fits, past it hybrid-36
// ("A0000" after 99999) as large complexes are written; what neither holds
// is wrapped.
std::string pdb_number(int v, int width)
{
    std::string field;
    if (!hybrid36_encode(v, width, field))
        hybrid36_encode(fit_int(v, width), width, field);   // always a decimal that fits
    return field;
}

// The TER serial stands in columns 8-11 and wraps past 9999 there, as it
// always has; past 99999 it takes columns 7-11 in hybrid-36, like the
// serials of the atom lines.
std::string ter_serial(int v)
{
    return v > 99999 ? pdb_number(v, 5) : " " + pdb_number(fit_int(v, 4), 4);
}

// v in exactly width columns with as many of its decimals as fit there;
// values too large even without decimals are clamped. Equal to "%width.decimalsf"
// whenever that fits.
std::string fixed_field(float v, int width, int decimals)
{
    char buf[64];
    for (int d = decimals; d >= 0; --d) {
        std::snprintf(buf, sizeof buf, "%*.*f", width, d, static_cast<double>(v));
        if (std::strlen(buf) <= static_cast<std::size_t>(width))
            return buf;
    }
    const double limit = std::pow(10.0, width - 1) - 1.0;
    std::snprintf(buf, sizeof buf, "%*.0f", width, v < 0.0f ? -limit : limit);
    return buf;
}

// Three coordinates in fixed fields; lead adds one blank before each field.
std::string coordinates(const Atom* a, int width, int decimals, bool lead)
{
    float p[3];
    a->getPosition(p);
    std::string s;
    for (float v : p)
        s += (lead ? " " : "") + fixed_field(v, width, decimals);
    return s;
}

// Occupancy and temperature factor clamped to what their columns can show.
double fit_float(float v, double low, double high)
{
    return std::isnan(v) ? 0.0 : std::min(std::max(static_cast<double>(v), low), high);
}

char column_char(char c)
{
    return std::isprint(static_cast<unsigned char>(c)) ? c : ' ';
}

bool close_ok(FilePtr& f)
{
    const bool ok = !std::ferror(f.get());
    return std::fclose(f.release()) == 0 && ok;
}

// Closes a file the writer created. One whose write or close failed (a full
// disk, a size limit) is removed: a structure cut off mid-line must not be
// left to be read as a whole one.
bool finish(FilePtr& f, const char* name)
{
    if (close_ok(f))
        return true;
    std::remove(name);
    return false;
}

// Which fragments or atoms a PDB writer writes.
struct Selection {
    enum Kind { all, fragments, atoms } kind = all;
    std::vector<int> sorted;   // the listed indices
    bool sign = true;          // atoms: written when listed (true) or when not (false)

    Selection() = default;
    // The first total entries of list (none when list is null or total < 1).
    Selection(Kind k, const int* list, int total, bool in_sign) : kind(k), sign(in_sign)
    {
        if (list && total > 0)
            sorted.assign(list, list + total);
        std::sort(sorted.begin(), sorted.end());
    }
    bool keep(int fragment, int atom) const
    {
        switch (kind) {
        case fragments:
            return listed(fragment);
        case atoms:
            return listed(atom) == sign;
        case all:
            break;
        }
        return true;
    }

private:
    bool listed(int i) const { return std::binary_search(sorted.begin(), sorted.end(), i); }
};

// Last atom below c in walk order, with the atom holder it sits in and the
// chain on its path; null when c holds no atom.
Atom* last_atom(PDB_Container* c, PDB_Container*& holder, Chain*& chain)
{
    for (int i = c->getLimit() - 1; i >= 0; --i) {
        PDB_Contained* child = c->getE(i);
        if (child->getClass() == pdb_atom) {
            holder = c;
            return static_cast<Atom*>(child);
        }
        if (Atom* a = last_atom(static_cast<PDB_Container*>(child), holder, chain)) {
            if (child->getClass() == pdb_chain)
                chain = static_cast<Chain*>(child);
            return a;
        }
    }
    return nullptr;
}

class PdbWriter {
public:
    PdbWriter(std::FILE* f, bool pqr, bool number, bool change_name)
        : f(f), pqr(pqr), number(number), change_name(change_name)
    {
    }
    // Writes the selected atoms of m; print_names lists each molecule's name on standard error.
    void structure(Macromolecule* m, const Selection& sel, bool print_names);

private:
    void polymer(PDB_Container* mol, const Selection& sel);
    void small_molecule(SMol* mol, const Selection& sel);
    void atom_line(Atom* a, Fragment* frag, Chain* chain);
    void het_line(Atom* a, SMol* mol);
    void ter_line(PDB_Container* mol);
    void occupancy_fields(Atom* a);
    std::string serial(Atom* a);
    // The residue-number field of a fragment or a small molecule.
    template <class T>
    std::string residue_number(const T* holder) const
    {
        return pdb_number(number ? holder->getIdNumber() : holder->get_pos() + 1, 4);
    }

    std::FILE* f;
    bool pqr, number, change_name;
    int counter = 1;
    int fragment_index = 0;
    int atom_index = 0;
};

void PdbWriter::structure(Macromolecule* m, const Selection& sel, bool print_names)
{
    counter = 1;
    fragment_index = 0;
    atom_index = 0;
    m->initAll();
    forEachChild<PDB_Container>(m, [&](PDB_Container* mol) {
        if (print_names)
            std::fprintf(stderr, "%s\n", mol->getName());
        if (mol->getClass() == pdb_smol)
            small_molecule(static_cast<SMol*>(mol), sel);
        else
            polymer(mol, sel);
    });
}

void PdbWriter::polymer(PDB_Container* mol, const Selection& sel)
{
    forEachChild<Chain>(mol, [&](Chain* chain) {
        counter = 1;
        forEachChild<PDB_Container>(chain, [&](PDB_Container* seg) {
            forEachChild<Fragment>(seg, [&](Fragment* frag) {
                forEachChild<Atom>(frag, [&](Atom* atom) {
                    if (sel.keep(fragment_index, atom_index))
                        atom_line(atom, frag, chain);
                    ++atom_index;
                });
                ++fragment_index;
            });
        });
    });
    ter_line(mol);
}

void PdbWriter::small_molecule(SMol* mol, const Selection& sel)
{
    forEachChild<Atom>(mol, [&](Atom* atom) {
        if (sel.keep(fragment_index, atom_index))
            het_line(atom, mol);
        ++atom_index;
    });
    ++fragment_index;
}

// The serial to write; advances the running counter, which never writes 100000.
std::string PdbWriter::serial(Atom* a)
{
    const std::string s = pdb_number(number ? a->getPdbSerial() : counter, 5);
    if (++counter == 100000)
        counter = 1;
    return s;
}

void PdbWriter::occupancy_fields(Atom* a)
{
    if (pqr)
        std::fprintf(f, "%8.4f%8.4f\n", fit_float(a->getPdbocc(), -999.9999, 9999.9999),
                     fit_float(a->getPdbfact(), -999.9999, 9999.9999));
    else
        std::fprintf(f, "%6.2f%6.2f\n", fit_float(a->getPdbocc(), -99.99, 999.99),
                     fit_float(a->getPdbfact(), -99.99, 999.99));
}

// With change_name the atom itself is renamed after its element (" C  ", " FE ").
void rename_by_element(Atom* a)
{
    if (const Element* e = a->getElement()) {
        const char name[5] = {' ', e->sym[0], e->sym[1], ' ', '\0'};
        a->setPdbName(name);
    }
}

void PdbWriter::atom_line(Atom* a, Fragment* frag, Chain* chain)
{
    if (change_name)
        rename_by_element(a);
    const std::string resno = residue_number(frag);
    std::fprintf(f, "ATOM  %5s %-4.4s %3.3s %c%4s%c   %s", serial(a).c_str(), a->getPdbName(), frag->getName(),
                 column_char(chain->getName()[0]), resno.c_str(), column_char(frag->get_letter()),
                 coordinates(a, 8, 3, false).c_str());
    occupancy_fields(a);
}

void PdbWriter::het_line(Atom* a, SMol* mol)
{
    if (change_name)
        rename_by_element(a);
    const std::string resno = residue_number(mol);
    std::fprintf(f, "HETATM%5s %-4.4s %3.3s  %4s    %s", serial(a).c_str(), a->getPdbName(), mol->getName(),
                 resno.c_str(), coordinates(a, 8, 3, false).c_str());
    occupancy_fields(a);
}

// Built from the molecule's last atom, selected or not; a molecule without
// atoms gets none.
void PdbWriter::ter_line(PDB_Container* mol)
{
    PDB_Container* holder = nullptr;
    Chain* chain = nullptr;
    Atom* a = last_atom(mol, holder, chain);
    if (!a || !chain)
        return;
    Fragment* frag = static_cast<Fragment*>(holder);
    const std::string resno = residue_number(frag);
    std::fprintf(f, "TER   %5s      %3.3s %c%4s%54s\n", ter_serial(a->getPdbSerial() + 1).c_str(), frag->getName(),
                 column_char(chain->getName()[0]), resno.c_str(), "");
}

FilePtr open_for(const char* name, const char* mode)
{
    return FilePtr(std::fopen(name, mode));
}

bool pqr_name(const char* name)
{
    return fileExtension(name) == ".pqr";
}

// Writes m with the given selection into a new file.
bool write_selection(Macromolecule* m, const char* name, const Selection& sel, bool number)
{
    FilePtr f = open_for(name, "w");
    if (!f)
        return false;
    PdbWriter(f.get(), pqr_name(name), number, false).structure(m, sel, false);
    return finish(f, name);
}

// Element symbol as the SDF and mol2 files write it: "C", "Cl", "Fe".
std::string element_text(const Element* e)
{
    std::string s(1, e->sym[0]);
    if (e->sym[1] != ' ')
        s += static_cast<char>(std::tolower(static_cast<unsigned char>(e->sym[1])));
    return s;
}

std::string trimmed_name(Atom* a)
{
    std::string s = a->getPdbName();
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// One whitespace-free mol2 field; "****" stands for an empty one.
std::string mol2_token(const std::string& text)
{
    std::string s = trimmed(text);
    std::replace_if(
        s.begin(), s.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }, '_');
    return s.empty() ? "****" : s;
}

// mol2 atom type from the element and the name the mol2 reader made of the
// type ("Car" -> "C.ar", "Cl" -> "Cl"), so that reading the file back gives
// the same element and name; other names give the bare element ("C").
std::string mol2_type(const Element* e, const std::string& name)
{
    const std::string sym = element_text(e);
    if (name.size() <= sym.size())
        return sym;
    for (std::size_t i = 0; i < sym.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != std::toupper(static_cast<unsigned char>(sym[i])))
            return sym;
    return sym + "." + name.substr(sym.size());
}

const char* mol2_bond_type(int link)
{
    static const char* const types[] = {"1 ", "2 ", "3 ", "am", "ar", "du", "un", "nc"};
    return link >= 1 && link <= 8 ? types[link - 1] : "un";
}

// Creates the file and hands it every small molecule with its 1-based count.
template <class F>
bool write_small_molecules(Macromolecule* m, const char* name, F write)
{
    FilePtr f = open_for(name, "w");
    if (!f)
        return false;
    int k = 0;
    m->initAll();
    forEachChild(m, [&](PDB_Contained* node) {
        if (node->getClass() == pdb_smol)
            write(f.get(), static_cast<SMol*>(node), ++k);
    });
    return finish(f, name);
}

} // namespace

bool Macromolecule::writePDB(const char* name, bool number, bool change_name)
{
    if (num_atoms() == 0)
        return false;
    FilePtr f = open_for(name, "w");
    if (!f)
        return false;
    PdbWriter(f.get(), pqr_name(name), number, change_name).structure(this, Selection(), false);
    return finish(f, name);
}

bool Macromolecule::writeMPDB(const char* name, int n, bool number)
{
    // A model that cannot be appended whole is cut off again: the models
    // already in the file stay as they were.
    std::error_code absent;
    const std::uintmax_t before = std::filesystem::file_size(name, absent);
    FilePtr f = open_for(name, "a");
    if (!f)
        return false;
    std::fprintf(f.get(), "MODEL   %6d\n", n);
    PdbWriter(f.get(), pqr_name(name), number, false).structure(this, Selection(), false);
    std::fputs("ENDMDL\n", f.get());
    if (absent)
        return finish(f, name);
    if (close_ok(f))
        return true;
    std::error_code ignored;
    std::filesystem::resize_file(name, before, ignored);
    return false;
}

bool Macromolecule::writePDB(const char* name, const int* list, int total, bool number)
{
    return write_selection(this, name, Selection(Selection::fragments, list, total, true), number);
}

bool Macromolecule::writePDB_atoms(const char* name, const int* list, int total, bool sign, bool number)
{
    return write_selection(this, name, Selection(Selection::atoms, list, total, sign), number);
}

bool Macromolecule::writePDB(Macromolecule* mol2, const char* name, const int* const* list, int total, bool number)
{
    FilePtr f = open_for(name, "w");
    if (!f)
        return false;
    const bool pqr = pqr_name(name);
    Macromolecule* const mols[2] = {this, mol2};
    for (int k = 0; k < 2 && mols[k]; ++k) {
        const Selection sel = list ? Selection(Selection::fragments, list[k], total, true) : Selection();
        PdbWriter(f.get(), pqr, number, false).structure(mols[k], sel, true);
    }
    std::fputs("END\n", f.get());
    return finish(f, name);
}

bool Macromolecule::writeSDF(const char* name)
{
    return write_small_molecules(this, name, [](std::FILE* f, SMol* mol, int) {
        std::fprintf(f, "%s\nFrom revOVE\n\n", mol->getName());
        std::fprintf(f, "%3d%3d  0  0  0  0  0  0  0\n", mol->getLimit(), mol->get_numBonds());
        forEachChild<Atom>(mol, [&](Atom* a) {
            const std::string sym = a->getElement() ? element_text(a->getElement()) : trimmed_name(a);
            std::fprintf(f, "%s %-4s 0  0  0  0  0  1  0  0  0  0  0  0\n", coordinates(a, 10, 4, false).c_str(),
                         sym.c_str());
        });
        for (int i = 0; i < mol->get_numBonds(); ++i) {
            const Bond* b = mol->getBond(i);
            std::fprintf(f, "%3d%3d%3d  0  0  0  0 \n", return_pos_aux(mol, b->getInit()),
                         return_pos_aux(mol, b->getFinal()), b->getLink());
        }
        std::fputs("\n$$$$\n", f);
    });
}

bool Macromolecule::writeMol2(const char* name)
{
    return write_small_molecules(this, name, [](std::FILE* f, SMol* mol, int k) {
        const std::string mol_name = mol2_token(mol->getName());
        std::fprintf(f, "@<TRIPOS>MOLECULE\n%s\n%d %d 0 0 0\nSMALL\nNO_CHARGES\n\n\n", mol_name.c_str(),
                     mol->getLimit(), mol->get_numBonds());
        std::fputs("@<TRIPOS>ATOM\n", f);
        int i = 0;
        forEachChild<Atom>(mol, [&](Atom* a) {
            const std::string plain_name = trimmed_name(a);
            const std::string atom_name = mol2_token(plain_name);
            const std::string type = a->getElement() ? mol2_type(a->getElement(), plain_name) : atom_name;
            // A blank before every coordinate keeps them apart for the token reader.
            std::fprintf(f, "%6d  %-5s  %s   %-5s%6d %s%12.3f\n", ++i, atom_name.c_str(),
                         coordinates(a, 9, 3, true).c_str(), type.c_str(), k, mol_name.c_str(), a->getPdbfact());
        });
        if (mol->get_numBonds() == 0)
            return;
        std::fputs("@<TRIPOS>BOND\n", f);
        for (int j = 0; j < mol->get_numBonds(); ++j) {
            const Bond* b = mol->getBond(j);
            std::fprintf(f, "%5d%5d%5d %s\n", j + 1, return_pos_aux(mol, b->getInit()),
                         return_pos_aux(mol, b->getFinal()), mol2_bond_type(b->getLink()));
        }
    });
}
