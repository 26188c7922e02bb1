// The MP3 decoder against the mpg123 program: same length, same samples, and
// seeks that land on the sample asked for.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/mpg123/mp3_decoder.h"
#include "test_support.h"

namespace {

// The compressed bytes held in memory.
class BytesSource : public tovik::Mp3ByteSource {
 public:
  explicit BytesSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int64_t Read(void* data, size_t count) override {
    const size_t n = std::min(count, bytes_.size() - position_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), n, static_cast<uint8_t*>(data));
    position_ += n;
    return static_cast<int64_t>(n);
  }
  int64_t Seek(int64_t offset, int whence) override {
    int64_t target = offset + (whence == SEEK_CUR ? static_cast<int64_t>(position_)
                               : whence == SEEK_END ? static_cast<int64_t>(bytes_.size())
                                                    : 0);
    if (target < 0 || target > static_cast<int64_t>(bytes_.size())) return -1;
    position_ = static_cast<size_t>(target);
    return target;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
};

}  // namespace

TEST(Mp3Decoder, MatchesTheMpg123ProgramAndSeeksToTheSample) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "mpg123");
  testsupport::TempDir dir;
  const auto mp3 = dir / "tone.mp3";
  const auto pcm = dir / "tone.pcm";
  ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -f lavfi -i sine=frequency=330:sample_rate=48000:duration=1.5 "
                             "-ac 2 -c:a libmp3lame -b:a 128k " + testsupport::ShellQuote(mp3.string()))
                .exitCode,
            0);
  ASSERT_EQ(testsupport::Run("mpg123 -q -s " + testsupport::ShellQuote(mp3.string()) + " > " +
                             testsupport::ShellQuote(pcm.string()))
                .exitCode,
            0);
  const auto expectedBytes = testsupport::ReadFileBytes(pcm);
  const auto* expected = reinterpret_cast<const int16_t*>(expectedBytes.data());
  const int64_t expectedFrames = static_cast<int64_t>(expectedBytes.size() / 4);

  BytesSource source(testsupport::ReadFileBytes(mp3));
  tovik::Mp3Decoder decoder;
  ASSERT_TRUE(decoder.Open(&source));
  EXPECT_EQ(decoder.SampleRate(), 48000);
  EXPECT_EQ(decoder.Channels(), 2);
  EXPECT_EQ(decoder.Length(), expectedFrames);

  std::vector<int16_t> all(static_cast<size_t>(decoder.Length()) * 2 + 100);
  EXPECT_EQ(decoder.Read(all.data(), decoder.Length() + 50), expectedFrames);  // short at the end
  EXPECT_TRUE(std::equal(all.begin(), all.begin() + expectedFrames * 2, expected));
  EXPECT_EQ(decoder.Seeks(), 0);

  for (const int64_t at : {int64_t{30000}, int64_t{1}, int64_t{52001}, int64_t{0}}) {
    ASSERT_TRUE(decoder.Seek(at)) << at;
    std::vector<int16_t> piece(2000);
    ASSERT_EQ(decoder.Read(piece.data(), 1000), 1000) << at;
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), expected + at * 2)) << at;
    EXPECT_EQ(decoder.Position(), at + 1000);
  }
  EXPECT_EQ(decoder.Seeks(), 4);
  EXPECT_FALSE(decoder.Seek(-1));
}

TEST(Mp3Decoder, RefusesWhatIsNotMpegAudio) {
  std::vector<uint8_t> text(4000, 'x');
  BytesSource source(text);
  tovik::Mp3Decoder decoder;
  EXPECT_FALSE(decoder.Open(&source));
  BytesSource empty({});
  tovik::Mp3Decoder other;
  EXPECT_FALSE(other.Open(&empty));
}
