// The program's standard streams: descriptors left closed by whoever started
// it, and a log or warnings that could not be written.
#ifndef ZLMEM_STREAMS_H
#define ZLMEM_STREAMS_H

#include <cstdio>

// Opens each of descriptors 0-2 that is closed, so that no file the run opens
// takes its place and receives the log or the warnings. Output and error go
// to an unnamed temporary file, which tells at the end whether anything was
// written there, and so lost. Call it before anything is opened.
void guardStandardStreams();

// Flushes standard output and error and checks that nothing written to them
// was lost (a full disk, a size limit, a stream closed at start). A loss of
// one is said on the other, where it can still be written, and turns status 0
// into 1; any other status is kept.
int checkedStatus(int status);

// Holds back what is written to standard error while it lives (in an unnamed
// temporary file): dropped when it goes, unless release() passes it on. For
// a step that repeats work already done and said, and has something to say
// only when it fails. Where descriptors cannot be redirected, holds nothing.
class HeldStandardError {
 public:
  HeldStandardError();
  ~HeldStandardError();
  HeldStandardError(const HeldStandardError&) = delete;
  HeldStandardError& operator=(const HeldStandardError&) = delete;
  // Standard error back in place, with what was held written to it.
  void release();

 private:
  void restore();
  bool lostBefore_;  // standard error had failed before
  int saved_ = -1;   // the descriptor standard error had
  std::FILE* held_ = nullptr;
};

#endif
