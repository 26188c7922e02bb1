#include "media/video_group.h"

#include <algorithm>
#include <cstring>

#include "base/frame_layout.h"
#include "media/frame_rate.h"
#include "media/frame_resize.h"
#include "media/group_audio.h"
#include "media/picture_area.h"
#include "media/plane_resize.h"
#include "media/source_for_path.h"

TOrvoVideoGroupObject::TOrvoVideoGroupObject() : audio_(std::make_unique<tovik::GroupAudio>()) {
  nWidth = 352;
  nHeight = 288;
  dFrameRate = 25.0;
  nBytesPerSample = 2;
  nChannels = 2;
  nSampleRate = tovik::kGroupSampleRate;
}

TOrvoVideoGroupObject::~TOrvoVideoGroupObject() { Close(); }

bool TOrvoVideoGroupObject::Open(const char* path) {
  TOrvoVideoObject* source = tovik::CreateSourceForPath(path);
  if (!source) return false;
  if (!source->Open(path) || !source->Prepare() || !AddMember(source)) {
    nStatus = source->nStatus;
    delete source;
    return false;
  }
  return true;
}

bool TOrvoVideoGroupObject::Prepare() { return true; }

bool TOrvoVideoGroupObject::Close() {
  for (TOrvoVideoObject* member : Members) delete member;
  Members.Clear();
  audio_->Forget();
  nFrameCount = 0;
  return true;
}

bool TOrvoVideoGroupObject::IsOpen() { return !Members.Empty(); }

int64_t TOrvoVideoGroupObject::MemberFrames(const TOrvoVideoObject& member, int64_t frames) const {
  const tovik::Rational own = tovik::RationalFrameRate(member.dFrameRate);
  const tovik::Rational group = tovik::RationalFrameRate(dFrameRate);
  if (tovik::SameRate(own, group)) return frames;
  return tovik::FramesOfSameDuration(frames, own, group);
}

int64_t TOrvoVideoGroupObject::MemberFrames(const TOrvoVideoObject& member) const {
  return MemberFrames(member, member.nFrameCount);
}

TOrvoVideoObject* TOrvoVideoGroupObject::FindMember(int64_t index, int64_t* localIndex, int64_t* memberStart) {
  if (index < 0) return nullptr;
  int64_t total = 0;
  for (TOrvoVideoObject* member : Members) {
    const int64_t frames = MemberFrames(*member);
    if (index < total + frames) {
      if (localIndex) {
        const tovik::Rational own = tovik::RationalFrameRate(member->dFrameRate);
        const tovik::Rational group = tovik::RationalFrameRate(dFrameRate);
        const int64_t shown = tovik::SameRate(own, group) ? index - total
                                                          : tovik::FrameShownAt(index - total, group, own);
        *localIndex = std::min(shown, member->nFrameCount - 1);
      }
      if (memberStart) *memberStart = total;
      return member;
    }
    total += frames;
  }
  return nullptr;
}

void TOrvoVideoGroupObject::UpdateFrameCount() {
  int64_t total = 0;
  int64_t missing = 0;
  for (const TOrvoVideoObject* member : Members) {
    total += MemberFrames(*member);
    if (member->nStatedFrameCount > member->nFrameCount)
      missing += MemberFrames(*member, member->nStatedFrameCount) - MemberFrames(*member);
  }
  nFrameCount = total;
  nStatedFrameCount = missing > 0 ? total + missing : 0;
}

bool TOrvoVideoGroupObject::AddMember(TOrvoVideoObject* source) {
  if (!source || Members.Add(source) < 0) return false;
  UpdateFrameCount();
  return true;
}

void TOrvoVideoGroupObject::RemoveMember(uint32_t position) {
  if (position >= Members.Count()) return;
  audio_->Forget(Members[position]);
  delete Members[position];
  Members.Remove(position);
  UpdateFrameCount();
}

tovik::PictureArea TOrvoVideoGroupObject::AreaOf(const TOrvoVideoObject& member) const {
  if (!bKeepShape) return tovik::PictureArea{0, 0, nWidth, nHeight};
  return tovik::ShapeKeepingArea(member.nWidth, member.nHeight, member.dSampleAspect, nWidth, nHeight,
                                 dDisplayAspect);
}

