#pragma once
// The MPEG engine's entry: the five calls through which the driver starts an
// output file, hands over frames with their sound, watches the volume size,
// switches volumes and finishes. One conversion at a time (module state).
#include <cstdint>

// The chromaFormat values of MPEGEncInit: chroma planes already 4:2:0, or at
// full size for the engine to halve.
constexpr int kChroma420 = 1;
constexpr int kChroma444 = 3;

// 1 when the video encoder, the Layer II encoder and the multiplexer all
// started, else 0 (after the message, or after the user declined a question).
// frameRate is frames/s; muxRateFactor is 1 + margin percent / 100. DVD
// (type 4) codes its sound at 48 kHz, every other type at 44.1 kHz.
int MPEGEncInit(const char* outputPath, int outputType, int frameLimit, int width, int height,
                int searchRangeStep, int cpuVariant, int dctMethod, int vbvBufferSize, int chromaFormat,
                int videoBitrateKbps, int maxVideoBitrateKbps, int audioBitrateIndex, double frameRate,
                double muxRateFactor, int noOverwritePrompt, int pulldown, int nonIntraMatrixSet);

// The display aspect the next MPEGEncInit writes into MPEG-2 sequence headers:
// 2 (4:3, the start value) or 3 (16:9). MPEG-1 headers keep their pel aspect.
void MPEGEncSetAspectCode(int aspectCode);

// The field order (base/field_order.h, never auto) of the pictures the next
// MPEGEncInit codes; progressive is the start value. MPEG-1 and pulldown
// streams code every picture as progressive.
void MPEGEncSetFieldOrder(int fieldOrder);

// y: width x height; u, v: (width/2) x (height/2), or width x height with
// chroma format 3; rows top to bottom. samples: `count` interleaved 16-bit
// stereo values at the engine's sound rate. Nonzero while the output is healthy.
int MPEGEncPutFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v, const int16_t* samples, int count);

// Codes everything still waiting (pictures in the input ring, sound), ends the
// streams and closes the file. 1 when the volume was healthy and all of it
// reached the file; 0 after a failure (a file then written is closed but partial).
int MPEGEncFinish();

// Bytes written to the current volume's file, in MiB.
double MPEGEncOutputMB();

// Ends the current volume as MPEGEncFinish does and opens the next one,
// "<name without its last extension>_%02d.mpg". 1 on success.
int MPEGEncNextVolume();

namespace tovik {

// The sound rate the engine codes for an output type.
int EngineSampleRate(int outputType);

// 1 when the next picture is coded as a progressive frame: the type's value,
// or with pulldown the one the last coded picture left.
int EngineProgressiveFrame();

}  // namespace tovik
