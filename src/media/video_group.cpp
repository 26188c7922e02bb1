#include "media/video_group.h"

#include <algorithm>
#include <cstring>

#include "base/field_order.h"
#include "base/frame_layout.h"
#include "media/deinterlaced_frames.h"
#include "media/frame_rate.h"
#include "media/frame_resize.h"
#include "media/frame_rotate.h"
#include "media/group_audio.h"
#include "media/picture_area.h"
#include "media/plane_resize.h"
#include "media/source_for_path.h"

TOrvoVideoGroupObject::TOrvoVideoGroupObject()
    : deinterlaced_(std::make_unique<tovik::DeinterlacedFrames>()), audio_(std::make_unique<tovik::GroupAudio>()) {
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
  deinterlaced_ = std::make_unique<tovik::DeinterlacedFrames>();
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
  // The encoders are told one order for the whole output: the first member's.
  nFieldOrder = Members.Empty() ? 0 : Members[0]->nFieldOrder;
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
  deinterlaced_ = std::make_unique<tovik::DeinterlacedFrames>();
  delete Members[position];
  Members.Remove(position);
  UpdateFrameCount();
}

tovik::PictureArea TOrvoVideoGroupObject::AreaOf(const TOrvoVideoObject& member) const {
  if (!bKeepShape) return tovik::PictureArea{0, 0, nWidth, nHeight};
  int32_t w = 0, h = 0;
  tovik::RotatedSize(member.nWidth, member.nHeight, member.nRotation, w, h);
  // A quarter turn turns the pixels too.
  const bool quarter = member.nRotation == 90 || member.nRotation == 270;
  const double sampleAspect =
      quarter && member.dSampleAspect > 0.0 ? 1.0 / member.dSampleAspect : member.dSampleAspect;
  return tovik::ShapeKeepingArea(w, h, sampleAspect, nWidth, nHeight, dDisplayAspect);
}

TOrvoVideoGroupObject::RowLayout TOrvoVideoGroupObject::LayoutOf(const TOrvoVideoObject& member,
                                                                  int32_t areaHeight) const {
  const int32_t order = tovik::EffectiveFieldOrder(nRequestedFieldOrder, member.nFieldOrder);
  const bool interlaced = tovik::IsInterlacedFieldOrder(order);
  // A turned picture's rows are no longer its fields.
  if (member.nRotation || member.nHeight % 2) return RowLayout::Frame;
  if (bInterlacedOutput) return interlaced && areaHeight % 2 == 0 ? RowLayout::Fields : RowLayout::Frame;
  if (nDeinterlace == tovik::kDeinterlaceOff || (!interlaced && nDeinterlace != tovik::kDeinterlaceOn))
    return RowLayout::Frame;
  // Both fields mixed into fewer rows than one holds show each moving edge
  // twice; the first field alone is already a whole picture.
  const bool topFirst = order != tovik::kFieldOrderBottomFirst;
  if (nDeinterlace == tovik::kDeinterlaceAuto && areaHeight <= member.nHeight / 2)
    return topFirst ? RowLayout::FirstTopField : RowLayout::FirstBottomField;
  return RowLayout::Deinterlaced;
}

bool TOrvoVideoGroupObject::FirstFieldOnTop(const TOrvoVideoObject& member) const {
  return tovik::EffectiveFieldOrder(nRequestedFieldOrder, member.nFieldOrder) != tovik::kFieldOrderBottomFirst;
}

bool TOrvoVideoGroupObject::DeinterlacerStarts(std::string& error) const {
  for (const TOrvoVideoObject* member : Members)
    if (LayoutOf(*member, AreaOf(*member).nHeight) == RowLayout::Deinterlaced &&
        !tovik::DeinterlacedFrames::Available(member->nWidth, member->nHeight, error))
      return false;
  return true;
}

