#include "cli/job_setup.h"

#include <strings.h>

#include "base/output_type_codes.h"
#include "cli/wmv_profile_option.h"
#include "core/presets.h"
#include "core/settings_check.h"
#include "platform/ffmpeg/video_compressor.h"
#include "platform/messages/messages.h"

namespace tovik::cli {
namespace {

// Settings a writer would not use are said, not dropped in silence.
void ReportUnusedSettings(const Options& options, const _VID_ENC_SETTINGS& s) {
  if (options.quality && !IsMPEGOutputType(s.nOutputType))
    ShowWarning("--quality sets the motion search of the MPEG types: the AVI and Windows Media compressors do not "
                "use it.");
  if (s.nOutputType != kOutputTypeAVI || !s.bVideoEnabled) return;
  if (options.avi.twoPass && options.avi.quantiser)
    ShowWarning("--two-pass aims the second pass at the video bit rate, which --quantiser replaces: both passes code "
                "at the quantiser.");
  const VideoCompressorInfo* info = FindVideoCompressorNamed(options.avi.codec.value_or("xvid"));
  if (options.videoBitrate && info && info->bLossless)
    ShowWarning(FormatMessage("%s is lossless: it does not use --video-bitrate.", info->szDescription));
}

}  // namespace

bool BuildSettings(const Options& options, _VID_ENC_SETTINGS& s) {
  if (!FillPresetForType(options.outputType, &s)) return false;
  ApplyVideoStandard(options.standard, s);
  if (options.width) s.nWidth = *options.width;
  if (options.height) s.nHeight = *options.height;
  if (options.frameRateIndex) s.nFrameRateIndex = *options.frameRateIndex;
  if (options.videoBitrate) s.nVideoBitrate = *options.videoBitrate;
  if (options.maxVideoBitrate) s.nMaxVideoBitrate = *options.maxVideoBitrate;
  // A bit rate asked for alone is not refused for the preset's ceiling.
  else if (options.videoBitrate && s.nMaxVideoBitrate < s.nVideoBitrate) s.nMaxVideoBitrate = s.nVideoBitrate;
  if (options.audioBitrateIndex) s.nAudioBitrateIndex = *options.audioBitrateIndex;
  if (options.quality) s.nSearchRangeStep = *options.quality;
  if (options.crop) {
    s.dCropLeft = (*options.crop)[0];
    s.dCropTop = (*options.crop)[1];
    s.dCropRight = (*options.crop)[2];
    s.dCropBottom = (*options.crop)[3];
    s.nFitMode = 4;  // the crop box is used in fitting mode 4 only
  }
  if (options.fitMode) s.nFitMode = *options.fitMode;
  if (options.aspectCode) s.nAspectCode = *options.aspectCode;
  if (options.fieldOrder) s.nFieldOrder = *options.fieldOrder;
  if (options.deinterlace) s.nDeinterlace = *options.deinterlace;
  if (options.scaleFilter) s.nScaleFilter = *options.scaleFilter;
  if (options.volumeMode) s.nVolumeMode = *options.volumeMode;
  if (options.volumeSizeMB) s.nVolumeSizeMB = *options.volumeSizeMB;
  if (options.pulldown) s.bPulldown32 = 1;
  if (options.flatMatrix) s.nNonIntraMatrixSet = 1;
  if (options.passes == 2) s.bSecondPass = 1;
  if (options.dctMethod) s.nDctMethod = *options.dctMethod;
  if (options.cpuVariant) s.nCpuVariant = *options.cpuVariant;
  if (options.vbvBufferSize) s.nVbvBufferSize = *options.vbvBufferSize;
  if (options.muxMarginPercent) s.dMuxMarginPercent = *options.muxMarginPercent;
  if (options.answer == Answer::Yes) s.bNoOverwritePrompt = 1;
  if (!ApplyWmvProfile(options, s)) return false;

  // DV at 720 x 480 is NTSC: its rate goes with that size unless the user named one.
  if (s.nOutputType == kOutputTypeAVI && options.avi.codec && strcasecmp(options.avi.codec->c_str(), "dv") == 0 &&
      s.nHeight == 480 && !options.frameRateIndex && options.standard == VideoStandard::None)
    s.nFrameRateIndex = 4;
  if (!ApplyAviOptions(options.avi, s)) return false;
  ReportUnusedSettings(options, s);
  SettlePulldownRate(s);
  if (options.mode == Mode::Convert && !SetOutputFile(s, options.output)) return false;
  return ReportSettingsFindings(CheckSettings(s));
}

}  // namespace tovik::cli
