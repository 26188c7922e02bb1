#pragma once
// The desktop program: start-up, the main window and Qt's event loop.
namespace tovik::ui {
int Main(int argc, char** argv);
}  // namespace tovik::ui
