// Helpers shared by the driver's tests.
#ifndef ZLMEM_TEST_UTIL_H
#define ZLMEM_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace zlmem_test {

// AddressSanitizer keeps a heap of its own, which the C library does not see,
// and reserves more address space than any limit a test would set.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerHeap = true;
#else
constexpr bool kSanitizerHeap = false;
#endif
#else
constexpr bool kSanitizerHeap = false;
#endif

// What draw(FILE*) writes, read back from a temporary file.
template <typename Draw>
std::string written(Draw draw) {
  std::FILE* f = std::tmpfile();
  if (f == nullptr) return "<no temporary file>";
  draw(f);
  std::rewind(f);
  std::string text;
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text.push_back(static_cast<char>(c));
  std::fclose(f);
  return text;
}

// A fresh directory under the test temporary directory; the random suffix
// keeps runs of the same test in parallel or from other build trees apart.
inline std::filesystem::path freshDir(const std::string& name) {
  std::random_device seed;
  return std::filesystem::path(::testing::TempDir()) / (name + "_" + std::to_string(seed()));
}

// A fresh directory per test, removed with the fixture.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("zlmem_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';  // parameterised test names
    dir_ = freshDir(name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string writeText(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }

  std::filesystem::path dir_;
};

// A whole file as bytes; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

#ifdef ZLM_PROGRAM
struct ProgramRun {
  int status = -1;
  bool signalled = false;
  std::string out, err;
};

// The shell command that runs the built program with args (quoted as
// needed) in the working folder cwd; with a time limit (POSIX timeout, in
// seconds) when one is given: a run that would never end then ends with 124.
inline std::string programCommand(const std::filesystem::path& cwd, const std::string& args, int seconds = 0) {
  const std::string limit = seconds > 0 ? "timeout " + std::to_string(seconds) + " " : "";
  return "cd \"" + cwd.string() + "\" && " + limit + "\"" + std::string(ZLM_PROGRAM) + "\" " + args;
}

// Runs the built program in dir (or in cwd when given) with args, within a
// time limit when seconds is given; its two streams are kept in dir as
// out.txt and err.txt.
inline ProgramRun runProgram(const std::filesystem::path& dir, const std::string& args,
                             const std::filesystem::path& cwd = {}, int seconds = 0) {
  const std::string command = programCommand(cwd.empty() ? dir : cwd, args, seconds) + " > \"" +
                              (dir / "out.txt").string() + "\" 2> \"" + (dir / "err.txt").string() + "\"";
  const int raw = std::system(command.c_str());
  ProgramRun r;
#ifdef _WIN32
  r.status = raw;
#else
  r.signalled = WIFSIGNALED(raw);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  r.out = slurp(dir / "out.txt");
  r.err = slurp(dir / "err.txt");
  return r;
}
#endif

}  // namespace zlmem_test

#endif
