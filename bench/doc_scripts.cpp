// Document scripts against Lua 5.4 in the same run:
//  - an onClick dispatch: the handler table found by the element's id in the root table, its
//    function found in it and called with the table as this (Lua: the same two lookups and a
//    protected call through the C API);
//  - a 4-key addTween from a handler: the parameter table walked into the tweener's parameter
//    map and the tween started on the element's layer (Lua: the same walk with lua_next in a C
//    function and the same tween), the tweens removed again after each iteration;
//  - SqIO_LoadFile of a 200 KB source inside an archive against sq_compilebuffer of the same
//    text from memory.
// Lua is compared when its development package is installed (liblua5.4-dev).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "anim/tweener.h"
#include "anim/value.h"
#include "format/xml.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "shell/app.h"
#include "stream/archive_writer.h"
#include "stream/stream_io.h"
#include "svg/svg_element_layers.h"
#include "svg/svg_layer_state.h"
#include "svg/svg_node.h"
#include "svg/widgets_services.h"
#include "widgets/sq_bind.h"
#include "widgets/sq_io.h"
#include "widgets/widgets.h"

#ifdef VARNE_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

FakeClock fakeClock;

// The engine pieces a shown document needs, once.
struct World {
  FrameLayer* owner = nullptr;
  SVGLayerState* state = nullptr;
  XmlNode* button = nullptr;
  LayerAnimProps* props = nullptr;

  World() {
    DebugLog_setEnabled(false);
    App_setMainThread();
    Timer_SetSource(FakeClock_Source, &fakeClock);
    FrameLayer_init();
    Tweener_startup();
    WidgetsServices widgets;
    Widgets_fillServices(&widgets);
    WidgetsServices_set(&widgets);
    ScriptFunctionHooks hooks;
    SqBind_fillScriptFunctionHooks(&hooks);
    ScriptFunction_setHooks(&hooks);
    owner = SVGGroup_create(0, FrameLayer_getRoot());
    state = SVGLayerState_new(owner);
    SVGLayerState_attach(state, XmlDocument_parseText(
        u"<svg width='64' height='48'><ui:button id='ok' width='8' height='8'/><rect id='r' width='8' height='8'/></svg>",
        u"bench.svg"));
    button = XmlDocument_findByUrl(state->document, u"ok");
    props = LayerAnim_props(SVGNode_fromElement(XmlDocument_findByUrl(state->document, u"r"))->layer);
  }
};

World& world() {
  static World w;
  return w;
}

// A machine on the document with the script's body run.
HSQUIRRELVM Script(const std::u16string& body) {
  World& w = world();
  SqBind_closeVM(w.state);
  SqBind_Setup(w.state);
  HSQUIRRELVM v = SqBind_machine(w.state);
  sq_compilebuffer(v, body.data(), SQInteger(body.size()), u"bench", SQTrue);
  SqBind_MakeDocument(w.state);
  return v;
}

void BM_OnClick_Squirrel(benchmark::State& state) {
  Script(u"clicks <- 0; ok <- { onClick = function() { clicks++ } }");
  for (auto _ : state) SqBind_dispatchEvent(world().button, u"onClick");
  SqBind_closeVM(world().state);
}
BENCHMARK(BM_OnClick_Squirrel);

void BM_AddTween_Squirrel(benchmark::State& state) {
  Script(u"r <- document.getElementById(\"r\")\n"
         u"ok <- { onClick = function() { Tweener.addTween(r, {x = 10, y = 20, alpha = 0.5, time = 0.5}) } }");
  for (auto _ : state) {
    SqBind_dispatchEvent(world().button, u"onClick");
    Tweener_removeTarget(world().props, nullptr);
    Tweener_tick();  // packs the list of removed tweens
  }
  SqBind_closeVM(world().state);
}
BENCHMARK(BM_AddTween_Squirrel);

#ifdef VARNE_BENCH_LUA

