#include "mpeg/mux/multiplexer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cmath>
#include <map>
#include <memory>

#include "core/output_types.h"
#include "es_fixtures.h"
#include "mpeg/mux/bit_writer.h"
#include "mpeg/mux/unit_queue.h"
#include "platform/messages/scripted_backend.h"
#include "ps_walker.h"
#include "test_support.h"

using namespace muxtest;
using tovik::mux::MuxConfig;

namespace {

struct Fixture {
  Elementary video;
  Elementary audio;
  double frameRate = 25;
  double videoBitRate = 0;
  int audioKbps = 0;
};

// The streams of each type, made once per test program.
class Streams {
 public:
  static Streams& get() {
    static Streams streams;
    return streams;
  }
  const Fixture& forType(int type) {
    auto found = fixtures.find(type);
    if (found != fixtures.end()) return found->second;
    return fixtures[type] = make(type);
  }
  // Black pictures with a white one each second at 29.97 frames/s, and tones:
  // pictures of a few hundred bytes, so that one packet holds several.
  const Fixture& tinyPictures(int type) {
    auto found = tiny.find(type);
    if (found != tiny.end()) return found->second;
    Fixture& f = tiny[type];
    const bool mpeg2 = type != kOutputTypeMPEG1 && type != kOutputTypeVCD;
    f.frameRate = 30000.0 / 1001;
    f.video = splitVideo(makeWithFfmpeg("-f lavfi -i \"color=c=black:s=352x240:r=30000/1001,drawbox=c=white:t=fill:"
                                        "enable='lt(abs(t-round(t)),0.0167)'\" -t 6 -an -bf 2 -g 15 -q:v 2 -c:v " +
                                            std::string(mpeg2 ? "mpeg2video -f mpeg2video" : "mpeg1video -f mpeg1video"),
                                        temp / "tiny.es"),
                         f.frameRate);
    f.videoBitRate = mpeg2 ? 2300000 : 1150000;
    f.audioKbps = 224;
    const int rate = type == kOutputTypeDVD ? 48000 : 44100;
    f.audio = splitAudio(makeWithFfmpeg("-f lavfi -i \"aevalsrc='if(lt(mod(t,1),0.05),0.5*sin(2*PI*1000*t),0)':s=" +
                                            std::to_string(rate) + "\" -ac 2 -t 6 -c:a mp2 -b:a 224k -f mp2",
                                        temp / "tiny.mp2"));
    return f;
  }
  const std::filesystem::path& dir() const { return temp.path(); }

