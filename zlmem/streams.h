// The program's standard streams: descriptors left closed by whoever started
// it, and a log or warnings that could not be written.
#ifndef ZLMEM_STREAMS_H
#define ZLMEM_STREAMS_H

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

#endif
