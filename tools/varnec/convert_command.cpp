// varnec convert OUTDIR SCENARIO [MACROFILE]: converts scenario text into "_varnescenario.vx",
// "_varnevalue.vx" and "scene/scene.csv" in OUTDIR. The error text goes to "_error.txt" beside
// the scenario file and is printed on stderr; the exit status is 1 when errors were reported.
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/path.h"
#include "format/format_io.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "script/conv/scenario_conv.h"
#include "stream/stream_io.h"
#include "varnec_tools.h"

namespace fs = std::filesystem;

void Varnec_AddRoot(const char* path, bool isFolder) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) return;
  // For a file the folder is its parent, so "out/a.txt" registers "out"; a folder argument is
  // registered itself.
  if (!isFolder) p = p.parent_path();
  fs::create_directories(p, ec);
  PathResolver_AddRoot(p);
}

std::u16string Varnec_Absolute(const char* path) {
  std::error_code ec;
  return Text_FromUtf8(fs::absolute(path, ec).lexically_normal().string());
}

int Varnec_Convert(const char* outDir, const char* scenario, const char* macro, bool errorFile) {
  // These strings own the characters that args only points to, so they must stay alive and
  // unchanged until ScenarioConv_RunEx returns.
  std::u16string out = Varnec_Absolute(outDir), scen = Varnec_Absolute(scenario), mac;
  if (macro) mac = Varnec_Absolute(macro);
  ScenarioConvArgs args;
  args.outputFolder = out.c_str();
  args.scenarioPath = scen.c_str();
  args.macroPath = macro ? mac.c_str() : nullptr;
  StreamIO* memory = nullptr;
  // Without an error file the messages are collected in a memory stream, which this function opens
  // and must close itself.
  if (!errorFile) {
    memory = StreamIO_Open(u"", u"MEM_O");
    args.errorTo = memory ? ConvErrorTo::Stream : ConvErrorTo::None;
    args.errorStream = memory;
  }
  ScenarioConvStats stats;
  int ok = ScenarioConv_RunEx(args, &stats);
  std::u16string text;
  if (memory) {
    // The size is in bytes and the text in two-byte units: 10 bytes give 5 characters, and the
    // copy asks for 5 * 2 bytes again. The copy has to come before the close.
    text.resize(MemStream_Size(memory) / 2);
    MemStream_CopyOut(memory, text.data(), text.size() * 2);
    StreamIO_Close(memory);
  } else {
    std::u16string errorPath;
    Path_GetDirectory(scen.c_str(), &errorPath);
    // Appended without a separator, so this relies on the directory string ending in one.
    errorPath += u"_error.txt";
    FormatIO_ReadText(errorPath.c_str(), u"MBC_I", &text);
  }
  fputs(Text_ToUtf8(text).c_str(), stderr);
  fprintf(stderr, "varnec convert: %d file(s), %u error(s), %u warning(s)\n", stats.files, stats.errors,
          stats.warnings);
  return ok ? 0 : 1;
}

int ConvertCommand(int argc, char** argv) {
  // argv[0] is the command name, so 3 means OUTDIR and SCENARIO, and 4 adds MACROFILE.
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "usage: varnec convert OUTDIR SCENARIO [MACROFILE]\n");
    return 2;
  }
  std::error_code ec;
  PathResolver_SetBase(fs::current_path(ec));
  Varnec_AddRoot(argv[1], true);
  Varnec_AddRoot(argv[2], false);
  if (argc == 4) Varnec_AddRoot(argv[3], false);
  StreamIOMan_Setup();
  // The status is held in a variable so that the stream manager is released after a failed
  // conversion as well.
  int status = Varnec_Convert(argv[1], argv[2], argc == 4 ? argv[3] : nullptr, true);
  StreamIOMan_Release();
  return status;
}
