/*
 * Tests the helpers that name output files. A type change replaces only the extension of the file
 * part. A name in a read-only folder moves to the fallback videos folder. A name with no extension
 * gets the type's extension. Filter strings are split into Qt name filters. The read-only check is
 * passed in as a function, so the tests decide which folders count as read-only without needing
 * real mounts.
 */
#include <gtest/gtest.h>

#include "base/output_type_codes.h"
#include "ui/file_naming.h"

namespace {

using tovik::ui::OutputNameForType;

TEST(FileNaming, TypeChangeGivesTheTypesExtension) {
  // The check reports no folder as read-only, so no name in this table moves to the fallback
  // folder.
  const auto writable = [](const QString&) { return false; };
  struct Case {
    const char* path;
    int type;
    const char* expected;
  };
  // The rows cover a name with no extension, a dot in a folder name, two dots in a file name (only
  // the last extension changes) and a relative name.
  const Case cases[] = {
      {"/home/ana/clip.avi", kOutputTypeDVD, "/home/ana/clip.mpg"},
      {"/home/ana/clip.mpg", kOutputTypeAVI, "/home/ana/clip.avi"},
      {"/home/ana/clip", kOutputTypeASF, "/home/ana/clip.asf"},
      {"/home/ana.videos/clip", kOutputTypeWMV, "/home/ana.videos/clip.wmv"},  // the folder's dot stays
      {"/home/ana/a.b.avi", kOutputTypeVCD, "/home/ana/a.b.mpg"},
      {"clip.avi", kOutputTypeSVCD, "clip.mpg"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OutputNameForType(c.path, c.type, writable, "/home/ana/Videos"), c.expected) << c.path;
}

TEST(FileNaming, NameOnAReadOnlyMountMovesToTheVideosFolder) {
  const auto discIsReadOnly = [](const QString& folder) { return folder.startsWith("/media/cdrom"); };
  // A folder under /media/cdrom counts as read-only, so only the file name is kept, joined to the
  // fallback folder, with the DVD extension.
  EXPECT_EQ(OutputNameForType("/media/cdrom/film/clip.avi", kOutputTypeDVD, discIsReadOnly, "/home/ana/Videos"),
            "/home/ana/Videos/clip.mpg");
  EXPECT_EQ(OutputNameForType("/home/ana/clip.avi", kOutputTypeDVD, discIsReadOnly, "/home/ana/Videos"),
            "/home/ana/clip.mpg");
  // A folder that does not exist is not reported as read-only.
  EXPECT_FALSE(tovik::ui::FolderIsOnReadOnlyMount("/tmp/no/such/folder"));
}

TEST(FileNaming, ANameWithoutExtensionGetsTheTypes) {
  EXPECT_EQ(tovik::ui::WithTypeExtension("/home/ana/dvd1", kOutputTypeDVD), "/home/ana/dvd1.mpg");
  EXPECT_EQ(tovik::ui::WithTypeExtension("/home/ana/film", kOutputTypeAVI), "/home/ana/film.avi");
  // An extension that is already there is kept, even when it is not the type's usual one.
  EXPECT_EQ(tovik::ui::WithTypeExtension("/home/ana/film.mpeg", kOutputTypeDVD), "/home/ana/film.mpeg");
  EXPECT_EQ(tovik::ui::WithTypeExtension("", kOutputTypeDVD), "");  // a cancelled dialog
}

TEST(FileNaming, FiltersBecomeQtNameFilters) {
  const QStringList sources = tovik::ui::NameFiltersOf(tovik::ui::kSourceFileFilter);
  ASSERT_EQ(sources.size(), 2);
  EXPECT_TRUE(sources[0].startsWith("All Video File (*.mpg *.mpeg *.avi *.vob *.wmv *.asf "));
  EXPECT_EQ(sources[1], "All File (*.*)");
  // Files the sources read are listed, not only those of the older formats.
  for (const char* extension : {"*.mp4", "*.mkv", "*.mov", "*.ts", "*.m2ts", "*.mts", "*.dv", "*.webm"})
    EXPECT_TRUE(sources[0].contains(QString(" ") + extension + " ") || sources[0].contains(QString(" ") + extension + ")"))
        << extension;
  // ASF and WMV share one save filter, so both extensions appear in its first entry.
  EXPECT_EQ(tovik::ui::NameFiltersOf(tovik::ui::SaveFilterOfType(kOutputTypeASF)),
            QStringList({"*.wmv *.asf", "*.*"}));
  EXPECT_EQ(tovik::ui::NameFiltersOf(tovik::ui::SaveFilterOfType(kOutputTypeDVD)), QStringList({"*.mpg", "*.*"}));
}

}  // namespace