int luaAddTween(lua_State* L) {
  World& w = world();
  TweenLock lock;
  ValueMap& params = TweenParams();
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      std::string key8 = lua_tostring(L, -2);
      std::u16string key(key8.begin(), key8.end());
      if (lua_isinteger(L, -1)) ValueMap_setInt(&params, key, int32_t(lua_tointeger(L, -1)));
      else if (lua_type(L, -1) == LUA_TNUMBER) ValueMap_setNumber(&params, key, float(lua_tonumber(L, -1)));
    }
    lua_pop(L, 1);
  }
  Tweener_addTween(w.props, &params);
  params.clear();
  return 0;
}

// Calls the global table's onClick with the table as self, as the dispatch does.
void luaDispatch(lua_State* L) {
  lua_getglobal(L, "ok");
  lua_getfield(L, -1, "onClick");
  lua_pushvalue(L, -2);
  lua_pcall(L, 1, 0, 0);
  lua_pop(L, 1);
}

lua_State* LuaScript(const char* body) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_register(L, "addTween", luaAddTween);
  luaL_dostring(L, body);
  return L;
}

void BM_OnClick_Lua(benchmark::State& state) {
  lua_State* L = LuaScript("clicks = 0; ok = { onClick = function(self) clicks = clicks + 1 end }");
  for (auto _ : state) luaDispatch(L);
  lua_close(L);
}
BENCHMARK(BM_OnClick_Lua);

void BM_AddTween_Lua(benchmark::State& state) {
  lua_State* L = LuaScript("ok = { onClick = function(self) addTween({x = 10, y = 20, alpha = 0.5, time = 0.5}) end }");
  for (auto _ : state) {
    luaDispatch(L);
    Tweener_removeTarget(world().props, nullptr);
    Tweener_tick();
  }
  lua_close(L);
}
BENCHMARK(BM_AddTween_Lua);

#endif

// A source of about 200 KB: many small functions with loops, tables and strings.
std::u16string BigSource() {
  std::u16string s;
  for (int i = 0; s.size() < 200 * 1024; ++i) {
    std::u16string n = std::u16string(u"f") + char16_t(u'a' + i % 26) + char16_t(u'a' + (i / 26) % 26) +
                       char16_t(u'a' + (i / 676) % 26);
    s += u"function " + n + u"(a, b) {\n  local t = {x = a, y = b, name = \"" + n + u"\"}\n"
         u"  for (local i = 0; i < a; i++) t.x += i * b - (i >> 1)\n  return t.x + t.y + t.name.len()\n}\n";
  }
  return s;
}

struct ArchivedSource {
  std::filesystem::path dir;
  std::u16string text;
  ArchivedSource() {
    char pattern[] = "/tmp/varne_bench_sq_XXXXXX";
    dir = mkdtemp(pattern);
    PathResolver_SetBase(dir);
    StreamIOMan_Setup();
    text = BigSource();
    std::string utf8(text.begin(), text.end());  // the source is ASCII
    PackNode root{u"", true, {}, {}, {PackNode{u"big.nut", false, utf8, {}, {}}}};
    std::string error;
    LibArchive_writeTreeToFile(root, 0, dir / "scripts.lib", &error);
  }
  ~ArchivedSource() { std::filesystem::remove_all(dir); }
};

ArchivedSource& archived() {
  static ArchivedSource a;
  return a;
}

void BM_LoadFile_Archived200K(benchmark::State& state) {
  archived();
  HSQUIRRELVM v = sq_open(1024);
  for (auto _ : state) {
    if (SQ_FAILED(SqIO_LoadFile(v, u"scripts.lib|big.nut", false))) {
      state.SkipWithError("load failed");
      break;
    }
    sq_pop(v, 1);
  }
  sq_close(v);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(archived().text.size()));
}
BENCHMARK(BM_LoadFile_Archived200K)->Unit(benchmark::kMillisecond);

void BM_Compile_Memory200K(benchmark::State& state) {
  const std::u16string& text = archived().text;
  HSQUIRRELVM v = sq_open(1024);
  for (auto _ : state) {
    if (SQ_FAILED(sq_compilebuffer(v, text.data(), SQInteger(text.size()), u"big.nut", SQFalse))) {
      state.SkipWithError("compile failed");
      break;
    }
    sq_pop(v, 1);
  }
  sq_close(v);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Compile_Memory200K)->Unit(benchmark::kMillisecond);

}  // namespace