 private:
  Fixture make(int type) {
    Fixture f;
    const std::string source = " -f lavfi -i testsrc2=size=%s:rate=25 -t 2 -an -bf 2 -g 15 ";
    auto video = [&](const char* size, const std::string& options, const char* format) {
      std::string args = source;
      args.replace(args.find("%s"), 2, size);
      return makeWithFfmpeg(args + options + " -f " + format, temp / "video.es");
    };
    switch (type) {
      case kOutputTypeMPEG1:
        f.video = splitVideo(video("352x288", "-c:v mpeg1video -b:v 1150k -minrate 1150k -maxrate 1150k -bufsize 376k", "mpeg1video"), 25);
        f.videoBitRate = 1150000;
        break;
      case kOutputTypeVCD:
        f.video = splitVideo(video("352x288", "-target pal-vcd", "mpeg1video"), 25);
        f.videoBitRate = 1150000;
        break;
      case kOutputTypeMPEG2:
        f.video = splitVideo(video("720x576", "-c:v mpeg2video -b:v 4000k -minrate 4000k -maxrate 4000k -bufsize 1835k", "mpeg2video"), 25);
        f.videoBitRate = 4000000;
        break;
      case kOutputTypeSVCD:
        f.video = splitVideo(withScanPlaceholders(video("480x576", "-target pal-svcd -scan_offset 0", "mpeg2video")), 25);
        f.videoBitRate = 2500000;
        break;
      case kOutputTypeDVD:
        f.video = splitVideo(video("720x576", "-target pal-dvd -b:v 4000k -aspect 4:3", "mpeg2video"), 25);
        f.videoBitRate = 4000000;
        break;
    }
    const int rate = type == kOutputTypeDVD ? 48000 : 44100;
    f.audioKbps = 224;
    f.audio = splitAudio(makeWithFfmpeg("-f lavfi -i sine=f=440:r=" + std::to_string(rate) +
                                            " -ac 2 -t 2 -c:a mp2 -b:a 224k -f mp2",
                                        temp / "audio.es"));
    return f;
  }
  testsupport::TempDir temp;
  std::map<int, Fixture> fixtures;
  std::map<int, Fixture> tiny;
};

void putBytes(BitWriter& writer, const std::vector<uint8_t>& bytes, size_t offset, size_t count) {
  for (size_t i = 0; i < count; ++i) writer.putBits(bytes[offset + i], 8);
}

struct MuxResult {
  bool ran = true;
  bool finished = false;
  std::vector<uint8_t> file;
};

// Feeds the streams like the engine does: a picture at a time in coding order,
// the sound up to that picture, then run(); at the end the sequence end code,
// the rest of the sound and finish().
MuxResult multiplex(const Fixture& f, const MuxConfig& config) {
  BitWriter videoWriter;
  BitWriter audioWriter;
  videoWriter.open();
  audioWriter.open();
  MuxConfig c = config;
  c.videoWriter = &videoWriter;
  c.audioWriter = &audioWriter;
  tovik::mux::startVolume(c);
  MuxResult result;
  const double frameTicks = 27000000.0 / f.frameRate;
  size_t a = 0;
  auto queueAudio = [&](double until) {
    for (; a < f.audio.units.size() && f.audio.units[a].pts < until; ++a) {
      const AccessUnit& u = f.audio.units[a];
      putBytes(audioWriter, f.audio.bytes, u.offset, u.bytes);
      queueAudioUnit(u.bytes, ClockValue::fromTicks(u.pts));
    }
  };
  for (size_t k = 0; k < f.video.units.size() && result.ran; ++k) {
    const AccessUnit& u = f.video.units[k];
    putBytes(videoWriter, f.video.bytes, u.offset, u.bytes);
    queueVideoUnit(u.bytes, u.pictureType, ClockValue::fromTicks(u.dts), ClockValue::fromTicks(u.pts));
    queueAudio((k + 1) * frameTicks);
    result.ran = tovik::mux::run();
  }
  if (result.ran) {
    putBytes(videoWriter, f.video.bytes, f.video.bytes.size() - f.video.trailing, f.video.trailing);
    queueAudio(1e300);
    result.finished = tovik::mux::finish();
  }
  result.file = testsupport::ReadFileBytes(c.programPath);
  return result;
}

int sectorOf(int type) { return type == kOutputTypeDVD ? 2048 : 2324; }

// Offset in the elementary stream of every packet of one stream id.
std::vector<size_t> packetStarts(const Stream& s, int streamId, std::vector<const Packet*>& packets) {
  std::vector<size_t> starts;
  size_t at = 0;
  for (const Pack& pack : s.packs)
    for (const Packet& p : pack.packets)
      if (p.streamId == streamId) {
        starts.push_back(at);
        packets.push_back(&p);
        at += static_cast<size_t>(p.payloadBytes);
      }
  return starts;
}

// Every stamp belongs to the first unit that starts in its packet, with one
// constant delay per stream; B pictures carry no DTS.
void checkStamps(const Stream& s, const Elementary& es, int streamId, bool video) {
  std::vector<const Packet*> packets;
  const auto starts = packetStarts(s, streamId, packets);
  std::optional<int64_t> delay;
  size_t unit = 0;
  int stamped = 0;
  for (size_t i = 0; i < packets.size(); ++i) {
    const Packet& p = *packets[i];
    const size_t end = starts[i] + static_cast<size_t>(p.payloadBytes);
    while (unit < es.units.size() && es.units[unit].offset < starts[i]) ++unit;
    if (!p.pts) continue;
    ASSERT_LT(unit, es.units.size());
    ASSERT_LT(es.units[unit].offset, end) << "stamp in a packet where no unit starts, packet " << i;
    const AccessUnit& u = es.units[unit];
    const int64_t d = *p.pts - std::llround(u.pts / 300);
    if (!delay) delay = d;
    EXPECT_NEAR(d, *delay, 1) << "packet " << i;  // stamps are whole 90 kHz ticks
    if (video) {
      EXPECT_EQ(p.dts.has_value(), u.pictureType != 3);
      if (p.dts) {
        EXPECT_NEAR(*p.dts - std::llround(u.dts / 300), *delay, 1);
      }
    }
    ++stamped;
  }
  EXPECT_GT(stamped, 0);
}

// Pack index and ES offset of the packet in which each unit's first byte lies.
struct UnitPlace {
  size_t pack = 0;
  bool atPacketStart = false;
  size_t packetIndexInPack = 0;
};

std::vector<UnitPlace> placeUnits(const Stream& s, const Elementary& es, int streamId) {
  std::vector<UnitPlace> places;
  size_t at = 0;
  size_t unit = 0;
  for (size_t k = 0; k < s.packs.size(); ++k) {
    for (size_t j = 0; j < s.packs[k].packets.size(); ++j) {
      const Packet& p = s.packs[k].packets[j];
      if (p.streamId != streamId) continue;
      const size_t end = at + static_cast<size_t>(p.payloadBytes);
      for (; unit < es.units.size() && es.units[unit].offset < end; ++unit)
        places.push_back(UnitPlace{k, es.units[unit].offset == at, j});
      at = end;
    }
  }
  return places;
}

std::array<uint8_t, 3> discAddress(size_t sector) {
  auto bcd = [](size_t v) { return static_cast<uint8_t>((v / 10) * 16 + v % 10); };
  return {bcd(sector / 4500), static_cast<uint8_t>(0x80 | bcd(sector / 75 % 60)),
          static_cast<uint8_t>(0x80 | bcd(sector % 75))};
}

// Every I picture starts a packet, and its scan-information block holds the
// addresses of the packs where its neighbours start; the placeholders are
// put back so the rest of the stream can be compared byte for byte.
void checkAndClearScanOffsets(const Stream& s, const Elementary& es, std::vector<uint8_t>& video) {
  const auto places = placeUnits(s, es, 0xE0);
  ASSERT_EQ(places.size(), es.units.size());
  std::vector<size_t> iUnits;
  for (size_t u = 0; u < es.units.size(); ++u)
    if (es.units[u].pictureType == 1) iUnits.push_back(u);
  ASSERT_GE(iUnits.size(), 3u);
  const int distance = 12;  // ceil(7 s x 25 frames / 15 per GOP)
  const int count = static_cast<int>(iUnits.size());
  for (int i = 0; i < count; ++i) {
    const UnitPlace& place = places[iUnits[i]];
    EXPECT_TRUE(place.atPacketStart) << "I picture " << i;
    const AccessUnit& unit = es.units[iUnits[i]];
    const uint8_t tag[] = {0x00, 0x00, 0x01, 0xB2, 0x10, 0x0E};
    auto found = std::search(video.begin() + static_cast<long>(unit.offset),
                             video.begin() + static_cast<long>(unit.offset + unit.bytes), tag, tag + 6);
    ASSERT_NE(found, video.begin() + static_cast<long>(unit.offset + unit.bytes)) << "I picture " << i;
    uint8_t* fields = &*found + 6;
    auto expectField = [&](int field, int picture) {
      std::array<uint8_t, 3> expected = {0xFF, 0xFF, 0xFF};
      if (picture >= 0) expected = discAddress(places[iUnits[picture]].pack);
      EXPECT_EQ(std::vector<uint8_t>(fields + 3 * field, fields + 3 * field + 3),
                std::vector<uint8_t>(expected.begin(), expected.end()))
          << "I picture " << i << " field " << field;
    };
    expectField(0, i == 0 ? -1 : i - 1);
    expectField(1, i == count - 1 ? -1 : i + 1);
    expectField(2, std::max(0, i - distance));
    expectField(3, std::min(count - 1, i + distance));
    for (int b = 0; b < 12; ++b) fields[b] = b % 3 == 0 ? 0x00 : 0x80;
  }
}

void checkDiscImage(const std::filesystem::path& file, const std::string& type) {
  testsupport::TempDir image;
  const auto out = testsupport::Run("cd " + testsupport::ShellQuote(image.path().string()) + " && vcdimager -t " + type +
                                    " -c img.cue -b img.bin " + testsupport::ShellQuote(file.string()));
  EXPECT_NE(out.output.find("finished ok"), std::string::npos) << out.output;
  EXPECT_EQ(out.output.find("**"), std::string::npos) << out.output;
  EXPECT_EQ(out.output.find("error"), std::string::npos) << out.output;
}

// Two single-entry system headers in the first packs, the buffer field in
// every packet and 20 zero bytes behind every audio packet.
void checkVcd(const Stream& s, const std::filesystem::path& file) {
  ASSERT_GE(s.packs.size(), 3u);
  EXPECT_TRUE(s.packs[0].systemHeader);
  EXPECT_TRUE(s.packs[1].systemHeader);
  EXPECT_EQ(s.packs[0].systemHeaderBytes.size(), 15u);
  EXPECT_EQ(s.packs[0].systemHeaderBytes.at(12), 0xE0);
  EXPECT_EQ(s.packs[1].systemHeaderBytes.at(12), 0xC0);
  for (const Pack& pack : s.packs)
    for (const Packet& p : pack.packets) {
      if (p.streamId == 0xE0 || p.streamId == 0xC0) {
        EXPECT_TRUE(p.bufferField);
      }
      if (p.streamId == 0xC0) {
        EXPECT_EQ(pack.trailingZeros, 20);
      }
    }
  checkDiscImage(file, "vcd2");
}

bool isNavigationPack(const Pack& pack) {
  return pack.systemHeader && pack.packets.size() == 2 && pack.packets[0].streamId == 0xBF &&
         pack.packets[0].payloadBytes == 980 && pack.packets[1].streamId == 0xBF && pack.packets[1].payloadBytes == 1018;
}

// A navigation pack opens the file and comes before every I picture.
void checkDvd(const Stream& s, const Elementary& es, const std::filesystem::path& file) {
  EXPECT_TRUE(isNavigationPack(s.packs.at(0)));
  const auto places = placeUnits(s, es, 0xE0);
  int navigationPacks = 0;
  for (const Pack& pack : s.packs) navigationPacks += isNavigationPack(pack);
  int iPictures = 0;
  for (size_t u = 0; u < es.units.size(); ++u) {
    if (es.units[u].pictureType != 1) continue;
    ++iPictures;
    EXPECT_TRUE(places[u].atPacketStart);
    bool navigationFirst = false;
    for (size_t k = places[u].pack; k-- > 0;) {
      if (isNavigationPack(s.packs[k])) {
        navigationFirst = true;
        break;
      }
      bool video = false;
      for (const Packet& p : s.packs[k].packets) video |= p.streamId == 0xE0;
      if (video) break;
    }
    EXPECT_TRUE(navigationFirst) << "I picture at unit " << u;
  }
  EXPECT_EQ(navigationPacks, iPictures);
  testsupport::TempDir dvd;
  const auto out = testsupport::Run("dvdauthor -o " + testsupport::ShellQuote((dvd.path() / "dvd").string()) + " -t " +
                                    testsupport::ShellQuote(file.string()));
  EXPECT_EQ(out.exitCode, 0) << out.output;
  EXPECT_EQ(out.output.find("\nWARN"), std::string::npos) << out.output;
  EXPECT_EQ(out.output.find("\nERR"), std::string::npos) << out.output;
}

// Variable-rate timing: after a packet that starts a picture, the next pack's
// SCR is one sector later, or the picture's decoding time less the start-up
// delay when that is later; sectors left out add whole sector times.
void checkScrFollowsPictures(const Stream& s, const tovik::mux::MuxStatistics& stats, const MuxConfig& config) {
  const double ticksPerSector = 27000000.0 / (stats.muxRate * 50 / config.sectorSize);
  const double delay = config.videoStartupDelayMs * 27000.0;
  int jumps = 0;
  for (size_t k = 0; k + 1 < s.packs.size(); ++k) {
    for (const Packet& p : s.packs[k].packets) {
      if (p.streamId != 0xE0 || !p.pts) continue;
      const double decodeTicks = static_cast<double>(p.dts ? *p.dts : *p.pts) * 300;
      const double scr = static_cast<double>(s.packs[k].scr);
      const double expected = std::max(scr + ticksPerSector, decodeTicks - delay);
      const double next = static_cast<double>(s.packs[k + 1].scr);
      ASSERT_GE(next, expected - 300) << "pack " << k;
      const double skipped = (next - expected) / ticksPerSector;
      EXPECT_NEAR(skipped, std::round(skipped), 0.01) << "pack " << k;
      jumps += decodeTicks - delay > scr + ticksPerSector;
    }
  }
  // a mux rate above the streams' rate runs ahead and has to jump
  if (config.muxMarginPercent > 0) {
    EXPECT_GT(jumps, 0);
  }
}

// The decoder's buffers, rebuilt from the file alone: no stream's buffer
// overfills and every unit is in it by its decoding time.
void expectBuffersHold(const std::vector<uint8_t>& file, const Stream& s) {
  const auto checks = checkDecoderBuffers(file, s);
  ASSERT_EQ(checks.size(), 2u);
  for (const BufferCheck& c : checks) {
    EXPECT_GT(c.units, 0);
    EXPECT_GT(c.bufferBytes, 0);
    EXPECT_EQ(c.overflows, 0) << (c.problems.empty() ? "" : c.problems[0]);
    EXPECT_EQ(c.underflows, 0) << (c.problems.empty() ? "" : c.problems[0]);
    for (const std::string& problem : c.problems) ADD_FAILURE() << problem;
  }
}

std::string probeFrames(const std::filesystem::path& file) {
  return testsupport::Run("ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames -of csv=p=0 " +
                          testsupport::ShellQuote(file.string()))
      .output;
}

std::string typeName(const testing::TestParamInfo<int>& info) {
  static const char* const kNames[] = {"Mpeg1", "Vcd", "Mpeg2", "Svcd", "Dvd"};
  return kNames[info.param];
}

class MultiplexType : public testing::TestWithParam<int> {};

TEST_P(MultiplexType, PacksStampsAndContentSurviveIndependentDecoders) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe", "mpeg2dec", "vcdimager", "dvdauthor");
  const int type = GetParam();
  const Fixture& f = Streams::get().forType(type);
  ASSERT_GT(f.video.units.size(), 40u);
  ASSERT_GT(f.audio.units.size(), 60u);
  ScriptedMessageBackend messages;
  MuxConfig config = tovik::mux::defaultMuxConfig(type);
  config.programPath = (Streams::get().dir() / ("out" + std::to_string(type) + ".mpg")).string();
  config.videoBitRate = f.videoBitRate;
  config.audioBitRateKbps = f.audioKbps;
  if (config.variableRateTiming) {
    // ffmpeg's I pictures take longer than the usual 180 ms to send at these rates
    config.videoStartupDelayMs = config.audioStartupDelayMs = 400;
  }
  const MuxResult result = multiplex(f, config);
  ASSERT_TRUE(result.finished);
  EXPECT_TRUE(messages.Texts(MessageKind::Error).empty()) << messages.Texts(MessageKind::Error)[0];
  EXPECT_TRUE(messages.Texts(MessageKind::Warning).empty()) << messages.Texts(MessageKind::Warning)[0];
  const auto stats = tovik::mux::muxStatistics();
  EXPECT_EQ(stats.videoUnderflows, 0);
  EXPECT_EQ(stats.audioUnderflows, 0);

