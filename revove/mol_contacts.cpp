// Contacts between structures: collisions, clashes, the closest pair, the
// distance matrix, interface residue pairs and corresponding residues.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Macromolecule.h"
#include "pdbIter.h"

namespace {

// Pairs an atom with a copy of its position, read once, so the all-pairs loops below do not call
// getPosition again for every pair.
struct Placed {
    Atom* atom;
    float p[3];
};

// The atoms of m in walk order that keep(atom) accepts, with their positions.
template <class Keep>
std::vector<Placed> atomsOf(Macromolecule* m, Keep keep)
{
    pdbIter it(m, true, true, true, false);
    std::vector<Placed> out;
    // The list keeps the iterator's walk order. minDistance reports serials and distanceMatrix
    // stores pairs in this order.
    out.reserve(it.num_atom());
    for (it.pos_atom = 0; !it.gend_atom(); it.next_atom()) {
        Atom* a = it.get_atom();
        if (!keep(a))
            continue;
        out.push_back({a, {}});
        a->getPosition(out.back().p);
    }
    return out;
}

std::vector<Placed> allAtomsOf(Macromolecule* m)
{
    return atomsOf(m, [](Atom*) { return true; });
}

Atom* atomAt(PDB_Container* f, int k)
{
    // The cast presumes f holds atoms, that is a residue, nucleotide or small molecule. Any other
    // container gives a wrong pointer.
    return static_cast<Atom*>(f->getE(k));
}

// Squared distance of two atoms in single precision.
float squareDistance(Atom* a, Atom* b)
{
    float p[3], q[3];
    a->getPosition(p);
    b->getPosition(q);
    // sqrt_dist gives the squared distance here. Callers compare it with squared limits and take
    // the root only in minDistance.
    return sqrt_dist(p, q);
}

bool isProtium(const Atom* a)
{
    // An atom with no element counts as heavy, so count_clashes keeps it.
    return a->getElement() != nullptr && a->getElement()->symbol == H;
}

// The fragments (a small molecule counts as one) of m.
std::vector<PDB_Container*> fragmentsOf(Macromolecule* m, bool withSmallMolecules)
{
    pdbIter it(m, withSmallMolecules, true, true, false);
    std::vector<PDB_Container*> out;
    for (it.pos_fragment = 0; !it.gend_fragment(); it.next_fragment())
        out.push_back(it.get_fragment());
    return out;
}

// The first atom of f named name, or null.
Atom* namedAtom(PDB_Container* f, const char* name)
{
    const int k = f->getPosition(name);
    return k < 0 ? nullptr : atomAt(f, k);
}

// A malloc'ed copy of v; null when v is empty.
int* mallocCopy(const std::vector<int>& v, bool& failed)
{
    // An empty v leaves failed untouched. Zero contacts therefore give two null arrays inside a
    // valid block.
    if (v.empty())
        return nullptr;
    int* out = static_cast<int*>(std::malloc(v.size() * sizeof(int)));
    if (out == nullptr)
        failed = true;
    else
        std::memcpy(out, v.data(), v.size() * sizeof(int));
    return out;
}

bool sameName(PDB_Container* a, PDB_Container* b)
{
    return std::strcmp(a->getName(), b->getName()) == 0;
}

// Whether the fragments at i + step·s and j + step·s (s = 1, 2) carry the
// same names until either list ends.
bool neighboursAgree(const std::vector<PDB_Container*>& here, int i, const std::vector<PDB_Container*>& there, int j,
                     int step)
{
    for (int s = 1; s <= 2; ++s) {
        const int a = i + step * s, b = j + step * s;
        // A neighbour index outside either list counts as agreement and ends the check. For
        // example, i = 0 with step -1 gives a = -1 and returns true.
        if (a < 0 || b < 0 || a >= static_cast<int>(here.size()) || b >= static_cast<int>(there.size()))
            return true;
        if (!sameName(here[a], there[b]))
            return false;
    }
    return true;
}

// The fragment of mol2 matched to frag (index i of here) by relative():
// scans mol2 with the radius narrowing to each accepted candidate.
int bestMatch(const std::vector<PDB_Container*>& here, int i, const std::vector<PDB_Container*>& there, float radius,
              bool byName)
{
    int result = -1;
    // Only candidates closer than radius qualify. Each accepted one lowers best, so a later j must
    // be strictly closer to replace it.
    float best = radius * radius;
    for (int j = 0; j < static_cast<int>(there.size()); ++j) {
        float d = 0.0f;
        if (sameResidues(here[i], there[j], best, &d, byName)) {
            if (byName || (neighboursAgree(here, i, there, j, -1) && neighboursAgree(here, i, there, j, 1))) {
                result = j;
                best = d;
            }
        } else if (byName && d == -1.0f) {
            result = -2;
        }
    }
    return result;
}

} // namespace

