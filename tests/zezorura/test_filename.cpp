/*
 * Checks that fileNameOf returns the part of a path after its last '/' or '\\', and that
 * fileExtension returns the last '.'-suffix of that part, both empty after a trailing separator.
 */
#include <gtest/gtest.h>

#include <string>

#include "filename.h"

namespace {

struct PathCase {
  const char* path;
  const char* name;
  const char* extension;
};

// A '.' in a folder never makes an extension; '\' separates folders too.
const PathCase kPaths[] = {
    {"emd_1234", "emd_1234", ""},
    {"./emd_1234", "emd_1234", ""},
    {"../run.v2/emd_1234", "emd_1234", ""},
    {"maps.d/emd_1234", "emd_1234", ""},
    {"C:\\maps.d\\emd_1234", "emd_1234", ""},
    {"out/v1.mat", "v1.mat", ".mat"},
    {"./run.v2/Map.MRC", "Map.MRC", ".MRC"},
    {"maps.d\\model.pdb", "model.pdb", ".pdb"},
    {"other.map.gz", "other.map.gz", ".gz"},
    {"x/.mrc", ".mrc", ".mrc"},
    {"folder/", "", ""},
};

TEST(FileName, NameAndExtensionComeFromTheLastComponent) {
  for (const PathCase& c : kPaths) {
    // The trace labels each failure with its path, since one test walks the whole table.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(fileNameOf(c.path), c.name);
    EXPECT_EQ(fileExtension(c.path), c.extension);
  }
}

}  // namespace