  const Stream s = walk(result.file);
  ASSERT_TRUE(s.problems.empty()) << s.problems[0];
  const bool closingSector = type == kOutputTypeVCD || type == kOutputTypeSVCD || type == kOutputTypeDVD;
  EXPECT_EQ(result.file.size() % sectorOf(type), closingSector ? 0u : 4u);
  EXPECT_EQ(static_cast<int>(s.packs.size()), stats.packs + (closingSector ? 1 : 0));
  for (size_t i = 0; i < s.packs.size(); ++i) {
    ASSERT_EQ(s.packs[i].size + (i + 1 == s.packs.size() && closingSector ? 4 : 0), static_cast<size_t>(sectorOf(type)))
        << "pack " << i;
    ASSERT_EQ(s.packs[i].muxRate, s.packs[0].muxRate);
    if (i > 0) {
      ASSERT_GT(s.packs[i].scr, s.packs[i - 1].scr) << "pack " << i;
    }
  }
  // Nothing lost or altered: the sound, every picture and the sequence end code.
  std::vector<uint8_t> videoOut = s.elementary(result.file, 0xE0);
  if (type == kOutputTypeSVCD) checkAndClearScanOffsets(s, f.video, videoOut);
  EXPECT_TRUE(videoOut == f.video.bytes);
  EXPECT_EQ(s.elementary(result.file, 0xC0), f.audio.bytes);
  checkStamps(s, f.video, 0xE0, true);
  checkStamps(s, f.audio, 0xC0, false);
  expectBuffersHold(result.file, s);