bool TOrvoVideoGroupObject::GetPlanes(uint32_t index, tovik::PlanarPicture& picture) {
  int64_t local = 0;
  TOrvoVideoObject* member = FindMember(index, &local);
  // Odd sizes have no exact 4:2:0 planes.
  if (!member || nWidth % 2 || nHeight % 2 || member->nWidth % 2 || member->nHeight % 2) return false;
  const tovik::PictureArea area = AreaOf(*member);
  const bool whole = area.nWidth == nWidth && area.nHeight == nHeight;
  if (whole && member->nWidth == nWidth && member->nHeight == nHeight)
    return member->GetPlanes(static_cast<uint32_t>(local), picture);

  tovik::PlanarPicture own;
  if (!member->GetPlanes(static_cast<uint32_t>(local), own)) return false;
  const bool sameBars = !planes_[0].empty() && planesArea_.nLeft == area.nLeft && planesArea_.nTop == area.nTop &&
                        planesArea_.nWidth == area.nWidth && planesArea_.nHeight == area.nHeight &&
                        planes_[0].size() == size_t(nWidth) * nHeight;
  for (int c = 0; c < 3; ++c) {
    const int32_t shift = c == 0 ? 0 : 1;
    const int32_t W = nWidth >> shift, H = nHeight >> shift;
    // Bars stay from the frame before while the area stays.
    if (!sameBars) planes_[c].assign(size_t(W) * H, c == 0 ? 16 : 128);
    tovik::ResizePlaneBilinear(own.pPlane[c], own.nPitch[c], member->nWidth >> shift, member->nHeight >> shift,
                               planes_[c].data() + size_t(area.nTop >> shift) * W + (area.nLeft >> shift), W,
                               area.nWidth >> shift, area.nHeight >> shift);
    picture.pPlane[c] = planes_[c].data();
    picture.nPitch[c] = W;
  }
  planesArea_ = area;
  return true;
}

bool TOrvoVideoGroupObject::GetFrame(uint32_t index, _bufferPtr<char>& buffer, int32_t& stride) {
  int64_t local = 0;
  TOrvoVideoObject* member = FindMember(index, &local);
  if (!member) return false;
  stride = tovik::FrameStride(nWidth);
  const tovik::PictureArea area = AreaOf(*member);
  const bool whole = area.nWidth == nWidth && area.nHeight == nHeight;
  // Same size: the member's frame is handed on untouched.
  if (whole && member->nWidth == nWidth && member->nHeight == nHeight) {
    if (!member->GetFrame(static_cast<uint32_t>(local), buffer, stride)) return false;
    stride = tovik::FrameStride(nWidth);
    return true;
  }
  int32_t memberStride = 0;
  if (!member->GetFrame(static_cast<uint32_t>(local), memberFrame_, memberStride)) return false;
  if (memberFrame_.Count() < tovik::FrameBytes(member->nWidth, member->nHeight)) return false;
  if (whole) return ResizeFrameBilinear(memberFrame_.Data(), buffer, member->nWidth, member->nHeight, nWidth, nHeight);

  if (!ResizeFrameBilinear(memberFrame_.Data(), placedFrame_, member->nWidth, member->nHeight, area.nWidth,
                           area.nHeight))
    return false;
  const int64_t bytes = tovik::FrameBytes(nWidth, nHeight);
  if (!buffer.EnsureSize(static_cast<int32_t>(bytes))) return false;
  // Black bars around the picture; rows are stored bottom-up.
  std::memset(buffer.Data(), 0, static_cast<size_t>(bytes));
  const int32_t rowBytes = area.nWidth * 4;
  const int32_t bottom = nHeight - area.nTop - area.nHeight;
  for (int32_t row = 0; row < area.nHeight; ++row)
    std::memcpy(buffer.Data() + static_cast<ptrdiff_t>(bottom + row) * stride + area.nLeft * 4,
                placedFrame_.Data() + static_cast<ptrdiff_t>(row) * rowBytes, static_cast<size_t>(rowBytes));
  return true;
}

int32_t TOrvoVideoGroupObject::SamplesForFrame(int64_t index) const {
  return static_cast<int32_t>(tovik::GroupSampleAt(index + 1, dFrameRate) - tovik::GroupSampleAt(index, dFrameRate));
}

bool TOrvoVideoGroupObject::GetAudio(uint32_t index, _bufferPtr<char>& buffer, int32_t& bytes, int32_t& samples) {
  int64_t local = 0;
  int64_t start = 0;
  TOrvoVideoObject* member = FindMember(index, &local, &start);
  if (!member) return false;
  return audio_->Deliver(*member, local, index, start, dFrameRate, buffer, bytes, samples);
}

const char* TOrvoVideoGroupObject::ReaderName() const { return "source group"; }