bool Macromolecule::collision(Macromolecule* mol, float limit, float acc)
{
    // Only atoms with occupancy strictly above acc take part on either side. The first pair closer
    // than limit ends the search.
    auto occupied = [acc](Atom* a) { return a->getPdbocc() > acc; };
    const std::vector<Placed> here = atomsOf(this, occupied);
    const std::vector<Placed> there = atomsOf(mol, occupied);
    const float limit2 = limit * limit;
    for (const Placed& a : here)
        for (const Placed& b : there)
            if (limit2 > sqrt_dist(a.p, b.p))
                return true;
    return false;
}

int Macromolecule::count_clashes(Macromolecule* mol, float limit)
{
    auto heavy = [](Atom* a) { return !isProtium(a); };
    const std::vector<Placed> here = atomsOf(this, heavy);
    const std::vector<Placed> there = atomsOf(mol, heavy);
    const float limit2 = limit * limit;
    // This counts atom pairs, not atoms. One atom near three others adds 3.
    int count = 0;
    for (const Placed& a : here)
        for (const Placed& b : there)
            if (sqrt_dist(a.p, b.p) < limit2)
                ++count;
    return count;
}

float Macromolecule::minDistance(Macromolecule* mol, int* index1, int* index2)
{
    const std::vector<Placed> here = allAtomsOf(this);
    const std::vector<Placed> there = allAtomsOf(mol);
    // best is a squared distance. With no pair, the indices are left unwritten and the result is
    // sqrt(1e7), about 3162.3. The strict < keeps the first of equal pairs.
    float best = 1e7f;
    for (const Placed& a : here)
        for (const Placed& b : there) {
            const float d2 = sqrt_dist(a.p, b.p);
            if (d2 < best) {
                best = d2;
                *index1 = a.atom->getPdbSerial();
                *index2 = b.atom->getPdbSerial();
            }
        }
    return std::sqrt(best);
}

void Macromolecule::distanceMatrix(double** dmatrix)
{
    *dmatrix = nullptr;
    const std::vector<Placed> atoms = allAtomsOf(this);
    const std::int64_t n = static_cast<std::int64_t>(atoms.size());
    if (n < 2)
        return;
    // This is the packed upper triangle without the diagonal, n(n-1)/2 entries, checked against
    // size_t overflow before calloc. On any early return *dmatrix stays null.
    const std::uint64_t count = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n - 1) / 2;
    if (count > SIZE_MAX / sizeof(double))
        return;
    double* m = static_cast<double*>(std::calloc(static_cast<std::size_t>(count), sizeof(double)));
    if (m == nullptr)
        return;
    for (std::int64_t i = 0; i < n; ++i)
        for (std::int64_t j = i + 1; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) {
                const double d = atoms[i].p[k] - atoms[j].p[k];
                s += d * d;
            }
            // Pair (i, j), i < j, goes to row-major slot j + n·i − i(i+3)/2 − 1. For n = 4 the
            // pairs (0,1), (0,2), (0,3), (1,2), (1,3), (2,3) land at 0 to 5. For example, (1,3)
            // gives 3 + 4 − 2 − 1 = 4.
            m[j + n * i - i * (i + 3) / 2 - 1] = std::sqrt(s);
        }
    *dmatrix = m;
}

