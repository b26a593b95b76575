// The varne program.
#include "main/program.h"

int main(int argc, char** argv) { return Program_main(argc, argv); }
