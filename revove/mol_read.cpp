// Structure file input: PDB/PQR (fixed columns), Tripos mol2 and MDL SDF.
//
// Every line is parsed on its own: no field carries over from the line before,
// so a short or damaged line can never lend an atom its neighbour's values.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Macromolecule.h"
#include "ResIni.h"
#include "hybrid36.h"
#include "mol_io.h"
#include "textline.h"

int pdb_strcasecmp(const char* s1, const char* s2)
{
    for (;; ++s1, ++s2) {
        const int c1 = std::tolower(static_cast<unsigned char>(*s1));
        const int c2 = std::tolower(static_cast<unsigned char>(*s2));
        if (c1 != c2 || c1 == 0)
            return c1 - c2;
    }
}

float sqrt_dist(const float* d1, const float* d2)
{
    const float dx = d1[0] - d2[0];
    const float dy = d1[1] - d2[1];
    const float dz = d1[2] - d2[2];
    return dx * dx + dy * dy + dz * dz;
}

int return_pos_aux(SMol* smol, Atom* at)
{
    const int i = return_pos_aux_smol(smol, at);
    return i < 0 ? -1 : i + 1;
}

std::string trimmed(const std::string& text)
{
    const std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    return text.substr(b, text.find_last_not_of(" \t") - b + 1);
}

