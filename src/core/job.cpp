#include "core/job.h"

#include <cstring>

#include "platform/messages/messages.h"

namespace {

bool StoreText(char* field, size_t fieldChars, std::string_view text, const char* what) {
  if (text.find('\0') != std::string_view::npos) {
    ShowError(FormatMessage("The %s contains a zero byte and cannot be used.", what));
    return false;
  }
  if (text.size() > fieldChars - 1) {
    ShowError(FormatMessage("The %s is too long: %zu characters, at most %zu are allowed.", what, text.size(),
                            fieldChars - 1));
    return false;
  }
  std::memcpy(field, text.data(), text.size());
  field[text.size()] = '\0';
  return true;
}

}  // namespace

bool SetOutputFile(_VID_ENC_SETTINGS& settings, std::string_view path) {
  return StoreText(settings.szOutputFile, sizeof settings.szOutputFile, path, "output file name");
}

bool SetVideoCodecName(_VID_ENC_SETTINGS& settings, std::string_view name) {
  return StoreText(settings.szVideoCodecName, sizeof settings.szVideoCodecName, name, "video codec name");
}

bool SetClipName(_CLIP_INFO& clip, std::string_view name) {
  return StoreText(clip.szName, sizeof clip.szName, name, "clip name");
}

bool SetDiscLabel(_VID_ENC_SETTINGS& settings, std::string_view label) {
  return StoreText(settings.szDiscLabel, sizeof settings.szDiscLabel, label, "disc label");
}

_VID_CONTROL_BLOCK EmptyControlBlock() {
  _VID_CONTROL_BLOCK block;
  std::memset(&block, 0, sizeof block);
  return block;
}