  const auto path = std::filesystem::path(config.programPath);
  const auto decode = testsupport::Run("ffmpeg -nostdin -v error -i " + testsupport::ShellQuote(path.string()) + " -f null -");
  EXPECT_EQ(decode.exitCode, 0);
  EXPECT_EQ(decode.output, "");
  const std::string frames = probeFrames(path);
  EXPECT_NE(frames.find("video," + std::to_string(f.video.units.size())), std::string::npos) << frames;
  EXPECT_NE(frames.find("audio," + std::to_string(f.audio.units.size())), std::string::npos) << frames;

  if (config.variableRateTiming) checkScrFollowsPictures(s, stats, config);

  {
    // libmpeg2 demultiplexes on its own; it must see what it sees in the elementary stream
    const auto es = path.string() + ".es";
    testsupport::WriteFileBytes(es, f.video.bytes);
    auto framesDecoded = [](const std::string& arguments) {
      const std::string out = testsupport::Run("mpeg2dec -o null " + arguments).output;
      const auto at = out.find(" frames decoded");
      return at == std::string::npos ? std::string("none") : out.substr(out.rfind('\n', at) + 1, at - out.rfind('\n', at) - 1);
    };
    EXPECT_EQ(framesDecoded("-s " + testsupport::ShellQuote(path.string())), framesDecoded(testsupport::ShellQuote(es)));
  }