namespace {

// Longer lines are cut here; the rest of such a line is skipped, never read
// as a line of its own.
const std::size_t kMaxLine = 1024;

// Columns first .. first + width - 1 (1-based) of the line, cut where the
// line ends.
std::string column(const std::string& line, std::size_t first, std::size_t width)
{
    return first - 1 < line.size() ? line.substr(first - 1, width) : std::string();
}

// The same columns, blank-padded to their full width.
std::string padded_column(const std::string& line, std::size_t first, std::size_t width)
{
    std::string text = column(line, first, width);
    text.resize(width, ' ');
    return text;
}

// The whole (trimmed) text as a finite float; "nan", "inf", partial numbers
// and empty text are refused.
bool to_float(const std::string& text, float& out)
{
    const std::string t = trimmed(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    const float v = static_cast<float>(std::strtod(t.c_str(), &end));
    if (*end != '\0' || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// The whole (trimmed) text as an int.
bool to_int(const std::string& text, int& out)
{
    const std::string t = trimmed(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (*end != '\0' || v < -2147483647L || v > 2147483647L)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Leading integer of a field, like atoi: blanks, sign, digits; 0 without digits.
int leading_int(const std::string& field)
{
    return static_cast<int>(std::strtol(field.c_str(), nullptr, 10));
}

// Residue numbers past 9999 come in hybrid-36 ("A000" is 10000).
int residue_number(const std::string& field)
{
    int value = 0;
    return hybrid36_decode(field, 4, value) ? value : leading_int(field);
}

std::vector<std::string> tokens(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (true) {
        i = line.find_first_not_of(" \t", i);
        if (i == std::string::npos)
            return out;
        const std::size_t end = line.find_first_of(" \t", i);
        out.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
        i = end;
    }
}

// Two-character element key of the mol2 and SDF readers: the first character
// as it is, the second in upper case when it is a letter, else a blank.
void symbol_key(const std::string& text, char key[3])
{
    key[0] = text.empty() ? ' ' : text[0];
    const char second = text.size() > 1 ? text[1] : ' ';
    key[1] = std::isalpha(static_cast<unsigned char>(second)) ? static_cast<char>(std::toupper(second)) : ' ';
    key[2] = '\0';
}

// An element the table does not hold becomes carbon: later code needs an
// element for every atom (atomic number, radius, hydrogen tests).
Element* element_or_carbon(const char key[3], char name[5], const char* resname)
{
    if (Element* e = Table_Elements::getElement(key))
        return e;
    std::fprintf(stderr, "Warning! Unknown atom: [%c%c]->[%s] resname [%s], changed to C (carbon).\n", key[0], key[1],
                 name, resname);
    std::strcpy(name, " C  ");
    return Table_Elements::getElement(0);
}

// Hands a new node to its parent; the node is destroyed when the list cannot grow.
void attach(PDB_Container* parent, PDB_Contained* child)
{
    if (!parent->add(child)) {
        delete child;
        throw std::bad_alloc();
    }
}

// Ends a reader: an empty structure is a failure the caller must see.
bool report_atoms(Macromolecule* m, const char* name)
{
    if (m->num_atoms() > 0)
        return true;
    std::fprintf(stderr, "WARNING: no atoms read from %s\n", name);
    return false;
}

// Bonds a small molecule's record (1-based positions in its atom list; a
// null entry is a record that was skipped). False when an end is missing.
bool bond_atoms(SMol* mol, const std::vector<Atom*>& atoms, int a, int b, int link)
{
    const int n = static_cast<int>(atoms.size());
    if (a < 1 || a > n || b < 1 || b > n || a == b || !atoms[a - 1] || !atoms[b - 1])
        return false;
    Bond* bond = new Bond(atoms[a - 1], atoms[b - 1], link);
    mol->insertBond(bond);   // owned from here on
    atoms[a - 1]->insertBond(bond);
    atoms[b - 1]->insertBond(bond);
    return true;
}

void warn_bond(int a, int b, const char* file)
{
    std::fprintf(stderr, "Warning! Bond between atoms %d and %d of %s skipped: no such atom pair\n", a, b, file);
}

// Hands a small molecule of a mol2 or SDF file to the structure, counting
// the ones that hold atoms.
void hand_over(Macromolecule* root, std::unique_ptr<SMol>& mol, int& with_atoms)
{
    if (!mol)
        return;
    if (mol->getLimit() > 0)
        ++with_atoms;
    attach(root, mol.release());
}

// The molecules of a file (conformers, docking poses) become one structure,
// which a fit moves as one rigid body: nothing else would tell the user so.
void warn_molecules(const char* reader, int with_atoms, const char* file)
{
    if (with_atoms > 1)
        std::fprintf(stderr,
                     "WARNING: %s. The %d molecules of %s are read as one structure: a fit moves them as one body\n",
                     reader, with_atoms, file);
}

// ---------------------------------------------------------------------------
// PDB / PQR

enum INPUT_MOL { input_null = 0, input_nucleacid = 1, input_protein = 2, input_smol = 3 };

// Fields of one ATOM/HETATM line, all from that line.
struct AtomRecord {
    std::string rec;       // columns 1-6
    std::string serial;    // 7-11
    char name[5];          // 13-16
    char alt;              // 17
    std::string resname;   // 18-20
    std::string chain;     // 22
    int resno;             // 23-26
    char icode;            // 27
    float pos[3];          // 31-38, 39-46, 47-54
    float occ, fact;       // 55-60, 61-66 (PQR: 55-62, 63-70); 0 when unreadable
    std::string element;   // 77-78 (PDB layout only), trimmed
};

// "ATOM 100000  O   VAL A 132": tools that number past 99999 write six
// digits from column 6 on and keep every other column in its place. A
// HETATM record fills column 6 itself and has no such form.
bool serial_from_column6(const std::string& line)
{
    if (line.size() < 12 || line.compare(0, 5, "ATOM ") != 0 || line[11] != ' ')
        return false;
    for (std::size_t i = 5; i < 11; ++i)
        if (!std::isdigit(static_cast<unsigned char>(line[i])))
            return false;
    return true;
}

// False when the line's coordinates cannot be read.
bool parse_atom_record(const std::string& line, bool pqr, AtomRecord& r)
{
    if (line.size() < 54)
        return false;
    for (int k = 0; k < 3; ++k)
        if (!to_float(column(line, 31 + 8 * k, 8), r.pos[k]))
            return false;
    const bool wide = serial_from_column6(line);
    r.rec = wide ? "ATOM  " : padded_column(line, 1, 6);
    r.serial = wide ? column(line, 6, 6) : padded_column(line, 7, 5);
    std::memcpy(r.name, padded_column(line, 13, 4).c_str(), 4);
    r.name[4] = '\0';
    r.alt = line[16];
    r.resname = padded_column(line, 18, 3);
    r.chain = padded_column(line, 22, 1);
    r.resno = residue_number(padded_column(line, 23, 4));
    r.icode = line[26];
    const std::size_t width = pqr ? 8 : 6;
    if (!to_float(column(line, 55, width), r.occ))
        r.occ = 0.0f;
    if (!to_float(column(line, 55 + width, width), r.fact))
        r.fact = 0.0f;
    r.element = pqr ? std::string() : trimmed(column(line, 77, 2));
    return true;
}

bool is_nucleic_name(const std::string& resname)
{
    static const char* const names[] = {"  A", "  C", "  G", "  T", "  U", " DA", " DG", " DT", " DC", " DU"};
    for (const char* n : names)
        if (resname == n)
            return true;
    return false;
}

bool is_protein_name(const std::string& resname)
{
    for (int k = 0; k <= MSE; ++k)
        if (resname == AA[k].aa_name3)
            return true;
    return false;
}

// Two-letter symbols allowed for small-molecule atoms; the ones with a
// residue name count only in a residue of that name. A right-aligned residue
// name (" CA", as ions are written) counts when the atom name starts in
// column 13, where two-letter element names stand.
struct TwoLetter {
    char first, second;
    bool needs_residue;
};
const TwoLetter kTwoLetter[] = {
    {'A', 'L', false}, {'A', 'U', false}, {'B', 'R', false}, {'C', 'A', true},  {'C', 'U', true},
    {'C', 'L', true},  {'C', 'O', true},  {'F', 'E', false}, {'H', 'G', true},  {'M', 'G', false},
    {'M', 'N', false}, {'N', 'A', true},  {'N', 'I', false}, {'P', 'T', true},  {'Z', 'N', false},
};

bool two_letter_allowed(char a, char b, const std::string& resname, bool in_column13)
{
    for (const TwoLetter& t : kTwoLetter) {
        if (t.first != a || t.second != b)
            continue;
        if (!t.needs_residue)
            return true;
        const char left[4] = {a, b, ' ', '\0'};
        const char right[4] = {' ', a, b, '\0'};
        return resname == left || (in_column13 && resname == right);
    }
    return false;
}

// Element key from the atom name; a small molecule's letter after the first
// letter is put in upper case in the name itself. False when the name holds
// no letter.
bool symbol_from_name(char name[5], const std::string& resname, bool smol, char key[3])
{
    int i = 0;
    while (i < 4 && !std::isalpha(static_cast<unsigned char>(name[i])))
        ++i;
    if (i == 4)
        return false;
    key[0] = name[i];
    key[1] = ' ';
    key[2] = '\0';
    if (smol && i < 3 && std::isalpha(static_cast<unsigned char>(name[i + 1]))) {
        name[i + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i + 1])));
        if (two_letter_allowed(name[i], name[i + 1], resname, i == 0))
            key[1] = name[i + 1];
    }
    return true;
}

// The element written in columns 77-78, when the table holds it.
Element* element_from_column(const std::string& text)
{
    if (text.empty() || text.size() > 2)
        return nullptr;
    const char key[3] = {static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))),
                         text.size() > 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[1]))) : ' ',
                         '\0'};
    return Table_Elements::getElement(key);
}

