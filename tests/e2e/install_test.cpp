// What `cmake --install` and the Debian package carry: the manual page and the
// bash completion list every option of --help, and the package's program
// runs with only the packages it depends on.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "e2e_support.h"
#include "test_support.h"

namespace {

// A file that cannot be opened reads as empty, so its option set comes out empty and the
// comparison with --help fails.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Only ASCII a to z, whatever the locale, so option names with capitals or digits end the match.
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// Every "--name" that starts a word or follows a comma.
std::set<std::string> LongOptions(const std::string& text) {
  std::set<std::string> options;
  // For example, "--size 720x576" yields "--size", and "--field-order" is kept whole because
  // hyphens continue the name.
  for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    const bool startsWord = at == 0 || std::isspace(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == ',';
    size_t end = at + 2;
    // Skips a "--" inside a word (as in "a--b") and a bare "--" or "---", whose next character is
    // not a lowercase letter.
    if (!startsWord || end >= text.size() || !IsLower(text[end])) continue;
    while (end < text.size() && (IsLower(text[end]) || text[end] == '-')) ++end;
    // At least two letters after the dashes, so a stray "--q" is not counted.
    if (end - at >= 4) options.insert(text.substr(at, end - at));
  }
  return options;
}

// The manual writes "-" as "\-".
std::string WithPlainHyphens(std::string text) {
  // The search resumes at `at`, not past it, because erasing the backslash moved the hyphen there:
  // "\-\-size" becomes "--size".
  for (size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) text.erase(at, 1);
  return text;
}

// The first package named in each comma-separated entry of a Depends field.
std::vector<std::string> DependedPackages(const std::string& depends) {
  std::vector<std::string> packages;
  size_t at = 0;
  // `<=` lets a final entry after the last comma be parsed; the loop ends when `at` passes the
  // end.
  while (at <= depends.size()) {
    size_t comma = depends.find(',', at);
    if (comma == std::string::npos) comma = depends.size();
    size_t begin = depends.find_first_not_of(" \t\n", at);
    size_t end = begin;
    // The name stops at the first character outside lowercase, digits and ".+-", so "libc6 (>=
    // 2.34) | libc6-x" gives "libc6" and alternatives after "|" are dropped.
    while (end < comma && (IsLower(depends[end]) || std::isdigit(static_cast<unsigned char>(depends[end])) ||
                           std::string_view(".+-").find(depends[end]) != std::string_view::npos))
      ++end;
    // If only blanks remain, `begin` is npos and the entry is skipped.
    if (begin < comma && end - begin >= 2) packages.push_back(depends.substr(begin, end - begin));
    at = comma + 1;
  }
  return packages;
}

}  // namespace

TEST(Install, ManualAndCompletionListEveryOption) {
  const std::set<std::string> help = LongOptions(e2e::Convert("--help").output);
  // Guards against a failed --help, which would make every set empty and let the comparisons pass.
  ASSERT_GT(help.size(), 20u);
  const std::string manual = WithPlainHyphens(ReadText(testsupport::BuildDir() / "packaging/tovik-convert.1"));
  const std::string completion = ReadText(testsupport::BuildDir() / "packaging/tovik-convert.bash");
  EXPECT_EQ(LongOptions(manual), help);
  EXPECT_EQ(LongOptions(completion), help);
  // The completion must offer the output types in this order.
  EXPECT_NE(completion.find("mpeg1 vcd mpeg2 svcd dvd avi wmv asf"), std::string::npos);
}

TEST(LongInstall, DebianPackageRunsWithItsDependencies) {
  TOVIK_REQUIRE_TOOLS("cpack", "dpkg-deb", "dpkg-query");
  testsupport::TempDir dir;
  const auto packed = testsupport::Run("cpack --config " + e2e::Quote(testsupport::BuildDir() / "CPackConfig.cmake") +
                                       " -B " + e2e::Quote(dir / "out"));
  ASSERT_EQ(packed.exitCode, 0) << packed.output;
  std::filesystem::path deb;
  // If several .deb files are written, the last one listed is used.
  for (const auto& entry : std::filesystem::directory_iterator(dir / "out"))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_FALSE(deb.empty()) << packed.output;

  // Every dependency names a package that is installed here.
  const std::string depends = testsupport::Run("dpkg-deb -f " + e2e::Quote(deb) + " Depends").output;
  // Checked on the raw field before parsing, so a field the parser misreads still shows up here.
  ASSERT_NE(depends.find("libavcodec"), std::string::npos) << depends;
  const std::vector<std::string> packages = DependedPackages(depends);
  ASSERT_FALSE(packages.empty()) << depends;
  for (const std::string& package : packages) {
    const auto query = testsupport::Run("dpkg-query -W -f='${Status}' " + package);
    EXPECT_NE(query.output.find("install ok installed"), std::string::npos) << package;
  }

  const auto unpacked = testsupport::Run("dpkg-deb -x " + e2e::Quote(deb) + " " + e2e::Quote(dir / "root"));
  ASSERT_EQ(unpacked.exitCode, 0) << unpacked.output;
  for (const char* file : {"usr/share/man/man1/tovik-convert.1", "usr/share/bash-completion/completions/tovik-convert"})
    EXPECT_TRUE(std::filesystem::exists(dir / "root" / file)) << file;
  const auto program = dir / "root/usr/bin/tovik-convert";
  // The unpacked program is run directly with no -t, yet the result is checked against the VCD
  // type.
  const auto converted =
      testsupport::Run(e2e::Quote(program) + " -y -q testsrc:2 -o " + e2e::Quote(dir / "clip.mpg"));
  ASSERT_EQ(converted.exitCode, 0) << converted.output;
  e2e::ExpectPlayable(dir / "clip.mpg", e2e::TypeNamed("vcd"), 50, 2.0);
}