  if (type == kOutputTypeVCD) checkVcd(s, path);
  if (type == kOutputTypeSVCD) {
    checkDiscImage(path, "svcd");
    EXPECT_EQ(stats.iPictureRecords, 4);
    EXPECT_FALSE(std::filesystem::exists(path.string() + "svcd"));
  }
  if (type == kOutputTypeDVD) checkDvd(s, f.video, path);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, MultiplexType,
                         testing::Values(kOutputTypeMPEG1, kOutputTypeVCD, kOutputTypeMPEG2, kOutputTypeSVCD,
                                         kOutputTypeDVD),
                         typeName);


// Pictures far smaller than a packet let the clock jump ahead to the next
// picture's time; the sound, whose buffer holds less than 0.1 s, must still
// arrive before each frame is due, from the first pack on.
TEST_P(MultiplexType, SoundArrivesInTimeBetweenTinyPictures) {
  TOVIK_REQUIRE_TOOLS("ffmpeg");
  const int type = GetParam();
  const Fixture& f = Streams::get().tinyPictures(type);
  ASSERT_GT(f.video.units.size(), 150u);
  ScriptedMessageBackend messages;
  MuxConfig config = tovik::mux::defaultMuxConfig(type);
  config.programPath = (Streams::get().dir() / ("tiny" + std::to_string(type) + ".mpg")).string();
  config.videoBitRate = f.videoBitRate;
  config.audioBitRateKbps = f.audioKbps;
  config.frameRate = f.frameRate;
  const MuxResult result = multiplex(f, config);
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(tovik::mux::muxStatistics().audioUnderflows, 0);
  const Stream s = walk(result.file);
  ASSERT_TRUE(s.problems.empty()) << s.problems[0];
  EXPECT_EQ(s.elementary(result.file, 0xC0), f.audio.bytes);
  expectBuffersHold(result.file, s);
}