// What differs between protein and nucleic-acid placement.
struct PolymerKind {
    INPUT_MOL kind;
    const char* key_atom;   // the atom whose distance breaks segments, its name without blanks
    float break_dist2;      // squared distance that opens a new segment
    bool wrap_positions;    // fragment positions run 0 .. 9998
};
const PolymerKind kProtein = {input_protein, "CA", 25.0f, true};
const PolymerKind kNucleic = {input_nucleacid, "P", 99999.0f, false};

class PdbReader {
public:
    PdbReader(Macromolecule* root, const char* file, bool pqr) : root(root), file(file), pqr(pqr) {}

    void line(const std::string& text);
    // An atom line the reader cannot take: the file is refused.
    bool failed() const { return bad_line; }
    // Closes the alternate-location warning line; counts the lines that
    // looked like atoms but were not read, so that none vanishes unsaid. A
    // refused file gets no count: its refusal is the one thing to say.
    void finish(bool refused) const
    {
        if (!first_warning)
            std::fputc('\n', stderr);
        if (unread_atom_lines > 0 && !refused)
            std::fprintf(stderr,
                         "WARNING: ReadPDB. %d line(s) of %s begin with \"ATOM\" but are no atom records: skipped\n",
                         unread_atom_lines, file);
    }

private:
    void reset_chain_memory();
    void atom_line(const std::string& text);
    int serial_number(const std::string& serial);
    Element* element_of(AtomRecord& r, const std::string& text) const;
    void place_polymer(Atom* atom, const AtomRecord& r, const PolymerKind& k);
    void join_chain(const AtomRecord& r, const PolymerKind& k);
    void place_smol(Atom* atom, const AtomRecord& r);
    void remember(const AtomRecord& r);

