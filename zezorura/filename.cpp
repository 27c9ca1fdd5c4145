/*
 * Splits a path at its last '/' or '\'; the extension is sought only in that last part, so "a.b/c"
 * has none.
 */
#include "filename.h"

std::string fileNameOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string fileExtension(const std::string& path) {
  const std::string name = fileNameOf(path);
  const std::string::size_type dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}
