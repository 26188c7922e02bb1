#include "e2e_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>

#include "ps_walker.h"
#include "vbv_simulator.h"

namespace e2e {

using testsupport::Run;

std::string Quote(const std::filesystem::path& path) { return testsupport::ShellQuote(path.string()); }

// Runs the built converter from the build directory with the arguments as given, so callers quote
// paths themselves.
testsupport::CommandResult Convert(const std::string& arguments) {
  return Run(Quote(testsupport::BuildDir() / "src/cli/tovik-convert") + " " + arguments);
}

const OutputType& TypeNamed(const std::string& name) {
  // DVD uses 2048-byte sectors and 48 kHz sound, the other types 2324 and 44.1 kHz; the flag is
  // true for vcd, svcd and dvd. at() throws std::out_of_range for any other name.
  static const std::map<std::string, OutputType> kTypes = {
      {"mpeg1", {"mpeg1", 2324, 44100, false}}, {"vcd", {"vcd", 2324, 44100, true}},
      {"mpeg2", {"mpeg2", 2324, 44100, false}}, {"svcd", {"svcd", 2324, 44100, true}},
      {"dvd", {"dvd", 2048, 48000, true}},
  };
  return kTypes.at(name);
}

const Inputs& Inputs::Get() {
  // Built on first use and kept for the rest of the run: 2 s of 320x240 pattern at 25 pictures a
  // second with a stereo 440 Hz tone, once as MJPEG and PCM in AVI and once as MPEG-1 with Layer
  // II in a program stream.
  static const Inputs* inputs = [] {
    auto* made = new Inputs;
    const std::string sources =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 "
        "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 2 -ac 2 ";
    made->avi = made->dir / "clip.avi";
    made->mpegPs = made->dir / "clip.mpg";
    Run(sources + "-c:v mjpeg -q:v 4 -c:a pcm_s16le " + Quote(made->avi));
    Run(sources + "-c:v mpeg1video -b:v 1500k -c:a mp2 -b:a 192k -f mpeg " + Quote(made->mpegPs));
    return made;
  }();
  return *inputs;
}

namespace {

// The peers' own count of pictures and sound frames.
Counts ProbeCounts(const std::filesystem::path& file) {
  Counts counts;
  // ffprobe prints one "type,count" line per stream; lines without a comma are skipped, and with
  // two streams of one type the last line wins.
  std::istringstream lines(
      Run("ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames -of csv=p=0 " + Quote(file))
          .output);
  std::string line;
  while (std::getline(lines, line)) {
    const auto comma = line.find(',');
    if (comma == std::string::npos) continue;
    const int n = std::atoi(line.c_str() + comma + 1);
    if (line.compare(0, comma, "video") == 0) counts.pictures = n;
    if (line.compare(0, comma, "audio") == 0) counts.soundFrames = n;
  }
  return counts;
}

// libmpeg2 demultiplexes the file itself; -1 when it reports no count.
int Mpeg2decPictures(const std::filesystem::path& file) {
  // Takes the last " frames decoded" and walks back over the digits before it: "... 250 frames
  // decoded" gives 250.
  const std::string out = Run("mpeg2dec -s " + Quote(file) + " -o null").output;
  const auto at = out.rfind(" frames decoded");
  if (at == std::string::npos) return -1;
  const auto start = out.find_last_not_of("0123456789", at - 1);
  return std::atoi(out.c_str() + (start == std::string::npos ? 0 : start + 1));
}

// mpg123 decodes the Layer II stream taken out unchanged; sound frames it wrote.
int Mpg123Frames(const std::filesystem::path& file) {
  // The sound is copied out as .mp2 next to the file, decoded to WAV, and both are removed again.
  const std::string mp2 = file.string() + ".mp2";
  const std::string wav = file.string() + ".wav";
  Run("ffmpeg -nostdin -v error -y -i " + Quote(file) + " -map 0:a -c copy -f mp2 " + testsupport::ShellQuote(mp2));
  const auto decoded = Run("mpg123 -q -w " + testsupport::ShellQuote(wav) + " " + testsupport::ShellQuote(mp2));
  EXPECT_EQ(decoded.exitCode, 0) << decoded.output;
  EXPECT_EQ(decoded.output, "");
  std::error_code error;
  const auto bytes = std::filesystem::file_size(wav, error);
  std::filesystem::remove(mp2, error);
  std::filesystem::remove(wav, error);
  // A missing WAV, or one with nothing past its header, gives -1.
  if (error || bytes < 44) return -1;
  // The 44-byte WAV header is taken off and the rest divided by 1152 samples a frame times 4 bytes
  // a sample pair: 352844 bytes give 352800 / 4608 = 76 frames, rounded down.
  return static_cast<int>((bytes - 44) / (1152 * 4));
}

std::array<uint8_t, 3> DiscAddress(size_t sector) {
  // A sector number as minutes, seconds and sector within the second in BCD, at 75 sectors a
  // second: sector 4575 gives {0x01, 0x81, 0x80}, the last two with the top bit set.
  auto bcd = [](size_t v) { return static_cast<uint8_t>((v / 10) * 16 + v % 10); };
  return {bcd(sector / 4500), static_cast<uint8_t>(0x80 | bcd(sector / 75 % 60)),
          static_cast<uint8_t>(0x80 | bcd(sector % 75))};
}

// Slice start codes run from 0x01 to 0xAF; the picture code 0x00 and header codes fall outside.
bool IsSliceCode(uint8_t code) { return code >= 0x01 && code <= 0xAF; }

}  // namespace

Counts ExpectPlayable(const std::filesystem::path& file, const OutputType& type, int pictures, double soundSeconds,
                      Buffers buffers) {
  const auto bytes = testsupport::ReadFileBytes(file);
  const muxtest::Stream s = muxtest::walk(bytes);
  EXPECT_TRUE(s.problems.empty()) << file << ": " << s.problems.front();
  EXPECT_TRUE(s.endCode) << file;
  EXPECT_FALSE(s.packs.empty()) << file;
  for (size_t i = 0; i < s.packs.size(); ++i) {
    // For types with a closing sector the last pack is four bytes short of a sector, the room the
    // program end code takes; every other pack must fill one sector exactly.
    const bool closing = type.closingSector && i + 1 == s.packs.size();
    EXPECT_EQ(s.packs[i].size + (closing ? 4 : 0), static_cast<size_t>(type.sectorBytes)) << file << " pack " << i;
    if (i > 0) {
      // The SCR may repeat from pack to pack but never go back.
      EXPECT_GE(s.packs[i].scr, s.packs[i - 1].scr) << file << " pack " << i;
    }
  }

  const auto decode = Run("ffmpeg -nostdin -v error -xerror -i " + Quote(file) + " -f null -");
  EXPECT_EQ(decode.exitCode, 0) << file;
  EXPECT_EQ(decode.output, "") << file;

  const Counts counts = ProbeCounts(file);
  EXPECT_EQ(counts.pictures, pictures) << file;
  // Example: 3.0 s at 44100 Hz is 132300 samples, 114.8 frames of 1152, rounded up to 115; one
  // either way is accepted.
  const int soundFrames = static_cast<int>(std::ceil(soundSeconds * type.sampleRate / 1152));
  EXPECT_NEAR(counts.soundFrames, soundFrames, 1) << file;
  EXPECT_EQ(Mpeg2decPictures(file), pictures) << file;
  // mpg123 must decode as many frames as ffprobe counted.
  EXPECT_EQ(Mpg123Frames(file), counts.soundFrames) << file;
  ExpectDecoderBuffersHold(file, type, buffers);
  return counts;
}

void ExpectDecoderBuffersHold(const std::filesystem::path& file, const OutputType& type, Buffers buffers) {
  // Buffers::Hold also forbids underflow; MayRunLate still forbids overflow but lets data arrive
  // late.
  const bool inTime = buffers == Buffers::Hold;
  const auto bytes = testsupport::ReadFileBytes(file);
  const auto checks = muxtest::checkDecoderBuffers(bytes, muxtest::walk(bytes));
  EXPECT_EQ(checks.size(), 2u) << file;
  for (const muxtest::BufferCheck& c : checks) {
    const std::string first = c.problems.empty() ? "" : c.problems.front();
    EXPECT_GT(c.bufferBytes, 0) << file;
    EXPECT_EQ(c.overflows, 0) << file << ": " << first;
    if (inTime) {
      EXPECT_EQ(c.underflows, 0) << file << ": " << first;
    }
  }
  // The VBV simulation runs only for vcd, svcd and dvd; mpeg1 and mpeg2 stop after the multiplex
  // buffer checks.
  if (type.name != "vcd" && type.name != "svcd" && type.name != "dvd") return;
  const testsupport::VbvReport vbv = testsupport::SimulateVbv(file);
  // The peak is recorded in kbit/s before the found assertion, so it reaches the report either
  // way.
  testing::Test::RecordProperty("vbv_peak_kbit_per_second", std::to_string(std::lround(vbv.peakBitsPerSecond / 1000)));
  ASSERT_TRUE(vbv.found) << file;
  EXPECT_GT(vbv.pictures, 0) << file;
  // With MayRunLate only the presence of pictures is checked, not the VBV counts.
  if (!inTime) return;
  EXPECT_EQ(vbv.underflows, 0) << file << ": of " << vbv.pictures << " pictures";
  EXPECT_EQ(vbv.overflows, 0) << file << ": of " << vbv.pictures << " pictures";
}

int ExpectPlayableWithItsOwnLength(const std::filesystem::path& file, const OutputType& type, double frameRate) {
  // The expected count is the file's own, and the sound length follows from it: 50 pictures at 25
  // a second expects 2 s.
  const int pictures = ProbeCounts(file).pictures;
  EXPECT_GT(pictures, 0) << file;
  ExpectPlayable(file, type, pictures, pictures / frameRate);
  return pictures;
}

void ExpectDiscToolAccepts(const std::filesystem::path& file, const OutputType& type) {
  testsupport::TempDir image;
  if (type.name == "vcd" || type.name == "svcd") {
    // vcdimager builds in a temporary directory; success is judged from its output: "finished ok"
    // present and no "**" or "error".
    const auto out = Run("cd " + Quote(image.path()) + " && vcdimager -t " + (type.name == "vcd" ? "vcd2" : "svcd") +
                         " -c img.cue -b img.bin " + Quote(file));
    EXPECT_NE(out.output.find("finished ok"), std::string::npos) << out.output;
    EXPECT_EQ(out.output.find("**"), std::string::npos) << out.output;
    EXPECT_EQ(out.output.find("error"), std::string::npos) << out.output;
  } else if (type.name == "dvd") {
    // dvdauthor builds a one-title folder; it must exit 0 and print no WARN or ERR.
    const auto out = Run("dvdauthor -o " + Quote(image / "dvd") + " -t " + Quote(file));
    EXPECT_EQ(out.exitCode, 0) << out.output;
    EXPECT_EQ(out.output.find("WARN"), std::string::npos) << out.output;
    EXPECT_EQ(out.output.find("ERR"), std::string::npos) << out.output;
  }
}

int ExpectScanOffsetsFilled(const std::filesystem::path& file, double frameRate, int gopLength) {
  const auto bytes = testsupport::ReadFileBytes(file);
  const muxtest::Stream s = muxtest::walk(bytes);
  // The video elementary stream, and the pack each of its bytes came from.
  std::vector<uint8_t> video;
  // packOf holds one entry per video byte, the index of its pack, so any offset into video maps
  // back to a pack.
  std::vector<uint32_t> packOf;
  for (size_t k = 0; k < s.packs.size(); ++k)
    for (const muxtest::Packet& p : s.packs[k].packets)
      if (p.streamId == 0xE0) {
        video.insert(video.end(), bytes.begin() + static_cast<long>(p.payloadOffset),
                     bytes.begin() + static_cast<long>(p.payloadOffset + p.payloadBytes));
        packOf.insert(packOf.end(), static_cast<size_t>(p.payloadBytes), static_cast<uint32_t>(k));
      }
  struct StartCode {
    size_t offset;
    uint8_t code;
  };
  std::vector<StartCode> codes;
  // Offsets are into the joined stream, so a start code split across two packs is still found.
  for (size_t i = 0; i + 4 < video.size(); ++i)
    if (video[i] == 0 && video[i + 1] == 0 && video[i + 2] == 1) codes.push_back({i, video[i + 3]});

  // An I picture's unit begins with the headers in front of it: the first
  // start code after the previous picture's slices.
  struct IPicture {
    size_t unitStart;
    size_t scanFields;  // offset of the four 3-byte fields, 0 if none
  };
  std::vector<IPicture> iPictures;
  for (size_t c = 0; c < codes.size(); ++c) {
    if (codes[c].code != 0x00 || c + 1 >= codes.size()) continue;
    if (((video[codes[c].offset + 5] >> 3) & 7) != 1) continue;
    size_t first = c;
    while (first > 0 && !IsSliceCode(codes[first - 1].code) && codes[first - 1].code != 0x00) --first;
    IPicture picture{codes[first].offset, 0};
    // Between the picture start code and its first slice, a user data unit (0xB2) followed by 0x10
    // 0x0E holds the four fields, six bytes after its start code.
    for (size_t d = c + 1; d < codes.size() && !IsSliceCode(codes[d].code); ++d)
      if (codes[d].code == 0xB2 && video[codes[d].offset + 4] == 0x10 && video[codes[d].offset + 5] == 0x0E)
        picture.scanFields = codes[d].offset + 6;
    iPictures.push_back(picture);
  }
  const int count = static_cast<int>(iPictures.size());
  const int distance = static_cast<int>(std::ceil(7 * frameRate / gopLength));
  for (int i = 0; i < count; ++i) {
    const IPicture& picture = iPictures[i];
    EXPECT_NE(picture.scanFields, 0u) << file << " I picture " << i << " has no scan information";
    if (picture.scanFields == 0) continue;
    // The unit's first byte must be the first video byte of its pack, so a reader jumping to that
    // pack lands on the headers.
    EXPECT_TRUE(picture.unitStart == 0 || packOf[picture.unitStart] != packOf[picture.unitStart - 1])
        << "I picture " << i << " does not start a packet";
    auto expectField = [&](int field, int neighbour) {
      std::array<uint8_t, 3> expected = {0xFF, 0xFF, 0xFF};
      // Each field is the disc address of the pack that starts the neighbour's unit, or FF FF FF
      // when there is none.
      if (neighbour >= 0) expected = DiscAddress(packOf[iPictures[neighbour].unitStart]);
      const uint8_t* at = &video[picture.scanFields + 3 * field];
      EXPECT_EQ(std::vector<uint8_t>(at, at + 3), std::vector<uint8_t>(expected.begin(), expected.end()))
          << file << " I picture " << i << " field " << field;
    };
    expectField(0, i == 0 ? -1 : i - 1);
    expectField(1, i == count - 1 ? -1 : i + 1);
    expectField(2, std::max(0, i - distance));
    expectField(3, std::min(count - 1, i + distance));
  }
  return count;
}

bool FirstGopClosed(const std::filesystem::path& file) {
  const auto bytes = testsupport::ReadFileBytes(file);
  // Only the first GOP header decides; closed_gop is the bit after the 25-bit time code, bit 6 of
  // the fourth byte after the start code.
  const auto video = muxtest::walk(bytes).elementary(bytes, 0xE0);
  for (size_t i = 0; i + 8 < video.size(); ++i)
    if (video[i] == 0 && video[i + 1] == 0 && video[i + 2] == 1 && video[i + 3] == 0xB8)
      return (video[i + 7] & 0x40) != 0;  // after the 25-bit time code
  ADD_FAILURE() << file << " has no GOP header";
  return false;
}

namespace {

// Time of the first picture or sound the decoder puts out. A sound decoder
// may swallow its first packets (WMA does), so the stream's start is not
// where the decoded sound begins.
double FirstDecodedTime(const std::filesystem::path& file, const char* stream) {
  // Reads at most 16 decoded frames of the stream and takes the first pts_time; atof gives 0 when
  // nothing is printed.
  const std::string probe = Run(std::string("ffprobe -v error -select_streams ") + stream +
                                " -show_entries frame=pts_time -read_intervals %+#16 -of csv=p=0 " + Quote(file))
                                .output;
  return std::atof(probe.c_str());
}

}  // namespace

SyncMarks MeasureSync(const std::filesystem::path& file, double frameRate) {
  SyncMarks marks;
  const double videoStart = marks.videoStart = FirstDecodedTime(file, "v:0");
  const double audioStart = FirstDecodedTime(file, "a:0");

  // Pictures shrunk to 8 x 8 grey: a white frame stands far above the pattern.
  const std::string pictures = file.string() + ".grey";
  // fps_mode passthrough keeps one raw picture per decoded one, so picture k is at videoStart + k
  // / frameRate.
  Run("ffmpeg -nostdin -v error -y -i " + Quote(file) +
      " -map 0:v -vf scale=8:8 -pix_fmt gray -fps_mode passthrough -f rawvideo " + testsupport::ShellQuote(pictures));
  const auto grey = testsupport::ReadFileBytes(pictures);
  for (size_t k = 0; k * 64 < grey.size(); ++k) {
    int sum = 0;
    for (size_t i = 0; i < 64 && k * 64 + i < grey.size(); ++i) sum += grey[k * 64 + i];
    // The 64 grey values are averaged; above 150 of 255 counts as white.
    if (sum / 64 > 150) marks.whiteFrames.push_back(videoStart + static_cast<double>(k) / frameRate);
  }

  const std::string sound = file.string() + ".pcm";
  // Mono 16-bit little-endian at 48 kHz, so byte i holds sample i / 2, at i / 2 / 48000 s after
  // audioStart.
  Run("ffmpeg -nostdin -v error -y -i " + Quote(file) + " -map 0:a -ac 1 -ar 48000 -f s16le " +
      testsupport::ShellQuote(sound));
  const auto pcm = testsupport::ReadFileBytes(sound);
  // A burst begins where the level first rises high after a quiet stretch.
  constexpr int kQuietSamples = 48000 / 4;
  // Starting at the full quiet count lets a tone at the very first sample count as an onset.
  int quiet = kQuietSamples;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    const int value = static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8));
    if (std::abs(value) > 4000) {
      // An onset needs 12000 quiet samples before it, a quarter second; loud samples within a
      // burst reset the count without adding onsets.
      if (quiet >= kQuietSamples) marks.toneOnsets.push_back(audioStart + static_cast<double>(i / 2) / 48000);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  std::error_code error;
  // The scratch files beside the input are removed and errors ignored.
  std::filesystem::remove(pictures, error);
  std::filesystem::remove(sound, error);
  return marks;
}

void ExpectInSync(const SyncMarks& marks, double tolerance) {
  ASSERT_FALSE(marks.whiteFrames.empty());
  ASSERT_FALSE(marks.toneOnsets.empty());
  double worst = 0;
  for (const double white : marks.whiteFrames) {
    // Each white frame takes its nearest onset, so one onset may serve several white frames.
    double nearest = marks.toneOnsets.front();
    for (const double onset : marks.toneOnsets)
      if (std::abs(onset - white) < std::abs(nearest - white)) nearest = onset;
    EXPECT_NEAR(nearest, white, tolerance) << "white frame at " << white << " s";
    worst = std::max(worst, std::abs(nearest - white));
  }
  // The worst gap, in milliseconds, is recorded whether or not the expectations passed.
  testing::Test::RecordProperty("worst_sync_ms", std::to_string(worst * 1000));
}

}  // namespace e2e
