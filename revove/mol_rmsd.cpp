/*
 * Computes root-mean-square deviations between two Macromolecule structures, either as they stand
 * or after an optimal rigid superposition, and derives per-atom Gaussian weights, atom masks and
 * per-fragment distance profiles. Atoms are paired by walk order, by identity (chain, residue
 * number, insertion code, name), by fragment index lists, by alignment strings or by boolean
 * masks. Each pairing feeds squared distances into an Accum or coordinates into a PointLists.
 * Superposition centres the pairs and builds their correlation matrix with setup_rotation, then
 * calculate_rotation_matrix diagonalises R·Rᵀ with jacobi3 to get the rotation and its residual.
 * The transform-free minRmsd instead solves the characteristic cubic of RᵀR in closed form.
 */
#include "mol_rmsd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "Macromolecule.h"
#include "Surface.h"
#include "pdbIter.h"

// Structures are paired through level iterators rather than the cursor walk:
// the atom order is the same, and comparing a structure with itself does not
// advance one shared cursor twice.

namespace {

// Writes position of a minus position of b into d, component by component in float.
void difference(Atom* a, Atom* b, float d[3])
{
    float p[3], q[3];
    a->getPosition(p);
    b->getPosition(q);
    for (int k = 0; k < 3; ++k)
        d[k] = p[k] - q[k];
}

// Squared distance: each square in single precision, summed in double.
double squaresF(Atom* a, Atom* b)
{
    float d[3];
    difference(a, b, d);
    double s = 0.0;
    for (float v : d)
        s += v * v;
    return s;
}

// Squared distance: squares formed and summed in double.
double squaresD(Atom* a, Atom* b)
{
    float d[3];
    difference(a, b, d);
    double s = 0.0;
    for (float v : d)
        s += static_cast<double>(v) * static_cast<double>(v);
    return s;
}

// Running sum of squared distances and the number of pairs added. Both rms forms return 0 while
// sum is zero, which also covers pairs == 0 and so avoids 0/0. rmsF narrows the sum to float
// before dividing.
struct Accum {
    double sum = 0.0;
    int pairs = 0;