bool TOrvoVideoGroupObject::ResizeFrame(const char* source, int32_t w, int32_t h, _bufferPtr<char>& target,
                                        int32_t W, int32_t H, RowLayout layout) {
  if (layout == RowLayout::Frame || layout == RowLayout::Deinterlaced)
    return ResizeFrameBilinear(source, target, w, h, W, H);
  if (!tovik::IsValidFrameSize(W, H) || !target.EnsureSize(static_cast<int32_t>(tovik::FrameBytes(W, H))))
    return false;
  // Rows are stored bottom-up: walk them from the top with negative strides,
  // so that row parity is the picture's.
  const int32_t s = tovik::FrameStride(w), d = tovik::FrameStride(W);
  const auto* sourceTop = reinterpret_cast<const uint8_t*>(source) + int64_t{h - 1} * s;
  auto* targetTop = reinterpret_cast<uint8_t*>(target.Data()) + int64_t{H - 1} * d;
  if (layout == RowLayout::Fields) {
    for (int32_t parity = 0; parity < 2; ++parity)
      tovik::ResizeFrameRows(sourceTop - int64_t{parity} * s, -2 * s, w, h / 2, targetTop - int64_t{parity} * d,
                             -2 * d, W, H / 2);
    return true;
  }
  const int32_t parity = layout == RowLayout::FirstBottomField ? 1 : 0;
  tovik::ResizeFrameRows(sourceTop - int64_t{parity} * s, -2 * s, w, h / 2, targetTop, -d, W, H);
  return true;
}

bool TOrvoVideoGroupObject::GetPlanes(uint32_t index, tovik::PlanarPicture& picture) {
  int64_t local = 0;
  TOrvoVideoObject* member = FindMember(index, &local);
  // Odd sizes have no exact 4:2:0 planes.
  if (!member || nWidth % 2 || nHeight % 2 || member->nWidth % 2 || member->nHeight % 2) return false;
  if (member->nRotation) return false;  // turned by the frame path
  const tovik::PictureArea area = AreaOf(*member);
  const RowLayout layout = LayoutOf(*member, area.nHeight);
  if (layout == RowLayout::Deinterlaced) return false;  // the deinterlacer works on frames
  // Each field's chroma rows are every other row too.
  if (layout != RowLayout::Frame && (member->nHeight % 4 || area.nHeight % 4)) return false;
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
    const int32_t w = member->nWidth >> shift, h = member->nHeight >> shift;
    uint8_t* target = planes_[c].data() + size_t(area.nTop >> shift) * W + (area.nLeft >> shift);
    const int32_t aw = area.nWidth >> shift, ah = area.nHeight >> shift;
    const int32_t pitch = own.nPitch[c];
    switch (layout) {
      case RowLayout::Frame:
      case RowLayout::Deinterlaced:
        tovik::ResizePlaneBilinear(own.pPlane[c], pitch, w, h, target, W, aw, ah);
        break;
      case RowLayout::Fields:
        for (int32_t parity = 0; parity < 2; ++parity)
          tovik::ResizePlaneBilinear(own.pPlane[c] + parity * pitch, 2 * pitch, w, h / 2, target + parity * W, 2 * W,
                                     aw, ah / 2);
        break;
      case RowLayout::FirstTopField:
      case RowLayout::FirstBottomField: {
        const int32_t parity = layout == RowLayout::FirstBottomField ? 1 : 0;
        tovik::ResizePlaneBilinear(own.pPlane[c] + parity * pitch, 2 * pitch, w, h / 2, target, W, aw, ah);
        break;
      }
    }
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
  const RowLayout layout = LayoutOf(*member, area.nHeight);
  const bool deinterlace = layout == RowLayout::Deinterlaced;
  // Same size: the member's frame is handed on untouched (or only made whole).
  if (whole && member->nWidth == nWidth && member->nHeight == nHeight && !member->nRotation) {
    if (deinterlace) return deinterlaced_->Get(*member, local, FirstFieldOnTop(*member), buffer);
    if (!member->GetFrame(static_cast<uint32_t>(local), buffer, stride)) return false;
    stride = tovik::FrameStride(nWidth);
    return true;
  }
  int32_t memberStride = 0;
  if (deinterlace ? !deinterlaced_->Get(*member, local, FirstFieldOnTop(*member), memberFrame_)
                  : !member->GetFrame(static_cast<uint32_t>(local), memberFrame_, memberStride))
    return false;
  if (memberFrame_.Count() < tovik::FrameBytes(member->nWidth, member->nHeight)) return false;
  const char* picture = memberFrame_.Data();
  int32_t w = member->nWidth, h = member->nHeight;
  if (member->nRotation) {
    if (!tovik::RotateFrame(picture, rotatedFrame_, w, h, member->nRotation)) return false;
    tovik::RotatedSize(member->nWidth, member->nHeight, member->nRotation, w, h);
    picture = rotatedFrame_.Data();
  }
  if (whole) return ResizeFrame(picture, w, h, buffer, nWidth, nHeight, layout);

  if (!ResizeFrame(picture, w, h, placedFrame_, area.nWidth, area.nHeight, layout)) return false;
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
