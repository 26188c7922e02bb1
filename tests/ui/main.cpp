#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>

#include "test_support.h"

int main(int argc, char** argv) {
  // The widgets draw without a display, whoever runs the program.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  // Saved settings go to a folder of the test run, never the user's own.
  testsupport::TempDir settingsFolder;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settingsFolder.path()));
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(settingsFolder.path()));
  // So does the conversion list the window keeps when it closes.
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString((settingsFolder.path() / "data").string()));
  return RUN_ALL_TESTS();
}
