#pragma once
// The engine's Layer II audio encoder: plain functions over module-level
// state, one conversion at a time. It codes MPEG-1 Layer II stereo frames
// into tovik::audioWriter and announces each frame to the multiplexer with
// queueAudioUnit(bytes, pts).
//
// Sample hand-over. The engine entry owns an AudioSampleBuffer and appends
// the interleaved 16-bit stereo values (channel 0 first) the driver delivers.
// encodeFrame takes the oldest 2,304 values (1,152 pairs) from its front and
// moves the rest down. The entry then calls, after each video frame,
//     encodeWaitingFrames(buffer, false)   // every complete frame waiting
// and once at the end of the conversion or volume
//     encodeWaitingFrames(buffer, true)    // and a last partial frame
// so N sample pairs give ceil(N / 1152) frames; the last one is completed
// with silence so that the sound runs to the end of the picture.
// Every frame ends on a byte boundary and is flushed into audioWriter's queue
// before its unit is announced, so the queue always holds exactly the bytes
// of the announced frames.
#include <cstdint>

namespace tovik {

constexpr int kLayer2FrameValues = 2304;  // 1,152 stereo pairs

struct AudioSampleBuffer {
  int16_t* values = nullptr;  // oldest first
  int capacity = 0;           // values the storage holds
  int fill = 0;               // values waiting
};

struct Layer2Settings {
  int bitrateIndex = 11;         // 1..14 of the Layer II table; 11 is 224 kbit/s
  int samplingRateHz = 44100;    // 32,000, 44,100 or 48,000
  // The first frame is stamped one video frame period after zero, less the
  // coding delay, so that decoded sound starts with the first picture.
  double videoFrameRate = 25.0;
};

// Resets the encoder and opens audioWriter. False, with an engine error
// report, for an unknown sampling rate or bit rate or when memory is short.
bool Layer2Start(const Layer2Settings& settings);

// Codes one frame from the front of `samples`: 2,304 values, or all that are
// waiting completed with silence. False, with an engine error report, when
// no value waits, the writer overflowed or the unit queue is full; the
// encoder then finishes, and audio stops until the next start.
bool Layer2EncodeFrame(AudioSampleBuffer& samples);

// Codes every complete frame waiting and, at the end of the stream, the rest
// as a last frame. False as soon as a frame fails.
bool Layer2EncodeWaitingFrames(AudioSampleBuffer& samples, bool endOfStream);

// Frees the encoder's state; audioWriter keeps its queue for the multiplexer.
void Layer2Finish();

// Frames coded since start.
int Layer2FramesCoded();

}  // namespace tovik
