// Helpers shared by the varnec commands.
#pragma once
#include <string>

// Registers the folder (or the folder of a file) with the path resolver, creating it if needed.
void Varnec_AddRoot(const char* path, bool isFolder);
std::u16string Varnec_Absolute(const char* path);
// Runs the converter and prints the error text; with errorFile it is also kept in "_error.txt"
// beside the scenario. 0 when no error was reported.
int Varnec_Convert(const char* outDir, const char* scenario, const char* macro, bool errorFile);