MuxConfig configFor(int type, const Fixture& f, const std::string& name) {
  MuxConfig config = tovik::mux::defaultMuxConfig(type);
  config.programPath = (Streams::get().dir() / name).string();
  config.videoBitRate = f.videoBitRate;
  config.audioBitRateKbps = f.audioKbps;
  return config;
}

// With the usual 180 ms start-up delay ffmpeg's large I pictures arrive late:
// the count must match the late stamps in the file, and the user is told.
TEST(MultiplexReports, UnderflowsAreCountedAsTheyAppearInTheFile) {
  TOVIK_REQUIRE_TOOLS("ffmpeg");
  const Fixture& f = Streams::get().forType(kOutputTypeMPEG1);
  ScriptedMessageBackend messages;
  const MuxResult result = multiplex(f, configFor(kOutputTypeMPEG1, f, "late.mpg"));
  ASSERT_TRUE(result.finished);
  const auto stats = tovik::mux::muxStatistics();
  ASSERT_GT(stats.videoUnderflows, 0);
  int late = 0;
  const Stream s = walk(result.file);
  for (const Pack& pack : s.packs)
    for (const Packet& p : pack.packets)
      if (p.streamId == 0xE0 && p.pts) late += (p.dts ? *p.dts : *p.pts) * 300 < pack.scr;
  EXPECT_NEAR(late, stats.videoUnderflows, 1);
  const auto warnings = messages.Texts(MessageKind::Warning);
  ASSERT_EQ(warnings.size(), 4u);
  EXPECT_EQ(warnings[0], " " + std::to_string(stats.videoUnderflows) + " video underflows");
  EXPECT_EQ(warnings[3], "The resulting file may not play back correctly.");
  const auto info = messages.Texts(MessageKind::Information);
  EXPECT_NE(std::find(info.begin(), info.end(), "    Try increasing the mux rate."), info.end());
  EXPECT_NE(std::find(info.begin(), info.end(), "Finished multiplexing"), info.end());
}

