/*
 * Draws a text progress bar redrawn in place, plus a shorthand with a fixed label and width.
 */
#include "indicator.h"

#include <cmath>

void indicator(std::FILE* f, const char* text, int index, int size_loop, int size_bar) {
  // 0/0 would give a NaN ratio and an undefined cell count.
  const float ratio = size_loop > 0 ? static_cast<float>(index) / static_cast<float>(size_loop) : 1.0f;
  // With 40 cells and index 15 of 60, ratio 0.25 gives 10 '=', then '>', then 29 '-'.
  const int cells = static_cast<int>(std::floor(static_cast<float>(size_bar) * ratio));
  std::fprintf(f, "\r%s [", text);
  for (int i = 0; i < cells; ++i) std::fputc('=', f);
  std::fputc('>', f);
  for (int i = cells + 1; i < size_bar; ++i) std::fputc('-', f);
  // A full bar prints all size_bar '=' before its '>', and only then ends the line.
  if (cells == size_bar)
    std::fprintf(f, "] %3.0f%% Finish!\n", ratio * 100);
  else
    std::fprintf(f, "] %3.0f%%", ratio * 100);
  std::fflush(f);
}

void indicator(std::FILE* f, int index, int size_loop) {
  indicator(f, "zlmem>          ", index, size_loop, 40);
}
