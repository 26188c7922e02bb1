#pragma once
// The group's sound: whatever a member delivers (8 or 16 bits, mono or stereo,
// any rate) becomes 16-bit stereo 44 100 Hz, with exactly the share of samples
// that belongs to each group frame. Every member's sound keeps its own speed
// and pitch: group sample s of a member is its sound at time s / 44 100 from
// its start, whatever the frame rates.
#include <cstdint>
#include <map>
#include <memory>

#include "media/buffer_ptr.h"
#include "media/video_object.h"

namespace tovik {

constexpr int32_t kGroupSampleRate = 44100;

// First 44.1 kHz sample of group frame index at the group's frame rate.
int64_t GroupSampleAt(int64_t index, double frameRate);

class MemberAudioStream;

class GroupAudio {
 public:
  GroupAudio();
  ~GroupAudio();
  // Fills buffer with the sound of group frame groupIndex (member frame
  // localIndex on screen then, of a member that starts at group frame memberStart).
  bool Deliver(TOrvoVideoObject& member, int64_t localIndex, int64_t groupIndex, int64_t memberStart,
               double groupRate, _bufferPtr<char>& buffer, int32_t& bytes, int32_t& samples);
  // Drops the conversion state of one member, or of all.
  void Forget(const TOrvoVideoObject* member);
  void Forget();

 private:
  std::map<const TOrvoVideoObject*, std::unique_ptr<MemberAudioStream>> streams_;
};

}  // namespace tovik