    Macromolecule* root;
    const char* file;
    bool pqr;
    int line_no = 0;

    INPUT_MOL mol_type = input_null;
    INPUT_MOL old_mol_type = input_null;
    std::string old_res_name, old_entity_id;
    int old_res_no = -1;
    char old_insert_code = 'Z';
    float old_ca_pos[3] = {-1000000.0f, -1000000.0f, -1000000.0f};
    bool CA_previous = false;
    int cont_CA = 0;
    int cont_res = 0;
    bool hexadecimal = false;
    bool first_warning = true;
    bool first_model = true;
    bool bad_line = false;
    int unread_atom_lines = 0;

    Molecule* mol = nullptr;
    Chain* ch = nullptr;
    Segment* seg = nullptr;
    Fragment* frag = nullptr;
    SMol* smol = nullptr;
};

void PdbReader::reset_chain_memory()
{
    old_res_name.clear();
    old_entity_id.clear();
    for (float& c : old_ca_pos)
        c = -1000000.0f;
    CA_previous = false;
    old_mol_type = input_null;
    old_res_no = -1;
    old_insert_code = 'Z';
    cont_CA = 0;
}

void PdbReader::line(const std::string& text)
{
    ++line_no;
    const std::string rec = padded_column(text, 1, 6);
    if (rec == "ATOM  " || rec == "HETATM" || serial_from_column6(text)) {
        atom_line(text);
    } else if (rec.compare(0, 4, "ATOM") == 0) {
        ++unread_atom_lines;
    } else if (rec.compare(0, 3, "TER") == 0) {
        reset_chain_memory();
    } else if (rec == "MODEL ") {
        if (first_model)
            std::fprintf(stderr,
                         "WARNING: ReadPDB. File %s has multiple models. Models are read as different Molecule sets\n",
                         file);
        first_model = false;
        reset_chain_memory();
    }
}

void PdbReader::atom_line(const std::string& text)
{
    AtomRecord r;
    if (!parse_atom_record(text, pqr, r)) {
        std::fprintf(stderr, "WARNING: ReadPDB. Line %d of %s skipped: its coordinates cannot be read\n", line_no,
                     file);
        return;
    }
    const int atom_no = serial_number(r.serial);

    if (r.alt >= 'B' && r.alt <= 'Z') {
        if (r.rec == "ATOM  " && first_warning) {
            std::fprintf(stderr,
                         "WARNING Alternate locations found in %s. E.g: Alt-loc[%d %s] (only \"A\" location considered)",
                         file, atom_no, r.name);
            first_warning = false;
        }
        return;
    }

    if (r.resname != old_res_name) {
        if (r.rec != "ATOM  ")
            mol_type = input_smol;
        else if (is_nucleic_name(r.resname))
            mol_type = input_nucleacid;
        else if (is_protein_name(r.resname))
            mol_type = input_protein;
        else
            mol_type = input_smol;
    }

    if (std::strcmp(r.name, " HN ") == 0)
        std::strcpy(r.name, " H  ");
    Element* element = element_of(r, text);
    if (element == nullptr) {
        bad_line = true;
        return;
    }

    if (mol_type != old_mol_type || r.chain != old_entity_id)
        cont_res = 0;
    Atom* atom = new Atom(element, r.pos, 0.0f, r.name, atom_no, r.occ, r.fact);
    if (mol_type == input_smol)
        place_smol(atom, r);
    else
        place_polymer(atom, r, mol_type == input_protein ? kProtein : kNucleic);
    remember(r);
}

// Serials past 99999 come in hybrid-36 ("A0000" is 100000): exactly five
// characters, a letter first. Any other serial with a letter A-F is taken for
// a file numbered in hexadecimal, whose serials are not kept: it and every
// later serial of the file read as 0, hybrid-36 ones too, since "a0000" is
// hexadecimal as well.
int PdbReader::serial_number(const std::string& serial)
{
    int value = 0;
    if (!hexadecimal && hybrid36_decode(serial, 5, value))
        return value;
    if (serial.find_first_of("ABCDEFabcdef") != std::string::npos)
        hexadecimal = true;
    return hexadecimal ? 0 : leading_int(serial);
}

