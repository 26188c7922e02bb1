/*
 * Tests the names of an output's volumes and what happens to files with those names before a run.
 * ClaimOutputFiles asks one question that lists every such file found. Yes deletes volumes 2 and
 * later but leaves the first file, and No leaves everything. A flag already set to skip the
 * question acts like yes. PresentOutputFiles lists volumes in order, and the AVI cases add a WAV
 * file beside each volume when the audio goes to WAV.
 */
#include "core/output_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/job.h"
#include "core/presets.h"
#include "platform/messages/scripted_backend.h"
#include "test_support.h"

namespace {

// The content doesn't matter; only that a file exists under the name.
void Touch(const std::filesystem::path& path) { testsupport::WriteFileBytes(path, {1, 2, 3}); }

}  // namespace

// Volume 1 keeps the name. Later volumes get _NN before the extension, padded to two digits, so
// 100 stays three digits. Only the last dot of the file name starts an extension, so "out.v1" and
// the ".set" folder stay whole. A name with no extension gets the type's extension.
TEST(OutputFiles, VolumeNames) {
  const struct {
    const char* first;
    int volume;
    int type;
    const char* name;
  } cases[] = {
      {"movie.mpg", 1, 1, "movie.mpg"},         {"movie.mpg", 2, 1, "movie_02.mpg"},
      {"out.v1.mpg", 2, 4, "out.v1_02.mpg"},    {"/tmp/dvd.set/movie", 12, 2, "/tmp/dvd.set/movie_12.mpg"},
      {"clip.avi", 3, 5, "clip_03.avi"},        {"movie.mpg", 100, 0, "movie_100.mpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(tovik::OutputVolumeName(c.first, c.volume, c.type), c.name);
}

// The members are built in the order they are declared, so dir exists before SetUp uses it. The
// scripted backend catches any question the tests cause.
class OutputClaimTest : public testing::Test {
 protected:
  void SetUp() override {
    FillPresetForType(1, &settings);  // VCD: volumes of 730 MB
    SetOutputFile(settings, (dir / "film.mpg").string());
  }
  std::string Name(const char* leaf) const { return (dir / leaf).string(); }

  testsupport::TempDir dir;
  _VID_ENC_SETTINGS settings{};
  ScriptedMessageBackend script;
};

// When nothing is there, the claim also sets bNoOverwritePrompt, so no question is asked later
// about the same files.
TEST_F(OutputClaimTest, NothingThereNeedsNoQuestion) {
  const tovik::OutputClaim claim = tovik::ClaimOutputFiles(settings);
  EXPECT_EQ(claim.result, tovik::ClaimResult::Accepted);
  EXPECT_TRUE(script.Shown().empty());
  EXPECT_EQ(settings.bNoOverwritePrompt, 1);  // the engine asks no more
}

// film_04 and film_05 are found even though film_03 is missing, while other_02 has a different
// stem and is not part of the run.
TEST_F(OutputClaimTest, OneQuestionListsEveryFileAndYesRemovesTheOldVolumes) {
  for (const char* leaf : {"film.mpg", "film_02.mpg", "film_04.mpg", "film_05.mpg", "other_02.mpg"})
    Touch(dir / leaf);
  script.QueueAnswer(true);
  const tovik::OutputClaim claim = tovik::ClaimOutputFiles(settings);
  EXPECT_EQ(claim.result, tovik::ClaimResult::Accepted);
  ASSERT_EQ(script.Shown().size(), 1u);
  EXPECT_EQ(script.Shown()[0].text, Name("film.mpg") + ", " + Name("film_02.mpg") + ", " + Name("film_04.mpg") +
                                        ", " + Name("film_05.mpg") + " already exist\nOverwrite ?");
  EXPECT_TRUE(std::filesystem::exists(Name("film.mpg")));  // replaced when written
  for (const char* leaf : {"film_02.mpg", "film_04.mpg", "film_05.mpg"})
    EXPECT_FALSE(std::filesystem::exists(Name(leaf))) << leaf;
  EXPECT_TRUE(std::filesystem::exists(Name("other_02.mpg")));
}

// The script answers No by default. A declined claim returns the files it found, deletes nothing
// and leaves bNoOverwritePrompt at 0.
TEST_F(OutputClaimTest, NoLeavesEverythingAndPresetYesAsksNothing) {
  Touch(dir / "film_03.mpg");
  tovik::OutputClaim claim = tovik::ClaimOutputFiles(settings);  // No: the script's default
  EXPECT_EQ(claim.result, tovik::ClaimResult::Declined);
  EXPECT_EQ(script.Shown().at(0).text, Name("film_03.mpg") + " already exists\nOverwrite ?");
  EXPECT_EQ(claim.existing, std::vector<std::string>{Name("film_03.mpg")});
  EXPECT_TRUE(std::filesystem::exists(Name("film_03.mpg")));
  EXPECT_EQ(settings.bNoOverwritePrompt, 0);

  script.Clear();
  settings.bNoOverwritePrompt = 1;  // -y
  claim = tovik::ClaimOutputFiles(settings);
  EXPECT_EQ(claim.result, tovik::ClaimResult::Accepted);
  EXPECT_TRUE(script.Shown().empty());
  EXPECT_FALSE(std::filesystem::exists(Name("film_03.mpg")));
}

// With volume mode 0 only the single file is written, so film_02.mpg is not the run's file.
TEST_F(OutputClaimTest, AJobWithoutVolumesLeavesOtherVolumesAlone) {
  Touch(dir / "film_02.mpg");
  settings.nVolumeMode = 0;
  const tovik::OutputClaim claim = tovik::ClaimOutputFiles(settings);
  EXPECT_EQ(claim.result, tovik::ClaimResult::Accepted);
  EXPECT_TRUE(script.Shown().empty());
  EXPECT_TRUE(std::filesystem::exists(Name("film_02.mpg")));
}

// The list stops at the first missing volume, so film_05 is left out because film_04 does not
// exist.
TEST_F(OutputClaimTest, PresentFilesInVolumeOrder) {
  for (const char* leaf : {"film.mpg", "film_02.mpg", "film_03.mpg", "film_05.mpg"}) Touch(dir / leaf);
  EXPECT_EQ(tovik::PresentOutputFiles(settings),
            (std::vector<std::string>{Name("film.mpg"), Name("film_02.mpg"), Name("film_03.mpg")}));
}

// AVI output: the files take the output's name without its extension, and in
// WAV mode each volume has its WAV file, which the question covers too.
TEST_F(OutputClaimTest, AviVolumesAndTheirWavFilesAreAskedAboutAndListed) {
  // The AVI name replaces the given extension ".video" with ".avi", so film.video itself is never
  // touched.
  FillPresetForType(5, &settings);
  SetOutputFile(settings, (dir / "film.video").string());
  settings.nVolumeMode = 1;
  settings.nAviAudioMode = 1;  // a WAV file beside each volume
  EXPECT_EQ(tovik::OutputVolumeFiles(settings, 1), (std::vector<std::string>{Name("film.avi"), Name("film.wav")}));
  EXPECT_EQ(tovik::OutputVolumeFiles(settings, 2),
            (std::vector<std::string>{Name("film_02.avi"), Name("film_02.wav")}));

  for (const char* leaf : {"film.wav", "film_02.avi", "film_02.wav", "film.video"}) Touch(dir / leaf);
  script.QueueAnswer(true);
  const tovik::OutputClaim claim = tovik::ClaimOutputFiles(settings);
  EXPECT_EQ(claim.result, tovik::ClaimResult::Accepted);
  ASSERT_EQ(script.Shown().size(), 1u);
  EXPECT_EQ(script.Shown()[0].text,
            Name("film.wav") + ", " + Name("film_02.avi") + ", " + Name("film_02.wav") + " already exist\nOverwrite ?");
  EXPECT_TRUE(std::filesystem::exists(Name("film.wav")));  // replaced when written
  EXPECT_FALSE(std::filesystem::exists(Name("film_02.avi")));
  EXPECT_FALSE(std::filesystem::exists(Name("film_02.wav")));
  EXPECT_TRUE(std::filesystem::exists(Name("film.video")));  // not a name the run writes

  // film_02.wav was deleted by the claim above, so the listing ends after film_02.avi.
  Touch(dir / "film.avi");
  Touch(dir / "film_02.avi");
  EXPECT_EQ(tovik::PresentOutputFiles(settings),
            (std::vector<std::string>{Name("film.avi"), Name("film.wav"), Name("film_02.avi")}));
  settings.nAviAudioMode = 2;  // MP3 inside: a WAV file of that name is not the run's
  EXPECT_EQ(tovik::ExistingOutputFiles(settings), (std::vector<std::string>{Name("film.avi"), Name("film_02.avi")}));
}
