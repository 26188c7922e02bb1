#include "cli/run.h"

int main(int argc, char** argv) { return tovik::cli::Main(argc, argv); }
