#ifndef ZLM_CONDITIONS_H
#define ZLM_CONDITIONS_H

// Rules of the atom selections (Macromolecule::select and friends).
#include <memory>
#include <string>
#include <vector>

// One rule: inclusive index ranges for the molecule, segment, chain, residue
// and atom levels (-1 opens an end; any other negative number is an ordinary
// bound) and an optional list of atom names.
class Condition {
public:
    Condition(int lP, int hP, int lS, int hS, int lCh, int hCh, int lR, int hR, int lA, int hA);

    // Appends a copy of the atom name cad (held whole, whatever its length).
    void add(const char* cad);
    // Names are then compared with their blanks left out, so that "CA  "
    // (written from column 13) fits " CA ".
    void compareWithoutBlanks() { withoutBlanks = true; }

    bool isValidP(int pos) const { return inRange(lowP, highP, pos); }
    bool isValidS(int pos) const { return inRange(lowS, highS, pos); }
    bool isValidCh(int pos) const { return inRange(lowCh, highCh, pos); }
    bool isValidR(int pos) const { return inRange(lowR, highR, pos); }
    bool isValidA(int pos) const { return inRange(lowA, highA, pos); }

    // All five ranges fit and, when the rule holds names, cad equals one of
    // them (with compareWithoutBlanks, once the blanks of both are left out).
    bool fitCondition(int posP, int posS, int posCh, int posR, int posA, const char* cad) const;

private:
    static bool inRange(int low, int high, int pos);
    bool namesHold(const char* cad) const;

    std::vector<std::string> atoms;
    bool withoutBlanks = false;
    int lowP, highP, lowS, highS, lowCh, highCh, lowR, highR, lowA, highA;
};

// An ordered rule set; it owns its rules.
class Conditions {
public:
    Conditions() = default;
    Conditions(const Conditions&) = delete;
    Conditions& operator=(const Conditions&) = delete;

    // Appends c and takes it over.
    void add(Condition* c);
    // Rule i, or null outside 0 to getLimit() - 1.
    Condition* getCondition(int i) const;
    int getLimit() const { return static_cast<int>(list.size()); }

private:
    std::vector<std::unique_ptr<Condition>> list;
};

#endif
