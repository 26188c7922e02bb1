#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QToolBar>

#include "platform/messages/scripted_backend.h"
#include "ui/button_contrast.h"
#include "ui/main_window.h"
#include "ui/qt_synchronizer.h"
#include "ui/settings.h"
#include "ui/skins.h"

namespace {

// Every skin draws its tool bar buttons readable, and a disabled one plainly
// weaker than the same button enabled.
TEST(SkinContrast, ToolButtonsAreReadableAndDisabledOnesLookDisabled) {
  ScriptedMessageBackend messages;
  TQtSynchronizer synchronizer;
  for (int skin = 0; skin < tovik::ui::kSkinCount; ++skin) {
    SCOPED_TRACE(tovik::ui::SkinName(skin));
    tovik::ui::ApplySkin(skin);
    TTovikVideoForm window(synchronizer);
    window.show();
    window.stopAction->setVisible(true);
    auto* tools = window.findChild<QToolBar*>();
    ASSERT_NE(tools, nullptr);
    for (QAction* action : {window.newAction, window.quickConvertAction, window.stopAction, window.clipConvertAction,
                            window.convertAllAction, window.deleteAction}) {
      SCOPED_TRACE(action->text().toStdString());
      EXPECT_EQ(tovik::ui::ToolButtonContrastProblem(*tools, *action).toStdString(), "");
    }
  }
  tovik::ui::ApplySkin(0);
}

// A skin chosen while the window is open recolours its icons at once.
TEST(SkinContrast, ChoosingADarkSkinRecoloursTheOpenWindowsIcons) {
  ScriptedMessageBackend messages;
  TQtSynchronizer synchronizer;
  tovik::ui::ApplySkin(0);
  TTovikVideoForm window(synchronizer);
  window.show();
  window.ChooseSkin(5);  // X-Pulse: light on black
  auto* tools = window.findChild<QToolBar*>();
  ASSERT_NE(tools, nullptr);
  for (QAction* action : {window.quickConvertAction, window.clipConvertAction, window.convertAllAction})
    EXPECT_EQ(tovik::ui::ToolButtonContrastProblem(*tools, *action).toStdString(), "") << action->text().toStdString();
  tovik::ui::ApplySkin(0);
}

}  // namespace
