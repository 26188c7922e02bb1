/*
 * Checks MergeSelectedClips by building a _CLIP_INFO list from frame ranges with a tick flag and
 * reading the merged result back as ranges. The cases cover nesting in either order, touching
 * ends, unticked and zero-length clips, and one clip bridging several ranges. Results compare as
 * ordered pairs, so they also pin down where a merged range sits in the list.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "clip_frames.h"
#include "core/clip_merge.h"

namespace {

// `selected` defaults to true, so a case marks only unticked clips with a third value.
struct Range {
  uint32_t start;
  uint32_t end;
  bool selected = true;
};

Ranges Merge(const std::vector<Range>& ranges) {
  _Array<_CLIP_INFO> clips(17);
  for (const Range& r : ranges) {
    // Value-initialising the clip zeroes every field the helper does not set.
    _CLIP_INFO clip{};
    clip.nStartFrame = r.start;
    clip.nEndFrame = r.end;
    clip.bSelected = r.selected;
    clips.Add(clip);
  }
  return Frames(MergeSelectedClips(clips));
}

}  // namespace

TEST(MergeSelectedClips, Cases) {
  const struct {
    const char* what;
    std::vector<Range> clips;
    Ranges merged;
  } cases[] = {
      {"nested, outer first", {{50, 200}, {75, 125}}, {{50, 200}}},
      {"nested, inner first", {{75, 125}, {50, 200}}, {{50, 200}}},
      {"apart: kept in list order, not sorted", {{150, 200}, {25, 50}}, {{150, 200}, {25, 50}}},
      {"touching ranges meet", {{0, 10}, {10, 20}}, {{0, 20}}},
      {"unticked clips are left out", {{0, 10}, {5, 30, false}, {40, 50}}, {{0, 10}, {40, 50}}},
      {"a clip bridging two ranges joins them", {{0, 10}, {20, 30}, {5, 25}}, {{0, 30}}},
      {"bridging keeps the later range's place", {{100, 110}, {0, 10}, {20, 30}, {5, 25}}, {{100, 110}, {0, 30}}},
      {"bridging three ranges", {{0, 10}, {20, 30}, {40, 50}, {5, 45}}, {{0, 50}}},
      {"nothing ticked", {{0, 10, false}}, {}},
      {"clips of no frames are left out", {{30, 30}, {0, 10}, {10, 10}}, {{0, 10}}},
      {"only clips of no frames", {{30, 30}, {40, 40}}, {}},
  };
  // Vectors of pairs compare element by element, so a right merge in the wrong order fails.
  for (const auto& c : cases) EXPECT_EQ(Merge(c.clips), c.merged) << c.what;
}