    void add(double d2)
    {
        sum += d2;
        ++pairs;
    }
    float rmsF() const { return sum == 0.0 ? 0.0f : std::sqrt(static_cast<float>(sum) / pairs); }
    double rmsD() const { return sum == 0.0 ? 0.0 : std::sqrt(sum / pairs); }
};

// Pairs of a walk of n1 against one of n2 entries: in step until either ends,
// or (repeat_last) following the first, the second's last entry repeating.
int pairCount(int n1, int n2, bool repeat_last)
{
    // Example: n1 = 5, n2 = 3 gives 5 pairs with repeat_last and 3 without; n2 = 0 gives 0 either
    // way, so callers never clamp an index to n2 - 1 = -1.
    if (repeat_last)
        return n2 > 0 ? n1 : 0;
    return std::min(n1, n2);
}

// visit(i, atom i of a, its partner in b).
template <class Visit>
void forAtomPairs(pdbIter& a, pdbIter& b, bool repeat_last, Visit visit)
{
    // Positions are set directly rather than advanced, so a and b may be iterators over the same
    // molecule.
    const int n2 = b.num_atom();
    const int n = pairCount(a.num_atom(), n2, repeat_last);
    for (int i = 0; i < n; ++i) {
        a.pos_atom = i;
        // Clamps b's index once it runs past its last atom: with n2 = 3, i = 4 pairs with atom 2
        // of b.
        b.pos_atom = std::min(i, n2 - 1);
        visit(i, a.get_atom(), b.get_atom());
    }
}

// Element k of a fragment container, cast to Atom; the callers use it only on fragments whose
// elements are atoms.
Atom* atomOf(PDB_Container* holder, int k) { return static_cast<Atom*>(holder->getE(k)); }

// visit(atom of f1, its partner in f2), atoms in order.
template <class Visit>
void forFragmentPairs(PDB_Container* f1, PDB_Container* f2, bool repeat_last, Visit visit)
{
    // Same pairing rule as forAtomPairs, but over the element indices of two single fragments.
    const int n2 = f2->getLimit();
    const int n = pairCount(f1->getLimit(), n2, repeat_last);
    for (int k = 0; k < n; ++k)
        visit(atomOf(f1, k), atomOf(f2, std::min(k, n2 - 1)));
}

// The k-th atom of a marked in mask1 meets the k-th atom of b marked in mask2;
// visit(fragment index in a, atom index in a, atom of a, atom of b).
template <class Visit>
void forMaskedPairs(Macromolecule* a, Macromolecule* b, bool all_types, const bool* mask1, const bool* mask2,
                    Visit visit)
{
    // it1 is driven by forEachFragmentAtom, while it2 is advanced by hand from atom 0, so mask2 is
    // indexed by b's walk position.
    pdbIter it1(a, all_types, true, true, false);
    pdbIter it2(b, all_types, true, true, false);
    it2.pos_atom = 0;
    bool bRanOut = false;   // no marked atom of b is left for the rest
    // Example: mask1 marks atoms 0 and 2 of a, mask2 marks atoms 1 and 3 of b; the pairs are (a0,
    // b1) and (a2, b3).
    forEachFragmentAtom(it1, [&](int i, PDB_Container* f, int k) {
        if (bRanOut || !mask1[i])
            return;
        // Skips b's unmarked atoms until the next marked one or the end of b's walk.
        while (!it2.gend_atom() && !mask2[it2.pos_atom])
            it2.next_atom();
        if (it2.gend_atom()) {
            bRanOut = true;
            return;
        }
        // The fragment index passed on is read from it1's position as the walk leaves it.
        visit(it1.pos_fragment, i, atomOf(f, k), it2.get_atom());
        it2.next_atom();
    });
}

// What names an atom whatever the order of its file: chain, residue number,
// insertion code and atom name (its blanks left out, as files write names
// from column 13 or 14). A small molecule sits in no chain and has no
// insertion code.
using AtomIdentity = std::tuple<std::string, int, char, std::string>;

// Atoms of a small molecule get an empty chain and a blank insertion code. Other fragments take
// the chain name from the grandparent of the fragment, the holder of its segment, when both exist.
AtomIdentity identityOf(PDB_Container* fragment, Atom* a)
{
    std::string chain;
    char code = ' ';
    if (fragment->getClass() != pdb_smol) {
        PDB_Container* segment = fragment->getFather();
        PDB_Container* holder = segment != nullptr ? segment->getFather() : nullptr;
        if (holder != nullptr)
            chain = holder->getName();
        code = static_cast<Fragment*>(fragment)->get_letter();
    }
    return AtomIdentity(chain, fragment->getIdNumber(), code, nameWithoutBlanks(a->getPdbName()));
}

// The identities of m's atoms in walk order.
std::vector<AtomIdentity> identities(Macromolecule* m)
{
    // Walks all atom types, as the Macromolecule overloads do, so the i-th identity matches walk
    // index i.
    pdbIter it(m, true, true, true, false);
    std::vector<AtomIdentity> out;
    out.reserve(it.num_atom());
    forEachFragmentAtom(it, [&](int, PDB_Container* f, int k) { out.push_back(identityOf(f, atomOf(f, k))); });
    return out;
}

// Fragment k of the walk, or null when k names none (negative or too large).
PDB_Container* fragmentAt(pdbIter& it, int k)
{
    // Whether an out-of-range k yields null rests on pdbIter::get_fragment.
    it.pos_fragment = k;
    return it.get_fragment();
}

// Pair k compares fragment list[0][k] of a with fragment list[1][k] of b. A pair naming a missing
// fragment is skipped. Inside a pair the shorter second fragment repeats its last atom.
void addListPairs(Macromolecule* a, Macromolecule* b, const int* const* list, int total, Accum& acc)
{
    pdbIter it1(a, false, true, true, false);
    pdbIter it2(b, false, true, true, false);
    for (int k = 0; k < total; ++k) {
        PDB_Container* f1 = fragmentAt(it1, list[0][k]);
        PDB_Container* f2 = fragmentAt(it2, list[1][k]);
        if (f1 && f2)
            forFragmentPairs(f1, f2, true, [&](Atom* x, Atom* y) { acc.add(squaresF(x, y)); });
    }
}

// The caller's profile of n entries, or a new one when *p is null.
double* profileFor(double** p, int n, const char* message)
{
    // A buffer supplied by the caller is reused as it is. A new one holds at least one entry, so n
    // = 0 still asks malloc for a nonzero size. Either way it belongs to the caller, who releases
    // it with free.
    if (!*p) {
        *p = static_cast<double*>(std::malloc(sizeof(double) * std::max(n, 1)));
        check_pointer(*p, message);
    }
    return *p;
}

void identity(double U[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            U[i][j] = i == j ? 1.0 : 0.0;
}

// Paired coordinate lists of a superposition, reference and moving points
// side by side in one block.
class PointLists {
public:
    // ref[k] and mov[k] point into store, six doubles per pair, so store is never resized after
    // construction. Moving a PointLists keeps store's buffer and therefore these pointers; it is
    // built in place or moved, not copied.
    explicit PointLists(int capacity)
        : store(6 * static_cast<size_t>(capacity)), ref(capacity), mov(capacity)
    {
        weights.reserve(capacity);
        for (int k = 0; k < capacity; ++k) {
            ref[k] = &store[6 * static_cast<size_t>(k)];
            mov[k] = ref[k] + 3;
        }
    }

    // Pairs are appended in order, and weights.size() is the count so far; no more than capacity
    // pairs are added.
    void add(Atom* r, Atom* m, double w)
    {
        float p[3], q[3];
        r->getPosition(p);
        m->getPosition(q);
        const int k = static_cast<int>(weights.size());
        for (int i = 0; i < 3; ++i) {
            ref[k][i] = p[i];
            mov[k][i] = q[i];
        }
        weights.push_back(w);
    }

    // Minimal RMSD; the transform x' = U·x + t of the moving points in mdest.
    float superpose(float mdest[3][4], bool weighted)
    {
        // setup_rotation centres ref and mov in place, so the lists hold centred coordinates after
        // this call.
        const int n = static_cast<int>(weights.size());
        double mov_com[3], mov_to_ref[3], R[3][3], E0, U[3][3];
        setup_rotation(ref.data(), mov.data(), n, mov_com, mov_to_ref, R, &E0, weighted ? weights.data() : nullptr);
        // Should the eigen-decomposition fail: no rotation, and the residual
        // of the translation alone.
        identity(U);
        // Starts as the residual of translation alone, trace(R) being the overlap with U = I. It
        // is kept if calculate_rotation_matrix returns 0 without writing it.
        double residual = E0 - (R[0][0] + R[1][1] + R[2][2]);
        calculate_rotation_matrix(R, U, E0, &residual);
        for (int i = 0; i < 3; ++i) {
            double turned = 0.0;
            for (int j = 0; j < 3; ++j) {
                mdest[i][j] = static_cast<float>(U[i][j]);
                // The translation is t = (mov_com + mov_to_ref) − U·mov_com = ref_com − U·mov_com,
                // formed with the float-rounded U so that it matches the stored matrix.
                turned += mdest[i][j] * mov_com[j];
            }
            mdest[i][3] = static_cast<float>((mov_com[i] + mov_to_ref[i]) - turned);
        }
        // residual is E0 minus the summed singular values and E0 is half the weighted squared
        // spread, so 2·residual/n is the mean squared deviation; fabs guards against small
        // negative rounding.
        return n == 0 ? 0.0f : static_cast<float>(std::sqrt(std::fabs(2.0 * residual / n)));
    }

private:
    std::vector<double> store;
    std::vector<double*> ref, mov;
    std::vector<double> weights;
};

// Every atom of a is used; once b runs out its last atom repeats. profile[i] weights atom i of a's
// walk.
float superposeFollowing(Macromolecule* a, Macromolecule* b, float mdest[3][4], const double* profile)
{
    pdbIter it1(a, true, true, true, false);
    pdbIter it2(b, true, true, true, false);
    PointLists lists(it1.num_atom());
    forAtomPairs(it1, it2, true, [&](int i, Atom* x, Atom* y) { lists.add(x, y, profile ? profile[i] : 1.0); });
    return lists.superpose(mdest, profile != nullptr);
}

// Weights are indexed by a's walk index i, as forMaskedPairs reports it.
float superposeMasked(Macromolecule* a, Macromolecule* b, float mdest[3][4], const double* profile,
                      const bool* mask1, const bool* mask2, PointLists lists)
{
    forMaskedPairs(a, b, false, mask1, mask2,
                   [&](int, int i, Atom* x, Atom* y) { lists.add(x, y, profile ? profile[i] : 1.0); });
    return lists.superpose(mdest, profile != nullptr);
}

// Jacobi rotation of the pair of elements a[i][j], a[k][l].
void rotate(double a[3][3], int i, int j, int k, int l, double s, double tau)
{
    // g and h are read before either element is written, since each new value needs both old ones.
    const double g = a[i][j];
    const double h = a[k][l];
    a[i][j] = g - s * (h + g * tau);
    a[k][l] = h + s * (g - h * tau);
}

// A unit vector perpendicular to the unit vector a.
void perpendicular(const double* a, double* out)
{
    // Chooses the axis where a has its smallest component, so a × e stays far from zero length.
    // Example: a = (0, 0, 1) picks axis 0 and gives out = (0, 1, 0).
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(a[k]) < std::fabs(a[axis]))
            axis = k;
    double e[3] = {0.0, 0.0, 0.0};
    e[axis] = 1.0;
    cross(out, a, e);
    normalize(out);
}

double determinant(const double m[3][3])
{
    // Cofactor expansion along the first row.
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

}   // namespace

float Macromolecule::rmsd(Macromolecule* mol2)
{
    // Pairs in walk order up to the shorter molecule, with no superposition; squares are taken in
    // float.
    pdbIter it1(this, true, true, true, false);
    pdbIter it2(mol2, true, true, true, false);
    Accum acc;
    forAtomPairs(it1, it2, false, [&](int, Atom* a, Atom* b) { acc.add(squaresF(a, b)); });
    return acc.rmsF();
}

int Macromolecule::pairByIdentity(Macromolecule* mol2, std::vector<int>& partner)
{
    // Walk index in mol2 of each identity; -1 once it names a second atom or
    // has been taken.
    std::map<AtomIdentity, int> theirs;
    // A duplicate identity in mol2 is set to -1, so neither atom carrying it can be paired.
    const std::vector<AtomIdentity> ids2 = identities(mol2);
    for (int j = 0; j < static_cast<int>(ids2.size()); ++j) {
        const auto placed = theirs.emplace(ids2[j], j);
        if (!placed.second)
            placed.first->second = -1;
    }
    partner.clear();
    int unpaired = 0;
    // Example: an identity seen once in mol2 pairs with the first atom of this that carries it; a
    // second atom of this with the same identity finds -1 and counts as unpaired.
    for (const AtomIdentity& id : identities(this)) {
        const auto found = theirs.find(id);
        const int j = found != theirs.end() ? found->second : -1;
        if (j < 0)
            ++unpaired;
        else
            found->second = -1;
        partner.push_back(j);
    }
    return unpaired;
}

float Macromolecule::rmsd(Macromolecule* mol2, const std::vector<int>& partner)
{
    pdbIter it1(this, true, true, true, false);
    pdbIter it2(mol2, true, true, true, false);
    // Atoms of this beyond partner's length are not compared.
    const int n = std::min(it1.num_atom(), static_cast<int>(partner.size()));
    Accum acc;
    for (int i = 0; i < n; ++i) {
        it1.pos_atom = i;
        it2.pos_atom = partner[i];
        // Atoms whose lookup in mol2 yields no atom add nothing, neither to the sum nor to the
        // pair count.
        if (Atom* b = it2.get_atom())
            acc.add(squaresF(it1.get_atom(), b));
    }
    return acc.rmsF();
}

float Macromolecule::rmsd_bf(Macromolecule* mol2)
{
    Accum acc;
    {
        // The iterators are scoped so that they are destroyed before mol2->initAll() runs.
        pdbIter it1(this, true, true, true, false);
        pdbIter it2(mol2, true, true, true, false);
        forAtomPairs(it1, it2, false, [&](int, Atom* a, Atom* b) {
            const double d2 = squaresF(a, b);
            // Each atom of mol2 gets its distance to its partner as the B-factor; atoms of mol2
            // past the paired ones keep their old value.
            b->setPdbfact(static_cast<float>(std::sqrt(d2)));
            acc.add(d2);
        });
    }
    mol2->initAll();
    return acc.rmsF();
}

float Macromolecule::rmsd(Macromolecule* mol2, const int* const* list, int total)
{
    Accum acc;
    addListPairs(this, mol2, list, total, acc);
    return acc.rmsF();
}

float Macromolecule::rmsd(Macromolecule* mol2, const int* const* list, int total, Macromolecule* other1,
                          Macromolecule* other2, const int* const* list2, int total2)
{
    Accum acc;
    // Pairs from both list sets go into one accumulator, so the result is a single RMSD over the
    // union of pairs.
    addListPairs(this, mol2, list, total, acc);
    addListPairs(other1, other2, list2, total2, acc);
    return acc.rmsF();
}

float Macromolecule::rmsd(Macromolecule* mol2, const char* const* list)
{
    pdbIter it1(this, false, true, true, false);
    pdbIter it2(mol2, false, true, true, false);
    // Each string is one column per alignment position. A '0' is a gap that holds that structure's
    // fragment in place, and a column with no gap pairs the current fragments and advances both.
    it1.pos_fragment = 0;
    it2.pos_fragment = 0;
    const char* s1 = list[0];
    const char* s2 = list[1];
    Accum acc;
    // Every branch stops at the end of the shorter string.
    for (int k = 0;; ++k) {
        if (s1[k] == '0') {
            if (s2[k] == '\0')
                break;
            if (s2[k] == '1')
                it2.next_fragment();
        } else if (s2[k] == '0') {
            if (s1[k] == '\0')
                break;
            if (s1[k] == '1')
                it1.next_fragment();
        } else {
            if (s1[k] == '\0' || s2[k] == '\0')
                break;
            PDB_Container* f1 = it1.get_fragment();
            PDB_Container* f2 = it2.get_fragment();
            // Columns beyond the last fragment pair nothing.
            if (f1 && f2)
                forFragmentPairs(f1, f2, false, [&](Atom* a, Atom* b) { acc.add(squaresF(a, b)); });
            it1.next_fragment();
            it2.next_fragment();
        }
    }
    // Reports the number of atom pairs used on standard error.
    std::fprintf(stderr, "cont=%d\n", acc.pairs);
    return acc.rmsF();
}

float Macromolecule::rmsd(Macromolecule* mol2, const bool* mask1, const bool* mask2)
{
    Accum acc;
    // Squares are taken in float as in squaresF, but rmsD takes the root in double.
    forMaskedPairs(this, mol2, false, mask1, mask2, [&](int, int, Atom* a, Atom* b) {
        float d[3];
        difference(a, b, d);
        acc.add(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    });
    return static_cast<float>(acc.rmsD());
}

float Macromolecule::wrmsd2(Macromolecule* mol2, const double* weights)
{
    pdbIter it1(this, true, true, true, false);
    pdbIter it2(mol2, true, true, true, false);
    const int n1 = it1.num_atom();
    const int n2 = it2.num_atom();
    std::fprintf(stderr, "Msg(wrmsd2): mol= %d mol2= %d\n", n1, n2);
    // Equal atom counts are required, since weights[i] is read for every walk index i; a mismatch
    // ends the process with status 1.
    if (n1 != n2) {
        std::fprintf(stderr, "Msg(wrmsd2): Sorry, number of atoms mismatch: mol= %d mol2= %d\n", n1, n2);
        std::exit(1);
    }
    double sum = 0.0;
    double wsum = 0.0;
    forAtomPairs(it1, it2, false, [&](int i, Atom* a, Atom* b) {
        // Squares are formed in double; the result is √(Σ wᵢ dᵢ² / Σ wᵢ).
        sum += weights[i] * squaresD(a, b);
        wsum += weights[i];
    });
    return static_cast<float>(std::sqrt(sum / wsum));
}

void Macromolecule::gaussian_weight(Macromolecule* mol2, double** p_profile, double c)
{
    const int n1 = num_atoms();
    const int n2 = mol2->num_atoms();
    if (n1 != n2) {
        std::fprintf(stderr, "Msg(gaussian_weight): Sorry, different number of atoms %d and %d", n1, n2);
        std::exit(1);
    }
    double* profile = profileFor(p_profile, n1, "gaussian_weight weights profile allocation");
    pdbIter it1(this, true, true, true, false);
    pdbIter it2(mol2, true, true, true, false);
    // Example: d² = 4 and c = 4 give weight e⁻¹ ≈ 0.368; identical positions give 1.
    forAtomPairs(it1, it2, false, [&](int i, Atom* a, Atom* b) { profile[i] = std::exp(-squaresD(a, b) / c); });
}

void Macromolecule::gaussian_weight(Macromolecule* mol2, double** p_profile, const bool* mask1, const bool* mask2,
                                    double c)
{
    const int n = num_atoms();
    double* profile = profileFor(p_profile, n, "gaussian_weight weights profile allocation");
    // Atoms that the masks leave unpaired keep weight 0. This overload walks all atom types when
    // pairing.
    std::fill(profile, profile + n, 0.0);
    forMaskedPairs(this, mol2, true, mask1, mask2,
                   [&](int, int i, Atom* a, Atom* b) { profile[i] = std::exp(-squaresD(a, b) / c); });
}

// Turns a per-fragment mask into a per-atom mask that is true only for atoms named " CA " or " P
// " in a marked fragment. The array is from malloc, so the caller frees it.
bool* Macromolecule::maskres2maskatom(const bool* mask)
{
    const int n = num_atoms();
    bool* atoms = static_cast<bool*>(std::malloc(sizeof(bool) * std::max(n, 1)));
    if (!atoms) {
        std::printf("Msg(maskres2maskatom): Memory allocation failed!\nForcing exit!\n");
        std::exit(1);
    }
    pdbIter it(this, true, true, true, false);
    // Checked before filling, so that a longer walk cannot write past the array.
    if (it.num_atom() != n) {
        std::printf("Msg(maskres2maskatom): Number of atoms mismatch between alignment mask (%d) and macromolecule "
                    "(%d)!\nForcing exit!\n",
                    n, it.num_atom());
        std::exit(2);
    }
    forEachFragmentAtom(it, [&](int i, PDB_Container* f, int k) {
        const char* name = atomOf(f, k)->getPdbName();
        // mask is indexed by the fragment position of it as forEachFragmentAtom leaves it, so it
        // needs one entry per fragment.
        atoms[i] = (std::strncmp(name, " CA ", 4) == 0 || std::strncmp(name, " P  ", 4) == 0) && mask[it.pos_fragment];
    });
    return atoms;
}

double Macromolecule::dist_profile(Macromolecule* mol2, double** profile, const bool* mask1, const bool* mask2)
{
    pdbIter it1(this, true, true, true, false);
    // The profile has one entry per fragment of this; a new buffer follows the same rules as
    // profileFor, but its allocation failure ends the process.
    const int nfrag = it1.num_fragment();
    if (!*profile) {
        *profile = static_cast<double*>(std::malloc(sizeof(double) * std::max(nfrag, 1)));
        if (!*profile) {
            std::printf("Msg(dist_profile): Unable to allocate memory!");
            std::exit(1);
        }
    }
    double* p = *profile;
    std::fill(p, p + nfrag, 0.0);
    Accum acc;
    if (mask1) {
        // With masks, p[r] is the distance of a marked pair in fragment r; when a fragment has
        // several, the last one stays. The return value is the RMSD over all marked pairs.
        forMaskedPairs(this, mol2, false, mask1, mask2, [&](int r, int, Atom* a, Atom* b) {
            const double d2 = squaresD(a, b);
            p[r] = std::sqrt(d2);
            acc.add(d2);
        });
        return acc.rmsD();
    }
    pdbIter it2(mol2, true, true, true, false);
    // Without masks, fragment r of each molecule pairs atom by atom up to the shorter one. p[r] is
    // their mean distance, and the return value is the RMSD over every pair.
    const int n = std::min(nfrag, it2.num_fragment());
    for (int r = 0; r < n; ++r) {
        double dsum = 0.0;
        int count = 0;
        forFragmentPairs(fragmentAt(it1, r), fragmentAt(it2, r), false, [&](Atom* a, Atom* b) {
            const double d2 = squaresD(a, b);
            dsum += std::sqrt(d2);
            ++count;
            acc.add(d2);
        });
        // A fragment pair without atoms keeps 0 rather than 0/0.
        if (count > 0)
            p[r] = dsum / count;
    }
    return acc.rmsD();
}

float Macromolecule::minRmsd(Macromolecule* mol2, float mdest[3][4])
{
    // Unweighted superposition over all atoms in walk order; the transform of mol2 onto this goes
    // in mdest.
    return superposeFollowing(this, mol2, mdest, nullptr);
}

float Macromolecule::minWRmsd(Macromolecule* mol2, float mdest[3][4], const double* profile)
{
    return superposeFollowing(this, mol2, mdest, profile);
}

float Macromolecule::minRmsd(Macromolecule* mol2, float mdest[3][4], const bool* mask1, const bool* mask2)
{
    // The temporary is built directly in superposeMasked's parameter, so the pointers into its
    // store are not copied.
    return superposeMasked(this, mol2, mdest, nullptr, mask1, mask2, PointLists(num_atoms()));
}

float Macromolecule::minWRmsd(Macromolecule* mol2, float mdest[3][4], const double* profile, const bool* mask1,
                              const bool* mask2)
{
    try {
        // A std::bad_alloc from building or filling the lists ends the process instead of
        // propagating.
        PointLists lists(num_atoms());
        return superposeMasked(this, mol2, mdest, profile, mask1, mask2, std::move(lists));
    } catch (const std::bad_alloc&) {
        std::printf("Msg(minWRmsd): Memory allocation failed! Forcing exit!\n");
        std::exit(1);
    }
}

// Computes the minimal RMSD in closed form without building a rotation. The eigenvalues of M = RᵀR
// are the squared singular values of the centred correlation matrix R, found from its
// characteristic cubic, and RMSD² = E/n − 2(σ₁ + σ₂ ± σ₃). The smallest root is signed by det R to
// exclude reflections.
float Macromolecule::minRmsd(Macromolecule* mol2)
{
    float c1[3], c2[3];
    geoCenter(c1);
    mol2->geoCenter(c2);
    pdbIter it1(this, true, true, true, false);
    pdbIter it2(mol2, true, true, true, false);
    // Centred pairs: the correlation matrix and the sum of squared spreads.
    double R[3][3] = {};
    double E = 0.0;
    int n = 0;
    // Pairs follow the first structure's walk, with mol2's last atom repeating, and each is
    // centred on its own structure's geometric centre.
    forAtomPairs(it1, it2, true, [&](int, Atom* a, Atom* b) {
        float p1[3], p2[3];
        a->getPosition(p1);
        b->getPosition(p2);
        double d1[3], d2[3];
        for (int k = 0; k < 3; ++k) {
            d1[k] = static_cast<double>(p1[k]) - c1[k];
            d2[k] = static_cast<double>(p2[k]) - c2[k];
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                R[i][j] += d1[i] * d2[j];
        E += dot(d1, d1) + dot(d2, d2);
        ++n;
    });
    if (n == 0)
        return 0.0f;
    for (auto& row : R)
        for (double& v : row)
            v /= n;
    const double det = determinant(R);
    // A near-singular R returns 20000 rather than a distance.
    if (std::fabs(det) <= 1e-24)
        return 20000.0f;
    const double s = det < 0.0 ? -1.0 : 1.0;
    double M[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            M[i][j] = R[0][i] * R[0][j] + R[1][i] * R[1][j] + R[2][i] * R[2][j];
    // a, b and c are the trace, the sum of principal 2×2 minors and the determinant of M, the
    // coefficients of λ³ − aλ² + bλ − c.
    const double a = M[0][0] + M[1][1] + M[2][2];
    const double b = M[0][0] * M[1][1] + M[0][0] * M[2][2] + M[1][1] * M[2][2] - M[0][1] * M[0][1] -
                     M[0][2] * M[0][2] - M[1][2] * M[1][2];
    const double c = determinant(M);
    const double Q = (a * a - 3.0 * b) / 9.0;
    const double P = (27.0 * c + 2.0 * a * a * a - 9.0 * a * b) / 54.0;
    // A cubic with P² > Q³ has no three real roots in this form, and the method returns 1 for it.
    if (P * P > Q * Q * Q)
        return 1.0f;
    // Three equal roots give Q = P = 0; rounding may push the cosine past ±1.
    const double rootQ = std::sqrt(Q);
    const double cosine = Q > 0.0 ? std::clamp(P / (rootQ * rootQ * rootQ), -1.0, 1.0) : 0.0;
    const double theta = std::acos(cosine);
    // The three eigenvalues in trigonometric form, spaced a third of a period apart in the angle.
    const double x[3] = {2.0 * rootQ * std::cos(theta / 3.0) + a / 3.0,
                         2.0 * rootQ * std::cos((theta + 6.2831854) / 3.0) + a / 3.0,
                         2.0 * rootQ * std::cos((theta - 6.2831854) / 3.0) + a / 3.0};
    const int smallest = static_cast<int>(std::min_element(x, x + 3) - x);
    double roots = 0.0;
    for (int k = 0; k < 3; ++k)
        roots += (k == smallest ? s : 1.0) * std::sqrt(std::fabs(x[k]));
    // E/n is the mean of both squared spreads; fabs absorbs small negative rounding before the
    // root.
    return static_cast<float>(std::sqrt(std::fabs(E / n - 2.0 * roots)));
}

void setup_rotation(double** ref_xlist, double** mov_xlist, int n_list, double* mov_com, double* mov_to_ref,
                    double R[3][3], double* E0, const double* weights)
{
    // Computes weighted centres, shifts both lists onto their centres in place, and builds R = Σ
    // w·mov·refᵀ and E0 = ½ Σ w(|mov|² + |ref|²). A null weights means weight 1 for each point.
    double ref_com[3] = {0.0, 0.0, 0.0};
    double wsum = 0.0;
    for (int i = 0; i < 3; ++i)
        mov_com[i] = 0.0;
    for (int n = 0; n < n_list; ++n) {
        const double w = weights ? weights[n] : 1.0;
        for (int i = 0; i < 3; ++i) {
            mov_com[i] += w * mov_xlist[n][i];
            ref_com[i] += w * ref_xlist[n][i];
        }
        wsum += w;
    }
    for (int i = 0; i < 3; ++i) {
        // With zero total weight the centres stay as the raw sums rather than dividing by zero.
        if (wsum != 0.0) {
            mov_com[i] /= wsum;
            ref_com[i] /= wsum;
        }
        mov_to_ref[i] = ref_com[i] - mov_com[i];
    }
    *E0 = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            R[i][j] = 0.0;
    for (int n = 0; n < n_list; ++n) {
        const double w = weights ? weights[n] : 1.0;
        double* mov = mov_xlist[n];
        double* ref = ref_xlist[n];
        for (int i = 0; i < 3; ++i) {
            mov[i] -= mov_com[i];
            ref[i] -= ref_com[i];
        }
        *E0 += w * (dot(mov, mov) + dot(ref, ref));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                R[i][j] += w * mov[i] * ref[j];
    }
    *E0 *= 0.5;
}

// Cyclic Jacobi diagonalisation of a symmetric 3×3 matrix. Eigenvalues go in d and eigenvectors in
// the columns of v, while the off-diagonal part of a is overwritten. It returns 1 once the
// off-diagonal sum is exactly zero, and 0 after 50 sweeps without that.
int jacobi3(double a[3][3], double* d, double v[3][3], int* n_rot)
{
    double b[3], z[3];
    identity(v);
    for (int p = 0; p < 3; ++p) {
        b[p] = d[p] = a[p][p];
        z[p] = 0.0;
    }
    *n_rot = 0;
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double sm = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
        if (sm == 0.0)
            return 1;
        // During the first three sweeps only elements above a threshold are rotated; later sweeps
        // rotate any nonzero element.
        const double tresh = sweep < 3 ? 0.2 * sm / 9.0 : 0.0;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                const double g = 100.0 * std::fabs(a[p][q]);
                // After four sweeps, an element too small to change either diagonal entry in
                // floating point is set to zero without a rotation.
                if (sweep > 3 && std::fabs(d[p]) + g == std::fabs(d[p]) && std::fabs(d[q]) + g == std::fabs(d[q])) {
                    a[p][q] = 0.0;
                } else if (std::fabs(a[p][q]) > tresh) {
                    double h = d[q] - d[p];
                    double t;
                    // When h dwarfs a[p][q], t ≈ a[p][q]/h avoids overflow in theta².
                    if (std::fabs(h) + g == std::fabs(h)) {
                        t = a[p][q] / h;
                    } else {
                        const double theta = 0.5 * h / a[p][q];
                        t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
                        if (theta < 0.0)
                            t = -t;
                    }
                    const double c = 1.0 / std::sqrt(1.0 + t * t);
                    const double s = t * c;
                    const double tau = s / (1.0 + c);
                    h = t * a[p][q];
                    z[p] -= h;
                    z[q] += h;
                    d[p] -= h;
                    d[q] += h;
                    a[p][q] = 0.0;
                    for (int j = 0; j < p; ++j)
                        rotate(a, j, p, j, q, s, tau);
                    for (int j = p + 1; j < q; ++j)
                        rotate(a, p, j, j, q, s, tau);
                    for (int j = q + 1; j < 3; ++j)
                        rotate(a, p, j, q, j, s, tau);
                    for (int j = 0; j < 3; ++j)
                        rotate(v, j, p, j, q, s, tau);
                    ++*n_rot;
                }
            }
        }
        // Diagonal updates gather in z during a sweep and are folded into b afterwards, which
        // limits rounding drift in d.
        for (int p = 0; p < 3; ++p) {
            b[p] += z[p];
            d[p] = b[p];
            z[p] = 0.0;
        }
    }
    return 0;
}

int diagonalize_symmetric(double matrix[3][3], double eigen_vec[3][3], double* eigenval)
{
    double vec[3][3];
    int n_rot;
    // A 0 from jacobi3 is passed on and leaves the outputs unsorted.
    if (!jacobi3(matrix, eigenval, vec, &n_rot))
        return 0;
    // Selection sort into descending eigenvalues, moving the matching columns of vec with them;
    // ties move the later index forward.
    for (int i = 0; i < 2; ++i) {
        int k = i;
        for (int j = i + 1; j < 3; ++j)
            if (eigenval[j] >= eigenval[k])
                k = j;
        if (k != i) {
            std::swap(eigenval[i], eigenval[k]);
            for (auto& row : vec)
                std::swap(row[i], row[k]);
        }
    }
    // Transposed so that eigen_vec[i] is the i-th eigenvector as a row.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            eigen_vec[i][j] = vec[j][i];
    return 1;
}

// Builds the rotation U = Σ lₖ rₖᵀ from the eigenvectors rₖ of R·Rᵀ, with lₖ = Rᵀrₖ normalised,
// and sets residual = E0 minus the singular values, the smallest one signed. It returns 0 without
// writing U or residual if diagonalisation fails.
int calculate_rotation_matrix(double R[3][3], double U[3][3], double E0, double* residual)
{
    double RR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            RR[i][j] = R[i][0] * R[j][0] + R[i][1] * R[j][1] + R[i][2] * R[j][2];
    double r[3][3], lambda[3];
    if (!diagonalize_symmetric(RR, r, lambda))
        return 0;
    // Replacing the third eigenvector with r0 × r1 makes the r basis right-handed.
    cross(r[2], r[0], r[1]);
    double l[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            l[i][j] = r[i][0] * R[0][j] + r[i][1] * R[1][j] + r[i][2] * R[2][j];
    // Where R loses rank (a single point, collinear points) a left vector
    // vanishes; any completion to an orthonormal set is then optimal.
    const double len0 = std::sqrt(dot(l[0], l[0]));
    const double len1 = std::sqrt(dot(l[1], l[1]));
    if (len0 == 0.0)
        std::copy(r[0], r[0] + 3, l[0]);
    else
        normalize(l[0]);
    // A second vector that is tiny next to the first is replaced by a perpendicular one.
    if (len1 <= 1e-6 * len0)
        perpendicular(l[0], l[1]);
    else
        normalize(l[1]);
    // The sign of l2 against l0 × l1 tells a reflection; its length does not matter.
    double v[3];
    cross(v, l[0], l[1]);
    // When sigma is −1 the best proper rotation cannot reach the reflected optimum, so the
    // smallest singular value is subtracted with a minus sign in the residual.
    const double sigma = dot(v, l[2]) < 0.0 ? -1.0 : 1.0;
    std::copy(v, v + 3, l[2]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            U[i][j] = l[0][i] * r[0][j] + l[1][i] * r[1][j] + l[2][i] * r[2][j];
    *residual = E0 - std::sqrt(std::fabs(lambda[0])) - std::sqrt(std::fabs(lambda[1])) -
                sigma * std::sqrt(std::fabs(lambda[2]));
    return 1;
}

// Divides a in place by its length; it has no branch for a zero-length vector.
void normalize(double* a)
{
    const double len = std::sqrt(dot(a, a));
    for (int i = 0; i < 3; ++i)
        a[i] /= len;
}

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Writes b × c into a; each component is stored right after it is computed.
void cross(double* a, const double* b, const double* c)
{
    a[0] = b[1] * c[2] - b[2] * c[1];
    a[1] = b[2] * c[0] - b[0] * c[2];
    a[2] = b[0] * c[1] - b[1] * c[0];
}
