/*
 * Tests how search solutions are ranked. Each solution is a column of a PeakRows list built by
 * listOf: correlation in row 0, three angles in rows 1 to 3, position in rows 4 to 6 and a tag in
 * row 7. removeDuplicates is checked for what it keeps and in which slot. select_best_solutions is
 * checked for how successive structures merge into one bounded list with their names and centres.
 * writeMultiLog is checked for the lines it writes, and capSolutions for the count it returns.
 * Tags and name lengths let each test see which input ended where.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ranking.h"
#include "startup.h"
#include "zlmem_test_util.h"

namespace {

struct Entry {
  float corr;
  float psi, theta, phi;  // radians
  float x, y, z;          // voxels
  // tags() reads this back to show which input entry sits in each slot after a call.
  float tag = 0.0f;       // row 7: tells entries apart
};

// A 10-row list holding the entries in its first slots.
PeakRows listOf(const std::vector<Entry>& entries, int length) {
  // Rows 8 and 9 of each filled column are zero; columns past entries.size() stay as the PeakRows
  // constructor left them.
  PeakRows rows(kSolutionRows, length);
  float** r = rows.rows();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    // The order of this array fixes the row layout every test reads back.
    const float values[kSolutionRows] = {e.corr, e.psi, e.theta, e.phi, e.x, e.y, e.z, e.tag, 0.0f, 0.0f};
    for (int k = 0; k < kSolutionRows; ++k) r[k][i] = values[k];
  }
  return rows;
}

std::vector<float> tags(PeakRows& rows, int n) {
  std::vector<float> out;
  for (int i = 0; i < n; ++i) out.push_back(rows.rows()[7][i]);
  return out;
}

std::vector<float> correlations(PeakRows& rows, int n) {
  std::vector<float> out;
  for (int i = 0; i < n; ++i) out.push_back(rows.rows()[0][i]);
  return out;
}

// Thresholds: 20 degrees, 1.5 voxels.
constexpr float kRot = 20.0f;
constexpr float kTrans = 1.5f;

TEST(RemoveDuplicates, AnEmptySearchKeepsNothing) {
  PeakRows rows = listOf({}, 5);
  // A zero count gives zero kept entries, whatever the list's length.
  EXPECT_EQ(removeDuplicates(rows.rows(), 0, kRot, kTrans), 0);
}

TEST(RemoveDuplicates, DistinctEntriesAllStay) {
  // Apart in translation (3 voxels) or in rotation (90 degrees).
  PeakRows rows = listOf({{0.9f, 0, 0, 0, 5, 5, 5, 1}, {0.8f, 0, 0, 0, 8, 5, 5, 2}, {0.7f, 1.5708f, 0, 0, 5, 5, 5, 3}}, 5);
  EXPECT_EQ(removeDuplicates(rows.rows(), 3, kRot, kTrans), 3);
  EXPECT_EQ(tags(rows, 3), (std::vector<float>{1, 2, 3}));
}

TEST(RemoveDuplicates, ABetterLaterDuplicateReplacesTheEarlierAtItsPlace) {
  PeakRows rows = listOf({{0.5f, 0, 0, 0, 5, 5, 5, 1},
                          {0.6f, 0, 0, 0, 9, 9, 9, 2},
                          {0.7f, 0.1f, 0, 0, 5.5f, 5, 5, 3},  // near entry 1, better
                          {0.4f, 0, 0.05f, 0, 9, 9.5f, 9, 4}},  // near entry 2, worse
                         5);
  EXPECT_EQ(removeDuplicates(rows.rows(), 4, kRot, kTrans), 2);
  // Tag 3 takes slot 0 where tag 1 was instead of being appended, and tag 4 is dropped as worse
  // than tag 2.
  EXPECT_EQ(tags(rows, 2), (std::vector<float>{3, 2}));
  EXPECT_EQ(correlations(rows, 2), (std::vector<float>{0.7f, 0.6f}));
  // The winner keeps its own position, 5.5, not the one it replaced.
  EXPECT_FLOAT_EQ(rows.rows()[4][0], 5.5f);
}

TEST(RemoveDuplicates, ACandidateNearTwoKeptEntriesMeetsTheEarlierOnly) {
  // Entries 1 and 2 are 1.6 voxels apart (both kept); the candidate lies
  // between them, within reach of both.
  PeakRows rows = listOf({{0.5f, 0, 0, 0, 5, 5, 5, 1}, {0.6f, 0, 0, 0, 6.6f, 5, 5, 2}, {0.9f, 0, 0, 0, 5.8f, 5, 5, 3}},
                         5);
  // 5.8 is 0.8 voxels from both 5 and 6.6; it replaces entry 1 and stops there, so tag 2 stays
  // although the 0.9 also reaches it.
  EXPECT_EQ(removeDuplicates(rows.rows(), 3, kRot, kTrans), 2);
  EXPECT_EQ(tags(rows, 2), (std::vector<float>{3, 2}));
}

// The merged list of a structure list: room for max - 1 = 4 entries.
class MergedList : public ::testing::Test {
 protected:
  // out, names and centers each hold five slots, and the same 5 is passed as the last argument of
  // select_best_solutions.
  MergedList() : out(kSolutionRows, 5), names(5), centers(5) {}
  int merge(const std::vector<float>& corrs, const std::string& name, int count) {
    std::vector<Entry> entries;
    for (float c : corrs) entries.push_back({c, 0, 0, 0, 0, 0, 0, c});
    PeakRows in = listOf(entries, static_cast<int>(corrs.size()) + 1);
    // The shift's z is the name's length, so a centre's z tells its structure: 5 for a.pdb, 6 for
    // bb.pdb, 7 for ccc.pdb.
    const float mov[3] = {1.0f, 2.0f, static_cast<float>(name.size())};
    return select_best_solutions(in.rows(), static_cast<int>(corrs.size()), name, out.rows(), names, centers, mov,
                                 count, 5);
  }
  PeakRows out;
  std::vector<std::string> names;
  std::vector<Tcoor> centers;
};

TEST_F(MergedList, FirstStructureIsCopiedWithItsNameAndShift) {
  EXPECT_EQ(merge({0.9f, 0.5f}, "a.pdb", 0), 2);
  EXPECT_EQ(correlations(out, 2), (std::vector<float>{0.9f, 0.5f}));
  EXPECT_EQ(names[0], "a.pdb");
  EXPECT_EQ(names[1], "a.pdb");
  EXPECT_FLOAT_EQ(centers[1].z, 5.0f);
}

TEST_F(MergedList, EqualToTheLastIsAppendedAndBetterIsInsertedBeforeTheFirstItReaches) {
  int n = merge({0.9f, 0.5f}, "a.pdb", 0);
  n = merge({0.5f}, "bb.pdb", n);  // equals the last: after it
  ASSERT_EQ(n, 3);
  EXPECT_EQ(names[2], "bb.pdb");
  n = merge({0.7f}, "ccc.pdb", n);  // between 0.9 and 0.5
  ASSERT_EQ(n, 4);
  EXPECT_EQ(correlations(out, 4), (std::vector<float>{0.9f, 0.7f, 0.5f, 0.5f}));
  EXPECT_EQ(names[1], "ccc.pdb");
  EXPECT_EQ(names[2], "a.pdb");
  EXPECT_EQ(names[3], "bb.pdb");
  EXPECT_FLOAT_EQ(centers[1].z, 7.0f);
  EXPECT_FLOAT_EQ(centers[3].z, 6.0f);
}

TEST_F(MergedList, AFullListPushesItsLastOutAndDropsWhatIsWorseThanAll) {
  int n = merge({0.9f, 0.8f, 0.7f, 0.6f}, "a.pdb", 0);
  ASSERT_EQ(n, 4);
  // 0.85 goes in after 0.9 and pushes 0.6 out of the four; 0.1 is below every kept entry and is
  // dropped, so the count stays 4.
  n = merge({0.85f, 0.1f}, "b.pdb", n);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(correlations(out, 4), (std::vector<float>{0.9f, 0.85f, 0.8f, 0.7f}));
  EXPECT_EQ(names[1], "b.pdb");
  EXPECT_EQ(names[3], "a.pdb");
}

const float kUnitGrid[3] = {1.0f, 1.0f, 1.0f};

TEST(MultiLog, WritesOnlyTheEntriesThatExistAndAtMostTen) {
  struct Case {
    int length, npeaks, lines;
  };
  // Each case gives list length, entries filled and lines expected: 15 entries still give only 10
  // lines, and none give an empty text.
  for (const Case c : {Case{3, 3, 3}, Case{3, 0, 0}, Case{20, 15, 10}}) {
    std::vector<Entry> entries(static_cast<std::size_t>(c.npeaks), Entry{0.5f, 3.14159265f, 0, 0, 1, 2, 3, 4});
    PeakRows rows = listOf(entries, c.length);
    const std::string text =
        zlmem_test::written([&](std::FILE* f) { writeMultiLog(f, rows.rows(), c.npeaks, "m.pdb", kUnitGrid); });
    int lines = 0;
    for (char ch : text) lines += ch == '\n';
    EXPECT_EQ(lines, c.lines) << text;
    if (c.lines > 0) {
      // A psi of 3.14159265 radians prints as 180.00 degrees; on the unit grid the position prints
      // as 1.00, 2.00, 3.00 and the correlation as 0.500.
      EXPECT_EQ(text.substr(0, text.find('\n') + 1),
                "  1  180.00(  4)    0.00(  0)    0.00(  0)    1.00   2.00   3.00    0.500  m.pdb\n");
    }
  }
}

TEST(CapSolutions, LowersToWhatWasFound) {
  // The result is the smaller of the two counts, down to zero when nothing was found.
  EXPECT_EQ(capSolutions(20, 7), 7);
  EXPECT_EQ(capSolutions(5, 7), 5);
  EXPECT_EQ(capSolutions(5, 0), 0);
}

}  // namespace
