// What `cmake --install` and the Debian package carry: the manual page and the
// bash completion list every option of --help, and the package's program
// runs with only the packages it depends on.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "e2e_support.h"
#include "test_support.h"

namespace {

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> LongOptions(const std::string& text) {
  std::set<std::string> options;
  const std::regex option(R"((?:^|[\s,])(--[a-z][a-z-]+))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
    options.insert((*it)[1].str());
  return options;
}

}  // namespace

TEST(Install, ManualAndCompletionListEveryOption) {
  const std::set<std::string> help = LongOptions(e2e::Convert("--help").output);
  ASSERT_GT(help.size(), 20u);
  // The manual writes "-" as "\-".
  const std::string manual = std::regex_replace(ReadText(testsupport::BuildDir() / "packaging/tovik-convert.1"),
                                                std::regex(R"(\\-)"), "-");
  const std::string completion = ReadText(testsupport::BuildDir() / "packaging/tovik-convert.bash");
  EXPECT_EQ(LongOptions(manual), help);
  EXPECT_EQ(LongOptions(completion), help);
  EXPECT_NE(completion.find("mpeg1 vcd mpeg2 svcd dvd avi wmv asf"), std::string::npos);
}

TEST(LongInstall, DebianPackageRunsWithItsDependencies) {
  TOVIK_REQUIRE_TOOLS("cpack", "dpkg-deb", "dpkg-query");
  testsupport::TempDir dir;
  const auto packed = testsupport::Run("cpack --config " + e2e::Quote(testsupport::BuildDir() / "CPackConfig.cmake") +
                                       " -B " + e2e::Quote(dir / "out"));
  ASSERT_EQ(packed.exitCode, 0) << packed.output;
  std::filesystem::path deb;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "out"))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_FALSE(deb.empty()) << packed.output;

  // Every dependency names a package that is installed here.
  const std::string depends = testsupport::Run("dpkg-deb -f " + e2e::Quote(deb) + " Depends").output;
  ASSERT_NE(depends.find("libavcodec"), std::string::npos) << depends;
  const std::regex packageName(R"((?:^|,)\s*([a-z0-9][a-z0-9.+-]+))");
  for (auto it = std::sregex_iterator(depends.begin(), depends.end(), packageName); it != std::sregex_iterator(); ++it) {
    const std::string package = (*it)[1].str();
    const auto query = testsupport::Run("dpkg-query -W -f='${Status}' " + package);
    EXPECT_NE(query.output.find("install ok installed"), std::string::npos) << package;
  }

  const auto unpacked = testsupport::Run("dpkg-deb -x " + e2e::Quote(deb) + " " + e2e::Quote(dir / "root"));
  ASSERT_EQ(unpacked.exitCode, 0) << unpacked.output;
  for (const char* file : {"usr/share/man/man1/tovik-convert.1", "usr/share/bash-completion/completions/tovik-convert"})
    EXPECT_TRUE(std::filesystem::exists(dir / "root" / file)) << file;
  const auto program = dir / "root/usr/bin/tovik-convert";
  const auto converted =
      testsupport::Run(e2e::Quote(program) + " -y -q testsrc:2 -o " + e2e::Quote(dir / "clip.mpg"));
  ASSERT_EQ(converted.exitCode, 0) << converted.output;
  e2e::ExpectPlayable(dir / "clip.mpg", e2e::TypeNamed("vcd"), 50, 2.0);
}