bool closeResidues(PDB_Container* res1, PDB_Container* res2, float square_distance, float square_limit)
{
    // An empty fragment on either side yields false.
    for (int a = 0; a < res1->getLimit(); ++a)
        for (int b = 0; b < res2->getLimit(); ++b) {
            const float d2 = squareDistance(atomAt(res1, a), atomAt(res2, b));
            if (d2 < square_distance)
                return true;
            // Distant fragments are rejected on their first atoms.
            if (a == 0 && b == 0 && d2 > square_limit)
                return false;
        }
    return false;
}

bool sameResidues(PDB_Container* res1, PDB_Container* res2, float square_distance, float* distance, bool name)
{
    const TElement kind = res1->getClass();
    if (kind != res2->getClass())
        return false;
    *distance = 0.0f;
    if (kind != pdb_residue && kind != pdb_nucleotide)
        return false;
    if (name && !sameName(res1, res2))
        return false;
    // The main atom is CA for residues and P for nucleotides, matched on the full four-character
    // name.
    const char* main = kind == pdb_residue ? " CA " : " P  ";
    Atom* a = namedAtom(res1, main);
    if (a == nullptr) {
        *distance = -1.0f;
        return false;
    }
    Atom* b = namedAtom(res2, main);
    if (b == nullptr)
        return false;
    const float d2 = squareDistance(a, b);
    // The negated test also rejects a NaN distance.
    if (!(d2 < square_distance))
        return false;
    *distance = d2;
    return true;
}

int** Macromolecule::getInterface(Macromolecule* mol2, float distance, int* numContacts, bool withHET)
{
    *numContacts = 0;
    // i and j index these walk-order fragment lists. Pair k is block[0][k], block[1][k], and each
    // array is released with free.
    const std::vector<PDB_Container*> here = fragmentsOf(this, withHET);
    const std::vector<PDB_Container*> there = fragmentsOf(mol2, withHET);
    const float square_distance = distance * distance;
    // The first-atom cut-off used by closeResidues. With distance 5 it is 625, so fragments whose
    // first atoms are more than 25 apart are skipped.
    const float square_limit = static_cast<float>((30.0 - distance) * (30.0 - distance));
    std::vector<int> first, second;
    for (int i = 0; i < static_cast<int>(here.size()); ++i)
        for (int j = 0; j < static_cast<int>(there.size()); ++j)
            if (closeResidues(here[i], there[j], square_distance, square_limit)) {
                first.push_back(i);
                second.push_back(j);
            }
    bool failed = false;
    int** block = static_cast<int**>(std::malloc(2 * sizeof(int*)));
    if (block == nullptr)
        return nullptr;
    block[0] = mallocCopy(first, failed);
    block[1] = mallocCopy(second, failed);
    // On any allocation failure, everything is freed and null is returned with *numContacts still
    // 0.
    if (failed) {
        std::free(block[0]);
        std::free(block[1]);
        std::free(block);
        return nullptr;
    }
    *numContacts = static_cast<int>(first.size());
    return block;
}

int* Macromolecule::relative(Macromolecule* mol2, const int* list, float distance, int total)
{
    const std::vector<PDB_Container*> here = fragmentsOf(this, false);
    const std::vector<PDB_Container*> there = fragmentsOf(mol2, false);
    // At least one slot is allocated, so total 0 still returns a non-null array for the caller to
    // free.
    int* result = static_cast<int*>(std::malloc(sizeof(int) * (total > 0 ? total : 1)));
    if (result == nullptr)
        return nullptr;
    for (int k = 0; k < total; ++k) {
        const int i = list[k];
        result[k] = -1;
        if (i < 0 || i >= static_cast<int>(here.size()))
            continue;
        // First pass: same name within distance. Then names are ignored and the radius widens to
        // distance + 3, + 6 and + 9, for example 2, 5, 8, 11. In those passes the two neighbours
        // on each side must agree by name. The loop stops at any result other than -1.
        result[k] = bestMatch(here, i, there, distance, true);
        // A renamed (mutated) residue is known by its neighbours' names.
        for (float extra = 3.0f; result[k] == -1 && extra <= 9.0f; extra += 3.0f)
            result[k] = bestMatch(here, i, there, distance + extra, false);
    }
    return result;
}
