/*
 * Tests atom positions against selection rules. Each Condition holds five inclusive index ranges,
 * one per level, and an optional name list. fitCondition accepts a position only when every range
 * holds and, if names are listed, the name matches. Conditions owns its rules in the order they
 * were added.
 */
#include "Conditions.h"

#include "Atomo.h"

Condition::Condition(int lP, int hP, int lS, int hS, int lCh, int hCh, int lR, int hR, int lA, int hA)
    : lowP(lP), highP(hP), lowS(lS), highS(hS), lowCh(lCh), highCh(hCh), lowR(lR), highR(hR), lowA(lA), highA(hA)
{
}

void Condition::add(const char* cad)
{
    if (cad)
        atoms.emplace_back(cad);
}

bool Condition::inRange(int low, int high, int pos)
{
    // -1 leaves an end open. With low 2 and high -1, position 1 fails and any position from 2 up
    // passes.
    if (low != -1 && pos < low)
        return false;
    return high == -1 || pos <= high;
}

bool Condition::fitCondition(int posP, int posS, int posCh, int posR, int posA, const char* cad) const
{
    if (!isValidP(posP) || !isValidS(posS) || !isValidCh(posCh) || !isValidR(posR) || !isValidA(posA))
        return false;
    return atoms.empty() || namesHold(cad);
}

bool Condition::namesHold(const char* cad) const
{
    const std::string bare = withoutBlanks ? nameWithoutBlanks(cad) : std::string();
    for (const std::string& name : atoms)
        if (withoutBlanks ? nameWithoutBlanks(name.c_str()) == bare : name == cad)
            return true;
    return false;
}

void Conditions::add(Condition* c)
{
    list.push_back(std::unique_ptr<Condition>(c));
}

Condition* Conditions::getCondition(int i) const
{
    return i >= 0 && i < getLimit() ? list[i].get() : nullptr;
}
