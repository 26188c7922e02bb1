#pragma once
// A survey of an elementary stream's start codes: the pictures in coding
// order with their headers' main fields, the GOP headers and the slices.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "bit_strings.h"

namespace videotest {

struct SurveyedPicture {
  size_t offset = 0;
  int temporalReference = 0;
  int type = 0;
  int topFieldFirst = -1;  // from the picture coding extension, -1 without
  int repeatFirstField = -1;
  int progressiveFrame = -1;
  int slices = 0;
  int firstSlice = 0;  // the last byte of the first and last slice start codes
  int lastSlice = 0;
  int userData = 0;  // user data start codes before the first slice
  std::vector<uint8_t> userDataBytes;
};

struct SurveyedGop {
  size_t offset = 0;
  int timeCodeFrames = 0;  // pictures + 25 x seconds (enough for short tests)
  int seconds = 0;
  int pictures = 0;
  bool closed = false;
};

struct StreamSurvey {
  std::vector<SurveyedPicture> pictures;
  std::vector<SurveyedGop> gops;
  std::vector<size_t> sequenceHeaders;
  std::vector<size_t> sequenceEnds;
};

inline StreamSurvey Survey(const std::vector<uint8_t>& s) {
  StreamSurvey out;
  for (size_t i = 0; i + 3 < s.size(); ++i) {
    if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
    const int code = s[i + 3];
    if (code == 0xB3) out.sequenceHeaders.push_back(i);
    if (code == 0xB7) out.sequenceEnds.push_back(i);
    if (code == 0xB8) {
      BitCursor r(s, i + 4);
      SurveyedGop g;
      g.offset = i;
      r.Read(12);
      r.Read(1);
      g.seconds = r.Read(6);
      g.pictures = r.Read(6);
      g.closed = r.Read(1);
      out.gops.push_back(g);
    }
    if (code == 0x00) {
      BitCursor r(s, i + 4);
      SurveyedPicture p;
      p.offset = i;
      p.temporalReference = r.Read(10);
      p.type = r.Read(3);
      out.pictures.push_back(p);
    }
    if (out.pictures.empty()) continue;
    SurveyedPicture& p = out.pictures.back();
    if (code == 0xB5 && (s[i + 4] >> 4) == 8) {
      BitCursor r(s, i + 4);
      r.Read(4 + 16 + 2 + 2);
      p.topFieldFirst = r.Read(1);
      r.Read(5);
      p.repeatFirstField = r.Read(1);
      r.Read(1);
      p.progressiveFrame = r.Read(1);
    }
    if (code == 0xB2 && p.slices == 0) {
      ++p.userData;
      p.userDataBytes.assign(s.begin() + i, s.begin() + std::min(s.size(), i + 18));
    }
    if (code >= 0x01 && code <= 0xAF) {
      if (p.slices == 0) p.firstSlice = code;
      p.lastSlice = code;
      ++p.slices;
    }
  }
  return out;
}

}  // namespace videotest
