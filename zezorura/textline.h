// Lines of text files, read with bounds. A NUL byte ends the reading: no text
// file holds one, and a binary file or a device such as /dev/zero would
// otherwise be read on, to its end if it has one, in search of a newline.
#ifndef ZEZORURA_TEXTLINE_H
#define ZEZORURA_TEXTLINE_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

enum class TextLine {
  Read,     // a whole line
  Cut,      // a line longer than asked: its first characters (see LongLine for the rest)
  End,      // the file ended before the line's first character
  NulByte,  // stopped at a NUL byte
};

// What becomes of the rest of a line longer than asked.
enum class LongLine {
  Skip,  // read and dropped, through its newline
  Stop,  // left unread: the reading stops there (a line that may never end)
};

// Reads the next line through its newline into line, without the newline or
// a carriage return before it, keeping at most keep characters of it.
TextLine readTextLine(std::FILE* f, std::string& line, std::size_t keep = std::string::npos,
                      LongLine rest = LongLine::Skip);

// The words of a line, separated by blanks, tabs, carriage returns, vertical
// tabs and form feeds.
std::vector<std::string> wordsOf(const std::string& line);

#endif
