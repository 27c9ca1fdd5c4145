#include "streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "options.h"

namespace {

// Standard output and error (by descriptor) found closed at start.
bool closedAtStart[3] = {false, false, false};

#ifndef _WIN32
bool isClosed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// fd, closed, is opened: on /dev/null for input; for output on an unnamed
// temporary file, or /dev/null when none can be made (then whatever was
// written counts as lost). The lowest free descriptor is fd itself, as those
// below it are open.
void reopen(int fd) {
  if (fd == 0) {
    open("/dev/null", O_RDONLY);
    return;
  }
  closedAtStart[fd] = true;
  std::FILE* sink = std::tmpfile();  // kept open for the whole run: it is fd
  if (sink == nullptr) {
    open("/dev/null", O_WRONLY);
  } else if (fileno(sink) != fd) {
    dup2(fileno(sink), fd);
    std::fclose(sink);
  }
}

// Whether anything reached fd, a stream closed at start.
bool writtenToSink(int fd) {
  struct stat st;
  return fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0;
}
#endif

// Why output to a stream was lost; empty when nothing was.
struct Loss {
  bool lost = false;
  std::string why;  // empty when it is not known
};

// Flushes a standard stream (descriptor fd) and the C++ stream that shares
// its buffer (the option parser writes to that one).
Loss lostOutput(int fd, std::FILE* stream, std::ostream& same) {
  errno = 0;
  same.flush();
  const bool flushed = std::fflush(stream) == 0;
  if (!flushed || std::ferror(stream) || same.fail()) return {true, errno != 0 ? std::strerror(errno) : ""};
#ifndef _WIN32
  if (closedAtStart[fd] && writtenToSink(fd)) return {true, "it was closed when the run started"};
#else
  (void)fd;
#endif
  return {};
}

void sayLost(std::FILE* to, const char* stream, const Loss& loss) {
  std::fprintf(to, "%s> ERROR: %s could not be written%s%s\n", kLog, stream, loss.why.empty() ? "" : ": ",
               loss.why.c_str());
}

}  // namespace

void guardStandardStreams() {
#ifndef _WIN32
  for (int fd = 0; fd <= 2; ++fd)
    if (isClosed(fd)) reopen(fd);
#endif
}

HeldStandardError::HeldStandardError() : lostBefore_(std::ferror(stderr) != 0) {
#ifndef _WIN32
  std::fflush(stderr);
  held_ = std::tmpfile();
  if (held_ == nullptr) return;
  saved_ = dup(2);
  if (saved_ < 0 || dup2(fileno(held_), 2) < 0) restore();
#endif
}

HeldStandardError::~HeldStandardError() { restore(); }

void HeldStandardError::restore() {
#ifndef _WIN32
  std::fflush(stderr);
  if (saved_ >= 0) {
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  if (held_ != nullptr) std::fclose(held_);
  held_ = nullptr;
  // What could not be held was to be dropped: no loss of standard error.
  if (!lostBefore_) std::clearerr(stderr);
#endif
}

void HeldStandardError::release() {
  std::string text;
  if (held_ != nullptr && saved_ >= 0) {
    std::fflush(stderr);
    std::rewind(held_);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, held_)) > 0;) text.append(buffer, n);
  }
  restore();
  std::fwrite(text.data(), 1, text.size(), stderr);
}

int checkedStatus(int status) {
  const Loss out = lostOutput(1, stdout, std::cout);
  if (out.lost) sayLost(stderr, "standard output", out);
  const Loss err = lostOutput(2, stderr, std::cerr);
  if (err.lost && !out.lost) {
    sayLost(stdout, "standard error", err);
    std::fflush(stdout);
  }
  return (out.lost || err.lost) && status == 0 ? 1 : status;
}
