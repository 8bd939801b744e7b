// The workstation program: vexor [file]
#include "app/program/VexorMain.h"

int main(int argc, char** argv) { return app::RunVexor(argc, argv); }
