// Everything the built sample game asks for is there: every picture, mask, movie, sound, voice,
// thumbnail and document that its converted story, its tables, its documents and the engine's
// own fixed requests name, each resolved as the engine resolves it (the media paths, the sound
// paths, the character pictures, the screen folder). A name found nowhere would show as an
// "ERROR:NAME" page, a dummy page, silence or an empty screen. The click-wait cursor shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "adv/stage/chara.h"
#include "common/png_compare.h"
#include "common/run_program.h"
#include "adv/stage/media_path.h"
#include "main/program.h"
#include "mixer/sound_path.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "stream/archive.h"
#include "stream/stream_io.h"
#include "stream/stream_forms.h"

namespace {

namespace fs = std::filesystem;

fs::path Game() { return fs::path(VARNE_BINARY_DIR) / "game"; }

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::u16string U(const std::string& text) { return Text_FromUtf8(text); }

// The rows of a table as the engine's CSV reader sees them: fields split at commas, CR LF or LF.
std::vector<std::vector<std::string>> Rows(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(ReadAll(path));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    rows.push_back(fields);
  }
  return rows;
}

// The attributes of a tag as the converter writes it (values in single quotes).
std::map<std::string, std::string> Attributes(const std::string& tag) {
  std::map<std::string, std::string> out;
  static const std::regex attr(R"(([A-Za-z][\w:-]*)='([^']*)')");
  for (auto it = std::sregex_iterator(tag.begin(), tag.end(), attr); it != std::sregex_iterator(); ++it)
    out[(*it)[1]] = (*it)[2];
  return out;
}

std::string TagName(const std::string& tag) {
  static const std::regex name(R"(^<([A-Za-z/][\w-]*))");
  std::smatch m;
  return std::regex_search(tag, m, name) ? m[1].str() : "";
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

int Number(const std::string& text) { return std::atoi(text.c_str()); }

class SampleAssets : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(Game() / "data")) << "the sample game is built into " << Game();
    Program_install();  // the units' hooks, which the sound paths ask for their folders
    PathResolver_Reset();
    PathResolver_SetBase(Game());
    StreamIOMan_Setup();
    DataArchives_closeAll();
  }
  void TearDown() override {
    Program_uninstall();
    StreamIOMan_Release();
    DataArchives_closeAll();
    PathResolver_Reset();
  }

  // Each request: what asks, what kind, the name; a request that resolves to nothing is kept.
  void Need(const std::string& asker, const std::string& kind, const std::string& name, bool found) {
    if (!found) missing_.push_back(asker + ": " + kind + " \"" + name + "\"");
  }
  std::string Missing() const {
    std::string text;
    for (const std::string& line : missing_) text += "\n  " + line;
    return text;
  }

  // The resolvers, each as the engine calls it for its kind of request.
  bool Picture(const std::string& name) {
    std::u16string out;
    MediaPath_resolveCG(nullptr, U(name).c_str(), &out);
    // Found nowhere: an error page ("?ERROR:NAME") or the dummy page of the dummy-CG table.
    return !out.empty() && out[0] != u'?' && out.rfind(u"varne:///system/dummycg/", 0) != 0;
  }
  bool Mask(const std::string& name) {
    std::u16string out;
    return MediaPath_resolveMask(nullptr, U(name).c_str(), &out) == 1;
  }
  bool Movie(const std::string& name) {
    std::u16string out;
    return MediaPath_resolveMovie(nullptr, U(name).c_str(), &out) == 1;
  }
  bool Thumbnail(const std::string& name) {
    std::u16string out;
    return MediaPath_resolveThumbnail(U(name).c_str(), &out) == 1;
  }
  bool Bgm(int number) {
    std::u16string out;
    return BgmPath_Find(nullptr, number, &out);
  }
  bool Se(int number) {
    std::u16string out;
    return SePath_Find(nullptr, number, &out);
  }
  bool Env(int number) {
    std::u16string out;
    return EnvPath_Find(nullptr, number, &out);
  }
  bool Voice(const std::string& name) {
    std::u16string out;
    return VoicePath_Find(U(name).c_str(), &out);
  }
  bool Chara(const std::string& name, const std::string& expression, const std::string& dress) {
    std::u16string out;
    return Chara_resolvePicture(u"", U(name).c_str(), U(dress).c_str(), U(expression).c_str(), &out);
  }
  // A document or file of the screen folder, as the screens name them (".\data\screen\" + name).
  static bool ScreenFile(const std::string& name) { return fs::exists(Game() / "data" / "screen" / name); }

  std::vector<std::string> missing_;
};

