#include "core/clip_merge.h"

#include <algorithm>

#include "core/encoder.h"

_Array<_CLIP_INFO> MergeSelectedClips(const _Array<_CLIP_INFO>& clips) {
  _Array<_CLIP_INFO> merged(kClipListGrowStep);
  for (const _CLIP_INFO& clip : clips) {
    // A clip of no frames adds nothing; kept, it would make an empty range,
    // and a list of empty ranges reads as "convert everything".
    if (!clip.bSelected || clip.nEndFrame <= clip.nStartFrame) continue;
    bool joined = false;
    uint32_t k = 0;  // the range the clip went into
    for (uint32_t j = 0; j < merged.Count();) {
      _CLIP_INFO& range = merged[j];
      if (!(clip.nStartFrame <= range.nEndFrame && clip.nEndFrame >= range.nStartFrame)) {
        ++j;
        continue;
      }
      if (!joined) {
        range.nStartFrame = std::min(range.nStartFrame, clip.nStartFrame);
        range.nEndFrame = std::max(range.nEndFrame, clip.nEndFrame);
        joined = true;
        k = j++;
        continue;
      }
      // The clip bridges two ranges: the later one absorbs the earlier, which is removed.
      range.nStartFrame = std::min(range.nStartFrame, merged[k].nStartFrame);
      range.nEndFrame = std::max(range.nEndFrame, merged[k].nEndFrame);
      merged.Remove(k);
      k = j - 1;  // where the absorbing range now stands; j already names the next entry
    }
    if (!joined) merged.Add(clip);
  }
  return merged;
}
