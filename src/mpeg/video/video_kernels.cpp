#include "mpeg/video/video_kernels.h"

#include "mpeg/video/forward_dct.h"
#include "mpeg/video/inverse_dct.h"
#include "mpeg/video/prediction.h"
#include "mpeg/video/stream_parameters.h"

namespace tovik {

namespace {

// The forward DCT and the quantiser joined, so that the block loop makes one
// call for both.
template <void (*kForwardDct)(const int16_t*, int16_t*), auto kQuantise>
auto TransformFixed(const int16_t* difference, int16_t* levels, const QuantiserRule& rule) {
  alignas(16) int16_t coefficients[64];
  kForwardDct(difference, coefficients);
  return kQuantise(coefficients, levels, rule);
}

template <auto kQuantise>
auto TransformDouble(const int16_t* difference, int16_t* levels, const QuantiserRule& rule) {
  double coefficients[64];
  ForwardDctDouble(difference, coefficients);
  return kQuantise(coefficients, levels, rule);
}

}  // namespace

VideoKernels VideoKernelsFor(int nCpuVariant, int nDctMethod) {
  const bool portable = nCpuVariant == kVariantPortable;
  const bool doublePrecision = nDctMethod == 2;
  MotionMeasures measures = portable ? kVariant3Measures : kPackedMeasures;
  if (HaveWideVectors()) measures.scanRow = ScanRowWide;
  return {
      .measures = measures,
      .bCoarseToFineSearch = !portable,
      .predictBlock = portable ? PredictBlockPortable : PredictBlock,
      .averageBlock = portable ? AverageBlockPortable : AverageBlock,
      .fillBlock = portable ? FillBlockPortable : FillBlock,
      .transformIntra = doublePrecision ? TransformDouble<QuantiseIntraBlockDouble>
                        : portable      ? TransformFixed<ForwardDctFixedPortable, QuantiseIntraBlock>
                                        : TransformFixed<ForwardDctFixed, QuantiseIntraBlockPacked>,
      .transformNonIntra = doublePrecision ? TransformDouble<QuantiseNonIntraBlockDouble>
                           : portable      ? TransformFixed<ForwardDctFixedPortable, QuantiseNonIntraBlock>
                                           : TransformFixed<ForwardDctFixed, QuantiseNonIntraBlockPacked>,
      .inverseQuantiseIntra = portable ? InverseQuantiseIntraBlock : InverseQuantiseIntraBlockPacked,
      .inverseQuantiseNonIntra = portable ? InverseQuantiseNonIntraBlock : InverseQuantiseNonIntraBlockPacked,
      .inverseDct = doublePrecision ? InverseDctDouble : portable ? InverseDctFixedPortable : InverseDctFixed,
  };
}

}  // namespace tovik
