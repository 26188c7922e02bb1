#pragma once
// The files a conversion writes: the output, and when the job splits into
// volumes, "_02", "_03" ... with the type's extension; AVI output also has its
// WAV file beside each volume in WAV mode. Every name is checked before the
// first frame, so a conversion never stops halfway at a question.
#include <string>
#include <vector>

#include "core/job.h"

namespace tovik {

// A name whose file part has no extension gets the type's (".mpg", ".avi",
// ".wmv", ".asf"), so that players and the disc tools know the file; a name
// with one is kept as given.
std::string OutputNameWithExtension(const std::string& path, int type);

// Volume n of an output: n = 1 is the name itself; later volumes cut the
// name's last extension and add "_%02d" and the type's extension.
std::string OutputVolumeName(const std::string& firstName, int volume, int type);

// The files volume n of the job writes. AVI output is named after the
// output's name without its extension, with ".avi" (and ".wav" when its sound
// goes to a WAV file); the other types as OutputVolumeName says.
std::vector<std::string> OutputVolumeFiles(const _VID_ENC_SETTINGS& settings, int volume);

// The existing files of the output's name that a run may write: the output
// itself, and when the job splits into volumes every existing later volume.
std::vector<std::string> ExistingOutputFiles(const _VID_ENC_SETTINGS& settings);

enum class ClaimResult { Accepted, Declined, Failed };

struct OutputClaim {
  ClaimResult result = ClaimResult::Failed;
  std::vector<std::string> existing;  // what was found (and, accepted, replaced)
};

// Asks once, listing every existing file, unless the settings say not to ask.
// Accepted, the later volumes found are removed (a shorter run would leave
// them stale) and the settings stop the engines from asking again. Declined:
// nothing is touched and no message is shown. Failed: a volume could not be
// removed (message shown).
OutputClaim ClaimOutputFiles(_VID_ENC_SETTINGS& settings);

// "a, b, c": names for one line of a message.
std::string JoinNames(const std::vector<std::string>& names);

// The files of the output present now, volume 1 first.
std::vector<std::string> PresentOutputFiles(const _VID_ENC_SETTINGS& settings);

}  // namespace tovik