// The element of columns 77-78 when the table holds it, else the one the
// atom name gives; unknown ones become carbon. Null after a message when the
// name holds no letter.
Element* PdbReader::element_of(AtomRecord& r, const std::string& text) const
{
    char key[3];
    if (!symbol_from_name(r.name, r.resname, mol_type == input_smol, key)) {
        std::fprintf(stderr, " Non atom name in line: \n %s\n \n\n", text.c_str());
        return nullptr;
    }
    if (Element* e = element_from_column(r.element))
        return e;
    return element_or_carbon(key, r.name, r.resname.c_str());
}

void PdbReader::place_polymer(Atom* atom, const AtomRecord& r, const PolymerKind& k)
{
    const bool same_chain = r.chain == old_entity_id;
    float dist = 0.0f;
    // Names written from column 13 ("CA  ") count too: only polymer residues get here.
    const bool key_atom = nameWithoutBlanks(r.name) == k.key_atom;
    if (key_atom) {
        ++cont_CA;
        if (CA_previous)
            dist = sqrt_dist(r.pos, old_ca_pos);
        std::memcpy(old_ca_pos, r.pos, sizeof old_ca_pos);
        CA_previous = true;
    }

    const bool same_residue = r.resno == old_res_no && r.icode == old_insert_code && r.resname == old_res_name &&
                              cont_CA <= 1 && same_chain && old_mol_type == k.kind;
    if (same_residue) {
        attach(frag, atom);
        if (dist < k.break_dist2 || seg->getLimit() < 2)
            return;
        // The residue's first key atom lies too far from the previous one:
        // the residue opens a new segment of its own.
        seg->remove(seg->getLimit() - 1);
        frag->setFather(nullptr);
        seg = new Segment("Segment", 0);
        attach(seg, frag);
        join_chain(r, k);
        return;
    }

    if (k.kind == input_protein)
        frag = new Residue(r.resname.c_str(), r.resno, cont_res, r.icode);
    else
        frag = new Nucleotide(r.resname.c_str(), r.resno, cont_res, r.icode);
    ++cont_res;
    if (k.wrap_positions && cont_res == 9999)
        cont_res = 0;
    if (!frag->add(atom)) {
        delete atom;
        delete frag;
        throw std::bad_alloc();
    }
    cont_CA = key_atom ? 1 : 0;
    if (r.resno == old_res_no + 1 && dist < k.break_dist2 && same_chain && old_mol_type == k.kind) {
        attach(seg, frag);
        return;
    }
    seg = new Segment("Segment", 0);
    attach(seg, frag);
    join_chain(r, k);
}

void PdbReader::join_chain(const AtomRecord& r, const PolymerKind& k)
{
    if (r.chain == old_entity_id && old_mol_type == k.kind) {
        attach(ch, seg);
        return;
    }
    ch = new Chain(r.chain.c_str(), 0);
    attach(ch, seg);
    if (old_mol_type == k.kind) {
        attach(mol, ch);
    } else {
        if (k.kind == input_protein)
            mol = new Protein("Protein", 0);
        else
            mol = new NAcid("NAcid", 0);
        attach(mol, ch);
        attach(root, mol);
    }
    CA_previous = false;
}

void PdbReader::place_smol(Atom* atom, const AtomRecord& r)
{
    if (r.resno == old_res_no && r.icode == old_insert_code && r.resname == old_res_name &&
        r.chain == old_entity_id && old_mol_type == input_smol) {
        attach(smol, atom);
        return;
    }
    smol = new SMol(r.resname.c_str(), r.resno, cont_res);
    if (!smol->add(atom)) {
        delete atom;
        delete smol;
        throw std::bad_alloc();
    }
    attach(root, smol);
    ++cont_res;
    CA_previous = false;
}

void PdbReader::remember(const AtomRecord& r)
{
    old_res_name = r.resname;
    old_insert_code = r.icode;
    old_entity_id = r.chain;
    old_res_no = r.resno;
    old_mol_type = mol_type;
}

