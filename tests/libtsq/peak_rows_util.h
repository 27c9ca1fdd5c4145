#ifndef PEAK_ROWS_UTIL_H
#define PEAK_ROWS_UTIL_H

#include <vector>

// n float rows of `slots` values, all `fill` at first, with the row pointers
// the peak and solution functions take.
struct Rows {
    std::vector<std::vector<float>> data;
    std::vector<float*> ptr;
    Rows(int n, int slots, float fill) : data(n, std::vector<float>(slots, fill))
    {
        for (auto& r : data)
            ptr.push_back(r.data());
    }
    Rows(Rows&&) = default; // the row pointers stay valid
    Rows(const Rows&) = delete;
    float** get() { return ptr.data(); }
    float operator()(int row, int slot) const { return data[row][slot]; }
};

#endif