// The converted story: every tag the scenario issues and every voice it plays.
TEST_F(SampleAssets, TheStoryAsksForNothingTheGameLacks) {
  const fs::path converted = fs::path(VARNE_BINARY_DIR) / "game-conv" / "_varnescenario.vx";
  const std::string source = ReadAll(converted);
  ASSERT_FALSE(source.empty()) << converted;
  static const std::regex tagCall(R"re(tag\("(<[^"]*>)"\))re"), voiceCall(R"re(_voice\("([^"]*)"\))re");
  int tags = 0;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), tagCall); it != std::sregex_iterator(); ++it) {
    const std::string tag = (*it)[1];
    const std::string name = TagName(tag);
    auto a = Attributes(tag);
    ++tags;
    auto has = [&](const char* key) { return a.count(key) && !a[key].empty(); };
    if ((name == "layer" || name == "cg") && has("src") && a["src"][0] != '<') Need(tag, "picture", a["src"], Picture(a["src"]));
    if ((name == "cg" || name == "imgblk" || name == "layer") && has("mask")) Need(tag, "mask", a["mask"], Mask(a["mask"]));
    if (name == "layer" && has("se-src")) Need(tag, "sound effect", a["se-src"], Se(Number(a["se-src"])));
    if (name == "movie" && has("src")) Need(tag, "movie", a["src"], Movie(a["src"]));
    if (name == "sound" && has("src")) Need(tag, "music", a["src"], Bgm(Number(a["src"])));
    if (name == "se" && has("src")) Need(tag, "sound effect", a["src"], Se(Number(a["src"])));
    if ((name == "bgv" || name == "voice") && has("src")) Need(tag, "voice", a["src"], Voice(a["src"]));
    if (name == "msgframe" && has("src")) Need(tag, "message frame", a["src"], ScreenFile("messageframe/" + a["src"] + ".svg"));
    if (name == "char" && has("em-src") && a["em-src"] != "none")
      Need(tag, "emotion icon", a["em-src"], ScreenFile("emotion/" + a["em-src"] + ".svg"));
    if ((name == "char" || name == "face") && has("src")) {
      std::vector<std::string> w = Words(a["src"]);
      std::string expression = w.size() > 1 ? w[1] : "", dress = w.size() > 2 ? w[2] : "";
      if (name == "face") expression += "_f";
      Need(tag, "character picture", a["src"], Chara(w.empty() ? "" : w[0], expression, dress));
    }
    if (name == "char" && has("na")) Need(tag, "character picture", a["na"], Chara(a["na"], a["ex"], a["dr"]));
    if (name == "layer" && has("script-src") && a["script-src"].rfind("chaptertitle?name=", 0) == 0)
      Need(tag, "chapter title", a["script-src"], ScreenFile("ChapterTitle/" + a["script-src"].substr(18) + "/layout.csv"));
  }
  EXPECT_GT(tags, 20) << "the converted story's tags were read";
  for (auto it = std::sregex_iterator(source.begin(), source.end(), voiceCall); it != std::sregex_iterator(); ++it)
    Need("the line's voice", "voice", (*it)[1], Voice((*it)[1]));
  EXPECT_TRUE(missing_.empty()) << Missing();
}

// The tables of the galleries, the system voices, the dummy pictures and the engine ini.
TEST_F(SampleAssets, TheTablesAskForNothingTheGameLacks) {
  const fs::path extra = Game() / "data" / "extra";
  int cells = 0;
  for (const auto& row : Rows(extra / "cg.csv")) {
    for (size_t i = 1; i < row.size(); ++i)
      if (!row[i].empty()) {
        Need("cg.csv", "picture", row[i], Picture(row[i]));
        ++cells;
      }
    if (row.size() > 1) Need("cg.csv", "thumbnail", row[1], Thumbnail(row[1].substr(0, row[1].find('?'))));
  }
  EXPECT_GT(cells, 0);
  for (const auto& row : Rows(extra / "movie.csv")) {
    Need("movie.csv", "movie", row[0], Movie(row[0]));
    Need("movie.csv", "thumbnail", row[0], Thumbnail(row[0]));
  }
  for (const auto& row : Rows(extra / "music.csv"))
    for (const std::string& cell : row) {
      if (Number(cell) == 0) break;  // the track list stops at the first 0
      Need("music.csv", "music", cell, Bgm(Number(cell)));
    }
  auto scenes = Rows(extra / "scene.csv");
  EXPECT_FALSE(scenes.empty()) << "the converter's scene list";
  for (const auto& row : scenes)
    if (row.size() > 3) Need("scene.csv", "thumbnail", row[3], Thumbnail(row[3].substr(0, row[3].find('?'))));
  for (const auto& row : Rows(Game() / "data" / "system" / "systemvoice.csv"))
    if (row.size() > 1 && row[0] != "key") Need("systemvoice.csv", "voice", row[1], Voice(row[1]));
  for (const auto& row : Rows(Game() / "system" / "dummycg.csv"))
    if (row.size() > 3) Need("dummycg.csv", "picture", row[3], fs::exists(Game() / "system" / "dummycg" / (row[3] + ".png")));
  Need("afterstory", "sound", "afterstory.ogg", fs::exists(extra / "afterstory.ogg"));

  // The engine ini: the interface sounds by path, the music by name and the sound tab's tests.
  std::string section;
  std::istringstream ini(ReadAll(Game() / "data" / "system" / "varne.ini"));
  for (std::string line; std::getline(ini, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      section = line;
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    std::string file = value;
    for (char& c : file) c = c == '\\' ? '/' : c;
    if (section == "[SYSTEMSE]") Need("varne.ini " + section, "system sound", value, fs::exists(Game() / file));
    if (section == "[SYSTEMBGM]") Need("varne.ini " + section, "music", value, Bgm(Number(value)));
    if (section == "[CONFIG]" && key == "SeTest") Need("varne.ini [CONFIG]", "sound effect", value, Se(Number(value)));
    if (section == "[CONFIG]" && key == "EnvTest") Need("varne.ini [CONFIG]", "ambient sound", value, Env(Number(value)));
  }
  EXPECT_TRUE(missing_.empty()) << Missing();
}

// Every document under the data folder: the files its elements name (pictures, included
// documents, scripts, movies), relative to the document or to the game folder, and the elements
// it names inside itself ("#id").
TEST_F(SampleAssets, TheDocumentsAskForNothingTheGameLacks) {
  static const std::regex href(R"re(xlink:href\s*=\s*["']([^"']*)["'])re"), inner(R"re(=\s*["']#([\w.-]+)["'])re"), colour(R"re([0-9A-Fa-f]{3}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})re"),
      id(R"re(\bid\s*=\s*["']([^"']*)["'])re");
  int documents = 0;
  for (const auto& entry : fs::recursive_directory_iterator(Game() / "data")) {
    if (entry.path().extension() != ".svg") continue;
    ++documents;
    const std::string text = ReadAll(entry.path());
    const std::string asker = fs::relative(entry.path(), Game()).string();
    std::set<std::string> ids;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), id); it != std::sregex_iterator(); ++it) ids.insert((*it)[1]);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), href); it != std::sregex_iterator(); ++it) {
      std::string target = (*it)[1];
      if (target.empty() || target[0] == '#' || target.find(':') != std::string::npos) continue;
      target = target.substr(0, target.find('?'));
      fs::path file = target[0] == '/' ? Game() / target.substr(1) : entry.path().parent_path() / target;
      Need(asker, "file", target, fs::exists(file));
    }
    for (auto it = std::sregex_iterator(text.begin(), text.end(), inner); it != std::sregex_iterator(); ++it)
      if (!std::regex_match((*it)[1].str(), colour))  // "#f0f0f0" is a colour, not an element
        Need(asker, "element", "#" + (*it)[1].str(), ids.count((*it)[1]) > 0);
  }
  EXPECT_GT(documents, 30);
  EXPECT_TRUE(missing_.empty()) << Missing();
}

