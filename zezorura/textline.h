// Lines of text files, read with bounds. A NUL byte ends the reading: no text
// file holds one, and a binary file or a device such as /dev/zero would
// otherwise be read on, to its end if it has one, in search of a newline.
#ifndef ZEZORURA_TEXTLINE_H
#define ZEZORURA_TEXTLINE_H

#include <cstddef>
#include <cstdio>
#include <string>

enum class TextLine {
  Read,     // a whole line
  Cut,      // a line longer than asked: its first characters, the rest read and dropped
  End,      // the file ended before the line's first character
  NulByte,  // stopped at a NUL byte
};

// Reads the next line through its newline into line, without the newline or
// a carriage return before it, keeping at most keep characters of it.
TextLine readTextLine(std::FILE* f, std::string& line, std::size_t keep = std::string::npos);

#endif