// ---------------------------------------------------------------------------
// mol2

int mol2_link_code(const std::string& type, int previous)
{
    static const char* const types[] = {"1", "2", "3", "am", "ar", "du", "un", "nc"};
    for (int k = 0; k < 8; ++k)
        if (type == types[k])
            return k + 1;
    return previous;
}

class Mol2Reader {
public:
    Mol2Reader(Macromolecule* root, const char* file) : root(root), file(file) {}
    void line(const std::string& text);
    bool failed() const { return false; }   // damaged records are skipped
    // Hands the last molecule to the structure and names several; a refused
    // file's last molecule is dropped, unsaid.
    void finish(bool refused)
    {
        if (refused)
            return;
        hand_over(root, mol, with_atoms);
        warn_molecules("ReadMol2", with_atoms, file);
    }

private:
    void start_molecule();
    void header_line(const std::vector<std::string>& t);
    void atom_record(const std::vector<std::string>& t);
    void bond_record(const std::vector<std::string>& t);

    Macromolecule* root;
    const char* file;
    std::string section;
    int counter = 0;
    std::unique_ptr<SMol> mol;
    int with_atoms = 0;   // molecules handed over that hold atoms
    int header_lines = 0;
    int num_atoms = 0, num_bonds = 0;
    bool small = false;
    std::vector<Atom*> atoms;   // one entry per atom record; null for a skipped one
    int bond_records = 0;
    int link = 7;   // an unknown type before any known one reads as "un"
};

void Mol2Reader::line(const std::string& text)
{
    if (!text.empty() && text[0] == '@') {
        static const char tag[] = "@<TRIPOS>";
        const bool tagged = text.compare(0, sizeof tag - 1, tag) == 0;
        const std::vector<std::string> t = tokens(tagged ? text.substr(sizeof tag - 1) : std::string());
        section = t.empty() ? std::string() : t[0];
        if (section == "MOLECULE")
            start_molecule();
        return;
    }
    const std::vector<std::string> t = tokens(text);
    if (t.empty() || t[0][0] == '#' || !mol)
        return;
    if (section == "MOLECULE")
        header_line(t);
    else if (section == "ATOM" && small && static_cast<int>(atoms.size()) < num_atoms)
        atom_record(t);
    else if (section == "BOND" && small && bond_records < num_bonds)
        bond_record(t);
}

void Mol2Reader::start_molecule()
{
    hand_over(root, mol, with_atoms);
    ++counter;
    mol.reset(new SMol("MOLECULE", counter, counter));
    header_lines = 0;
    num_atoms = num_bonds = 0;
    small = false;
    atoms.clear();
    bond_records = 0;
}

// The lines after "@<TRIPOS>MOLECULE": name, counts, molecule type.
void Mol2Reader::header_line(const std::vector<std::string>& t)
{
    ++header_lines;
    if (header_lines == 2) {
        if (!to_int(t[0], num_atoms) || (t.size() > 1 && !to_int(t[1], num_bonds))) {
            std::fprintf(stderr, "Warning! Unreadable counts line of molecule %d in %s: molecule left empty\n",
                         counter, file);
            num_atoms = num_bonds = 0;
        }
    } else if (header_lines == 3) {
        small = t[0] == "SMALL";
    }
}

// id name x y z type [subst_id [subst_name [charge]]]
void Mol2Reader::atom_record(const std::vector<std::string>& t)
{
    float pos[3];
    if (t.size() < 6 || !to_float(t[2], pos[0]) || !to_float(t[3], pos[1]) || !to_float(t[4], pos[2])) {
        std::fprintf(stderr, "Warning! Atom record %d of molecule %d in %s skipped: it cannot be read\n",
                     static_cast<int>(atoms.size()) + 1, counter, file);
        atoms.push_back(nullptr);
        return;
    }
    const std::string& type = t[5];
    float charge = 0.0f;
    if (t.size() > 8 && !to_float(t[8], charge))
        charge = 0.0f;
    char name[5] = {};
    for (std::size_t i = 0, n = 0; i < type.size() && i < 6 && n < 4; ++i)
        if (type[i] != '.')
            name[n++] = type[i];
    char key[3];
    symbol_key(type, key);
    const std::string resname = t.size() > 7 ? t[7] : std::string();
    Element* element = element_or_carbon(key, name, resname.c_str());
    Atom* atom = new Atom(element, pos, 0.0f, name, mol->getLimit(), 0.0f, charge);
    attach(mol.get(), atom);
    atoms.push_back(atom);
}