// What the engine itself asks of the game: the screens' documents by their fixed names, the
// ground of the return to the title, the title's movies, the masks of its transitions.
TEST_F(SampleAssets, TheEnginesOwnRequestsAreThere) {
  for (const char* document :
       {"title/title.svg", "menu/menu.svg", "file/file.svg", "config/config.svg", "config/game.svg", "config/text.svg",
        "config/sound.svg", "config/voice.svg", "config/file.svg", "config/shortcut.svg", "config/backlog.svg",
        "config/key.svg", "config/skill.svg", "extra/extra.svg", "extra/cg.svg", "extra/music.svg", "extra/afterstory.svg",
        "movieplayer/player.svg", "messagebox/mb_yes.svg", "messagebox/mb_yesno.svg", "messagebox/mb_input.svg",
        "messageframe/normal.svg", "messageframe/normal_bg.svg", "messageframe/auto.svg", "messageframe/nowloading.svg",
        "adv/wait.svg", "select/select.svg", "route/route.svg", "story/story.svg", "wiki/wiki.svg", "as/main.svg",
        "award/layout.svg"})
    Need("the screens", "document", document, ScreenFile(document));
  Need("the return to the title", "picture", "black", Picture("black"));
  for (const char* movie : {"pv1", "pv2"}) Need("the title's background", "movie", movie, Movie(movie));
  for (const char* mask : {"center1", "center2"}) Need("the screens' transitions", "mask", mask, Mask(mask));
  EXPECT_TRUE(missing_.empty()) << Missing();
}

// The click-wait cursor as a document layer draws it: a white outline at the message window's
// bottom right (a path draws its outline in its stroke colour; without one it would be black on
// the dark window).
TEST(SampleDocuments, TheClickWaitCursorShows) {
  const std::string tool = std::string(VARNE_BINARY_DIR) + "/tools/varnetool";
  const std::string game = std::string(VARNE_SOURCE_DIR) + "/game";
  const fs::path dir = fs::path(testing::TempDir()) / "sample_wait_cursor";
  fs::create_directories(dir);
  std::string out = (dir / "wait.png").string(), log = (dir / "wait.txt").string();
  ASSERT_EQ(RunProgram({tool, "svg-shot", "data/screen/adv/wait.svg", out, "--time", "0", "--game", game}, log, log), 0);
  PngPixels shot;
  ASSERT_TRUE(Png_read(out, &shot));
  // The top edge, the two slanted sides, and inside the outline nothing.
  for (auto [x, y] : {std::pair{955, 560}, std::pair{952, 563}, std::pair{967, 564}})
    EXPECT_EQ(shot.at(uint32_t(x), uint32_t(y)) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
  EXPECT_EQ(shot.at(960, 565) & 0xFFFFFF, 0u);
  fs::remove_all(dir);
}

}  // namespace
