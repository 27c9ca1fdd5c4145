// Trigonometric tables as a user writes them: for each bandwidth bw, the z
// steps cos theta_i at (bw - 1)^2 + i of the theta table, and the pairs
// (sin theta_i sin phi_j, sin theta_i cos phi_j) at pair
// (bw - 1)(4 (bw - 1)^2 - 1) / 3 + 2 bw i + j of the second table, with
// theta_i = (i + 1/2) pi / (2 bw) and phi_j = j pi / bw, computed in double.
#ifndef ZLM_TRIG_TABLES_UTIL_H
#define ZLM_TRIG_TABLES_UTIL_H

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace trig_tables {

struct Tables {
  std::vector<float> lambda, theta;

  // The steps of each bandwidth of bws, written in that order (the sections
  // of consecutive bandwidths overlap: the later one wins), into tables of
  // the sizes the run checks for bandwidth sizeBw, zero elsewhere.
  Tables(const std::vector<int>& bws, int sizeBw) {
    const long long b1 = sizeBw + 1;
    theta.assign(static_cast<std::size_t>(b1 * b1), 0.0f);
    lambda.assign(static_cast<std::size_t>(2 * b1 * (4 * b1 * b1 - 1) / 3), 0.0f);
    const double pi = std::acos(-1.0);
    for (int bw : bws) {
      const long long base = (bw - 1LL) * (4LL * (bw - 1) * (bw - 1) - 1) / 3;
      for (int i = 0; i < 2 * bw; i++) {
        const double th = (i + 0.5) * pi / (2.0 * bw);
        theta[static_cast<std::size_t>((bw - 1) * (bw - 1) + i)] = static_cast<float>(std::cos(th));
        for (int j = 0; j < 2 * bw; j++) {
          const double ph = j * pi / bw;
          const std::size_t q = static_cast<std::size_t>(base + 2LL * bw * i + j);
          lambda[2 * q] = static_cast<float>(std::sin(th) * std::sin(ph));
          lambda[2 * q + 1] = static_cast<float>(std::sin(th) * std::cos(ph));
        }
      }
    }
  }
  explicit Tables(int bw) : Tables(std::vector<int>{bw}, bw) {}
};

// The table file: the two counts, then both tables, native byte order.
inline bool writeFile(const std::string& path, const Tables& t) {
  std::ofstream f(path, std::ios::binary);
  const std::int32_t header[2] = {static_cast<std::int32_t>(t.theta.size()), static_cast<std::int32_t>(t.lambda.size())};
  f.write(reinterpret_cast<const char*>(header), sizeof header);
  f.write(reinterpret_cast<const char*>(t.theta.data()), static_cast<std::streamsize>(t.theta.size() * sizeof(float)));
  f.write(reinterpret_cast<const char*>(t.lambda.data()),
          static_cast<std::streamsize>(t.lambda.size() * sizeof(float)));
  return static_cast<bool>(f);
}

}  // namespace trig_tables

#endif