// id origin target type
void Mol2Reader::bond_record(const std::vector<std::string>& t)
{
    ++bond_records;
    int a = 0, b = 0;
    if (t.size() < 4 || !to_int(t[1], a) || !to_int(t[2], b)) {
        std::fprintf(stderr, "Warning! Bond record %d of molecule %d in %s skipped: it cannot be read\n",
                     bond_records, counter, file);
        return;
    }
    link = mol2_link_code(t[3], link);
    if (!bond_atoms(mol.get(), atoms, a, b, link))
        warn_bond(a, b, file);
}

// ---------------------------------------------------------------------------
// SDF (V2000 connection tables)

class SdfReader {
public:
    SdfReader(Macromolecule* root, const char* file) : root(root), file(file) {}
    void line(const std::string& text);
    bool failed() const { return false; }   // damaged records are skipped
    // A record without an end marker is dropped. Only one holding atoms is
    // worth a word: many files end with a blank line after the last "$$$$".
    // Several records read are named.
    void finish(bool refused)
    {
        if (refused)
            return;
        if (mol && mol->getLimit() > 0)
            std::fprintf(stderr, "Warning! Last record of %s has no end marker: it is not read\n", file);
        warn_molecules("ReadSDF", with_atoms, file);
    }

private:
    enum Step { header, skip, counts, atoms_step, bonds_step, rest };
    void end_record();
    void counts_line(const std::string& text);
    void atom_line(const std::string& text);
    void bond_line(const std::string& text);
    Step after_atoms() const { return num_bonds > 0 ? bonds_step : rest; }

    Macromolecule* root;
    const char* file;
    Step step = header;
    bool after_end = false;   // between "M  END" and "$$$$"
    int skipped = 0;
    int record = 0;
    int serial = 0;           // file-wide
    int num_atoms = 0, num_bonds = 0;
    int bond_records = 0;
    std::unique_ptr<SMol> mol;
    int with_atoms = 0;   // records handed over that hold atoms
    std::vector<Atom*> atoms;
};

void SdfReader::line(const std::string& text)
{
    const std::vector<std::string> t = tokens(text);
    const std::string first = t.empty() ? std::string() : t[0];
    if (first == "$$$$") {
        end_record();
        step = header;
        after_end = false;
        return;
    }
    if (first == "M" && t.size() > 1 && t[1] == "END") {
        end_record();
        after_end = true;
        return;
    }
    if (after_end)
        return;
    switch (step) {
    case header:
        ++record;
        mol.reset(new SMol(first.c_str(), record, record));
        atoms.clear();
        skipped = 0;
        step = skip;
        break;
    case skip:
        if (++skipped == 2)
            step = counts;
        break;
    case counts:
        counts_line(text);
        break;
    case atoms_step:
        atom_line(text);
        break;
    case bonds_step:
        bond_line(text);
        break;
    case rest:
        break;
    }
}

void SdfReader::end_record()
{
    hand_over(root, mol, with_atoms);
    step = rest;
}

// aaabbb...: atoms in columns 1-3, bonds in 4-6.
void SdfReader::counts_line(const std::string& text)
{
    if (!to_int(column(text, 1, 3), num_atoms) || !to_int(column(text, 4, 3), num_bonds) || num_atoms < 0 ||
        num_bonds < 0) {
        std::fprintf(stderr, "Warning! Unreadable counts line of record %d in %s: record left empty\n", record, file);
        num_atoms = num_bonds = 0;
    }
    bond_records = 0;
    step = num_atoms > 0 ? atoms_step : after_atoms();
}

