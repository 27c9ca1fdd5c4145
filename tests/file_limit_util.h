// Runs code in a child process whose files cannot grow past a size, as on a
// full disk. For code of the libraries SIGXFSZ is ignored, so a write past
// the limit fails instead of ending the process; a command (the program) gets
// the signal at its default action, as from a shell, and must ignore it
// itself. POSIX only.
#ifndef ZLM_FILE_LIMIT_UTIL_H
#define ZLM_FILE_LIMIT_UTIL_H

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

namespace file_limit {

struct ChildRun {
  int status = -1;     // exit status; -1 when the child did not exit normally
  std::string output;  // its standard output and error, merged
};

// body's result is the child's exit status. Its output passes through a pipe,
// which the limit does not touch.
inline ChildRun runWithFileLimit(rlim_t bytes, const std::function<int()>& body, bool ignoreSignal = true) {
  ChildRun r;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return r;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeEnds[0]);
    dup2(pipeEnds[1], 1);
    dup2(pipeEnds[1], 2);
    close(pipeEnds[1]);
    const rlimit limit{bytes, bytes};
    std::signal(SIGXFSZ, ignoreSignal ? SIG_IGN : SIG_DFL);
    const int status = setrlimit(RLIMIT_FSIZE, &limit) == 0 ? body() : 99;
    std::fflush(nullptr);
    _exit(status);
  }
  close(pipeEnds[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) r.output.append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  int raw = 0;
  if (pid > 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
  return r;
}

// A shell command run under the limit, SIGXFSZ at its default action.
inline ChildRun runCommandWithFileLimit(rlim_t bytes, const std::string& command) {
  return runWithFileLimit(
      bytes,
      [&command] {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        return 127;
      },
      false);
}

}  // namespace file_limit

#endif
#endif
