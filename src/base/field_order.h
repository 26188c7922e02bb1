#pragma once
// How a picture's two fields relate in time: what a source states, what the
// user asks for, and what an encoder is told. 0 means "not stated" for a
// source and "as the source says" for a request.
#include <cstdint>

namespace tovik {

constexpr int32_t kFieldOrderAuto = 0;
constexpr int32_t kFieldOrderProgressive = 1;
constexpr int32_t kFieldOrderTopFirst = 2;
constexpr int32_t kFieldOrderBottomFirst = 3;

constexpr bool IsInterlacedFieldOrder(int32_t order) {
  return order == kFieldOrderTopFirst || order == kFieldOrderBottomFirst;
}

// The order the pictures are treated by: the user's choice, else the
// source's, else progressive (a source that says nothing is taken as shot whole).
constexpr int32_t EffectiveFieldOrder(int32_t requested, int32_t sourceStates) {
  if (requested != kFieldOrderAuto) return requested;
  if (sourceStates != kFieldOrderAuto) return sourceStates;
  return kFieldOrderProgressive;
}

}  // namespace tovik
