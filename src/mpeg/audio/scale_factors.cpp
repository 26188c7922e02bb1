#include "mpeg/audio/scale_factors.h"

#include <algorithm>

#include "mpeg/audio/layer2_tables.h"

namespace tovik {

namespace {

enum Pattern { k123, k122, k133, k113, k111, k222, k333, k444 };

constexpr Pattern kPatterns[5][5] = {
    {k123, k122, k122, k133, k123},
    {k113, k111, k111, k444, k113},
    {k111, k111, k111, k333, k113},
    {k222, k222, k222, k333, k123},
    {k123, k122, k122, k133, k123},
};

int DifferenceClass(int d) {
  if (d <= -3) return 0;
  if (d < 0) return 1;
  if (d == 0) return 2;
  if (d < 3) return 3;
  return 4;
}

}  // namespace

int ScaleFactorIndex(double maxAbs) {
  // The values fall with the index: find the last one still >= maxAbs.
  if (kScaleFactors[0] < maxAbs) return 0;
  int covering = 0, beyond = kScaleFactorCount;  // values[covering] >= maxAbs; beyond: none yet known
  while (beyond - covering > 1) {
    const int middle = (covering + beyond) / 2;
    if (kScaleFactors[middle] >= maxAbs)
      covering = middle;
    else
      beyond = middle;
  }
  return covering;
}

int SelectScfsi(int scf[3]) {
  const Pattern pattern = kPatterns[DifferenceClass(scf[0] - scf[1])][DifferenceClass(scf[1] - scf[2])];
  switch (pattern) {
    case k123:
      return 0;
    case k122:
      scf[2] = scf[1];
      return 3;
    case k133:
      scf[1] = scf[2];
      return 3;
    case k113:
      scf[1] = scf[0];
      return 1;
    case k111:
      scf[1] = scf[2] = scf[0];
      return 2;
    case k222:
      scf[0] = scf[2] = scf[1];
      return 2;
    case k333:
      scf[0] = scf[1] = scf[2];
      return 2;
    case k444:
      scf[0] = scf[1] = scf[2] = std::min(scf[0], scf[2]);
      return 2;
  }
  return 0;
}

int ScaleFactorsSent(int scfsi) {
  static constexpr int kSent[4] = {3, 2, 1, 2};
  return kSent[scfsi];
}

}  // namespace tovik
