#include "cli/overwrite_question.h"

#include <filesystem>

#include "core/output_types.h"
#include "platform/messages/messages.h"

namespace tovik::cli {

bool MayReplaceOutput(const _VID_ENC_SETTINGS& s) {
  // The MPEG engine asks for every volume it opens.
  if (IsMPEGOutputType(s.nOutputType) || s.bNoOverwritePrompt) return true;
  std::error_code error;
  if (!std::filesystem::exists(s.szOutputFile, error)) return true;
  return AskYesNo(FormatMessage("%s already exists\nOverwrite ?", s.szOutputFile), "Select Output");
}

}  // namespace tovik::cli
