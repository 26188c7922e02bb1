#pragma once
// Writing a Windows Media file (ASF with WMV 8 video and WMA 2 sound): the
// caller hands over pictures as 32-bit bottom-up rows and sound as 16-bit
// PCM, each with its time stamp; scaling, sample conversion, coding and the
// file layout are this writer's. Failures are shown to the user and
// returned as false.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ffmpeg/windows_media_format.h"

namespace tovik {

// True when this build can write Windows Media files at all.
bool WindowsMediaAvailable();

class WindowsMediaWriter {
 public:
  WindowsMediaWriter();
  // Closes a file that was not ended (what was written stays).
  ~WindowsMediaWriter();
  WindowsMediaWriter(const WindowsMediaWriter&) = delete;
  WindowsMediaWriter& operator=(const WindowsMediaWriter&) = delete;

  // Creates the file (replacing one of that name) and writes its header.
  bool Begin(const std::string& path, const WindowsMediaOutput& output, const WindowsMediaInput& input);
  // Time stamps are in 100 ns ticks from the start of the file.
  bool WriteAudio(int64_t ticks, const int16_t* values, int32_t sampleFrames);
  bool WriteVideo(int64_t ticks, const uint8_t* rows, int32_t stride);
  // Codes what is still waiting, writes the index and closes the file.
  bool End();

  // Input sound sample frames taken so far.
  int64_t AudioSamplesTaken() const;
  // Pictures coded so far: fewer than given where the profile's rate cap drops some.
  int64_t PicturesTaken() const;

 private:
  struct State;
  enum class Step { Create, Write };
  // Shows why the file could not be created or written (once) and returns false.
  bool Fail(Step step, int code);
  std::unique_ptr<State> state_;
};

}  // namespace tovik
