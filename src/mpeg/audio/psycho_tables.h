#pragma once
// The tables of psychoacoustic model 2 for one sampling rate: the Hann
// window, the partitions of about a third of a critical band, the spreading
// function between partitions and the absolute threshold per FFT line.
namespace tovik {

constexpr int kFftLines = 513;
constexpr int kMaxPartitions = 63;

struct Model2Tables {
  // False for a rate other than 32,000, 44,100 or 48,000 Hz.
  bool build(int samplingRateHz);

  int partitionCount = 0;
  double window[1024];
  double lineBark[kFftLines];
  int partitionOfLine[kFftLines];
  double partitionCentre[kMaxPartitions];
  int linesPerPartition[kMaxPartitions];
  double spreading[kMaxPartitions][kMaxPartitions];  // [into i][from j]
  double toneMaskingNoise[kMaxPartitions];
  double normalisation[kMaxPartitions];
  double minimumSnr[kMaxPartitions];  // dB, by the band of the partition centre
  double absoluteThresholdDb[kFftLines];
  double absoluteThreshold[kFftLines];  // as an energy of raw 16-bit FFT lines
};

}  // namespace tovik
