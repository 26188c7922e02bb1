#pragma once
// TOrvoVideoGroupObject: an ordered list of sources presented as one source of
// the output's size and rate. A member at the group's rate maps its frames one
// to one; a member at another rate is retimed: group frame j shows the member
// picture on screen in its middle, at (j + 1/2) / F, so the member keeps its
// real duration and every picture stays within half a frame of its time. Frames are
// stretched to the group's size, or with bKeepShape placed with their display
// proportions between black bars; the sound is always delivered as 16-bit
// stereo 44 100 Hz with a sample-exact share per group frame, at its own speed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/array.h"
#include "media/buffer_ptr.h"
#include "media/picture_area.h"
#include "media/video_object.h"

namespace tovik {
class GroupAudio;
class DeinterlacedFrames;
constexpr uint32_t kSourceListGrowStep = 512;
// nDeinterlace: an interlaced member in a progressive output is made whole
// (auto; one no taller than a field takes its first field), always (on), or
// resized as it is (off).
constexpr int32_t kDeinterlaceAuto = 0;
constexpr int32_t kDeinterlaceOn = 1;
constexpr int32_t kDeinterlaceOff = 2;
}  // namespace tovik

class TOrvoVideoGroupObject : public TOrvoVideoObject {
 public:
  TOrvoVideoGroupObject();
  ~TOrvoVideoGroupObject() override;

  // Opens path as a new member (AVI source for ".avi", else the media-stream
  // source; no fallback), prepares it and appends it.
  bool Open(const char* path) override;
  bool Prepare() override;
  // Destroys every member.
  bool Close() override;
  // True while the group has members.
  bool IsOpen() override;
  bool GetFrame(uint32_t index, _bufferPtr<char>& buffer, int32_t& stride) override;
  // The member's own planes when it fills the group's frame at its own size;
  // else planes of the group's size made from them as GetFrame places its
  // picture (black bars: luma 16, chroma 128). False when the member has none.
  bool GetPlanes(uint32_t index, tovik::PlanarPicture& picture) override;
  // Always 16-bit stereo 44 100 Hz, exactly SamplesForFrame(index) sample frames.
  bool GetAudio(uint32_t index, _bufferPtr<char>& buffer, int32_t& bytes, int32_t& samples) override;
  const char* ReaderName() const override;

  // The member holding group frame index; localIndex receives the member's own
  // frame on screen then and memberStart the group index of the member's start.
  // Null when no member holds it.
  TOrvoVideoObject* FindMember(int64_t index, int64_t* localIndex = nullptr, int64_t* memberStart = nullptr);
  // Group frames a member fills: its own count at the group's rate, else its
  // duration times the group's rate.
  int64_t MemberFrames(const TOrvoVideoObject& member) const;
  // `frames` of member, counted at the group's rate.
  int64_t MemberFrames(const TOrvoVideoObject& member, int64_t frames) const;
  // nFrameCount := sum of MemberFrames, and nStatedFrameCount the frames they
  // would be with every cut member whole. Call after changing Members or the rate.
  void UpdateFrameCount();
  // Appends an opened, prepared source; the group takes ownership.
  bool AddMember(TOrvoVideoObject* source);
  // Destroys the member at position; later members move down.
  void RemoveMember(uint32_t position);

  // Sound sample frames of group frame index at the group's frame rate:
  // floor((index+1)*44100/F + 1/2) - floor(index*44100/F + 1/2).
  int32_t SamplesForFrame(int64_t index) const;

  _Array<TOrvoVideoObject*> Members{tovik::kSourceListGrowStep};
  // Members keep their display proportions in frames shown at dDisplayAspect
  // (width over height), instead of being stretched over the whole frame.
  uint8_t bKeepShape = 0;
  double dDisplayAspect = 4.0 / 3.0;
  // The user's field order (base/field_order.h; 0: each member's own) and
  // whether the output keeps two fields a picture. An interlaced member is
  // then resized field by field, each woven back in its own rows; for a
  // progressive output no taller than one field, only its first field is used.
  int32_t nRequestedFieldOrder = 0;
  uint8_t bInterlacedOutput = 0;
  int32_t nDeinterlace = tovik::kDeinterlaceAuto;

  // Whether every member whose pictures go through the deinterlacer can
  // start it at its size (error says why not).
  bool DeinterlacerStarts(std::string& error) const;

 private:
  enum class RowLayout { Frame, Fields, FirstTopField, FirstBottomField, Deinterlaced };

  // Where member's picture goes in the group's frame (after its turn).
  tovik::PictureArea AreaOf(const TOrvoVideoObject& member) const;
  // Which rows of member make which rows of a picture areaHeight rows high.
  RowLayout LayoutOf(const TOrvoVideoObject& member, int32_t areaHeight) const;
  // The member's field shown first is its top one (progressive: taken so).
  bool FirstFieldOnTop(const TOrvoVideoObject& member) const;
  // Resizes a frame (frame layout) of w x h into target's W x H rows.
  bool ResizeFrame(const char* source, int32_t w, int32_t h, _bufferPtr<char>& target, int32_t W, int32_t H,
                   RowLayout layout);

  _bufferPtr<char> rotatedFrame_;
  std::unique_ptr<tovik::DeinterlacedFrames> deinterlaced_;

  _bufferPtr<char> memberFrame_;
  // The group's own planes and the area their bars were drawn around.
  std::vector<uint8_t> planes_[3];
  tovik::PictureArea planesArea_;
  _bufferPtr<char> placedFrame_;
  std::unique_ptr<tovik::GroupAudio> audio_;
};
