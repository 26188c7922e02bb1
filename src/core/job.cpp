/*
 * Copies user texts into the fixed-size character fields of the job records, and makes zero-filled
 * control blocks. Every setter goes through StoreText, which either copies the whole text with its
 * terminating zero or shows a message and leaves the field untouched. The output file is first
 * checked name by name against kNameComponentBytes.
 */
#include "core/job.h"

#include <cstring>

#include "platform/messages/messages.h"

namespace {

bool StoreText(char* field, size_t fieldChars, std::string_view text, const char* what) {
  if (text.find('\0') != std::string_view::npos) {
    ShowError(FormatMessage("The %s contains a zero byte and cannot be used.", what));
    return false;
  }
  // One byte is kept for the terminator, so the 33-byte disc label field takes at most 32
  // characters.
  if (text.size() > fieldChars - 1) {
    ShowError(FormatMessage("The %s is too long: %zu characters, at most %zu are allowed.", what, text.size(),
                            fieldChars - 1));
    return false;
  }
  std::memcpy(field, text.data(), text.size());
  field[text.size()] = '\0';
  return true;
}

// The system refuses a longer name in a path whatever the whole path's length.
bool NamesFitTheSystem(std::string_view path) {
  size_t start = 0;
  // The loop runs one step past the last slash so the final name is checked too; start then passes
  // the size and the loop ends. An empty path or a trailing slash yields an empty name, which
  // passes.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    if (name.size() > kNameComponentBytes) {
      size_t shownBytes = 40;  // cut where a character starts
      while (shownBytes > 0 && (static_cast<unsigned char>(name[shownBytes]) & 0xC0) == 0x80) --shownBytes;
      // The name is over 255 bytes here, so index 40 lies inside it; the cut moves back over UTF-8
      // continuation bytes (10xxxxxx).
      const std::string_view shown = name.substr(0, shownBytes);
      ShowError(FormatMessage("The output file name is too long: the name '%.*s...' has %zu bytes, at most %zu are "
                              "allowed in one name of a path.",
                              static_cast<int>(shown.size()), shown.data(), name.size(), kNameComponentBytes));
      return false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

bool SetOutputFile(_VID_ENC_SETTINGS& settings, std::string_view path) {
  // A path with a zero byte skips the name check, so StoreText reports the zero byte instead of a
  // name length.
  if (path.find('\0') == std::string_view::npos && !NamesFitTheSystem(path)) return false;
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
  // Every byte, padding included, is zeroed before the block is returned by value.
  std::memset(&block, 0, sizeof block);
  return block;
}
