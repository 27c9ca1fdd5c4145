#ifndef ZLM_ELEMENTS_H
#define ZLM_ELEMENTS_H

#include <cstdint>

// NUL-terminated name field of the structure model (node ids, element names).
typedef char Tname[20];

// Supported elements. The element table keeps phosphorus in row 4 and sulphur
// in row 5, the opposite of their symbol values; every other row equals its symbol.
enum Symbol : std::uint32_t {
    C = 0, H, N, O, S, P, CA, FE, MG, MN, NA, ZN, NI, CU, K, CO, AL, BR, CL, CR, SI, CD, AU, AG, PT, HG, I, F, D
};

class Element {
public:
    Tname name;
    Symbol symbol;
    char sym[3];   // upper case, blank-padded: "C ", "FE"
    int group;
    int period;
    float number;  // atomic number; also the atom's weight in density projections
    float weight;
    float atomic;  // radii in Å; 0 where the table gives none
    float cov;
    float vdw;
    float en;      // Pauling electronegativity

    // constexpr so that the element table is constant-initialised, before any other static code can read it.
    constexpr Element() : name(), symbol(C), sym(), group(0), period(0), number(0), weight(0), atomic(0), cov(0), vdw(0), en(0)
    {
    }
    constexpr Element(const char* name_, Symbol symbol_, const char* sym_, int group_, int period_, float number_,
                      float weight_, float atomic_, float cov_, float vdw_, float en_)
        : name(), symbol(symbol_), sym(), group(group_), period(period_), number(number_), weight(weight_),
          atomic(atomic_), cov(cov_), vdw(vdw_), en(en_)
    {
        copy_text(name, name_, sizeof name);
        copy_text(sym, sym_, sizeof sym);
    }
    explicit Element(const Element* other) : Element(*other) {}

private:
    // Copies at most n - 1 characters and always terminates.
    static constexpr void copy_text(char* dst, const char* src, unsigned n)
    {
        unsigned i = 0;
        for (; i + 1 < n && src[i] != '\0'; ++i)
            dst[i] = src[i];
        for (; i < n; ++i)
            dst[i] = '\0';
    }
};

class Table_Elements {
public:
    static constexpr int size = 29;
    // Fixed at static initialisation and read-only afterwards; atom-type tables
    // address it by row.
    static Element table_Elements[size];

    // Row i (0 to size - 1); null for any other index.
    static Element* getElement(int i);
    // First row whose sym equals text exactly ("C ", "FE"), or null.
    static Element* getElement(const char* text);
};

#endif
