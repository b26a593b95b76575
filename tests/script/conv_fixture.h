// A folder of scenario files for the converter tests, and a run over it with the error text
// captured in memory.
#pragma once
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "script/conv/scenario_conv.h"
#include "stream/stream_io.h"

// Result of one ConvDir::Run. ok is the converter's return value, and the two file texts are read
// back from disk, so they are empty when the run wrote no files.
struct ConvRun {
  int ok = 0;
  ScenarioConvStats stats;
  std::string errors;    // the error text (UTF-8)
  std::string scenario;  // _varnescenario.vx
  std::string values;    // _varnevalue.vx
};

// Owns one temporary folder for its lifetime, with the stream layer set up and the debug log
// switched off. Both are global state, which the destructor puts back.
class ConvDir {
public:
  std::filesystem::path dir;
  bool logWas = false;

  ConvDir() {
    // The counter separates the folders of several objects in one process, the process id those of
    // different processes.
    static int counter = 0;
    dir = std::filesystem::temp_directory_path() /
          ("varne_conv_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // A crashed run with the same process id may have left files behind.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "out");
    PathResolver_AddRoot(dir);
    logWas = DebugLog_setEnabled(false);
    StreamIOMan_Setup();
  }
  ~ConvDir() {
    StreamIOMan_Release();
    DebugLog_setEnabled(logWas);
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Writes UTF-8 text; a ".txt" file is converted to code page 932.
  void Write(const std::string& name, const std::string& utf8) {
    std::string bytes = utf8;
    // The extension is compared in lower case, so Other.TXT is converted as well. The cast to
    // unsigned char is needed because tolower is undefined for negative values.
    std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    bool cp932 = ext == ".txt";
    if (cp932) Text_ToCp932(Text_FromUtf8(utf8), &bytes);
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  // A missing file reads as an empty string. Set cp932 for files the converter writes in that code
  // page.
  std::string Read(const std::string& name, bool cp932 = false) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!cp932) return bytes;
    std::u16string text;
    Text_FromCp932(bytes, &text);
    return Text_ToUtf8(text);
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir / name); }
  std::u16string Path(const std::string& name) const { return Text_FromUtf8((dir / name).string()); }

  ConvRun Run(const std::string& scenario, const std::string& macro = "", bool output = true,
              int nameWarningLength = -1) {
    // args holds bare pointers into these strings, so they have to live until the run is over.
    std::u16string out = Path("out"), scen = Path(scenario), mac = Path(macro);
    StreamIO* err = StreamIO_Open(u"", u"MEM_O");
    ScenarioConvArgs args;
    args.outputFolder = output ? out.c_str() : nullptr;
    args.scenarioPath = scen.c_str();
    args.macroPath = macro.empty() ? nullptr : mac.c_str();
    args.errorTo = ConvErrorTo::Stream;
    args.errorStream = err;
    args.nameWarningLength = nameWarningLength;
    ConvRun r;
    r.ok = ScenarioConv_RunEx(args, &r.stats);
    // The stream holds UTF-16 and its size is in bytes, hence the halving here and the doubling
    // below. The copy must come before the close.
    std::u16string text(MemStream_Size(err) / 2, u'\0');
    MemStream_CopyOut(err, text.data(), text.size() * 2);
    StreamIO_Close(err);
    r.errors = Text_ToUtf8(text);
    r.scenario = Read("out/_varnescenario.vx");
    r.values = Read("out/_varnevalue.vx");
    // Deleted so that a later run without output does not read these files as its own.
    std::filesystem::remove(dir / "out" / "_varnescenario.vx");
    std::filesystem::remove(dir / "out" / "_varnevalue.vx");
    return r;
  }
};

// The statements converted from the first file: between its start trace line and its closing
// VARNE_END(), without the #line directives.
inline std::string ConvBody(const std::string& out) {
  size_t start = out.find("out_debug(");
  if (start == std::string::npos) return "<no body>";
  start = out.find('\n', start) + 1;
  size_t end = out.find("VARNE_END();\n", start);
  std::string body = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::string result;
  size_t at = 0;
  while (at < body.size()) {
    size_t nl = body.find('\n', at);
    std::string line = body.substr(at, nl == std::string::npos ? std::string::npos : nl - at + 1);
    // Drops the #line directives, because they hold the temporary path and would tie each expected
    // body to line numbers.
    if (line.rfind("#line", 0) != 0) result += line;
    at = nl == std::string::npos ? body.size() : nl + 1;
  }
  return result;
}
