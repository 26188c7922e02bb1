#include "mpeg/video/video_kernels.h"

#include "mpeg/video/forward_dct.h"
#include "mpeg/video/inverse_dct.h"
#include "mpeg/video/macroblock_transform.h"
#include "mpeg/video/prediction.h"
#include "mpeg/video/stream_parameters.h"

namespace tovik {

namespace {

template <auto kQuantise>
auto TransformDouble(const int16_t* difference, int16_t* levels, const QuantiserRule& rule) {
  double coefficients[64];
  ForwardDctDouble(difference, coefficients);
  return kQuantise(coefficients, levels, rule);
}

// A pair of blocks one after the other, where no form takes two at once.
template <InverseDctFunction kInverseDct>
void InverseDctEach(int16_t* blocks) {
  kInverseDct(blocks);
  kInverseDct(blocks + 64);
}

// Four blocks as two pairs, where no form takes four at once.
template <InverseDctPairFunction kInverseDctPair>
void InverseDctPairs(int16_t* blocks) {
  kInverseDctPair(blocks);
  kInverseDctPair(blocks + 128);
}

}  // namespace

VideoKernels VideoKernelsFor(int nCpuVariant, int nDctMethod) {
  const bool portable = nCpuVariant == kVariantPortable;
  const bool doublePrecision = nDctMethod == 2;
  const bool wide = HaveWideVectors(), veryWide = HaveVeryWideVectors();
  MotionMeasures measures = portable ? kVariant3Measures : kPackedMeasures;
  if (veryWide) measures.scanRow = ScanRowVeryWide;
  else if (wide) measures.scanRow = ScanRowWide;
  if (veryWide) measures.nineHalfPelSads = NineHalfPelSadsVeryWide;
  else if (wide) measures.nineHalfPelSads = NineHalfPelSadsWide;
  if (wide && !portable) {
    measures.sse = SseWide;
    measures.interpolatedSse = InterpolatedSseWide;
    measures.activity = ActivityWide;
  }
  if (veryWide && !portable) {
    measures.sse = SseVeryWide;
    measures.interpolatedSse = InterpolatedSseVeryWide;
    measures.activity = ActivityVeryWide;
  }
  return {
      .measures = measures,
      .bCoarseToFineSearch = !portable,
      .predictMacroblock = portable ? PredictMacroblockPortable : PredictMacroblockPacked,
      .verticalActivity = portable ? VerticalActivityPortable : VerticalActivityPacked,
      .forwardDctMacroblock = doublePrecision ? nullptr
                              : portable      ? ForwardDctMacroblockPortable
                              : veryWide      ? ForwardDctMacroblockVeryWide
                              : wide          ? ForwardDctMacroblockWide
                                              : ForwardDctMacroblock,
      .quantiseIntra = portable   ? QuantiseIntraBlock
                       : veryWide ? QuantiseIntraBlockVeryWide
                       : wide     ? QuantiseIntraBlockWide
                                  : QuantiseIntraBlockPacked,
      .quantiseNonIntra = portable   ? QuantiseNonIntraBlock
                          : veryWide ? QuantiseNonIntraBlockVeryWide
                          : wide     ? QuantiseNonIntraBlockWide
                                     : QuantiseNonIntraBlockPacked,
      .transformIntra = doublePrecision ? TransformDouble<QuantiseIntraBlockDouble> : nullptr,
      .transformNonIntra = doublePrecision ? TransformDouble<QuantiseNonIntraBlockDouble> : nullptr,
      .inverseQuantiseIntra = portable   ? InverseQuantiseIntraBlock
                              : veryWide ? InverseQuantiseIntraBlockVeryWide
                              : wide     ? InverseQuantiseIntraBlockWide
                                         : InverseQuantiseIntraBlockPacked,
      .inverseQuantiseNonIntra = portable   ? InverseQuantiseNonIntraBlock
                                 : veryWide ? InverseQuantiseNonIntraBlockVeryWide
                                 : wide     ? InverseQuantiseNonIntraBlockWide
                                            : InverseQuantiseNonIntraBlockPacked,
      .inverseDct = doublePrecision ? InverseDctDouble
                    : portable      ? InverseDctFixedPortable
                    : wide          ? InverseDctFixedWide
                                    : InverseDctFixed,
      .inverseDctPair = doublePrecision ? InverseDctEach<InverseDctDouble>
                        : portable      ? InverseDctEach<InverseDctFixedPortable>
                        : wide          ? InverseDctFixedWidePair
                                        : InverseDctEach<InverseDctFixed>,
      .inverseDctQuad = doublePrecision ? InverseDctPairs<InverseDctEach<InverseDctDouble>>
                        : portable      ? InverseDctPairs<InverseDctEach<InverseDctFixedPortable>>
                        : veryWide      ? InverseDctFixedVeryWideQuad
                        : wide          ? InverseDctPairs<InverseDctFixedWidePair>
                                        : InverseDctPairs<InverseDctEach<InverseDctFixed>>,
      .addMacroblock = veryWide && !portable ? AddMacroblockVeryWide : AddMacroblockPacked,
  };
}

}  // namespace tovik
