/*
 * Hands control straight to tovik::ui::Main and returns its exit code.
 */
#include "ui/program.h"

int main(int argc, char** argv) { return tovik::ui::Main(argc, argv); }
