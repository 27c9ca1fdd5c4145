// Residue-level views: names, sequence, secondary structure from the C-alpha
// trace, the occupancy test for surface areas and backbone coordinate lists.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Macromolecule.h"
#include "ResIni.h"
#include "pdbIter.h"

namespace {

// One position of the C-alpha trace and the fragment (or small molecule) holding it.
struct TracePoint {
    Atom* atom;
    PDB_Container* holder;
};

bool named(Atom* a, const char* name)
{
    return std::strcmp(a->getPdbName(), name) == 0;
}

// The atoms named " CA ", in walk order.
std::vector<TracePoint> caTrace(Macromolecule* m)
{
    pdbIter it(m, true, true, true, false);
    std::vector<TracePoint> trace;
    forEachFragmentAtom(it, [&](int, PDB_Container* f, int k) {
        Atom* a = static_cast<Atom*>(f->getE(k));
        if (named(a, " CA "))
            trace.push_back({a, f});
    });
    return trace;
}

// The holder as a residue or nucleotide, or null for a small molecule.
Fragment* fragmentOf(PDB_Container* holder)
{
    const TElement kind = holder->getClass();
    return kind == pdb_residue || kind == pdb_nucleotide ? static_cast<Fragment*>(holder) : nullptr;
}

// A malloc'ed, terminated copy of text; null without memory.
char* mallocString(const std::string& text)
{
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out != nullptr)
        std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// One-letter name of the first template whose name matches the first three
// characters of name; 'X' for none.
char letterOf(const char* name)
{
    for (int t = 0; t < NUM_TEMPLATES; ++t)
        if (std::strncmp(name, AA[t].aa_name3, 3) == 0)
            return AA[t].aa_name1;
    return 'X';
}

// Appends to list the positions of the atoms whose names are among names,
// in walk order; stops after the first atom named stopAfter (when not null).
void appendNamed(Macromolecule* m, std::vector<Tcoor>& list, std::initializer_list<const char*> names,
                 const char* stopAfter)
{
    pdbIter it(m, true, true, true, false);
    for (it.pos_atom = 0; !it.gend_atom(); it.next_atom()) {
        Atom* a = it.get_atom();
        for (const char* name : names)
            if (named(a, name)) {
                float p[3];
                a->getPosition(p);
                list.push_back({p[0], p[1], p[2]});
                break;
            }
        if (stopAfter != nullptr && named(a, stopAfter))
            return;
    }
}

// ---- secondary structure ----

typedef double ShapeRow[4];

// Shape of the trace around position i: columns 0-2 measure how far the
// second differences are from those of three kinds of helix, column 3 how
// far the first differences are from a straight line. The window runs
// forwards, or backwards in the last four rows; a row whose window would
// reach outside the trace (traces of five to seven positions) has no value.
void shapeRow(const std::vector<TracePoint>& trace, int i, ShapeRow row)
{
    const int n = static_cast<int>(trace.size());
    if (i >= n - 4 && i < 4) {
        for (int c = 0; c < 4; ++c)
            row[c] = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    float w[5][3];
    for (int m = 0; m < 5; ++m)
        trace[i < n - 4 ? i + m : i - m].atom->getPosition(w[m]);
    double sums[4] = {0.0, 0.0, 0.0, 0.0};
    for (int x = 0; x < 3; ++x) {
        const float s1 = w[2][x] - 2.0f * w[1][x] + w[0][x];
        const float s2 = w[3][x] - 2.0f * w[2][x] + w[1][x];
        const float s3 = w[4][x] - 2.0f * w[3][x] + w[2][x];
        // Zero denominators give infinities or not-a-number, which no threshold accepts.
        const float b = s1 / s2, a = s3 / s2, f = (w[3][x] - w[1][x]) / (w[2][x] - w[0][x]);
        const double terms[4] = {(b + 2.881525456) / (a - 2.532088887) + 1.0, (b + 1.0) / a + 1.0,
                                 (b - 3.513337098) / (a + 3.228707461) + 1.0, f - 1.0};
        for (int c = 0; c < 4; ++c)
            sums[c] += terms[c] * terms[c];
    }
    for (int c = 0; c < 4; ++c)
        row[c] = std::sqrt(sums[c]);
}

// Mean of the two smallest values of column p over rows start down to end.
float windowScore(const ShapeRow* d, int p, int start, int end)
{
    float min1, min2;
    aux_min_w(d, p, start, start, end, &min1, &min2);
    return (min1 + min2) / 2;
}

// 'H' when a helix column, else 'E' when the strand column, is small over its window.
char scoreOf(const ShapeRow* d, int start, int helixEnd, int strandEnd)
{
    for (int p = 0; p < 3; ++p)
        if (windowScore(d, p, start, helixEnd) < 0.3f)
            return 'H';
    return windowScore(d, 3, start, strandEnd) < 0.75f ? 'E' : 'C';
}

// A strand running straight into a helix loses its last one or two
// positions, a helix running into a strand the first one or two of the strand.
void cleanBoundaries(std::string& ss)
{
    const int n = static_cast<int>(ss.size());
    char last = 4;   // no code seen yet
    for (int i = 4; i < n - 4; ++i) {
        if (last == 'E' && ss[i] == 'H') {
            ss[i - 1] = 'C';
            if (ss[i - 2] == 'E')
                ss[i - 2] = 'C';
        } else if (last == 'H' && ss[i] == 'E') {
            ss[i] = 'C';
            if (ss[i + 1] == 'E')
                ss[i + 1] = 'C';
        }
        last = ss[i];
    }
}

// Strand runs of one position and helix runs of up to three become coil;
// the last run is left as it is.
void cleanShortRuns(std::string& ss)
{
    int runStart = 0;
    for (int i = 1; i < static_cast<int>(ss.size()); ++i) {
        if (ss[i] == ss[runStart])
            continue;
        const int length = i - runStart;
        if ((ss[runStart] == 'E' && length == 1) || (ss[runStart] == 'H' && length <= 3))
            for (int k = runStart; k < i; ++k)
                ss[k] = 'C';
        runStart = i;
    }
}

// The codes of a trace of at least five positions.
std::string assign(const std::vector<TracePoint>& trace)
{
    const int n = static_cast<int>(trace.size());
    const std::unique_ptr<ShapeRow[]> table(new ShapeRow[n]);
    const ShapeRow* d = table.get();
    for (int i = 0; i < n; ++i)
        shapeRow(trace, i, table[i]);
    std::string ss(n, 'C');
    // Growing windows at the start, five (four) rows inside, shrinking ones at the end.
    for (int i = 0; i < 4; ++i)
        ss[i] = scoreOf(d, i, 0, 0);
    for (int i = 4; i < n - 4; ++i)
        ss[i] = scoreOf(d, i, i - 4, i - 3);
    for (int i = n - 4; i < n; ++i)
        ss[i] = scoreOf(d, n - 1, i, i);
    cleanBoundaries(ss);
    cleanShortRuns(ss);
    return ss;
}

} // namespace

void aux_min_w(const double (*d)[4], int p, int, int start, int end, float* min1, float* min2)
{
    *min1 = 10000.0f;
    *min2 = 1000.0f;
    int at = -1;
    for (int r = start; r >= end; --r)
        if (d[r][p] < *min1) {
            *min1 = static_cast<float>(d[r][p]);
            at = r;
        }
    for (int r = start; r >= end; --r)
        if (r != at && d[r][p] < *min2)
            *min2 = static_cast<float>(d[r][p]);
}

char* Macromolecule::getResInfo()
{
    pdbIter it(this, false, true, true, false);
    std::string names;
    for (it.pos_fragment = 0; !it.gend_fragment(); it.next_fragment())
        names += it.get_fragment()->getName();
    return mallocString(names);
}

char* Macromolecule::get_sequence()
{
    std::string letters;
    PDB_Container* previous = nullptr;
    for (const TracePoint& t : caTrace(this)) {
        if (t.holder != previous && fragmentOf(t.holder) != nullptr)
            letters += letterOf(t.holder->getName());
        previous = t.holder;
    }
    return mallocString(letters);
}

bool Macromolecule::check_asa()
{
    float sum = 0.0f;
    int count = 0;
    forEachAtom(this, [&](Atom* a) {
        sum += a->getPdbocc();
        ++count;
    });
    return sum > static_cast<float>(count + 10);
}

char* Macromolecule::get_ss()
{
    std::string codes;
    for (const TracePoint& t : caTrace(this)) {
        const Fragment* f = fragmentOf(t.holder);
        codes += f != nullptr ? f->get_ss() : ' ';
    }
    return mallocString(codes);
}

char* Macromolecule::secondary_structure(bool output_char)
{
    const std::vector<TracePoint> trace = caTrace(this);
    // Windows of five positions need five C-alpha atoms.
    const std::string ss = trace.size() >= 5 ? assign(trace) : std::string(trace.size(), 'C');
    for (std::size_t k = 0; k < trace.size(); ++k)
        if (Fragment* f = fragmentOf(trace[k].holder))
            f->set_ss(ss[k]);
    return output_char ? mallocString(ss) : nullptr;
}

void Macromolecule::loadCAs(std::vector<Tcoor>& list)
{
    appendNamed(this, list, {" CA "}, nullptr);
}

void Macromolecule::loadNCACFirstAA(std::vector<Tcoor>& list)
{
    appendNamed(this, list, {" N  ", " CA ", " C  "}, " C  ");
}

void Macromolecule::coordBackbone(std::vector<Tcoor>& list)
{
    appendNamed(this, list, {" N  ", " CA ", " C  "}, nullptr);
}