// x, y, z in columns 1-10, 11-20, 21-30; element symbol in 32-34.
void SdfReader::atom_line(const std::string& text)
{
    float pos[3];
    bool ok = true;
    for (int k = 0; k < 3 && ok; ++k)
        ok = to_float(column(text, 1 + 10 * k, 10), pos[k]);
    if (!ok) {
        std::fprintf(stderr, "Warning! Atom line %d of record %d in %s skipped: it cannot be read\n",
                     static_cast<int>(atoms.size()) + 1, record, file);
        atoms.push_back(nullptr);
    } else {
        const std::string symbol = trimmed(column(text, 32, 3));
        std::fprintf(stderr, "%f|%f|%f %s\n", pos[0], pos[1], pos[2], symbol.c_str());
        char name[5] = "    ";
        std::memcpy(name, symbol.c_str(), symbol.size());
        std::fprintf(stderr, "{%s}\n", name);
        char key[3];
        symbol_key(symbol, key);
        Element* element = element_or_carbon(key, name, mol->getName());
        Atom* atom = new Atom(element, pos, 0.0f, name, serial++, 0.0f, 0.0f);
        attach(mol.get(), atom);
        atoms.push_back(atom);
    }
    if (static_cast<int>(atoms.size()) >= num_atoms)
        step = after_atoms();
}

// 111222ttt: first atom, second atom, bond type.
void SdfReader::bond_line(const std::string& text)
{
    ++bond_records;
    int a = 0, b = 0, type = 0;
    if (!to_int(column(text, 1, 3), a) || !to_int(column(text, 4, 3), b) || !to_int(column(text, 7, 3), type))
        std::fprintf(stderr, "Warning! Bond line %d of record %d in %s skipped: it cannot be read\n", bond_records,
                     record, file);
    else if (!bond_atoms(mol.get(), atoms, a, b, type))
        warn_bond(a, b, file);
    if (bond_records >= num_bonds)
        step = rest;
}

// Feeds every line of the file to the reader; see report_atoms for the
// result. False after open_message (a format with one %s for the name) when
// the file cannot be opened, and when the reader refuses a line. A NUL byte
// refuses the file: no structure file holds one, and a binary file or
// /dev/zero would otherwise be read on as long lines, forever for the device.
// Both messages name the file and say why: *said is then set.
template <class Reader>
bool read_structure_file(Macromolecule* m, const char* name, const char* open_message, Reader reader, bool* said)
{
    FilePtr f(std::fopen(name, "r"));
    if (!f) {
        std::fprintf(stderr, open_message, name);
        if (said != nullptr)
            *said = true;
        return false;
    }
    std::string text;
    int line_no = 0;
    for (TextLine got; !reader.failed() && (got = readTextLine(f.get(), text, kMaxLine)) != TextLine::End;) {
        ++line_no;
        if (got == TextLine::NulByte) {
            reader.finish(true);
            std::fprintf(stderr, "ERROR: %s line %d holds a NUL byte: it is no structure file\n", name, line_no);
            if (said != nullptr)
                *said = true;
            return false;
        }
        reader.line(text);
    }
    reader.finish(false);
    return !reader.failed() && report_atoms(m, name);
}

} // namespace

bool Macromolecule::readPDB(const char* name, bool* said)
{
    const std::string ext = fileExtension(name);
    const char* e = ext.c_str();
    if (ext.empty() || pdb_strcasecmp(e, ".pdb") == 0 || pdb_strcasecmp(e, ".ent") == 0 ||
        pdb_strcasecmp(e, ".pqr") == 0)
        return readPDB_pdb(name, said);
    if (pdb_strcasecmp(e, ".mol2") == 0)
        return readMol2(name, said);
    if (pdb_strcasecmp(e, ".sdf") == 0)
        return readSDF(name, said);
    std::fprintf(stderr,
                 "Unknown atomic structure datatype (%s). Please use .pdb, .ent, .pqr, .mol2 or .sdf extension\n", e);
    return false;
}

bool Macromolecule::readPDB_pdb(const char* name, bool* said)
{
    const std::string ext = fileExtension(name);
    const bool pqr = ext.empty() || ext == ".pqr";
    return read_structure_file(this, name, "    Can't open -%s- for reading: No such pdb file\n\n",
                               PdbReader(this, name, pqr), said);
}

bool Macromolecule::readMol2(const char* name, bool* said)
{
    return read_structure_file(this, name, "Can't open %s for reading: No such mol2 file\n", Mol2Reader(this, name),
                               said);
}

bool Macromolecule::readSDF(const char* name, bool* said)
{
    return read_structure_file(this, name, "Can't open %s for reading: No such sdf file\n", SdfReader(this, name),
                               said);
}
