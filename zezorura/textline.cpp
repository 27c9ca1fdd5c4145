/*
 * Reads one line at a time with getc, ending it at a newline, a carriage return before a newline
 * or the end of the file, or the end of the file itself; wordsOf then splits a line at blanks.
 */
#include "textline.h"

namespace {

// A carriage return ends the line when a newline or the end of the file follows it.
bool endsLine(std::FILE* f, int c) {
  if (c != '\r') return c == '\n' || c == EOF;
  const int next = std::getc(f);
  if (next == '\n' || next == EOF) return true;
  // Any other character after a carriage return is pushed back to be read next, so the CR stays in
  // the line as text.
  std::ungetc(next, f);
  return false;
}

}  // namespace

TextLine readTextLine(std::FILE* f, std::string& line, std::size_t keep, LongLine rest) {
  line.clear();
  int c = std::getc(f);
  if (c == EOF) return TextLine::End;
  bool cut = false;
  for (; !endsLine(f, c); c = std::getc(f)) {
    if (c == '\0') return TextLine::NulByte;
    if (line.size() < keep) {
      line.push_back(static_cast<char>(c));
    } else {
      cut = true;
      // With Stop the loop ends at the first character beyond keep; with Skip it reads on through
      // the newline.
      if (rest == LongLine::Stop) break;
    }
  }
  return cut ? TextLine::Cut : TextLine::Read;
}

std::vector<std::string> wordsOf(const std::string& line) {
  const char* blanks = " \t\r\v\f";
  std::vector<std::string> words;
  std::size_t start = line.find_first_not_of(blanks);
  while (start != std::string::npos) {
    const std::size_t end = line.find_first_of(blanks, start);
    words.push_back(line.substr(start, end - start));
    start = line.find_first_not_of(blanks, end);
  }
  return words;
}
