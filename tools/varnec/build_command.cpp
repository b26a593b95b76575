// varnec build OUTDIR SCENARIO [MACROFILE] --lib LIBRARY.vx -o EXEC.dat
//
// Converts the scenario into OUTDIR (the error text goes to stderr only), copies the script library (every .vx file beside
// LIBRARY.vx) next to the converted files, and compiles the library's root file, which
// includes "_varnevalue.vx" and "_varnescenario.vx", into a program image.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "stream/stream_io.h"
#include "varnec_tools.h"

namespace fs = std::filesystem;

int CompileCommand(int argc, char** argv);

namespace {
// Copies the library's sources; the converter's own outputs are never overwritten.
bool CopyLibrary(const fs::path& root, const fs::path& outDir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root.parent_path(), ec)) {
    const fs::path& p = entry.path();
    if (!entry.is_regular_file() || p.extension() != ".vx") continue;
    if (p.filename().string().rfind("_varne", 0) == 0) continue;
    fs::copy_file(p, outDir / p.filename(), fs::copy_options::overwrite_existing, ec);
    if (ec) {
      fprintf(stderr, "varnec build: cannot copy %s\n", p.string().c_str());
      return false;
    }
  }
  return !ec;
}
}  // namespace

int BuildCommand(int argc, char** argv) {
  std::vector<const char*> plain;
  const char* lib = nullptr;
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--lib") == 0 && i + 1 < argc) lib = argv[++i];
    else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) output = argv[++i];
    else plain.push_back(argv[i]);
  }
  if (!lib || !output || plain.size() < 2 || plain.size() > 3) {
    fprintf(stderr, "usage: varnec build OUTDIR SCENARIO [MACROFILE] --lib LIBRARY.vx -o EXEC.dat\n");
    return 2;
  }
  std::error_code ec;
  PathResolver_SetBase(fs::current_path(ec));
  Varnec_AddRoot(plain[0], true);
  Varnec_AddRoot(plain[1], false);
  if (plain.size() == 3) Varnec_AddRoot(plain[2], false);
  StreamIOMan_Setup();
  int status = Varnec_Convert(plain[0], plain[1], plain.size() == 3 ? plain[2] : nullptr, false);
  StreamIOMan_Release();
  if (status != 0) return status;

  fs::path outDir = fs::absolute(plain[0], ec);
  fs::path libRoot = fs::absolute(lib, ec);
  if (!CopyLibrary(libRoot, outDir)) return 1;
  std::string source = (outDir / libRoot.filename()).string();
  const char* compileArgs[] = {"compile", source.c_str(), "-o", output};
  return CompileCommand(4, const_cast<char**>(compileArgs));
}
