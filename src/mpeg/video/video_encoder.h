#pragma once
// The video encoder's start, picture loop and close: frame stores, the input
// ring, picture types, GOPs, pulldown flags and the time stamps that go with
// each picture to the multiplexer. gVideo.params must be filled before start.
#include <cstdint>

namespace tovik {

// 1 when started; 0 after reporting the failure (nothing stays allocated).
int VideoStart();

// Puts a 4:2:0 frame (rows top to bottom, the frame size of the parameters)
// into the input ring. 0 when the ring is full.
int VideoPutFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v);

// Codes the next picture in coding order. 0 after a failure, when the encoder
// has been released.
int VideoEncodePicture();

// Codes the frames still waiting in the input ring (the last as an anchor,
// the others as B pictures before it), writes the sequence end code and
// flushes the writer, so that the multiplexer can drain the whole stream.
// Called before the multiplexer finishes a volume; VideoClose calls it when
// it has not run. 0 after a failure.
int VideoEndSequence();

// Ends the sequence if still open and releases everything; returns 1.
int VideoClose();

bool VideoStarted();

// Called after every picture has gone to the multiplexer, while gVideo still
// describes it. curRef holds the reconstruction of I and P pictures, and of
// B pictures only when asked for (nothing else needs theirs). For tools and
// tests.
using PictureCodedHook = void (*)(void* context);
void SetPictureCodedHook(PictureCodedHook hook, void* context, bool withReconstruction);

// Pictures coded in this volume.
int VideoCodedPictures();

}  // namespace tovik
