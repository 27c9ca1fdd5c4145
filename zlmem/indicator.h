// One-line progress bar, redrawn in place with a carriage return.
#ifndef ZLMEM_INDICATOR_H
#define ZLMEM_INDICATOR_H

#include <cstdio>

// Draws "\r<text> [===>---] pct%" for index of size_loop on a bar of size_bar
// cells; the full bar adds " Finish!" and ends the line. An empty loop
// (size_loop 0 or less) counts as finished.
void indicator(std::FILE* f, const char* text, int index, int size_loop, int size_bar);
// The search's form: label "zlmem>" and ten blanks, 40 cells.
void indicator(std::FILE* f, int index, int size_loop);

#endif