TEST(MultiplexErrors, ProgramOrTemporaryFileThatCannotBeCreated) {
  TOVIK_REQUIRE_TOOLS("ffmpeg");
  const Fixture& f = Streams::get().forType(kOutputTypeMPEG1);
  for (int type : {kOutputTypeMPEG1, kOutputTypeSVCD}) {
    ScriptedMessageBackend messages;
    const MuxResult result = multiplex(f, configFor(type, f, "missing/out.mpg"));
    EXPECT_FALSE(result.ran);
    const auto errors = messages.Texts(MessageKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    const std::string path = (Streams::get().dir() / "missing/out.mpg").string();
    EXPECT_EQ(errors[0], type == kOutputTypeSVCD ? "MPEGEnc: Unable to open SVCD temporary file " + path + "svcd."
                                                 : "MPEGEnc: Unable to open program file " + path +
                                                       ". (No such file or directory)");
  }
}

// A disk that fills up: a clear error, and the file keeps whole packs only.
TEST(MultiplexErrors, FullDiskLeavesWholePacks) {
  TOVIK_REQUIRE_TOOLS("ffmpeg");
  const Fixture& f = Streams::get().forType(kOutputTypeMPEG2);
  ScriptedMessageBackend messages;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 600000;
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const MuxResult result = multiplex(f, configFor(kOutputTypeMPEG2, f, "full.mpg"));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(result.ran && result.finished);
  const auto errors = messages.Texts(MessageKind::Error);
  // One report, with the system's reason.
  EXPECT_EQ(errors, std::vector<std::string>{"MPEGEnc: Unable to write to output file. (File too large)"});
  ASSERT_GT(result.file.size(), 0u);
  EXPECT_LE(result.file.size(), 600000u);
  // whole packs, and the end code when there was room for it
  const Stream s = walk(result.file);
  EXPECT_EQ(result.file.size() % 2324, s.endCode ? 4u : 0u);
  EXPECT_EQ(s.problems.size(), s.endCode ? 0u : 1u);
}

TEST(UnitQueues, TenThousandUnitsThenTheBufferFullReport) {
  ScriptedMessageBackend messages;
  tovik::mux::startVolume(MuxConfig{});
  for (int i = 0; i < tovik::kUnitQueueCapacity; ++i) {
    ASSERT_TRUE(queueVideoUnit(100 + i, 1 + i % 3, ClockValue::fromTicks(i), ClockValue::fromTicks(i)));
    ASSERT_TRUE(queueAudioUnit(200 + i, ClockValue::fromTicks(i)));
  }
  EXPECT_FALSE(queueVideoUnit(1, 1, ClockValue{}, ClockValue{}));
  EXPECT_FALSE(queueAudioUnit(1, ClockValue{}));
  const auto errors = messages.Texts(MessageKind::Error);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0],
            "Video unit buffer full.\nCheck rate ctrl padd min and start.\nOr increase Audio Bitrate.\nOr decrease "
            "Video Bitrate.\n");
  EXPECT_EQ(errors[1],
            "Audio unit buffer full.\nCheck rate ctrl padd min and start.\nOr increase Video Bitrate.\nOr decrease "
            "Audio Bitrate.\n");
  // oldest first, and taking one makes room again
  VideoUnit first;
  ASSERT_TRUE(tovik::takeQueuedVideoUnit(first));
  EXPECT_EQ(first.bytes, 100u);
  EXPECT_EQ(tovik::queuedVideoUnit(0).bytes, 101u);
  EXPECT_TRUE(queueVideoUnit(1, 1, ClockValue{}, ClockValue{}));
  tovik::mux::startVolume(MuxConfig{});
  EXPECT_EQ(tovik::queuedVideoUnits(), 0);
  EXPECT_EQ(tovik::queuedAudioUnits(), 0);
}

}  // namespace

