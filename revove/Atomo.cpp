/*
 * Implements the atom nodes of the structure tree: father links, atom construction, position
 * edits, names, the molecule-type lookup and the bond list. Positions live in a Tcoor but go in
 * and out as float[3]. Names pass through copyName, which cuts them to the 4 characters pdbName
 * holds. An atom built from a type row gets its element through typeElement, so it always has an
 * element row.
 */
#include "Atomo.h"

#include <algorithm>
#include <cctype>

#include "container.h"

void copyName(char* dst, const char* src, unsigned size)
{
    unsigned i = 0;
    // size must be at least 1, as dst[i] is written after the loop even when nothing is copied;
    // with size 5, "CA1XYZ" becomes "CA1X".
    for (; src != nullptr && i + 1 < size && src[i] != '\0'; ++i)
        dst[i] = src[i];
    dst[i] = '\0';
}

PDB_Container* PDB_Contained::getFather() const
{
    // setFather accepts any pointer and this cast takes it back as a container, so only containers
    // may be set.
    return static_cast<PDB_Container*>(father);
}

bool PDB_Contained::setFather(void* f)
{
    father = f;
    return true;
}

namespace {

// Element of a type row; a row with no element (99) falls back to the first
// letter of the PDB name, then to carbon, so every atom has a table row.
Element* typeElement(int row, const char* name)
{
    if (Element* e = Table_Elements::getElement(row))
        return e;
    // Only the first letter counts: " OD1" is looked up as "O "; if that fails the loop stops and
    // row 0, the default constructor's row, is used.
    for (const char* p = name; p != nullptr && *p != '\0'; ++p) {
        if (std::isalpha(static_cast<unsigned char>(*p))) {
            const char text[3] = {static_cast<char>(std::toupper(static_cast<unsigned char>(*p))), ' ', '\0'};
            if (Element* e = Table_Elements::getElement(text))
                return e;
            break;
        }
    }
    return Table_Elements::getElement(0);
}

} // namespace

Atom::Atom()
    : element(Table_Elements::getElement(0)), charge(0.0f), position{0.0f, 0.0f, 0.0f}, pdbSerialNumber(0),
      pdbName(" C  "), pdbocc(0.0f), pdbfact(0.0f)
{
}

Atom::Atom(Element* e, const float* pos, float charge, const char* name, int serial, float occ, float fact)
    : element(e), charge(charge), position{pos[0], pos[1], pos[2]}, pdbSerialNumber(serial), pdbName(),
      pdbocc(occ), pdbfact(fact)
{
    setPdbName(name);
}

Atom::Atom(const Atom_type& type, const char* name, const float* pos, int serial)
    : Atom(typeElement(type.at, name), pos, type.chrge, name, serial, 1.0f, 1.0f)
{
}

Atom::Atom(const Atom* a)
    : element(a->element), charge(a->charge), position(a->position), pdbSerialNumber(a->pdbSerialNumber),
      pdbName(), pdbocc(a->pdbocc), pdbfact(a->pdbfact)
{
    copyName(pdbName, a->pdbName, sizeof pdbName);
}

void Atom::getPosition(float* out) const
{
    out[0] = position.x;
    out[1] = position.y;
    out[2] = position.z;
}

void Atom::setPosition(const float* in)
{
    position = {in[0], in[1], in[2]};
}

void Atom::setPdbName(const char* name)
{
    copyName(pdbName, name, sizeof pdbName);
}

bool Atom::move(const float* offset)
{
    position.x += offset[0];
    position.y += offset[1];
    position.z += offset[2];
    return true;
}

bool Atom::moven(const float* offset)
{
    position.x -= offset[0];
    position.y -= offset[1];
    position.z -= offset[2];
    return true;
}

TMOL Atom::getMolType()
{
    PDB_Container* f = getFather();
    // An atom not adopted by any container has type tmol_null.
    return f != nullptr ? f->getMolType() : tmol_null;
}

bool isHydrogen(const Atom* a)
{
    const Element* e = a->getElement();
    return e != nullptr && (e->symbol == H || e->symbol == D);
}

std::string nameWithoutBlanks(const char* name)
{
    std::string kept;
    // name must not be null; "  CA " gives "CA".
    for (; *name != '\0'; ++name)
        if (*name != ' ')
            kept.push_back(*name);
    return kept;
}

Bond* Atom::getBond(int i) const
{
    return i >= 0 && i < get_numBonds() ? bonds[i] : nullptr;
}

void Atom::insertBond(Bond* b)
{
    // Duplicates are kept; removeBond drops only the first match.
    bonds.push_back(b);
}

bool Atom::removeBond(Bond* b)
{
    auto it = std::find(bonds.begin(), bonds.end(), b);
    if (it == bonds.end())
        return false;
    bonds.erase(it);
    return true;
}
