// The scenario converter: scenario text (message lines, speaker names, labels, "&" commands,
// inline tags, macro files) into script source for the script compiler.
//
// One run converts the first scenario file and every file that a jump or label reference
// names, in the order they become known, into "_varnescenario.vx"; it writes the flag
// declarations into "_varnevalue.vx", the scene list into "scene/scene.csv" and reports errors
// and warnings to an error text ("_error.txt" beside the first scenario file by default).
//
// All state of a run lives in its own record, so runs on different threads do not meet.
#pragma once
#include <cstdint>
#include <string>

struct StreamIO;

// Where the error text of a run goes.
enum class ConvErrorTo {
  File,    // "_error.txt" beside the first scenario file (code page 932)
  None,    // nowhere (the debug log still gets the errors)
  Stream,  // the caller's stream (a text window's stream in the tools); the run does not close it
};

constexpr int kConvNameLengthFromIni = -2;

struct ScenarioConvArgs {
  const char16_t* outputFolder = nullptr;  // null: check only, write nothing but the error text
  const char16_t* scenarioPath = nullptr;  // the first scenario file
  const char16_t* macroPath = nullptr;     // optional macro file
  ConvErrorTo errorTo = ConvErrorTo::File;
  StreamIO* errorStream = nullptr;         // for ConvErrorTo::Stream
  // The longest speaker name that passes without a warning; kConvNameLengthFromIni reads
  // NameWarningLength of [VARNECODE] in ".\varnec.ini", else ".\varne.ini" (-1: never warn).
  int nameWarningLength = kConvNameLengthFromIni;
};

struct ScenarioConvStats {
  unsigned errors = 0;
  unsigned warnings = 0;
  int files = 0;  // scenario files converted
};

// Returns 1 when the scenario output could be opened (or no output folder was given) and no
// error was reported, else 0. Warnings do not change the result.
int ScenarioConv_RunEx(const ScenarioConvArgs& args, ScenarioConvStats* stats = nullptr);
int ScenarioConv_Run(const char16_t* outputFolder, const char16_t* scenarioPath,
                     const char16_t* macroPath, ConvErrorTo errorTo = ConvErrorTo::File,
                     StreamIO* errorStream = nullptr);