namespace {

// One garbage unit per stream is enough to open a volume and see its rates.
tovik::mux::MuxStatistics ratesFor(int type, double videoBitRate, double marginPercent) {
  testsupport::TempDir dir;
  BitWriter videoWriter;
  BitWriter audioWriter;
  videoWriter.open();
  audioWriter.open();
  MuxConfig config = tovik::mux::defaultMuxConfig(type);
  config.programPath = (dir / "rates.mpg").string();
  config.videoWriter = &videoWriter;
  config.audioWriter = &audioWriter;
  config.videoBitRate = videoBitRate;
  config.muxMarginPercent = marginPercent;
  tovik::mux::startVolume(config);
  for (int i = 0; i < 5000; ++i) videoWriter.putBits(0xAA, 8);
  for (int i = 0; i < 672; ++i) audioWriter.putBits(0x55, 8);
  queueVideoUnit(5000, 1, ClockValue{}, ClockValue::fromTicks(1080000));
  queueAudioUnit(672, ClockValue{});
  EXPECT_TRUE(tovik::mux::finish());
  return tovik::mux::muxStatistics();
}

}  // namespace

TEST(MultiplexRates, PayloadsAndMuxRatePerType) {
  ScriptedMessageBackend messages;
  // the VCD example: 1,150 kbit/s video and 224 kbit/s audio give 3,529
  auto vcd = ratesFor(kOutputTypeVCD, 1150000, 1.4);
  EXPECT_EQ(vcd.muxRate, 3529u);
  EXPECT_EQ(vcd.videoPayload, 2294);
  EXPECT_EQ(vcd.audioPayload, 2279);
  auto svcd = ratesFor(kOutputTypeSVCD, 2500000, 5.6);
  EXPECT_EQ(svcd.videoPayload, 2288);
  EXPECT_EQ(svcd.audioPayload, 2293);
  auto dvd = ratesFor(kOutputTypeDVD, 4000000, 114.15);
  EXPECT_EQ(dvd.videoPayload, 2012);
  EXPECT_EQ(dvd.audioPayload, 2017);
  EXPECT_GT(dvd.muxRate, 20000u);
  // a DVD's margin stops at the 10.08 Mbit/s players read
  EXPECT_EQ(ratesFor(kOutputTypeDVD, 8000000, 114.15).muxRate, 25200u);
  // even the preset's 9,800 kbit/s with 224 kbit/s sound, which needs more
  EXPECT_EQ(ratesFor(kOutputTypeDVD, 9800000, 114.15).muxRate, 25200u);
}
