// Document scripts shaped as a screen's scripts are written, against the same programs in Lua 5.4
// (the "lua5.4" program, when installed), each written as that language is best written:
//  - buttons: forty buttons, instances of a class, kept in a table under "btn" + i; a pointer
//    path over the screen finds each by its name and calls its handlers as methods;
//  - tweens: sixty-four tweens, instances of a class, stepped each frame in an array, each
//    finished one replaced by a new tween of the same sprite (a table);
//  - save_list: a scrolling list of 120 save entries (instances) whose visible rows are laid out
//    each frame with a label built from the entry's fields;
//  - events: listeners kept in arrays under event names, closures over a state table, fired by
//    name with numbers and built names;
//  - typewriter: eight message boxes (instances) revealing their text a fraction of a character a
//    frame, each frame building the shown text character by character, measuring each character
//    in a table of widths and breaking lines at the box's width; a box that is done starts the
//    next message;
//  - backlog: a log of the last thirty lines (instances) paged each frame: each line's text cut
//    into words (find and slice), the words wrapped into rows of the log's width, the rows
//    prefixed with the speaker's name and joined into the page's text;
//  - menu_filter: eighty menu items in a table keyed by their names, filtered each frame by a
//    typed query (find in the lowered name), sorted by score and name with a comparison
//    function, and labelled with their rank and score to find the widest label;
//  - keymap: key bindings (instances) rebuilt each round into tables by action and by key code,
//    key presses matched through a method;
//  - gallery: a page of a CG gallery laid out as tables of cells each frame and hit by a pointer;
//  - dialogs (written after the tuning of the others): a stack of modal dialogs (instances, each
//    with six widgets) opened with a title built from numbers, pointer presses found by a hit
//    test through method calls, a dialog closed by its last widget;
//  - particles (the same): particles as tables with float fields, four spawned a frame, moved
//    under gravity, and dead ones replaced by the array's last;
//  - inventory (written after the tuning for particles): forty bag slots (instances of a class
//    derived from another, one method calling the base's) filled with items, items dragged
//    between slots found by a hit test, the items sorted by name and count with a comparison
//    function;
//  - timeline (the same): sixteen elements, each with four tracks of keyframes kept in a table
//    under the property's name, sampled every frame by a function that scans the keys, the
//    values written back into the element under the same names.
//  - director (written after the tuning for inventory and timeline): a scene's states as
//    instances of five classes derived from one, kept in a table by name, each stepping on an
//    event through a switch over the event's name and naming the next state; events queued in an
//    array, and the moves counted in a table under names built from the two states;
//  - flow (the same): forty-eight widgets (instances) flowed into centred rows of a width that
//    changes every frame, the rows kept as tables, and pointer positions found by a binary
//    search over the rows and a hit test through a method;
//  - toasts (written after the tuning for director and flow): notices (instances) queued with a
//    text built from a kind's name and a number, stepped each frame through a method, finished
//    ones replaced by the array's last and counted in a table under a built name, the widest
//    text measured each frame.
//  - hotspots (written after the tuning for toasts): a scene's clickable areas, instances of two
//    classes derived from one (boxes and circles, each with its own hit test, one overriding the
//    base's tooltip), hit from the top down along a pointer path; a new hover counts its tooltip
//    in a table under the tooltip's text.
//  - choices (written after the tuning for hotspots): a choice menu's options, tables holding
//    closures over their own numbers (a condition on a state table and an effect on it), filtered
//    each frame by their conditions, one chosen and applied, its label built with its count.
//  - minimap (written after the tuning for choices): a map of tiles kept as arrays of rows, a
//    walker moved through it, the fog around it cleared in a square of rows each step, and the
//    places visited counted in a table under names built from the two numbers, those visited once
//    dropped every hundred steps.
//  - cutscene (written after the tuning for minimap): twelve actors (tables), each walked back
//    and forth by a generator that holds its actor and yields the frames to wait, resumed when
//    the wait is over; now and then an actor waits longer and all positions are summed.
//  - status_bar (written after the tuning for cutscene): a status line built each frame from a
//    clock and a gauge written with format, numbers and a small function's text joined with +,
//    its length counted, and every hundredth line kept in a list of the last twenty;
//  - settings_form (the same): a settings screen of thirty controls, instances of two classes
//    derived from one (sliders and toggles), hit by a pointer through a method and dragged, their
//    values copied into a table under their keys when changed, their labels built now and then.
//  - achievements (written after the tuning for status_bar and settings_form): sixty achievements
//    (instances) advanced one a frame, the page's group picked out with filter and a function
//    literal, sorted by percent and name with a comparison function, its percents summed with
//    map and reduce, the finished ones counted with filter;
//  - ruby_layout (the same): forty words with readings above some of them laid out each frame in
//    a box whose width changes, each word and reading measured a character at a time in an array
//    of widths, the reading centred over its word, each placement kept as a table in the frame's
//    list.
//  - name_typing (written after the tuning for achievements and ruby_layout): a name typed on a
//    grid of letters by a cursor (an instance) moved by key presses, letters added and erased
//    with slice, the name checked against banned words with find and, when accepted, hashed a
//    character at a time;
//  - quest_journal (the same): forty-eight quests (instances) moved between the arrays of a
//    journal kept in a table under status names, found in their array with find and removed,
//    the active ones labelled each frame with format to find the widest label.
//  - slot_reorder (written after the tuning for name_typing and quest_journal): forty save slots
//    (instances) hit by a pointer through a method, the one hit moved to another place with remove
//    and insert and the list laid out again, ten rows labelled each frame with + to find the
//    widest label;
//  - voice_queue (the same): voice lines (tables) kept in arrays under the speakers' names, queued
//    and taken from the queue's front with remove, at most three playing in a table under their
//    file names (found with in), counted down each tick with foreach over the table, the finished
//    ones deleted after the walk.
//  - hover_tips (written after the tuning for slot_reorder and voice_queue): thirty widgets of a
//    class and two classes extending it, hit by a pointer through a method of the base, the one
//    hovered told apart with instanceof and its tip made by an override that calls base, names
//    disabled and enabled again through a table (in and delete);
//  - route_chart (the same): sixty scenes kept in a table under names made with +, walked from the
//    first by a stack of names (push and pop) with a table of the scenes seen made each round,
//    some scenes' ways closed by flags in a table, continue skipping what is done.
//  - stat_sheet (written after the tuning for hover_tips and route_chart): a status screen's
//    totals, equipment modifiers (instances) added together through the class's + metamethod,
//    the total's grade chosen by a switch and its label made with format;
//  - save_parse (the same): forty-eight save summaries cut at ";" with split and read field by
//    field through a function that throws on a missing field, the broken ones caught.
//  - color_tags (written after the tuning for stat_sheet and save_parse): forty lines of text with
//    colour tags in braces cut apart with find and slice, each tag's colour found in a table with
//    in, the spans kept as arrays of two and summed;
//  - friend_web (the same): sixty people (instances) holding arrays of their friends, walked
//    breadth first from one of them with a queue in an array and the distances kept in a table
//    whose keys are the instances, then summed over the table.
//  - undo_stack (written after the tuning for color_tags and friend_web): a settings screen's
//    changes kept as tables on an undo stack (append, pop, remove at the front past fifty), undone
//    and redone into a table of settings under built names, the redo stack cleared by each new
//    change, the settings summed now and then with foreach;
//  - layer_tree (the same): a screen's layers as a tree of instances (panels, buttons, icons),
//    hit along a pointer path by a recursive method that tries the children from the top down
//    in coordinates relative to their parent, the nodes counted by another recursive method.
//  - flag_bits (written after the tuning for undo_stack and layer_tree): a route's 256 flags kept
//    in bits of an array's integers by an instance whose methods set, clear and test them with
//    shifts and masks, three tested together with && at each step, the set bits counted now and
//    then by clearing the lowest in a while loop;
//  - text_search (the same): a backlog of 120 lines made with format searched for a word with
//    find from each hit onwards, the first hit marked by slices joined with +, the lines with a
//    hit counted in a table under their speakers' names.
//  - kinetic_scroll (written after the tuning for flag_bits and text_search): a list of 600 rows
//    flicked now and then, its position moved by a velocity in floats that slows each frame and
//    bounces at the ends, the visible rows' labels made with format once and kept in a table by
//    row number, those far off screen found with foreach and deleted;
//  - lru_thumbs (the same): thumbnails kept in a least-recently-used cache, a class whose nodes
//    (instances) are linked both ways through their fields and found in a table under keys built
//    with "slot" + n, a hit moved to the front, the oldest dropped when the cache is full.
// Each round runs one program once in each interpreter, the order alternating round by round,
// both counting the processor time of the run only (Lua: os.clock() around the work, so its
// start-up is not counted). The counters give the minimum, median and maximum of each side over
// the rounds, the ratio of the medians, and the load average when the rounds ended; "sq_result"
// and "lua_result" must agree. On a machine with other work, run it on one CPU (taskset -c N),
// for the reason given in compiler_vs_lua.cpp.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lua_peer.h"
#include "squirrel/sqstdlib.h"
#include "squirrel/squirrel.h"

namespace {

// Times pairs of equivalent programs, one in Squirrel and one in Lua, and reports figures for a
// pair only when both sides arrive at the same number. A static initialiser hands the table's
// entries to the benchmark library; when one of them runs, Rounds writes its Lua text to a
// temporary file, compiles its Squirrel text once and then runs both sides round after round.
// RunSquirrelOnce needs the compiled closure on top of the VM's stack and leaves it there for the
// next round. The times are collected in pairs and reduced by SpreadOf to the counters. A program
// is therefore a contract between its two texts: changing the work in one means changing it in the
// other.
struct Program {
  // Becomes the last part of the benchmark's registered name, so it has to be unique in the table
  // for a name filter to pick out one program. The entries of kPrograms are filled by position,
  // and this field has the same type as lua: if the two were exchanged in an entry, it would still
  // compile, and the name would be written to the temporary file as the Lua program.
  const char* name;
  // A whole script whose top-level return gives the integer that is compared with Lua's. It is
  // compiled once and called many times in one VM, so what it puts into the root table outlives a
  // run: classes declared without local, and the function field of save_parse, are simply set
  // again by the next run. The working state is kept in locals that start afresh, seeds included,
  // which makes one run compute the same number as the next. A counter kept in a global would
  // break that.
  const char16_t* squirrel;
  // The same program for Lua. Its first line reads os.clock() and its last writes one line with
  // the integer result and the seconds used, which is the only way the result leaves the other
  // process. Indices are shifted by one where an array starts at 1, as in names[i % 4 + 1] for
  // names[i % 4]. Integer division must be written //, because / gives a float in Lua. Squirrel
  // cuts towards zero and // rounds down, so the two agree only while the quotient is not
  // negative.
  const char* lua;
};

// The registered benchmarks keep pointers into this array, so it needs static storage and a fixed
// place. Texts that contain a closing bracket followed by a quote, such as the label ending in
// menu_filter, need the raw string delimiter with the tilde, or the literal would end there.
// Totals are reduced by a modulus as they grow. In gallery it is 100000 because the result is
// total * 10000 + hovered: at most 99999 * 10000 + 3000 = 999993000, which fits in 32 bits, where
// a modulus of 1000000 would not.
const Program kPrograms[] = {
    {"buttons",
     uR"(class Button {
  id = null; x = 0; y = 0; w = 0; h = 0; hover = false; clicks = 0; enters = 0
  constructor(name, px, py) { id = name; x = px; y = py; w = 120; h = 32 }
  function contains(px, py) { return px >= x && px < x + w && py >= y && py < y + h }
  function onEnter() { hover = true; enters++ }
  function onLeave() { hover = false }
  function onClick() { clicks++; return clicks }
}
local elements = {}
for (local i = 0; i < 40; i++) elements["btn" + i] <- Button("btn" + i, (i % 5) * 130, (i / 5) * 40)
local total = 0
for (local step = 0; step < 4000; step++) {
  local px = (step * 37) % 650, py = (step * 23) % 320
  for (local i = 0; i < 40; i++) {
    local b = elements["btn" + i]
    local inside = b.contains(px, py)
    if (inside != b.hover) { if (inside) b.onEnter(); else b.onLeave() }
    if (inside && step % 7 == 0) total += b.onClick()
  }
}
foreach (name, b in elements) total += b.enters * 3 + b.clicks
return total
)",
     R"(local t0 = os.clock()
local Button = {} Button.__index = Button
local function newButton(name, px, py)
  return setmetatable({id = name, x = px, y = py, w = 120, h = 32, hover = false, clicks = 0, enters = 0}, Button)
end
function Button:contains(px, py) return px >= self.x and px < self.x + self.w and py >= self.y and py < self.y + self.h end
function Button:onEnter() self.hover = true self.enters = self.enters + 1 end
function Button:onLeave() self.hover = false end
function Button:onClick() self.clicks = self.clicks + 1 return self.clicks end
local elements = {}
for i = 0, 39 do elements["btn" .. i] = newButton("btn" .. i, (i % 5) * 130, (i // 5) * 40) end
local total = 0
for step = 0, 3999 do
  local px, py = (step * 37) % 650, (step * 23) % 320
  for i = 0, 39 do
    local b = elements["btn" .. i]
    local inside = b:contains(px, py)
    if inside ~= b.hover then if inside then b:onEnter() else b:onLeave() end end
    if inside and step % 7 == 0 then total = total + b:onClick() end
  end
end
for name, b in pairs(elements) do total = total + b.enters * 3 + b.clicks end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)"},
    {"tweens",
     uR"(class Tween {
  target = null; from = 0.0; to = 0.0; time = 0; dur = 1.0; done = false
  constructor(t, a, b, d) { target = t; from = a; to = b; dur = d }
  function step() {
    time++
    local k = time / dur
    if (k >= 1.0) { k = 1.0; done = true }
    target.x = from + (to - from) * k * k * (3.0 - 2.0 * k)
    target.alpha = 1.0 - k * 0.5
  }
}
local sprites = [], tweens = []
for (local i = 0; i < 64; i++) {
  sprites.append({ x = 0.0, y = i * 10, alpha = 1.0 })
  tweens.append(Tween(sprites[i], 0.0, (i * 13 % 400).tofloat(), (15 + (i % 8) * 8).tofloat()))
}
local finished = 0, sum = 0
for (local frame = 0; frame < 2500; frame++) {
  for (local i = 0; i < tweens.len(); i++) {
    local tw = tweens[i]
    tw.step()
    if (tw.done) {
      finished++
      local to = (frame * 7 + i * 13) % 400
      sum += to
      tweens[i] = Tween(tw.target, tw.target.x, to.tofloat(), (15 + ((frame + i) % 8) * 8).tofloat())
    }
  }
}
return finished * 1000 + sum % 1000
)",
     R"(local t0 = os.clock()
local Tween = {} Tween.__index = Tween
local function newTween(t, a, b, d)
  return setmetatable({target = t, from = a, to = b, time = 0, dur = d, done = false}, Tween)
end
function Tween:step()
  self.time = self.time + 1
  local k = self.time / self.dur
  if k >= 1.0 then k = 1.0 self.done = true end
  self.target.x = self.from + (self.to - self.from) * k * k * (3.0 - 2.0 * k)
  self.target.alpha = 1.0 - k * 0.5
end
local sprites, tweens = {}, {}
for i = 0, 63 do
  sprites[i + 1] = {x = 0.0, y = i * 10, alpha = 1.0}
  tweens[i + 1] = newTween(sprites[i + 1], 0.0, (i * 13 % 400) + 0.0, (15 + (i % 8) * 8) + 0.0)
end
local finished, sum = 0, 0
for frame = 0, 2499 do
  for i = 1, #tweens do
    local tw = tweens[i]
    tw:step()
    if tw.done then
      finished = finished + 1
      local to = (frame * 7 + (i - 1) * 13) % 400
      sum = sum + to
      tweens[i] = newTween(tw.target, tw.target.x, to + 0.0, (15 + ((frame + i - 1) % 8) * 8) + 0.0)
    end
  end
end
io.write(string.format('%d %.6f\n', finished * 1000 + sum % 1000, os.clock() - t0))
)"},
    {"save_list",
     uR"(class Entry {
  index = 0; title = ""; page = 0; stamp = 0
  constructor(i, t, p, s) { index = i; title = t; page = p; stamp = s }
  function text() { return "No." + index + " " + title + " p" + page }
}
class ListView {
  entries = null; scroll = 0; rowH = 48; rows = 8; selected = 0; drawn = 0
  constructor(list) { entries = list }
  function layout() {
    local first = scroll / rowH, off = scroll % rowH, sum = 0
    for (local r = 0; r <= rows; r++) {
      local i = first + r
      if (i >= entries.len()) break
      local e = entries[i]
      local y = r * rowH - off
      sum += e.text().len() + y + (i == selected ? 100 : 0) + e.stamp % 7
      drawn++
    }
    return sum
  }
  function move(d) {
    selected = (selected + d + entries.len()) % entries.len()
    local top = selected * rowH
    if (top < scroll) scroll = top
    else if (top + rowH > scroll + rows * rowH) scroll = top + rowH - rows * rowH
  }
}
local titles = ["Prologue", "Chapter 1", "The station", "Rain", "Epilogue"]
local list = []
for (local i = 0; i < 120; i++) list.append(Entry(i + 1, titles[i % 5], i / 6 + 1, 1000 + i * 37))
local view = ListView(list)
local total = 0
for (local f = 0; f < 4000; f++) {
  view.move(f % 11 == 0 ? -3 : 1)
  total = (total + view.layout()) % 1000000
}
return total + view.drawn
)",
     R"(local t0 = os.clock()
local Entry = {} Entry.__index = Entry
local function newEntry(i, t, p, s) return setmetatable({index = i, title = t, page = p, stamp = s}, Entry) end
function Entry:text() return "No." .. self.index .. " " .. self.title .. " p" .. self.page end
local ListView = {} ListView.__index = ListView
local function newListView(list)
  return setmetatable({entries = list, scroll = 0, rowH = 48, rows = 8, selected = 0, drawn = 0}, ListView)
end
function ListView:layout()
  local first, off, sum = self.scroll // self.rowH, self.scroll % self.rowH, 0
  for r = 0, self.rows do
    local i = first + r
    if i >= #self.entries then break end
    local e = self.entries[i + 1]
    local y = r * self.rowH - off
    sum = sum + #e:text() + y + (i == self.selected and 100 or 0) + e.stamp % 7
    self.drawn = self.drawn + 1
  end
  return sum
end
function ListView:move(d)
  local n = #self.entries
  self.selected = (self.selected + d + n) % n
  local top = self.selected * self.rowH
  if top < self.scroll then self.scroll = top
  elseif top + self.rowH > self.scroll + self.rows * self.rowH then self.scroll = top + self.rowH - self.rows * self.rowH end
end
local titles = {"Prologue", "Chapter 1", "The station", "Rain", "Epilogue"}
local list = {}
for i = 0, 119 do list[i + 1] = newEntry(i + 1, titles[i % 5 + 1], i // 6 + 1, 1000 + i * 37) end
local view = newListView(list)
local total = 0
for f = 0, 3999 do
  view:move(f % 11 == 0 and -3 or 1)
  total = (total + view:layout()) % 1000000
end
io.write(string.format('%d %.6f\n', total + view.drawn, os.clock() - t0))
)"},
    {"events",
     uR"(local listeners = {}
local function on(name, fn) { if (!(name in listeners)) listeners[name] <- []; listeners[name].append(fn) }
local function emit(name, arg) {
  local n = 0
  if (name in listeners) foreach (fn in listeners[name]) n += fn(arg)
  return n
}
local state = { volume = 50, page = 0, shown = 0 }
on("wheel", function(d) { state.volume = (state.volume + d + 101) % 101; return state.volume })
on("wheel", function(d) { return d > 0 ? 1 : 0 })
on("key", function(k) { if (k == 39) state.page++; else if (k == 37) state.page--; return state.page })
on("show", function(id) { state.shown++; return id.len() })
local names = ["wheel", "key", "show", "tick"]
local total = 0
for (local i = 0; i < 60000; i++) {
  local ev = names[i % 4]
  local arg = ev == "show" ? "panel" + (i % 9) : (i % 3) - 1 + (ev == "key" ? 38 : 0)
  total = (total + emit(ev, arg)) % 1000000
}
return total + state.shown
)",
     R"(local t0 = os.clock()
local listeners = {}
local function on(name, fn)
  local list = listeners[name]
  if not list then list = {} listeners[name] = list end
  list[#list + 1] = fn
end
local function emit(name, arg)
  local n = 0
  local list = listeners[name]
  if list then for _, fn in ipairs(list) do n = n + fn(arg) end end
  return n
end
local state = {volume = 50, page = 0, shown = 0}
on("wheel", function(d) state.volume = (state.volume + d + 101) % 101 return state.volume end)
on("wheel", function(d) return d > 0 and 1 or 0 end)
on("key", function(k) if k == 39 then state.page = state.page + 1 elseif k == 37 then state.page = state.page - 1 end return state.page end)
on("show", function(id) state.shown = state.shown + 1 return #id end)
local names = {"wheel", "key", "show", "tick"}
local total = 0
for i = 0, 59999 do
  local ev = names[i % 4 + 1]
  local arg
  if ev == "show" then arg = "panel" .. (i % 9) else arg = (i % 3) - 1 + (ev == "key" and 38 or 0) end
  total = (total + emit(ev, arg)) % 1000000
end
io.write(string.format('%d %.6f\n', total + state.shown, os.clock() - t0))
)"},
    {"typewriter",
     uR"(class Typer {
  text = null; shown = 0.0; speed = 0.0; width = 0; lines = 1; done = false
  constructor(t, s, w) { text = t; speed = s; width = w }
  function step(widths) {
    shown += speed
    local n = shown.tointeger()
    if (n >= text.len()) { n = text.len(); done = true }
    local out = "", x = 0
    lines = 1
    for (local i = 0; i < n; i++) {
      local c = text[i]
      local w = c in widths ? widths[c] : 7
      if (x + w > width) { lines++; x = 0; out += "\n" }
      x += w
      out += text.slice(i, i + 1)
    }
    return out
  }
}
local messages = ["It was raining when the last train left the station.", "Nobody on the platform looked up.",
  "I counted the lights of the carriages until they were gone,", "then walked back along the wet road, slowly.",
  "The cafe was still open. Mila waved from the window!", "We talked about nothing until the rain stopped."]
local widths = {}
foreach (c in "il.,'!:;") widths[c] <- 3
foreach (c in "mwMW") widths[c] <- 12
widths[' '] <- 4
local typers = []
for (local i = 0; i < 8; i++) typers.append(Typer(messages[i % 6], 0.5 + (i % 3) * 0.25, 160 + i * 10))
local total = 0, restarted = 0
for (local frame = 0; frame < 400; frame++) {
  for (local i = 0; i < typers.len(); i++) {
    local t = typers[i]
    local s = t.step(widths)
    total = (total + s.len() * 3 + t.lines) % 1000000
    if (t.done) { restarted++; typers[i] = Typer(messages[(frame + i) % 6], t.speed, t.width) }
  }
}
return total * 100 + restarted
)",
     R"(local t0 = os.clock()
local Typer = {} Typer.__index = Typer
local function newTyper(t, s, w)
  return setmetatable({text = t, shown = 0.0, speed = s, width = w, lines = 1, done = false}, Typer)
end
function Typer:step(widths)
  self.shown = self.shown + self.speed
  local text = self.text
  local n = math.floor(self.shown)
  if n >= #text then n = #text self.done = true end
  local out, x = "", 0
  self.lines = 1
  for i = 1, n do
    local w = widths[string.byte(text, i)] or 7
    if x + w > self.width then self.lines = self.lines + 1 x = 0 out = out .. "\n" end
    x = x + w
    out = out .. string.sub(text, i, i)
  end
  return out
end
local messages = {"It was raining when the last train left the station.", "Nobody on the platform looked up.",
  "I counted the lights of the carriages until they were gone,", "then walked back along the wet road, slowly.",
  "The cafe was still open. Mila waved from the window!", "We talked about nothing until the rain stopped."}
local widths = {}
for c in string.gmatch("il.,'!:;", ".") do widths[string.byte(c)] = 3 end
for c in string.gmatch("mwMW", ".") do widths[string.byte(c)] = 12 end
widths[string.byte(" ")] = 4
local typers = {}
for i = 0, 7 do typers[i + 1] = newTyper(messages[i % 6 + 1], 0.5 + (i % 3) * 0.25, 160 + i * 10) end
local total, restarted = 0, 0
for frame = 0, 399 do
  for i = 1, #typers do
    local t = typers[i]
    local s = t:step(widths)
    total = (total + #s * 3 + t.lines) % 1000000
    if t.done then restarted = restarted + 1 typers[i] = newTyper(messages[(frame + i - 1) % 6 + 1], t.speed, t.width) end
  end
end
io.write(string.format('%d %.6f\n', total * 100 + restarted, os.clock() - t0))
)"},
    {"backlog",
     uR"~(class Line {
  who = null; text = null
  constructor(w, t) { who = w; text = t }
}
class Backlog {
  entries = null; width = 0
  constructor(w) { entries = []; width = w }
  function add(e) { entries.append(e); if (entries.len() > 30) entries.remove(0) }
  function wrap(text) {
    local lines = [], line = "", start = 0, n = text.len()
    while (start < n) {
      local sp = text.find(" ", start)
      local word = sp == null ? text.slice(start) : text.slice(start, sp)
      start = sp == null ? n : sp + 1
      if (line.len() == 0) line = word
      else if (line.len() + 1 + word.len() > width) { lines.append(line); line = word }
      else line = line + " " + word
    }
    if (line.len() > 0) lines.append(line)
    return lines
  }
  function page(rows) {
    local out = [], i = entries.len() - 1
    while (i >= 0 && out.len() < rows) {
      local e = entries[i]
      local lines = wrap(e.text)
      for (local j = lines.len() - 1; j >= 0 && out.len() < rows; j--)
        out.append((j == 0 ? e.who + ": " : "    ") + lines[j])
      i--
    }
    local text = ""
    for (local k = out.len() - 1; k >= 0; k--) text += k > 0 ? out[k] + "\n" : out[k]
    return text
  }
}
local who = ["Mila", "Ren", "Station master", "Me"]
local said = ["It was raining when the last train left the station.", "Nobody on the platform looked up.",
  "I counted the lights of the carriages until they were gone, then walked back along the wet road.",
  "The cafe was still open.", "We talked about nothing in particular until the rain stopped, and then a little longer.",
  "Tickets, please."]
local log = Backlog(34)
local total = 0
for (local f = 0; f < 3000; f++) {
  if (f % 4 == 0) log.add(Line(who[(f / 4) % 4], said[(f / 4) % 6]))
  local text = log.page(12)
  total = (total + text.len() + (text.find("rain") == null ? 0 : 7)) % 1000000
}
return total
)~",
     R"~(local t0 = os.clock()
local Line = {} Line.__index = Line
local function newLine(w, t) return setmetatable({who = w, text = t}, Line) end
local Backlog = {} Backlog.__index = Backlog
local function newBacklog(w) return setmetatable({entries = {}, width = w}, Backlog) end
function Backlog:add(e)
  local entries = self.entries
  entries[#entries + 1] = e
  if #entries > 30 then table.remove(entries, 1) end
end
function Backlog:wrap(text)
  local lines, line, start, n = {}, "", 1, #text
  while start <= n do
    local sp = string.find(text, " ", start, true)
    local word
    if sp then word = string.sub(text, start, sp - 1) start = sp + 1 else word = string.sub(text, start) start = n + 1 end
    if #line == 0 then line = word
    elseif #line + 1 + #word > self.width then lines[#lines + 1] = line line = word
    else line = line .. " " .. word end
  end
  if #line > 0 then lines[#lines + 1] = line end
  return lines
end
function Backlog:page(rows)
  local out, entries = {}, self.entries
  local i = #entries
  while i >= 1 and #out < rows do
    local e = entries[i]
    local lines = self:wrap(e.text)
    local j = #lines
    while j >= 1 and #out < rows do
      out[#out + 1] = (j == 1 and e.who .. ": " or "    ") .. lines[j]
      j = j - 1
    end
    i = i - 1
  end
  local ordered = {}
  for k = #out, 1, -1 do ordered[#ordered + 1] = out[k] end
  return table.concat(ordered, "\n")
end
local who = {"Mila", "Ren", "Station master", "Me"}
local said = {"It was raining when the last train left the station.", "Nobody on the platform looked up.",
  "I counted the lights of the carriages until they were gone, then walked back along the wet road.",
  "The cafe was still open.", "We talked about nothing in particular until the rain stopped, and then a little longer.",
  "Tickets, please."}
local log = newBacklog(34)
local total = 0
for f = 0, 2999 do
  if f % 4 == 0 then log:add(newLine(who[(f // 4) % 4 + 1], said[(f // 4) % 6 + 1])) end
  local text = log:page(12)
  total = (total + #text + (string.find(text, "rain", 1, true) and 7 or 0)) % 1000000
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"menu_filter",
     uR"~(local adjectives = ["Old", "Red", "Quiet", "Lost", "Bright", "Small", "Last", "Silver"]
local nouns = ["letter", "station", "umbrella", "window", "ticket", "garden", "song", "lamp", "bridge", "coat"]
local names = [], items = {}
foreach (i, a in adjectives) foreach (j, n in nouns) {
  local name = a + " " + n
  names.append(name)
  items[name] <- { score = (i * 7 + j * 13) % 17, lower = name.tolower(), picked = 0 }
}
local queries = ["", "s", "st", "sta", "stat", "sta", "st", "s", "", "l", "la", "lam", "", "o", "ol", "old", "old ", "old l",
  "e", "er", "t", "ti", "tic", "w", "wi", "win"]
local function byScore(a, b) {
  local sa = items[a].score, sb = items[b].score
  if (sa != sb) return sb - sa
  return a < b ? -1 : (a > b ? 1 : 0)
}
local total = 0
for (local f = 0; f < 1500; f++) {
  local q = queries[f % queries.len()]
  local shown = []
  foreach (name in names) if (items[name].lower.find(q) != null) shown.append(name)
  shown.sort(byScore)
  local width = 0
  foreach (r, name in shown) {
    local label = (r + 1) + ". " + name + " (" + items[name].score + ")"
    if (label.len() > width) width = label.len()
  }
  if (shown.len() > 0) {
    local pick = shown[f % shown.len()]
    items[pick].picked++
    total = (total + pick.len() * (f % 5 + 1)) % 1000000
  }
  total = (total + shown.len() * 100 + width) % 1000000
}
foreach (name in names) total = (total + items[name].picked * name.len()) % 1000000
return total
)~",
     R"~(local t0 = os.clock()
local adjectives = {"Old", "Red", "Quiet", "Lost", "Bright", "Small", "Last", "Silver"}
local nouns = {"letter", "station", "umbrella", "window", "ticket", "garden", "song", "lamp", "bridge", "coat"}
local names, items = {}, {}
for i, a in ipairs(adjectives) do for j, n in ipairs(nouns) do
  local name = a .. " " .. n
  names[#names + 1] = name
  items[name] = {score = ((i - 1) * 7 + (j - 1) * 13) % 17, lower = string.lower(name), picked = 0}
end end
local queries = {"", "s", "st", "sta", "stat", "sta", "st", "s", "", "l", "la", "lam", "", "o", "ol", "old", "old ", "old l",
  "e", "er", "t", "ti", "tic", "w", "wi", "win"}
local function byScore(a, b)
  local sa, sb = items[a].score, items[b].score
  if sa ~= sb then return sa > sb end
  return a < b
end
local total = 0
for f = 0, 1499 do
  local q = queries[f % #queries + 1]
  local shown = {}
  for _, name in ipairs(names) do if string.find(items[name].lower, q, 1, true) then shown[#shown + 1] = name end end
  table.sort(shown, byScore)
  local width = 0
  for r, name in ipairs(shown) do
    local label = r .. ". " .. name .. " (" .. items[name].score .. ")"
    if #label > width then width = #label end
  end
  if #shown > 0 then
    local pick = shown[f % #shown + 1]
    items[pick].picked = items[pick].picked + 1
    total = (total + #pick * (f % 5 + 1)) % 1000000
  end
  total = (total + #shown * 100 + width) % 1000000
end
for _, name in ipairs(names) do total = (total + items[name].picked * #name) % 1000000 end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"keymap",
     uR"~(class Binding {
  action = null; key = 0; mods = 0; enabled = true
  constructor(a, k, m) { action = a; key = k; mods = m }
  function matches(k, m) { return enabled && key == k && mods == m }
}
local actions = ["ok", "cancel", "menu", "skip", "auto", "save", "load", "log", "hide", "qsave", "qload", "config"]
local total = 0
for (local round = 0; round < 300; round++) {
  local byAction = {}, byKey = {}
  foreach (i, a in actions) {
    local b = Binding(a, 65 + (i * 7 + round) % 26, (i + round) % 3)
    byAction[a] <- b
    local code = b.key * 4 + b.mods
    if (!(code in byKey)) byKey[code] <- []
    byKey[code].append(b)
  }
  for (local e = 0; e < 200; e++) {
    local k = 65 + (e * 11 + round) % 26, m = e % 3
    local code = k * 4 + m
    if (code in byKey) foreach (b in byKey[code]) if (b.matches(k, m)) total += b.action.len()
    local b = byAction[actions[e % actions.len()]]
    if (b.key == k) total += 3
    if (e % 40 == 0) b.enabled = !b.enabled
    total = total % 1000000
  }
}
return total
)~",
     R"~(local t0 = os.clock()
local Binding = {} Binding.__index = Binding
local function newBinding(a, k, m) return setmetatable({action = a, key = k, mods = m, enabled = true}, Binding) end
function Binding:matches(k, m) return self.enabled and self.key == k and self.mods == m end
local actions = {"ok", "cancel", "menu", "skip", "auto", "save", "load", "log", "hide", "qsave", "qload", "config"}
local total = 0
for round = 0, 299 do
  local byAction, byKey = {}, {}
  for i, a in ipairs(actions) do
    local b = newBinding(a, 65 + ((i - 1) * 7 + round) % 26, ((i - 1) + round) % 3)
    byAction[a] = b
    local code = b.key * 4 + b.mods
    local list = byKey[code]
    if not list then list = {} byKey[code] = list end
    list[#list + 1] = b
  end
  for e = 0, 199 do
    local k, m = 65 + (e * 11 + round) % 26, e % 3
    local code = k * 4 + m
    local list = byKey[code]
    if list then for _, b in ipairs(list) do if b:matches(k, m) then total = total + #b.action end end end
    local b = byAction[actions[e % #actions + 1]]
    if b.key == k then total = total + 3 end
    if e % 40 == 0 then b.enabled = not b.enabled end
    total = total % 1000000
  end
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"gallery",
     uR"~(local cgs = []
for (local i = 0; i < 96; i++)
  cgs.append({ name = "cg" + (i / 4) + "_" + (i % 4), seen = i % 3 != 0, w = 160 + (i % 3) * 20, h = 90 + (i % 2) * 30 })
local function layout(page, cols, rows) {
  local cells = [], first = page * cols * rows
  for (local k = 0; k < cols * rows; k++) {
    local i = first + k
    if (i >= cgs.len()) break
    local c = cgs[i]
    local x = 40 + (k % cols) * 200, y = 60 + (k / cols) * 140
    local scale = 150.0 / c.w
    cells.append({ item = c, l = x, t = y, r = x + (c.w * scale + 0.25).tointeger(), b = y + (c.h * scale + 0.25).tointeger() })
  }
  return cells
}
local function hit(cells, px, py) {
  foreach (i, cell in cells) if (px >= cell.l && px < cell.r && py >= cell.t && py < cell.b) return i
  return -1
}
local total = 0, hovered = 0
for (local f = 0; f < 3000; f++) {
  local cells = layout(f / 50 % 6, 4, 4)
  local px = (f * 53) % 840, py = (f * 31) % 620
  local h = hit(cells, px, py)
  if (h >= 0) { hovered++; local c = cells[h].item; total += c.seen ? c.name.len() * 5 : 1 }
  total = (total + cells.len()) % 100000
}
return total * 10000 + hovered
)~",
     R"~(local t0 = os.clock()
local cgs = {}
for i = 0, 95 do
  cgs[#cgs + 1] = {name = "cg" .. (i // 4) .. "_" .. (i % 4), seen = i % 3 ~= 0, w = 160 + (i % 3) * 20, h = 90 + (i % 2) * 30}
end
local function layout(page, cols, rows)
  local cells, first = {}, page * cols * rows
  for k = 0, cols * rows - 1 do
    local i = first + k
    if i >= #cgs then break end
    local c = cgs[i + 1]
    local x, y = 40 + (k % cols) * 200, 60 + (k // cols) * 140
    local scale = 150.0 / c.w
    cells[#cells + 1] = {item = c, l = x, t = y, r = x + math.floor(c.w * scale + 0.25), b = y + math.floor(c.h * scale + 0.25)}
  end
  return cells
end
local function hit(cells, px, py)
  for i, cell in ipairs(cells) do if px >= cell.l and px < cell.r and py >= cell.t and py < cell.b then return i - 1 end end
  return -1
end
local total, hovered = 0, 0
for f = 0, 2999 do
  local cells = layout(f // 50 % 6, 4, 4)
  local px, py = (f * 53) % 840, (f * 31) % 620
  local h = hit(cells, px, py)
  if h >= 0 then hovered = hovered + 1 local c = cells[h + 1].item if c.seen then total = total + #c.name * 5 else total = total + 1 end end
  total = (total + #cells) % 100000
end
io.write(string.format('%d %.6f\n', total * 10000 + hovered, os.clock() - t0))
)~"},
    {"dialogs",
     uR"~(class Widget {
  x = 0; y = 0; w = 0; h = 0; presses = 0
  constructor(px, py, pw, ph) { x = px; y = py; w = pw; h = ph }
  function hit(px, py) { return px >= x && py >= y && px < x + w && py < y + h }
}
class Dialog {
  title = null; depth = 0; items = null
  constructor(t, d) {
    title = t; depth = d; items = []
    for (local i = 0; i < 6; i++) items.append(Widget(100 + d * 20, 80 + d * 20 + i * 36, 200, 30))
  }
  function press(px, py) {
    foreach (i, wd in items) if (wd.hit(px, py)) { wd.presses++; return i }
    return -1
  }
}
local stack = [], total = 0, opened = 0
for (local step = 0; step < 20000; step++) {
  if (stack.len() == 0 || (step % 11 == 0 && stack.len() < 5)) {
    stack.append(Dialog("dlg" + opened + ":" + stack.len(), stack.len()))
    opened++
  }
  local top = stack[stack.len() - 1]
  local px = 100 + (step * 29) % 320, py = 80 + (step * 17) % 400
  local i = top.press(px, py)
  if (i == 5) { total += top.title.len(); stack.pop() }
  else if (i >= 0) total += i + top.depth
  total = total % 1000000
}
foreach (d in stack) foreach (wd in d.items) total += wd.presses
return total * 100 + opened % 100
)~",
     R"~(local t0 = os.clock()
local Widget = {} Widget.__index = Widget
local function newWidget(px, py, pw, ph) return setmetatable({x = px, y = py, w = pw, h = ph, presses = 0}, Widget) end
function Widget:hit(px, py) return px >= self.x and py >= self.y and px < self.x + self.w and py < self.y + self.h end
local Dialog = {} Dialog.__index = Dialog
local function newDialog(t, d)
  local items = {}
  for i = 0, 5 do items[i + 1] = newWidget(100 + d * 20, 80 + d * 20 + i * 36, 200, 30) end
  return setmetatable({title = t, depth = d, items = items}, Dialog)
end
function Dialog:press(px, py)
  for i, wd in ipairs(self.items) do if wd:hit(px, py) then wd.presses = wd.presses + 1 return i - 1 end end
  return -1
end
local stack, total, opened = {}, 0, 0
for step = 0, 19999 do
  if #stack == 0 or (step % 11 == 0 and #stack < 5) then
    stack[#stack + 1] = newDialog("dlg" .. opened .. ":" .. #stack, #stack)
    opened = opened + 1
  end
  local top = stack[#stack]
  local px, py = 100 + (step * 29) % 320, 80 + (step * 17) % 400
  local i = top:press(px, py)
  if i == 5 then total = total + #top.title stack[#stack] = nil
  elseif i >= 0 then total = total + i + top.depth end
  total = total % 1000000
end
for _, d in ipairs(stack) do for _, wd in ipairs(d.items) do total = total + wd.presses end end
io.write(string.format('%d %.6f\n', total * 100 + opened % 100, os.clock() - t0))
)~"},
    {"particles",
     uR"~(local parts = [], total = 0, spawned = 0
for (local frame = 0; frame < 3000; frame++) {
  for (local k = 0; k < 4; k++) {
    spawned++
    parts.append({ x = 320.0, y = 240.0, vx = ((spawned * 37) % 21 - 10) * 0.5, vy = -((spawned * 53) % 13) * 0.75, life = 30 + spawned % 40 })
  }
  local i = 0
  while (i < parts.len()) {
    local p = parts[i]
    p.vy += 0.25
    p.x += p.vx
    p.y += p.vy
    p.life--
    if (p.life <= 0 || p.y > 480.0) {
      total += (p.x + 1000.0).tointeger() % 7
      parts[i] = parts[parts.len() - 1]
      parts.pop()
    } else i++
  }
  total = (total + parts.len()) % 1000000
}
return total
)~",
     R"~(local t0 = os.clock()
local parts, total, spawned = {}, 0, 0
local floor = math.floor
for frame = 0, 2999 do
  for k = 0, 3 do
    spawned = spawned + 1
    parts[#parts + 1] = {x = 320.0, y = 240.0, vx = ((spawned * 37) % 21 - 10) * 0.5, vy = -((spawned * 53) % 13) * 0.75, life = 30 + spawned % 40}
  end
  local i = 1
  while i <= #parts do
    local p = parts[i]
    p.vy = p.vy + 0.25
    p.x = p.x + p.vx
    p.y = p.y + p.vy
    p.life = p.life - 1
    if p.life <= 0 or p.y > 480.0 then
      total = total + floor(p.x + 1000.0) % 7
      parts[i] = parts[#parts]
      parts[#parts] = nil
    else i = i + 1 end
  end
  total = (total + #parts) % 1000000
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"inventory",
     uR"~(class Slot {
  x = 0; y = 0; item = null
  constructor(px, py) { x = px; y = py }
  function hit(px, py) { return px >= x && py >= y && px < x + 48 && py < y + 48 }
  function weight() { return item == null ? 0 : item.count }
}
class BagSlot extends Slot {
  locked = false
  constructor(px, py, l) { base.constructor(px, py); locked = l }
  function weight() { return locked ? 0 : base.weight() }
}
local kinds = ["herb", "potion", "ether", "key", "gem", "scroll", "bread", "rope"]
local slots = []
for (local i = 0; i < 40; i++) slots.append(BagSlot(16 + (i % 8) * 52, 16 + (i / 8) * 52, i % 13 == 12))
local total = 0
for (local round = 0; round < 600; round++) {
  foreach (s in slots) s.item = null
  for (local k = 0; k < 30; k++) {
    local kind = kinds[(k * 7 + round) % 8]
    local s = slots[(k * 11 + round * 3) % 40]
    if (s.item == null) s.item = { name = kind, count = 1 + (k + round) % 5 }
    else if (s.item.name == kind) s.item.count += 1
  }
  for (local d = 0; d < 20; d++) {
    local from = null, to = null
    local px = 20 + (d * 37 + round) % 410, py = 20 + (d * 23 + round) % 260
    local qx = 20 + (d * 53 + round * 7) % 410, qy = 20 + (d * 31 + round * 5) % 260
    foreach (s in slots) {
      if (s.hit(px, py)) from = s
      if (s.hit(qx, qy)) to = s
    }
    if (from != null && to != null && !from.locked && !to.locked) { local t = from.item; from.item = to.item; to.item = t }
  }
  local list = []
  foreach (s in slots) if (s.item != null) list.append(s.item)
  list.sort(function(a, b) { if (a.name != b.name) return a.name < b.name ? -1 : 1; return b.count - a.count })
  local w = 0
  foreach (i, s in slots) w += s.weight() * (i + 1)
  total = (total * 3 + w + list[0].count * 100 + list.len()) % 1000000
}
return total
)~",
     R"~(local t0 = os.clock()
local Slot = {} Slot.__index = Slot
function Slot.new(px, py) return setmetatable({x = px, y = py, item = nil}, Slot) end
function Slot:hit(px, py) return px >= self.x and py >= self.y and px < self.x + 48 and py < self.y + 48 end
function Slot:weight() if self.item == nil then return 0 end return self.item.count end
local BagSlot = setmetatable({}, {__index = Slot}) BagSlot.__index = BagSlot
function BagSlot.new(px, py, l) local s = Slot.new(px, py) s.locked = l return setmetatable(s, BagSlot) end
function BagSlot:weight() if self.locked then return 0 end return Slot.weight(self) end
local kinds = {"herb", "potion", "ether", "key", "gem", "scroll", "bread", "rope"}
local slots = {}
for i = 0, 39 do slots[i + 1] = BagSlot.new(16 + (i % 8) * 52, 16 + (i // 8) * 52, i % 13 == 12) end
local function order(a, b) if a.name ~= b.name then return a.name < b.name end return a.count > b.count end
local total = 0
for round = 0, 599 do
  for _, s in ipairs(slots) do s.item = nil end
  for k = 0, 29 do
    local kind = kinds[(k * 7 + round) % 8 + 1]
    local s = slots[(k * 11 + round * 3) % 40 + 1]
    if s.item == nil then s.item = {name = kind, count = 1 + (k + round) % 5}
    elseif s.item.name == kind then s.item.count = s.item.count + 1 end
  end
  for d = 0, 19 do
    local from, to
    local px, py = 20 + (d * 37 + round) % 410, 20 + (d * 23 + round) % 260
    local qx, qy = 20 + (d * 53 + round * 7) % 410, 20 + (d * 31 + round * 5) % 260
    for _, s in ipairs(slots) do
      if s:hit(px, py) then from = s end
      if s:hit(qx, qy) then to = s end
    end
    if from and to and not from.locked and not to.locked then from.item, to.item = to.item, from.item end
  end
  local list = {}
  for _, s in ipairs(slots) do if s.item then list[#list + 1] = s.item end end
  table.sort(list, order)
  local w = 0
  for i, s in ipairs(slots) do w = w + s:weight() * i end
  total = (total * 3 + w + list[1].count * 100 + #list) % 1000000
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"timeline",
     uR"~(local props = ["x", "y", "alpha", "scale"]
local function sample(keys, t) {
  local n = keys.len()
  if (t <= keys[0].t) return keys[0].v
  for (local i = 1; i < n; i++) {
    local b = keys[i]
    if (t < b.t) {
      local a = keys[i - 1]
      return (a.v * (b.t - t) + b.v * (t - a.t)) / (b.t - a.t)
    }
  }
  return keys[n - 1].v
}
local elems = []
for (local e = 0; e < 16; e++) {
  local el = { x = 0, y = 0, alpha = 0, scale = 0, tracks = {} }
  foreach (j, p in props) {
    local keys = [], t = 0
    for (local k = 0; k < 3 + (e + j) % 5; k++) {
      keys.append({ t = t, v = (e * 131 + j * 71 + k * 37) % 1000 })
      t += 10 + (e * 7 + j * 3 + k * 11) % 50
    }
    el.tracks[p] <- keys
  }
  elems.append(el)
}
local total = 0
for (local frame = 0; frame < 3000; frame++) {
  local t = frame % 240
  foreach (el in elems) {
    foreach (name, keys in el.tracks) el[name] = sample(keys, t)
    total = (total + el.x + el.y * 3 + el.alpha * 5 + el.scale * 7) % 1000000
  }
}
return total
)~",
     R"~(local t0 = os.clock()
local props = {"x", "y", "alpha", "scale"}
local function sample(keys, t)
  local n = #keys
  if t <= keys[1].t then return keys[1].v end
  for i = 2, n do
    local b = keys[i]
    if t < b.t then
      local a = keys[i - 1]
      return (a.v * (b.t - t) + b.v * (t - a.t)) // (b.t - a.t)
    end
  end
  return keys[n].v
end
local elems = {}
for e = 0, 15 do
  local el = {x = 0, y = 0, alpha = 0, scale = 0, tracks = {}}
  for j = 0, 3 do
    local keys, t = {}, 0
    for k = 0, 2 + (e + j) % 5 do
      keys[#keys + 1] = {t = t, v = (e * 131 + j * 71 + k * 37) % 1000}
      t = t + 10 + (e * 7 + j * 3 + k * 11) % 50
    end
    el.tracks[props[j + 1]] = keys
  end
  elems[#elems + 1] = el
end
local total = 0
for frame = 0, 2999 do
  local t = frame % 240
  for _, el in ipairs(elems) do
    for name, keys in pairs(el.tracks) do el[name] = sample(keys, t) end
    total = (total + el.x + el.y * 3 + el.alpha * 5 + el.scale * 7) % 1000000
  end
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},    {"director",
     uR"~(class State {
  name = null; ticks = 0; enters = 0
  constructor(n) { name = n }
  function enter() { enters++; ticks = 0 }
}
class Walk extends State {
  function update(ev) {
    ticks++
    switch (ev) {
      case "talk": return "talk"
      case "menu": return "menu"
      case "battle": return ticks > 3 ? "battle" : null
      default: return ticks > 40 ? "idle" : null
    }
  }
}
class Talk extends State {
  lines = 0
  function update(ev) {
    ticks++
    switch (ev) {
      case "click": lines++; return ticks > 6 ? "walk" : null
      case "menu": return "menu"
      default: return null
    }
  }
}
class Menu extends State {
  function update(ev) {
    ticks++
    if (ev == "cancel" || ev == "menu") return "walk"
    return ticks > 12 ? "walk" : null
  }
}
class Battle extends State {
  hits = 0
  function update(ev) {
    ticks++
    switch (ev) {
      case "click":
      case "talk": hits++; return hits % 5 == 0 ? "walk" : null
      default: return ticks > 20 ? "walk" : null
    }
  }
}
class Idle extends State {
  function update(ev) { ticks++; return ev == null ? null : "walk" }
}
local names = ["talk", "menu", "battle", "click", "cancel", "walk", "click", "click"]
local states = { walk = Walk("walk"), talk = Talk("talk"), menu = Menu("menu"),
                 battle = Battle("battle"), idle = Idle("idle") }
local seed = 191, total = 0
for (local round = 0; round < 200; round++) {
  local moves = {}
  local queue = []
  local cur = "walk"
  foreach (s in states) { s.enters = 0; s.ticks = 0 }
  states.talk.lines = 0; states.battle.hits = 0
  for (local f = 0; f < 2000; f++) {
    seed = (seed * 1103 + 12345) % 65536
    if (seed % 3 == 0) queue.append(names[seed / 3 % 8])
    if (seed % 5 == 0 && queue.len() > 0) queue.remove(0)
    local ev = queue.len() > 0 ? queue.pop() : null
    local next = states[cur].update(ev)
    if (next != null && next != cur) {
      local key = cur + ">" + next
      if (key in moves) moves[key]++; else moves[key] <- 1
      cur = next
      states[cur].enter()
    }
  }
  local sum = 0
  foreach (key, n in moves) sum += n * key.len()
  foreach (name, s in states) sum += s.enters * name.len()
  total = (total * 7 + sum + states.talk.lines + states.battle.hits * 3) % 1000000
}
return total
)~",
     R"~(local t0 = os.clock()
local State = {}
State.__index = State
function State.new(cls, n) return setmetatable({name = n, ticks = 0, enters = 0}, cls) end
function State:enter() self.enters = self.enters + 1 self.ticks = 0 end
local function class() local c = setmetatable({}, {__index = State}) c.__index = c return c end
local Walk, Talk, Menu, Battle, Idle = class(), class(), class(), class(), class()
function Walk:update(ev)
  local ticks = self.ticks + 1
  self.ticks = ticks
  if ev == "talk" then return "talk"
  elseif ev == "menu" then return "menu"
  elseif ev == "battle" then if ticks > 3 then return "battle" end return nil
  elseif ticks > 40 then return "idle" end
  return nil
end
function Talk:update(ev)
  local ticks = self.ticks + 1
  self.ticks = ticks
  if ev == "click" then self.lines = self.lines + 1 if ticks > 6 then return "walk" end return nil
  elseif ev == "menu" then return "menu" end
  return nil
end
function Menu:update(ev)
  local ticks = self.ticks + 1
  self.ticks = ticks
  if ev == "cancel" or ev == "menu" then return "walk" end
  if ticks > 12 then return "walk" end
  return nil
end
function Battle:update(ev)
  local ticks = self.ticks + 1
  self.ticks = ticks
  if ev == "click" or ev == "talk" then
    local hits = self.hits + 1
    self.hits = hits
    if hits % 5 == 0 then return "walk" end
    return nil
  end
  if ticks > 20 then return "walk" end
  return nil
end
function Idle:update(ev)
  self.ticks = self.ticks + 1
  if ev == nil then return nil end
  return "walk"
end
local names = {"talk", "menu", "battle", "click", "cancel", "walk", "click", "click"}
local states = {walk = State.new(Walk, "walk"), talk = State.new(Talk, "talk"), menu = State.new(Menu, "menu"),
                battle = State.new(Battle, "battle"), idle = State.new(Idle, "idle")}
states.talk.lines = 0 states.battle.hits = 0
local seed, total = 191, 0
for round = 0, 199 do
  local moves = {}
  local queue = {}
  local cur = "walk"
  for _, s in pairs(states) do s.enters = 0 s.ticks = 0 end
  states.talk.lines = 0 states.battle.hits = 0
  for f = 0, 1999 do
    seed = (seed * 1103 + 12345) % 65536
    if seed % 3 == 0 then queue[#queue + 1] = names[seed // 3 % 8 + 1] end
    if seed % 5 == 0 and #queue > 0 then table.remove(queue, 1) end
    local ev = nil
    if #queue > 0 then ev = queue[#queue] queue[#queue] = nil end
    local nxt = states[cur]:update(ev)
    if nxt ~= nil and nxt ~= cur then
      local key = cur .. ">" .. nxt
      moves[key] = (moves[key] or 0) + 1
      cur = nxt
      states[cur]:enter()
    end
  end
  local sum = 0
  for key, n in pairs(moves) do sum = sum + n * #key end
  for name, s in pairs(states) do sum = sum + s.enters * #name end
  total = (total * 7 + sum + states.talk.lines + states.battle.hits * 3) % 1000000
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"flow",
     uR"~(class Widget {
  w = 0; h = 0; x = 0; y = 0; row = 0
  constructor(ww, hh) { w = ww; h = hh }
  function contains(px, py) { return px >= x && px < x + w && py >= y && py < y + h }
}
local widgets = []
for (local i = 0; i < 48; i++) widgets.append(Widget(20 + (i * 37) % 90, 16 + (i * 23) % 40))
local function layout(width, gap) {
  local rows = [], row = [], used = 0, top = 0
  foreach (wd in widgets) {
    if (row.len() > 0 && used + gap + wd.w > width) {
      rows.append({ items = row, used = used, top = 0, height = 0 })
      row = []; used = 0
    }
    used += (row.len() > 0 ? gap : 0) + wd.w
    row.append(wd)
  }
  if (row.len() > 0) rows.append({ items = row, used = used, top = 0, height = 0 })
  foreach (r, info in rows) {
    local x = (width - info.used) / 2, height = 0
    foreach (wd in info.items) {
      wd.x = x; wd.y = top; wd.row = r
      x += wd.w + gap
      if (wd.h > height) height = wd.h
    }
    info.top = top; info.height = height
    top += height + gap
  }
  return rows
}
local function hit(rows, px, py) {
  local lo = 0, hi = rows.len() - 1
  while (lo <= hi) {
    local mid = (lo + hi) / 2, r = rows[mid]
    if (py < r.top) hi = mid - 1
    else if (py >= r.top + r.height) lo = mid + 1
    else {
      foreach (i, wd in r.items) if (wd.contains(px, py)) return r.items[i]
      return null
    }
  }
  return null
}
local seed = 193, total = 0
for (local frame = 0; frame < 1500; frame++) {
  local width = 200 + (frame * 7) % 400
  local rows = layout(width, 4 + frame % 3)
  local found = 0
  for (local k = 0; k < 16; k++) {
    seed = (seed * 1103 + 12345) % 65536
    local wd = hit(rows, seed % width, seed / 64 % 600)
    if (wd != null) found += wd.w + wd.row * 3
  }
  total = (total * 3 + found + rows.len() * 11 + rows[rows.len() - 1].top) % 1000000
}
return total
)~",
     R"~(local t0 = os.clock()
local Widget = {}
Widget.__index = Widget
local function newWidget(w, h) return setmetatable({w = w, h = h, x = 0, y = 0, row = 0}, Widget) end
function Widget:contains(px, py) return px >= self.x and px < self.x + self.w and py >= self.y and py < self.y + self.h end
local widgets = {}
for i = 0, 47 do widgets[#widgets + 1] = newWidget(20 + (i * 37) % 90, 16 + (i * 23) % 40) end
local function layout(width, gap)
  local rows, row, used, top = {}, {}, 0, 0
  for _, wd in ipairs(widgets) do
    if #row > 0 and used + gap + wd.w > width then
      rows[#rows + 1] = {items = row, used = used, top = 0, height = 0}
      row = {} used = 0
    end
    used = used + (#row > 0 and gap or 0) + wd.w
    row[#row + 1] = wd
  end
  if #row > 0 then rows[#rows + 1] = {items = row, used = used, top = 0, height = 0} end
  for r, info in ipairs(rows) do
    local x, height = (width - info.used) // 2, 0
    for _, wd in ipairs(info.items) do
      wd.x = x wd.y = top wd.row = r - 1
      x = x + wd.w + gap
      if wd.h > height then height = wd.h end
    end
    info.top = top info.height = height
    top = top + height + gap
  end
  return rows
end
local function hit(rows, px, py)
  local lo, hi = 1, #rows
  while lo <= hi do
    local mid = (lo + hi) // 2
    local r = rows[mid]
    if py < r.top then hi = mid - 1
    elseif py >= r.top + r.height then lo = mid + 1
    else
      for _, wd in ipairs(r.items) do if wd:contains(px, py) then return wd end end
      return nil
    end
  end
  return nil
end
local seed, total = 193, 0
for frame = 0, 1499 do
  local width = 200 + (frame * 7) % 400
  local rows = layout(width, 4 + frame % 3)
  local found = 0
  for k = 0, 15 do
    seed = (seed * 1103 + 12345) % 65536
    local wd = hit(rows, seed % width, seed // 64 % 600)
    if wd ~= nil then found = found + wd.w + wd.row * 3 end
  end
  total = (total * 3 + found + #rows * 11 + rows[#rows].top) % 1000000
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"toasts",
     uR"~(class Toast {
  text = ""; kind = 0; life = 0; y = 0
  constructor(t, k, l) { text = t; kind = k; life = l }
  function step(dt) { life -= dt; return life > 0 }
}
local kinds = ["info", "warn", "save", "award"]
local queue = [], shown = {}, seed = 223, total = 0
for (local frame = 0; frame < 20000; frame++) {
  seed = (seed * 1103 + 12345) % 65536
  if (seed / 16 % 4 == 0) {
    local k = seed / 64 % 4
    queue.append(Toast(kinds[k] + ":" + (seed % 100), k, 30 + seed % 90))
  }
  local i = 0
  while (i < queue.len()) {
    local t = queue[i]
    if (!t.step(1 + frame % 2)) {
      local key = kinds[t.kind] + "_done"
      if (key in shown) shown[key] += 1
      else shown[key] <- 1
      queue[i] = queue[queue.len() - 1]
      queue.pop()
    } else {
      t.y = i * 24
      i++
    }
  }
  local width = 0
  foreach (t in queue) if (t.text.len() > width) width = t.text.len()
  total = (total * 3 + queue.len() * 7 + width + (("save_done" in shown) ? shown.save_done : 0)) % 1000000
}
return total
)~",
     R"~(local t0 = os.clock()
local Toast = {}
Toast.__index = Toast
local function newToast(t, k, l) return setmetatable({text = t, kind = k, life = l, y = 0}, Toast) end
function Toast:step(dt) self.life = self.life - dt return self.life > 0 end
local kinds = {"info", "warn", "save", "award"}
local queue, shown, seed, total = {}, {}, 223, 0
for frame = 0, 19999 do
  seed = (seed * 1103 + 12345) % 65536
  if seed // 16 % 4 == 0 then
    local k = seed // 64 % 4
    queue[#queue + 1] = newToast(kinds[k + 1] .. ":" .. (seed % 100), k, 30 + seed % 90)
  end
  local i = 1
  while i <= #queue do
    local t = queue[i]
    if not t:step(1 + frame % 2) then
      local key = kinds[t.kind + 1] .. "_done"
      shown[key] = (shown[key] or 0) + 1
      queue[i] = queue[#queue]
      queue[#queue] = nil
    else
      t.y = (i - 1) * 24
      i = i + 1
    end
  end
  local width = 0
  for _, t in ipairs(queue) do if #t.text > width then width = #t.text end end
  total = (total * 3 + #queue * 7 + width + (shown.save_done or 0)) % 1000000
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"hotspots",
     uR"~(class Area {
  name = ""; x = 0; y = 0; hits = 0
  constructor(n, ax, ay) { name = n; x = ax; y = ay }
  function contains(px, py) { return false }
  function tip() { return name }
}
class Box extends Area {
  w = 0; h = 0
  constructor(n, ax, ay, aw, ah) { base.constructor(n, ax, ay); w = aw; h = ah }
  function contains(px, py) { return px >= x && px < x + w && py >= y && py < y + h }
}
class Spot extends Area {
  r = 0
  constructor(n, ax, ay, ar) { base.constructor(n, ax, ay); r = ar }
  function contains(px, py) { local dx = px - x, dy = py - y; return dx * dx + dy * dy <= r * r }
  function tip() { return "look: " + name }
}
local areas = [], seed = 227
for (local i = 0; i < 24; i++) {
  seed = (seed * 1103 + 12345) % 65536
  if (i % 3 == 0) areas.append(Spot("spot" + i, seed % 760, seed / 8 % 560, 20 + seed % 30))
  else areas.append(Box("box" + i, seed % 700, seed / 8 % 520, 40 + seed % 60, 30 + seed / 4 % 40))
}
local hover = {}, total = 0, last = null
for (local frame = 0; frame < 30000; frame++) {
  seed = (seed * 1103 + 12345) % 65536
  local px = seed % 800, py = seed / 16 % 600
  local found = null
  for (local i = areas.len() - 1; i >= 0; i--) {
    if (areas[i].contains(px, py)) { found = areas[i]; break }
  }
  if (found != null) {
    found.hits++
    if (found != last) {
      local t = found.tip()
      if (t in hover) hover[t] += 1
      else hover[t] <- 1
      total = (total + t.len()) % 1000000
    }
  }
  last = found
}
foreach (a in areas) total = (total * 3 + a.hits) % 1000000
return total + hover.len()
)~",
     R"~(local t0 = os.clock()
local Area = {}
Area.__index = Area
function Area:contains(px, py) return false end
function Area:tip() return self.name end
local Box = setmetatable({}, {__index = Area})
Box.__index = Box
local function newBox(n, x, y, w, h) return setmetatable({name = n, x = x, y = y, hits = 0, w = w, h = h}, Box) end
function Box:contains(px, py) return px >= self.x and px < self.x + self.w and py >= self.y and py < self.y + self.h end
local Spot = setmetatable({}, {__index = Area})
Spot.__index = Spot
local function newSpot(n, x, y, r) return setmetatable({name = n, x = x, y = y, hits = 0, r = r}, Spot) end
function Spot:contains(px, py) local dx, dy = px - self.x, py - self.y return dx * dx + dy * dy <= self.r * self.r end
function Spot:tip() return "look: " .. self.name end
local areas, seed = {}, 227
for i = 0, 23 do
  seed = (seed * 1103 + 12345) % 65536
  if i % 3 == 0 then areas[#areas + 1] = newSpot("spot" .. i, seed % 760, seed // 8 % 560, 20 + seed % 30)
  else areas[#areas + 1] = newBox("box" .. i, seed % 700, seed // 8 % 520, 40 + seed % 60, 30 + seed // 4 % 40) end
end
local hover, kinds, total, last = {}, 0, 0, nil
for frame = 0, 29999 do
  seed = (seed * 1103 + 12345) % 65536
  local px, py = seed % 800, seed // 16 % 600
  local found = nil
  for i = #areas, 1, -1 do
    if areas[i]:contains(px, py) then found = areas[i] break end
  end
  if found then
    found.hits = found.hits + 1
    if found ~= last then
      local t = found:tip()
      if hover[t] then hover[t] = hover[t] + 1 else hover[t] = 1 kinds = kinds + 1 end
      total = (total + #t) % 1000000
    end
  end
  last = found
end
for _, a in ipairs(areas) do total = (total * 3 + a.hits) % 1000000 end
io.write(string.format('%d %.6f\n', total + kinds, os.clock() - t0))
)~"},
    {"choices",
     uR"~(local state = { love = 0, trust = 0, day = 1, money = 50 }
local names = ["talk", "gift", "walk", "study", "work", "rest"]
local options = [], seed = 229
for (local i = 0; i < 18; i++) {
  seed = (seed * 1103 + 12345) % 65536
  local need = seed % 20, gain = 1 + seed / 32 % 4, kind = i % 6
  options.append({
    text = names[kind] + " " + (i / 6), count = 0,
    cond = function(s) { return s.love + s.trust >= need && (kind != 1 || s.money >= 10) },
    effect = function(s) {
      if (kind == 1) s.money -= 10
      else if (kind == 4) s.money += gain * 5
      if (kind % 2 == 0) s.love += gain
      else s.trust += gain
    }
  })
}
local total = 0
for (local frame = 0; frame < 20000; frame++) {
  local shown = options.filter(function(i, o) { return o.cond(state) })
  if (shown.len() > 0) {
    seed = (seed * 1103 + 12345) % 65536
    local o = shown[seed % shown.len()]
    o.effect(state)
    o.count++
    local label = o.text + " (" + o.count + ")"
    total = (total + label.len() + shown.len()) % 1000000
  }
  if (frame % 50 == 49) {
    state.day++
    state.love = state.love / 2; state.trust = state.trust / 2; state.money += 20
  }
}
foreach (o in options) total = (total * 3 + o.count) % 1000000
return total + state.money % 1000
)~",
     R"~(local t0 = os.clock()
local state = {love = 0, trust = 0, day = 1, money = 50}
local names = {"talk", "gift", "walk", "study", "work", "rest"}
local options, seed = {}, 229
for i = 0, 17 do
  seed = (seed * 1103 + 12345) % 65536
  local need, gain, kind = seed % 20, 1 + seed // 32 % 4, i % 6
  options[#options + 1] = {
    text = names[kind + 1] .. " " .. i // 6, count = 0,
    cond = function(s) return s.love + s.trust >= need and (kind ~= 1 or s.money >= 10) end,
    effect = function(s)
      if kind == 1 then s.money = s.money - 10 elseif kind == 4 then s.money = s.money + gain * 5 end
      if kind % 2 == 0 then s.love = s.love + gain else s.trust = s.trust + gain end
    end}
end
local total = 0
for frame = 0, 19999 do
  local shown = {}
  for _, o in ipairs(options) do if o.cond(state) then shown[#shown + 1] = o end end
  if #shown > 0 then
    seed = (seed * 1103 + 12345) % 65536
    local o = shown[seed % #shown + 1]
    o.effect(state)
    o.count = o.count + 1
    local label = o.text .. " (" .. o.count .. ")"
    total = (total + #label + #shown) % 1000000
  end
  if frame % 50 == 49 then
    state.day = state.day + 1
    state.love = state.love // 2 state.trust = state.trust // 2 state.money = state.money + 20
  end
end
for _, o in ipairs(options) do total = (total * 3 + o.count) % 1000000 end
io.write(string.format('%d %.6f\n', total + state.money % 1000, os.clock() - t0))
)~"},
    {"minimap",
     uR"~(local W = 48, H = 32
local tiles = [], fog = []
local seed = 233
for (local y = 0; y < H; y++) {
  local row = [], frow = []
  for (local x = 0; x < W; x++) {
    seed = (seed * 1103 + 12345) % 65536
    row.append(seed % 7 == 0 ? 1 : 0)
    frow.append(0)
  }
  tiles.append(row)
  fog.append(frow)
}
local markers = {}
local px = 24, py = 16, total = 0
for (local step = 0; step < 40000; step++) {
  seed = (seed * 1103 + 12345) % 65536
  local d = seed % 4
  local nx = px + (d == 0 ? 1 : d == 1 ? -1 : 0), ny = py + (d == 2 ? 1 : d == 3 ? -1 : 0)
  if (nx >= 0 && nx < W && ny >= 0 && ny < H && tiles[ny][nx] == 0) { px = nx; py = ny }
  if (step % 500 == 0) foreach (frow in fog) for (local x = 0; x < W; x++) frow[x] = 0
  local seen = 0
  for (local y = py - 3; y <= py + 3; y++) {
    if (y >= 0 && y < H) {
      local frow = fog[y]
      for (local x = px - 3; x <= px + 3; x++) {
        if (x >= 0 && x < W && frow[x] == 0) { frow[x] = 1; seen++ }
      }
    }
  }
  local key = px + "," + py
  if (key in markers) markers[key]++
  else markers[key] <- 1
  if (step % 100 == 99) {
    local drop = []
    foreach (k, v in markers) if (v == 1) drop.append(k)
    foreach (k in drop) delete markers[k]
  }
  total = (total + seen * 7 + px + py) % 1000000
}
foreach (k, v in markers) total = (total + v * k.len()) % 1000000
return total
)~",
     R"~(local t0 = os.clock()
local W, H = 48, 32
local tiles, fog = {}, {}
local seed = 233
for y = 0, H - 1 do
  local row, frow = {}, {}
  for x = 1, W do
    seed = (seed * 1103 + 12345) % 65536
    row[x] = seed % 7 == 0 and 1 or 0
    frow[x] = 0
  end
  tiles[y] = row
  fog[y] = frow
end
local markers = {}
local px, py, total = 24, 16, 0
for step = 0, 39999 do
  seed = (seed * 1103 + 12345) % 65536
  local d = seed % 4
  local nx, ny = px + (d == 0 and 1 or d == 1 and -1 or 0), py + (d == 2 and 1 or d == 3 and -1 or 0)
  if nx >= 0 and nx < W and ny >= 0 and ny < H and tiles[ny][nx + 1] == 0 then px = nx py = ny end
  if step % 500 == 0 then for y = 0, H - 1 do local frow = fog[y] for x = 1, W do frow[x] = 0 end end end
  local seen = 0
  for y = py - 3, py + 3 do
    if y >= 0 and y < H then
      local frow = fog[y]
      for x = px - 3, px + 3 do
        if x >= 0 and x < W and frow[x + 1] == 0 then frow[x + 1] = 1 seen = seen + 1 end
      end
    end
  end
  local key = px .. "," .. py
  markers[key] = (markers[key] or 0) + 1
  if step % 100 == 99 then
    local drop = {}
    for k, v in pairs(markers) do if v == 1 then drop[#drop + 1] = k end end
    for _, k in ipairs(drop) do markers[k] = nil end
  end
  total = (total + seen * 7 + px + py) % 1000000
end
for k, v in pairs(markers) do total = (total + v * #k) % 1000000 end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"cutscene",
     uR"~(local actors = []
local function walker(a, speed) {
  while (true) {
    for (local i = 0; i < 8; i++) { a.x += speed; yield 1 }
    a.pose = (a.pose + 1) % 4
    yield 3 + a.pose
    for (local i = 0; i < 8; i++) { a.x -= speed; yield 1 }
    a.turns++
    yield 2
  }
}
for (local k = 0; k < 12; k++) {
  local a = { x = k * 10, pose = 0, turns = 0, wait = 0, gen = null }
  a.gen = walker(a, 1 + k % 3)
  actors.append(a)
}
local total = 0, seed = 241
for (local frame = 0; frame < 30000; frame++) {
  foreach (a in actors) {
    if (a.wait > 0) a.wait--
    else a.wait = resume a.gen
  }
  if (frame % 60 == 59) {
    seed = (seed * 1103 + 12345) % 65536
    local a = actors[seed % 12]
    a.wait += seed / 12 % 5
    foreach (b in actors) total = (total + b.x * 3 + b.pose + b.turns) % 1000000
  }
}
return total
)~",
     R"~(local t0 = os.clock()
local actors = {}
local yield = coroutine.yield
local function walker(a, speed)
  while true do
    for i = 0, 7 do a.x = a.x + speed yield(1) end
    a.pose = (a.pose + 1) % 4
    yield(3 + a.pose)
    for i = 0, 7 do a.x = a.x - speed yield(1) end
    a.turns = a.turns + 1
    yield(2)
  end
end
for k = 0, 11 do
  local a = {x = k * 10, pose = 0, turns = 0, wait = 0, gen = nil}
  a.gen = coroutine.wrap(function() walker(a, 1 + k % 3) end)
  actors[#actors + 1] = a
end
local total, seed = 0, 241
for frame = 0, 29999 do
  for _, a in ipairs(actors) do
    if a.wait > 0 then a.wait = a.wait - 1
    else a.wait = a.gen() end
  end
  if frame % 60 == 59 then
    seed = (seed * 1103 + 12345) % 65536
    local a = actors[seed % 12 + 1]
    a.wait = a.wait + seed // 12 % 5
    for _, b in ipairs(actors) do total = (total + b.x * 3 + b.pose + b.turns) % 1000000 end
  end
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},    {"status_bar",
     uR"~(local function two(n) { return n < 10 ? "0" + n : "" + n }
local recent = []
local total = 0
for (local frame = 0; frame < 40000; frame++) {
  local secs = frame / 60
  local clock = format("%02d:%02d", secs / 60 % 60, secs % 60)
  local hp = 100 - frame % 101
  local bar = format("HP %3d%%", hp)
  local gold = frame * 37 % 100000
  local text = clock + " | " + bar + " | G " + gold + " | " + two(frame % 24) + "h"
  total = (total + text.len() * 7 + hp) % 1000000
  if (frame % 100 == 0) {
    recent.append(text)
    if (recent.len() > 20) recent.remove(0)
  }
}
foreach (t in recent) total = (total + t.len()) % 1000000
return total
)~",
     R"~(local t0 = os.clock()
local format = string.format
local function two(n) if n < 10 then return "0" .. n end return "" .. n end
local recent = {}
local total = 0
for frame = 0, 39999 do
  local secs = frame // 60
  local clock = format("%02d:%02d", secs // 60 % 60, secs % 60)
  local hp = 100 - frame % 101
  local bar = format("HP %3d%%", hp)
  local gold = frame * 37 % 100000
  local text = clock .. " | " .. bar .. " | G " .. gold .. " | " .. two(frame % 24) .. "h"
  total = (total + #text * 7 + hp) % 1000000
  if frame % 100 == 0 then
    recent[#recent + 1] = text
    if #recent > 20 then table.remove(recent, 1) end
  end
end
for _, t in ipairs(recent) do total = (total + #t) % 1000000 end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"settings_form",
     uR"~(class Control {
  key = null; x = 0; y = 0; w = 0; h = 0
  constructor(k, px, py) { key = k; x = px; y = py; w = 200; h = 24 }
  function hit(px, py) { return px >= x && px < x + w && py >= y && py < y + h }
}
class Slider extends Control {
  value = 50; lo = 0; hi = 100
  function drag(px) {
    local v = lo + (px - x) * (hi - lo) / w
    value = v < lo ? lo : (v > hi ? hi : v)
  }
  function text() { return key + ": " + value }
}
class Toggle extends Control {
  value = 0
  function drag(px) { value = value ? 0 : 1 }
  function text() { return key + (value ? ": on" : ": off") }
}
local controls = []
for (local i = 0; i < 30; i++) {
  local name = "opt" + i
  if (i % 3 == 0) controls.append(Toggle(name, 40, 30 * i))
  else controls.append(Slider(name, 40, 30 * i))
}
local settings = {}
local seed = 313, total = 0
for (local frame = 0; frame < 6000; frame++) {
  seed = (seed * 1103 + 12345) % 65536
  local px = seed % 300, py = seed / 7 % 900
  foreach (c in controls) if (c.hit(px, py)) c.drag(px)
  local changed = 0
  foreach (c in controls) {
    if (!(c.key in settings) || settings[c.key] != c.value) {
      settings[c.key] <- c.value
      changed++
    }
  }
  if (frame % 50 == 0) foreach (c in controls) total = (total + c.text().len()) % 1000000
  total = (total + changed) % 1000000
}
foreach (k, v in settings) total = (total + k.len() * v) % 1000000
return total
)~",
     R"~(local t0 = os.clock()
local Control = {}
Control.__index = Control
function Control.new(cls, k, px, py)
  local o = setmetatable({}, cls)
  o.key = k o.x = px o.y = py o.w = 200 o.h = 24
  return o
end
function Control:hit(px, py)
  return px >= self.x and px < self.x + self.w and py >= self.y and py < self.y + self.h
end
local Slider = setmetatable({}, {__index = Control})
Slider.__index = Slider
function Slider.new(k, px, py)
  local o = Control.new(Slider, k, px, py)
  o.value = 50 o.lo = 0 o.hi = 100
  return o
end
function Slider:drag(px)
  local v = self.lo + (px - self.x) * (self.hi - self.lo) // self.w
  if v < self.lo then v = self.lo elseif v > self.hi then v = self.hi end
  self.value = v
end
function Slider:text() return self.key .. ": " .. self.value end
local Toggle = setmetatable({}, {__index = Control})
Toggle.__index = Toggle
function Toggle.new(k, px, py)
  local o = Control.new(Toggle, k, px, py)
  o.value = 0
  return o
end
function Toggle:drag(px) if self.value ~= 0 then self.value = 0 else self.value = 1 end end
function Toggle:text() return self.key .. (self.value ~= 0 and ": on" or ": off") end
local controls = {}
for i = 0, 29 do
  local name = "opt" .. i
  if i % 3 == 0 then controls[#controls + 1] = Toggle.new(name, 40, 30 * i)
  else controls[#controls + 1] = Slider.new(name, 40, 30 * i) end
end
local settings = {}
local seed, total = 313, 0
for frame = 0, 5999 do
  seed = (seed * 1103 + 12345) % 65536
  local px, py = seed % 300, seed // 7 % 900
  for _, c in ipairs(controls) do if c:hit(px, py) then c:drag(px) end end
  local changed = 0
  for _, c in ipairs(controls) do
    if settings[c.key] ~= c.value then
      settings[c.key] = c.value
      changed = changed + 1
    end
  end
  if frame % 50 == 0 then
    for _, c in ipairs(controls) do total = (total + #c:text()) % 1000000 end
  end
  total = (total + changed) % 1000000
end
for k, v in pairs(settings) do total = (total + #k * v) % 1000000 end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"achievements",
     uR"~(class Achievement {
  name = null; group = null; done = 0; goal = 1
  constructor(n, g, target) { name = n; group = g; goal = target }
  function percent() { return done * 100 / goal }
  function finished() { return done >= goal }
}
local groups = ["story", "gallery", "music", "extra"]
local list = []
local seed = 317
for (local i = 0; i < 60; i++) {
  seed = (seed * 1103 + 12345) % 65536
  list.append(Achievement("ach" + i, groups[i % 4], 5 + seed % 40))
}
local total = 0
for (local frame = 0; frame < 3000; frame++) {
  seed = (seed * 1103 + 12345) % 65536
  local a = list[seed % 60]
  if (!a.finished()) a.done++
  local group = groups[frame / 50 % 4]
  local shown = list.filter(@(i, x) x.group == group)
  shown.sort(function(p, q) {
    local c = q.percent() <=> p.percent()
    return c != 0 ? c : p.name <=> q.name
  })
  local sum = shown.map(@(x) x.percent()).reduce(@(s, p) s + p)
  local finished = list.filter(@(i, x) x.finished()).len()
  total = (total + sum + finished * 7 + shown[0].name.len()) % 1000000
}
return total
)~",
     R"~(local t0 = os.clock()
local Achievement = {}
Achievement.__index = Achievement
function Achievement.new(n, g, target)
  return setmetatable({name = n, group = g, done = 0, goal = target}, Achievement)
end
function Achievement:percent() return self.done * 100 // self.goal end
function Achievement:finished() return self.done >= self.goal end
local groups = {"story", "gallery", "music", "extra"}
local list = {}
local seed = 317
for i = 0, 59 do
  seed = (seed * 1103 + 12345) % 65536
  list[#list + 1] = Achievement.new("ach" .. i, groups[i % 4 + 1], 5 + seed % 40)
end
local function by_percent(p, q)
  local a, b = p:percent(), q:percent()
  if a ~= b then return a > b end
  return p.name < q.name
end
local total = 0
for frame = 0, 2999 do
  seed = (seed * 1103 + 12345) % 65536
  local a = list[seed % 60 + 1]
  if not a:finished() then a.done = a.done + 1 end
  local group = groups[frame // 50 % 4 + 1]
  local shown = {}
  for _, x in ipairs(list) do if x.group == group then shown[#shown + 1] = x end end
  table.sort(shown, by_percent)
  local sum = 0
  for _, x in ipairs(shown) do sum = sum + x:percent() end
  local finished = 0
  for _, x in ipairs(list) do if x:finished() then finished = finished + 1 end end
  total = (total + sum + finished * 7 + #shown[1].name) % 1000000
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"ruby_layout",
     uR"~(local widths = array(128, 0)
for (local c = 32; c < 128; c++) widths[c] = 6 + c % 5
local seed = 331
local function letters(n) {
  local s = ""
  for (local k = 0; k < n; k++) {
    seed = (seed * 1103 + 12345) % 65536
    s += (97 + seed % 26).tochar()
  }
  return s
}
local words = []
for (local i = 0; i < 40; i++) {
  seed = (seed * 1103 + 12345) % 65536
  local n = 1 + seed % 4
  local reading = seed % 3 == 0 ? letters(n * 2) : ""
  words.append({text = letters(n), reading = reading})
}
local function measure(s) {
  local w = 0
  for (local k = 0; k < s.len(); k++) w += widths[s[k]]
  return w
}
local total = 0
for (local frame = 0; frame < 1500; frame++) {
  local box = 300 + frame % 200
  local placed = []
  local x = 0, line = 0
  foreach (word in words) {
    local bw = measure(word.text)
    local rw = measure(word.reading) / 2
    local span = bw > rw ? bw : rw
    if (x + span > box) { x = 0; line++ }
    placed.append({x = x + (span - bw) / 2, y = line * 32, w = bw})
    if (rw > 0) placed.append({x = x + (span - rw) / 2, y = line * 32 - 12, w = rw})
    x += span + 4
  }
  foreach (p in placed) total = (total + p.x + p.y * 3 + p.w) % 1000000
  total = (total + placed.len() * 11 + line) % 1000000
}
return total
)~",
     R"~(local t0 = os.clock()
local byte, char = string.byte, string.char
local widths = {}
for c = 32, 127 do widths[c] = 6 + c % 5 end
local seed = 331
local function letters(n)
  local s = ""
  for k = 0, n - 1 do
    seed = (seed * 1103 + 12345) % 65536
    s = s .. char(97 + seed % 26)
  end
  return s
end
local words = {}
for i = 0, 39 do
  seed = (seed * 1103 + 12345) % 65536
  local n = 1 + seed % 4
  local reading = seed % 3 == 0 and letters(n * 2) or ""
  words[#words + 1] = {text = letters(n), reading = reading}
end
local function measure(s)
  local w = 0
  for k = 1, #s do w = w + widths[byte(s, k)] end
  return w
end
local total = 0
for frame = 0, 1499 do
  local box = 300 + frame % 200
  local placed = {}
  local x, line = 0, 0
  for _, word in ipairs(words) do
    local bw = measure(word.text)
    local rw = measure(word.reading) // 2
    local span = bw > rw and bw or rw
    if x + span > box then x = 0 line = line + 1 end
    placed[#placed + 1] = {x = x + (span - bw) // 2, y = line * 32, w = bw}
    if rw > 0 then placed[#placed + 1] = {x = x + (span - rw) // 2, y = line * 32 - 12, w = rw} end
    x = x + span + 4
  end
  for _, p in ipairs(placed) do total = (total + p.x + p.y * 3 + p.w) % 1000000 end
  total = (total + #placed * 11 + line) % 1000000
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"name_typing",
     uR"~(local rows = ["ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZ-.!?", "abcdefghij", "klmnopqrst", "uvwxyz0123"]
local banned = ["XX", "ZZZ", "qq"]
class Entry {
  name = ""; cx = 0; cy = 0
  function move(dx, dy) { cx = (cx + dx + 10) % 10; cy = (cy + dy + 6) % 6 }
  function press() { if (name.len() < 8) name += rows[cy].slice(cx, cx + 1) }
  function erase() { if (name.len() > 0) name = name.slice(0, name.len() - 1) }
  function valid() {
    if (name.len() < 3) return false
    foreach (w in banned) if (name.find(w) != null) return false
    return true
  }
}
local seed = 347
local e = Entry()
local accepted = 0, total = 0
for (local step = 0; step < 300000; step++) {
  seed = (seed * 1103 + 12345) % 65536
  local k = seed % 8
  if (k == 0) e.move(1, 0)
  else if (k == 1) e.move(-1, 0)
  else if (k == 2) e.move(0, 1)
  else if (k == 3) e.move(0, -1)
  else if (k < 7) e.press()
  else e.erase()
  if (step % 40 == 39 && e.valid()) {
    accepted++
    local h = 0
    for (local i = 0; i < e.name.len(); i++) h = (h * 31 + e.name[i]) % 65536
    total = (total + h) % 1000000
    e = Entry()
  }
}
return total * 10 + accepted % 10
)~",
     R"~(local t0 = os.clock()
local sub, find, byte = string.sub, string.find, string.byte
local rows = {"ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZ-.!?", "abcdefghij", "klmnopqrst", "uvwxyz0123"}
local banned = {"XX", "ZZZ", "qq"}
local Entry = {}
Entry.__index = Entry
function Entry.new() return setmetatable({name = "", cx = 0, cy = 0}, Entry) end
function Entry:move(dx, dy) self.cx = (self.cx + dx + 10) % 10 self.cy = (self.cy + dy + 6) % 6 end
function Entry:press()
  if #self.name < 8 then self.name = self.name .. sub(rows[self.cy + 1], self.cx + 1, self.cx + 1) end
end
function Entry:erase() if #self.name > 0 then self.name = sub(self.name, 1, #self.name - 1) end end
function Entry:valid()
  if #self.name < 3 then return false end
  for _, w in ipairs(banned) do if find(self.name, w, 1, true) then return false end end
  return true
end
local seed = 347
local e = Entry.new()
local accepted, total = 0, 0
for step = 0, 299999 do
  seed = (seed * 1103 + 12345) % 65536
  local k = seed % 8
  if k == 0 then e:move(1, 0)
  elseif k == 1 then e:move(-1, 0)
  elseif k == 2 then e:move(0, 1)
  elseif k == 3 then e:move(0, -1)
  elseif k < 7 then e:press()
  else e:erase() end
  if step % 40 == 39 and e:valid() then
    accepted = accepted + 1
    local h, name = 0, e.name
    for i = 1, #name do h = (h * 31 + byte(name, i)) % 65536 end
    total = (total + h) % 1000000
    e = Entry.new()
  end
end
io.write(string.format('%d %.6f\n', total * 10 + accepted % 10, os.clock() - t0))
)~"},
    {"quest_journal",
     uR"~(class Quest {
  title = null; step = 0; steps = 1; status = "open"
  constructor(t, n) { title = t; steps = n }
  function advance() { step++; return step >= steps }
  function label() { return format("%s (%d/%d)", title, step, steps) }
}
local journal = {}
foreach (s in ["open", "active", "done"]) journal[s] <- []
local seed = 337
local all = []
for (local i = 0; i < 48; i++) {
  seed = (seed * 1103 + 12345) % 65536
  local q = Quest("quest" + i, 2 + seed % 5)
  all.append(q)
  journal.open.append(q)
}
local function moveTo(q, status) {
  local from = journal[q.status]
  from.remove(from.find(q))
  q.status = status
  journal[status].append(q)
}
local total = 0
for (local frame = 0; frame < 20000; frame++) {
  seed = (seed * 1103 + 12345) % 65536
  local q = all[seed % 48]
  if (q.status == "open") moveTo(q, "active")
  else if (q.status == "active") { if (q.advance()) moveTo(q, "done") }
  else { q.step = 0; moveTo(q, "open") }
  local width = 0
  foreach (a in journal.active) {
    local n = a.label().len()
    if (n > width) width = n
  }
  total = (total + width + journal.done.len() * 3 + journal.open.len()) % 1000000
}
return total
)~",
     R"~(local t0 = os.clock()
local Quest = {}
Quest.__index = Quest
function Quest.new(t, n) return setmetatable({title = t, step = 0, steps = n, status = "open"}, Quest) end
function Quest:advance() self.step = self.step + 1 return self.step >= self.steps end
function Quest:label() return string.format("%s (%d/%d)", self.title, self.step, self.steps) end
local journal = {}
for _, s in ipairs({"open", "active", "done"}) do journal[s] = {} end
local seed = 337
local all = {}
for i = 0, 47 do
  seed = (seed * 1103 + 12345) % 65536
  local q = Quest.new("quest" .. i, 2 + seed % 5)
  all[#all + 1] = q
  local open = journal.open
  open[#open + 1] = q
end
local function move_to(q, status)
  local from = journal[q.status]
  for k = 1, #from do if from[k] == q then table.remove(from, k) break end end
  q.status = status
  local to = journal[status]
  to[#to + 1] = q
end
local total = 0
for frame = 0, 19999 do
  seed = (seed * 1103 + 12345) % 65536
  local q = all[seed % 48 + 1]
  if q.status == "open" then move_to(q, "active")
  elseif q.status == "active" then if q:advance() then move_to(q, "done") end
  else q.step = 0 move_to(q, "open") end
  local width = 0
  for _, a in ipairs(journal.active) do
    local n = #a:label()
    if n > width then width = n end
  end
  total = (total + width + #journal.done * 3 + #journal.open) % 1000000
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},    {"slot_reorder",
     uR"~(class Slot {
  name = null; x = 0; y = 0; w = 200; h = 24
  constructor(n) { name = n }
  function contains(px, py) { return px >= x && px < x + w && py >= y && py < y + h }
  function label(i) { return "Slot " + (i + 1) + ": " + name }
}
local slots = []
for (local i = 0; i < 40; i++) slots.append(Slot("save" + i))
local function layout() {
  for (local i = 0; i < slots.len(); i++) { slots[i].x = 20; slots[i].y = 10 + i * 24 }
}
local seed = 353
local total = 0
layout()
for (local frame = 0; frame < 4000; frame++) {
  seed = (seed * 1103 + 12345) % 65536
  local py = seed % 980
  local picked = -1
  foreach (i, s in slots) if (s.contains(40, py)) { picked = i; break }
  if (picked >= 0) {
    seed = (seed * 1103 + 12345) % 65536
    local to = seed % slots.len()
    local s = slots[picked]
    slots.remove(picked)
    slots.insert(to, s)
    layout()
  }
  local top = (frame * 7) % 30
  local width = 0
  for (local i = top; i < top + 10; i++) {
    local n = slots[i].label(i).len()
    if (n > width) width = n
  }
  total = (total * 3 + width + picked + 1) % 1000000
}
return total
)~",
     R"~(local t0 = os.clock()
local Slot = {}
Slot.__index = Slot
function Slot.new(n) return setmetatable({name = n, x = 0, y = 0, w = 200, h = 24}, Slot) end
function Slot:contains(px, py)
  return px >= self.x and px < self.x + self.w and py >= self.y and py < self.y + self.h
end
function Slot:label(i) return "Slot " .. (i + 1) .. ": " .. self.name end
local slots = {}
for i = 0, 39 do slots[#slots + 1] = Slot.new("save" .. i) end
local function layout()
  for i = 1, #slots do local s = slots[i] s.x = 20 s.y = 10 + (i - 1) * 24 end
end
local seed = 353
local total = 0
layout()
for frame = 0, 3999 do
  seed = (seed * 1103 + 12345) % 65536
  local py = seed % 980
  local picked = -1
  for i = 1, #slots do if slots[i]:contains(40, py) then picked = i - 1 break end end
  if picked >= 0 then
    seed = (seed * 1103 + 12345) % 65536
    local to = seed % #slots
    local s = table.remove(slots, picked + 1)
    table.insert(slots, to + 1, s)
    layout()
  end
  local top = (frame * 7) % 30
  local width = 0
  for i = top, top + 9 do
    local n = #slots[i + 1]:label(i)
    if n > width then width = n end
  end
  total = (total * 3 + width + picked + 1) % 1000000
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"voice_queue",
     uR"~(local lines = {}
local names = ["hana", "rin", "sora", "mei", "kei"]
local seed = 359
foreach (n in names) {
  lines[n] <- []
  for (local i = 0; i < 12; i++) {
    seed = (seed * 1103 + 12345) % 65536
    lines[n].append({ file = n + "_" + i, length = 20 + seed % 40 })
  }
}
local queue = []
local playing = {}
local total = 0
for (local tick = 0; tick < 120000; tick++) {
  seed = (seed * 1103 + 12345) % 65536
  if (seed / 64 % 24 == 0) queue.append(lines[names[seed / 2048 % 5]][seed % 12])
  if (queue.len() > 0 && playing.len() < 3) {
    local v = queue.remove(0)
    if (!(v.file in playing)) playing[v.file] <- v.length
    else total = (total + 1) % 1000000
  }
  local ended = []
  local sum = 0
  foreach (k, left in playing) {
    if (left <= 1) ended.append(k)
    else { playing[k] = left - 1; sum += left }
  }
  foreach (k in ended) delete playing[k]
  total = (total * 3 + sum + queue.len()) % 1000000
}
return total
)~",
     R"~(local t0 = os.clock()
local lines = {}
local names = {"hana", "rin", "sora", "mei", "kei"}
local seed = 359
for _, n in ipairs(names) do
  local l = {}
  lines[n] = l
  for i = 0, 11 do
    seed = (seed * 1103 + 12345) % 65536
    l[i + 1] = {file = n .. "_" .. i, length = 20 + seed % 40}
  end
end
local queue, playing, count = {}, {}, 0
local total = 0
for tick = 0, 119999 do
  seed = (seed * 1103 + 12345) % 65536
  if (seed // 64) % 24 == 0 then queue[#queue + 1] = lines[names[(seed // 2048) % 5 + 1]][seed % 12 + 1] end
  if #queue > 0 and count < 3 then
    local v = table.remove(queue, 1)
    if playing[v.file] == nil then
      playing[v.file] = v.length
      count = count + 1
    else
      total = (total + 1) % 1000000
    end
  end
  local sum = 0
  for k, left in pairs(playing) do
    if left <= 1 then
      playing[k] = nil
      count = count - 1
    else
      playing[k] = left - 1
      sum = sum + left
    end
  end
  total = (total * 3 + sum + #queue) % 1000000
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"hover_tips",
     uR"~(class Widget {
  name = null; x = 0; y = 0; w = 0; h = 0
  constructor(n, px, py, pw, ph) { name = n; x = px; y = py; w = pw; h = ph }
  function hit(px, py) { return px >= x && px < x + w && py >= y && py < y + h }
  function tip() { return name }
}
class Slider extends Widget {
  value = 0
  function tip() { return base.tip() + ": " + value + "%" }
}
class Check extends Widget {
  on = false
  function tip() { return (on ? "[x] " : "[ ] ") + base.tip() }
}
local widgets = []
for (local i = 0; i < 30; i++) {
  local x = 20 + i % 5 * 130, y = 20 + i / 5 * 40
  if (i % 3 == 0) widgets.append(Slider("volume" + i, x, y, 120, 30))
  else if (i % 3 == 1) widgets.append(Check("option" + i, x, y, 120, 30))
  else widgets.append(Widget("button" + i, x, y, 120, 30))
}
local disabled = {}
local seed = 367
local hovered = null
local total = 0
for (local frame = 0; frame < 30000; frame++) {
  seed = (seed * 1103 + 12345) % 65536
  local px = seed % 680, py = seed / 128 % 280
  local now = null
  foreach (w in widgets) if (w.hit(px, py) && !(w.name in disabled)) { now = w; break }
  if (now != hovered) {
    hovered = now
    if (now != null) {
      if (now instanceof Slider) now.value = (now.value + 7) % 101
      else if (now instanceof Check) now.on = !now.on
      total = (total + now.tip().len()) % 1000000
    }
  }
  if (frame % 50 == 0) {
    local n = widgets[seed % 30].name
    if (n in disabled) delete disabled[n]
    else disabled[n] <- true
  }
  total = (total * 3 + (hovered == null ? 0 : 1)) % 1000000
}
return total
)~",
     R"~(local t0 = os.clock()
local Widget = {}
Widget.__index = Widget
function Widget.new(cls, n, px, py, pw, ph)
  return setmetatable({name = n, x = px, y = py, w = pw, h = ph}, cls)
end
function Widget:hit(px, py)
  return px >= self.x and px < self.x + self.w and py >= self.y and py < self.y + self.h
end
function Widget:tip() return self.name end
local Slider = setmetatable({}, {__index = Widget})
Slider.__index = Slider
function Slider:tip() return Widget.tip(self) .. ": " .. self.value .. "%" end
local Check = setmetatable({}, {__index = Widget})
Check.__index = Check
function Check:tip() return (self.on and "[x] " or "[ ] ") .. Widget.tip(self) end
local widgets = {}
for i = 0, 29 do
  local x, y = 20 + i % 5 * 130, 20 + (i // 5) * 40
  local w
  if i % 3 == 0 then w = Widget.new(Slider, "volume" .. i, x, y, 120, 30) w.value = 0
  elseif i % 3 == 1 then w = Widget.new(Check, "option" .. i, x, y, 120, 30) w.on = false
  else w = Widget.new(Widget, "button" .. i, x, y, 120, 30) end
  widgets[#widgets + 1] = w
end
local disabled = {}
local seed, hovered, total = 367, nil, 0
for frame = 0, 29999 do
  seed = (seed * 1103 + 12345) % 65536
  local px, py = seed % 680, (seed // 128) % 280
  local now = nil
  for i = 1, #widgets do
    local w = widgets[i]
    if w:hit(px, py) and not disabled[w.name] then now = w break end
  end
  if now ~= hovered then
    hovered = now
    if now ~= nil then
      local mt = getmetatable(now)
      if mt == Slider then now.value = (now.value + 7) % 101
      elseif mt == Check then now.on = not now.on end
      total = (total + #now:tip()) % 1000000
    end
  end
  if frame % 50 == 0 then
    local n = widgets[seed % 30 + 1].name
    if disabled[n] then disabled[n] = nil else disabled[n] = true end
  end
  total = (total * 3 + (hovered == nil and 0 or 1)) % 1000000
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"route_chart",
     uR"~(local scenes = {}
local seed = 373
for (local n = 0; n < 60; n++) {
  local next = []
  for (local j = 0; j < 1 + n % 3; j++) {
    seed = (seed * 1103 + 12345) % 65536
    local to = n + 1 + seed % 6
    if (to < 60) next.append("s" + to)
  }
  scenes["s" + n] <- { id = n, next = next, flag = n % 7 == 3 ? "f" + n % 5 : null }
}
local flags = {}
local total = 0
for (local round = 0; round < 9000; round++) {
  seed = (seed * 1103 + 12345) % 65536
  local f = "f" + seed % 5
  if (f in flags) delete flags[f]
  else flags[f] <- true
  local seen = {}
  local stack = ["s0"]
  local count = 0
  while (stack.len() > 0) {
    local id = stack.pop()
    if (id in seen) continue
    seen[id] <- true
    count++
    local s = scenes[id]
    if (s.flag != null && !(s.flag in flags)) continue
    foreach (to in s.next) if (!(to in seen)) stack.push(to)
  }
  total = (total * 7 + count) % 1000000
}
return total
)~",
     R"~(local t0 = os.clock()
local scenes = {}
local seed = 373
for n = 0, 59 do
  local nxt = {}
  for j = 0, n % 3 do
    seed = (seed * 1103 + 12345) % 65536
    local to = n + 1 + seed % 6
    if to < 60 then nxt[#nxt + 1] = "s" .. to end
  end
  local flag = nil
  if n % 7 == 3 then flag = "f" .. n % 5 end
  scenes["s" .. n] = {id = n, next = nxt, flag = flag}
end
local flags = {}
local total = 0
for round = 0, 8999 do
  seed = (seed * 1103 + 12345) % 65536
  local f = "f" .. seed % 5
  if flags[f] then flags[f] = nil else flags[f] = true end
  local seen = {}
  local stack, top = {"s0"}, 1
  local count = 0
  while top > 0 do
    local id = stack[top]
    stack[top] = nil
    top = top - 1
    if not seen[id] then
      seen[id] = true
      count = count + 1
      local s = scenes[id]
      if s.flag == nil or flags[s.flag] then
        local nx = s.next
        for i = 1, #nx do
          local to = nx[i]
          if not seen[to] then top = top + 1 stack[top] = to end
        end
      end
    end
  end
  total = (total * 7 + count) % 1000000
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"stat_sheet",
     uR"~(class Mods {
  hp = 0; atk = 0; def = 0
  constructor(h, a, d) { hp = h; atk = a; def = d }
  function _add(o) { return Mods(hp + o.hp, atk + o.atk, def + o.def) }
}
local items = []
local seed = 401
for (local i = 0; i < 40; i++) {
  seed = (seed * 1103 + 12345) % 65536
  items.append(Mods(seed % 30, seed / 30 % 12, seed / 360 % 9))
}
local bare = Mods(100, 10, 10)
local total = 0
for (local round = 0; round < 20000; round++) {
  local sum = bare
  for (local s = 0; s < 5; s++) {
    seed = (seed * 1103 + 12345) % 65536
    sum = sum + items[seed % 40]
  }
  local power = sum.atk * 3 + sum.def * 2 + sum.hp / 10
  local grade
  switch (power / 40) {
    case 0:
    case 1: grade = "D"; break
    case 2: grade = "C"; break
    case 3: grade = "B"; break
    case 4: grade = "A"; break
    default: grade = "S"
  }
  local label = format("%s %d/%d/%d", grade, sum.hp, sum.atk, sum.def)
  total = (total * 7 + label.len() * 13 + power + grade[0]) % 1000000
}
return total
)~",
     R"~(local t0 = os.clock()
local Mods = {}
Mods.__index = Mods
local function new(h, a, d) return setmetatable({hp = h, atk = a, def = d}, Mods) end
Mods.__add = function(x, o) return new(x.hp + o.hp, x.atk + o.atk, x.def + o.def) end
local items = {}
local seed = 401
for i = 0, 39 do
  seed = (seed * 1103 + 12345) % 65536
  items[i] = new(seed % 30, seed // 30 % 12, seed // 360 % 9)
end
local bare = new(100, 10, 10)
local total = 0
for round = 0, 19999 do
  local sum = bare
  for s = 0, 4 do
    seed = (seed * 1103 + 12345) % 65536
    sum = sum + items[seed % 40]
  end
  local power = sum.atk * 3 + sum.def * 2 + sum.hp // 10
  local g = power // 40
  local grade
  if g <= 1 then grade = "D" elseif g == 2 then grade = "C" elseif g == 3 then grade = "B"
  elseif g == 4 then grade = "A" else grade = "S" end
  local label = string.format("%s %d/%d/%d", grade, sum.hp, sum.atk, sum.def)
  total = (total * 7 + #label * 13 + power + grade:byte(1)) % 1000000
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"save_parse",
     uR"~(local slots = []
local seed = 409
for (local i = 0; i < 48; i++) {
  seed = (seed * 1103 + 12345) % 65536
  local s = "ch" + (seed % 9 + 1) + ";day" + (seed / 9 % 30 + 1) + ";hp" + (seed / 270 % 100)
  if (seed % 11 == 0) s = "ch" + (seed % 9 + 1) + ";day"
  else if (seed % 3 == 0) s += ";route" + (seed % 4)
  slots.append(s)
}
function field(parts, key) {
  foreach (p in parts)
    if (p.len() > key.len() && p.slice(0, key.len()) == key) return p.slice(key.len()).tointeger()
  throw "missing " + key
}
local total = 0
local broken = 0
for (local round = 0; round < 300; round++) {
  foreach (i, s in slots) {
    local parts = split(s, ";")
    try {
      local ch = field(parts, "ch")
      local day = field(parts, "day")
      local hp = field(parts, "hp")
      local route = parts.len() > 3 ? field(parts, "route") : -1
      total = (total * 3 + ch * 100 + day * 7 + hp + route + i) % 1000000
    } catch (e) {
      broken++
      total = (total + e.len()) % 1000000
    }
  }
}
return total * 10 + broken % 10
)~",
     R"~(local t0 = os.clock()
local slots = {}
local seed = 409
for i = 0, 47 do
  seed = (seed * 1103 + 12345) % 65536
  local s = "ch" .. (seed % 9 + 1) .. ";day" .. (seed // 9 % 30 + 1) .. ";hp" .. (seed // 270 % 100)
  if seed % 11 == 0 then s = "ch" .. (seed % 9 + 1) .. ";day"
  elseif seed % 3 == 0 then s = s .. ";route" .. (seed % 4) end
  slots[i] = s
end
local function field(parts, key)
  for _, p in ipairs(parts) do
    if #p > #key and p:sub(1, #key) == key then return tonumber(p:sub(#key + 1)) end
  end
  error("missing " .. key, 0)
end
local function parse(parts, i)
  local ch = field(parts, "ch")
  local day = field(parts, "day")
  local hp = field(parts, "hp")
  local route = -1
  if #parts > 3 then route = field(parts, "route") end
  return ch * 100 + day * 7 + hp + route + i
end
local total, broken = 0, 0
for round = 0, 299 do
  for i = 0, 47 do
    local parts = {}
    for w in slots[i]:gmatch("[^;]+") do parts[#parts + 1] = w end
    local ok, v = pcall(parse, parts, i)
    if ok then total = (total * 3 + v) % 1000000
    else broken = broken + 1 total = (total + #v) % 1000000 end
  end
end
io.write(string.format('%d %.6f\n', total * 10 + broken % 10, os.clock() - t0))
)~"},
    {"color_tags",
     uR"~(local colours = {red = 0xff0000, blue = 0x0000ff, gold = 0xffcc00, grey = 0x808080}
local words = ["rain", "station", "ticket", "lamp", "train", "night"]
local names = ["red", "blue", "gold", "grey", "pink"]
local lines = []
local seed = 419
for (local i = 0; i < 40; i++) {
  local s = ""
  for (local w = 0; w < 8; w++) {
    seed = (seed * 1103 + 12345) % 65536
    local word = words[seed % 6]
    if (seed / 6 % 4 == 0) s += "{" + names[seed / 24 % 5] + "}" + word + "{/}"
    else s += word
    s += " "
  }
  lines.append(s)
}
local total = 0
for (local round = 0; round < 600; round++) {
  foreach (i, s in lines) {
    local spans = []
    local visible = 0
    local at = 0
    while (at < s.len()) {
      local open = s.find("{", at)
      if (open == null) { visible += s.len() - at; break }
      visible += open - at
      local close = s.find("}", open)
      local tag = s.slice(open + 1, close)
      if (tag == "/") spans.append([visible, 0])
      else if (tag in colours) spans.append([visible, colours[tag]])
      else spans.append([visible, -1])
      at = close + 1
    }
    local sum = 0
    foreach (sp in spans) sum += sp[0] + (sp[1] & 255)
    total = (total * 3 + visible + sum + spans.len() * 7 + i) % 1000000
  }
}
return total
)~",
     R"~(local t0 = os.clock()
local colours = {red = 0xff0000, blue = 0x0000ff, gold = 0xffcc00, grey = 0x808080}
local words = {"rain", "station", "ticket", "lamp", "train", "night"}
local names = {"red", "blue", "gold", "grey", "pink"}
local find, sub = string.find, string.sub
local lines = {}
local seed = 419
for i = 0, 39 do
  local s = ""
  for w = 0, 7 do
    seed = (seed * 1103 + 12345) % 65536
    local word = words[seed % 6 + 1]
    if seed // 6 % 4 == 0 then s = s .. "{" .. names[seed // 24 % 5 + 1] .. "}" .. word .. "{/}"
    else s = s .. word end
    s = s .. " "
  end
  lines[i] = s
end
local total = 0
for round = 0, 599 do
  for i = 0, 39 do
    local s = lines[i]
    local spans = {}
    local visible, at = 0, 0
    while at < #s do
      local open = find(s, "{", at + 1, true)
      if open == nil then visible = visible + #s - at break end
      open = open - 1
      visible = visible + open - at
      local close = find(s, "}", open + 1, true) - 1
      local tag = sub(s, open + 2, close)
      local c = colours[tag]
      if tag == "/" then spans[#spans + 1] = {visible, 0}
      elseif c ~= nil then spans[#spans + 1] = {visible, c}
      else spans[#spans + 1] = {visible, -1} end
      at = close + 1
    end
    local sum = 0
    for _, sp in ipairs(spans) do sum = sum + sp[1] + (sp[2] & 255) end
    total = (total * 3 + visible + sum + #spans * 7 + i) % 1000000
  end
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"friend_web",
     uR"~(class Person {
  name = null; friends = null
  constructor(n) { name = n; friends = [] }
  function befriend(o) { friends.append(o); o.friends.append(this) }
}
local people = []
local seed = 421
for (local i = 0; i < 60; i++) people.append(Person("p" + i))
for (local i = 0; i < 60; i++) {
  seed = (seed * 1103 + 12345) % 65536
  people[i].befriend(people[seed % 60])
  if (seed / 60 % 3 == 0) people[i].befriend(people[(i + 1) % 60])
}
local total = 0
for (local round = 0; round < 1500; round++) {
  seed = (seed * 1103 + 12345) % 65536
  local first = people[seed % 60]
  local dist = {}
  dist[first] <- 0
  local queue = [first]
  local head = 0
  while (head < queue.len()) {
    local p = queue[head]
    head++
    local d = dist[p]
    foreach (f in p.friends)
      if (!(f in dist)) { dist[f] <- d + 1; queue.append(f) }
  }
  local sum = 0
  foreach (p, d in dist) sum += d * p.name.len()
  total = (total * 7 + sum + queue.len()) % 1000000
}
return total
)~",
     R"~(local t0 = os.clock()
local Person = {}
Person.__index = Person
local function new(n) return setmetatable({name = n, friends = {}}, Person) end
function Person:befriend(o) self.friends[#self.friends + 1] = o o.friends[#o.friends + 1] = self end
local people = {}
local seed = 421
for i = 0, 59 do people[i] = new("p" .. i) end
for i = 0, 59 do
  seed = (seed * 1103 + 12345) % 65536
  people[i]:befriend(people[seed % 60])
  if seed // 60 % 3 == 0 then people[i]:befriend(people[(i + 1) % 60]) end
end
local total = 0
for round = 0, 1499 do
  seed = (seed * 1103 + 12345) % 65536
  local first = people[seed % 60]
  local dist = {[first] = 0}
  local queue, head, tail = {first}, 1, 1
  while head <= tail do
    local p = queue[head]
    head = head + 1
    local d = dist[p]
    for _, f in ipairs(p.friends) do
      if dist[f] == nil then dist[f] = d + 1 tail = tail + 1 queue[tail] = f end
    end
  end
  local sum = 0
  for p, d in pairs(dist) do sum = sum + d * #p.name end
  total = (total * 7 + sum + tail) % 1000000
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},    {"undo_stack",
     uR"~(local settings = {}
local keys = []
for (local i = 0; i < 24; i++) { local k = "opt" + i; keys.append(k); settings[k] <- i % 5 }
local undo = [], redo = []
local seed = 433, total = 0
for (local round = 0; round < 100000; round++) {
  seed = (seed * 1103 + 12345) % 65536
  local op = seed % 10
  if (op < 6) {
    local key = keys[seed / 16 % 24]
    local v = seed / 8 % 9
    undo.append({key = key, old = settings[key], now = v})
    settings[key] = v
    if (redo.len() > 0) redo.clear()
    if (undo.len() > 50) undo.remove(0)
  } else if (op < 9) {
    if (undo.len() > 0) { local a = undo.pop(); settings[a.key] = a.old; redo.append(a) }
  } else {
    if (redo.len() > 0) { local a = redo.pop(); settings[a.key] = a.now; undo.append(a) }
  }
  if (round % 100 == 99) {
    local sum = 0
    foreach (k, v in settings) sum += v * k.len()
    total = (total * 7 + sum + undo.len() * 3 + redo.len()) % 1000000
  }
}
return total
)~",
     R"~(local t0 = os.clock()
local settings, keys = {}, {}
for i = 0, 23 do local k = "opt" .. i keys[i] = k settings[k] = i % 5 end
local undo, redo = {}, {}
local seed, total = 433, 0
for round = 0, 99999 do
  seed = (seed * 1103 + 12345) % 65536
  local op = seed % 10
  if op < 6 then
    local key = keys[seed // 16 % 24]
    local v = seed // 8 % 9
    undo[#undo + 1] = {key = key, old = settings[key], now = v}
    settings[key] = v
    for i = #redo, 1, -1 do redo[i] = nil end
    if #undo > 50 then table.remove(undo, 1) end
  elseif op < 9 then
    if #undo > 0 then local a = table.remove(undo) settings[a.key] = a.old redo[#redo + 1] = a end
  else
    if #redo > 0 then local a = table.remove(redo) settings[a.key] = a.now undo[#undo + 1] = a end
  end
  if round % 100 == 99 then
    local sum = 0
    for k, v in pairs(settings) do sum = sum + v * #k end
    total = (total * 7 + sum + #undo * 3 + #redo) % 1000000
  end
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"layer_tree",
     uR"~(class Node {
  x = 0; y = 0; w = 0; h = 0; kids = null; hits = 0
  constructor(px, py, pw, ph) { x = px; y = py; w = pw; h = ph; kids = [] }
  function add(n) { kids.append(n); return n }
  function count() { local c = 1; foreach (k in kids) c += k.count(); return c }
  function hit(px, py) {
    if (px < x || py < y || px >= x + w || py >= y + h) return null
    for (local i = kids.len() - 1; i >= 0; i--) {
      local found = kids[i].hit(px - x, py - y)
      if (found != null) return found
    }
    hits++
    return this
  }
}
local root = Node(0, 0, 640, 480)
for (local p = 0; p < 6; p++) {
  local panel = root.add(Node(p % 3 * 210 + 5, p / 3 * 240 + 5, 200, 230))
  for (local b = 0; b < 5; b++) {
    local button = panel.add(Node(10, b * 44 + 8, 180, 40))
    button.add(Node(4, 4, 32, 32))
    button.add(Node(144, 8, 24, 24))
  }
}
local seed = 439, total = 0
for (local i = 0; i < 60000; i++) {
  seed = (seed * 1103 + 12345) % 65536
  local n = root.hit(seed % 640, seed / 64 % 480)
  if (n != null) total = (total + n.w + n.hits % 7) % 1000000
  if (i % 1000 == 999) total = (total * 3 + root.count()) % 1000000
}
return total
)~",
     R"~(local t0 = os.clock()
local Node = {}
Node.__index = Node
local function new(x, y, w, h) return setmetatable({x = x, y = y, w = w, h = h, kids = {}, hits = 0}, Node) end
function Node:add(n) self.kids[#self.kids + 1] = n return n end
function Node:count() local c = 1 for _, k in ipairs(self.kids) do c = c + k:count() end return c end
function Node:hit(px, py)
  if px < self.x or py < self.y or px >= self.x + self.w or py >= self.y + self.h then return nil end
  local kids = self.kids
  for i = #kids, 1, -1 do
    local found = kids[i]:hit(px - self.x, py - self.y)
    if found ~= nil then return found end
  end
  self.hits = self.hits + 1
  return self
end
local root = new(0, 0, 640, 480)
for p = 0, 5 do
  local panel = root:add(new(p % 3 * 210 + 5, p // 3 * 240 + 5, 200, 230))
  for b = 0, 4 do
    local button = panel:add(new(10, b * 44 + 8, 180, 40))
    button:add(new(4, 4, 32, 32))
    button:add(new(144, 8, 24, 24))
  end
end
local seed, total = 439, 0
for i = 0, 59999 do
  seed = (seed * 1103 + 12345) % 65536
  local n = root:hit(seed % 640, seed // 64 % 480)
  if n ~= nil then total = (total + n.w + n.hits % 7) % 1000000 end
  if i % 1000 == 999 then total = (total * 3 + root:count()) % 1000000 end
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"flag_bits",
     uR"~(class Flags {
  bits = null; words = 0
  constructor(n) { words = n / 32 + 1; bits = array(words, 0) }
  function set(i) { bits[i >> 5] = bits[i >> 5] | (1 << (i & 31)) }
  function clear(i) { bits[i >> 5] = bits[i >> 5] & ~(1 << (i & 31)) }
  function test(i) { return (bits[i >> 5] >> (i & 31)) & 1 }
  function count() {
    local c = 0
    foreach (w in bits) { local x = w; while (x != 0) { x = x & (x - 1); c++ } }
    return c
  }
}
local flags = Flags(256)
local seed = 443, total = 0
for (local step = 0; step < 300000; step++) {
  seed = (seed * 1103 + 12345) % 65536
  local i = seed % 256
  if (seed / 256 % 4 == 0) flags.clear(i)
  else flags.set(i)
  if (flags.test(i / 2) && flags.test(i / 3 + 80) && flags.test(255 - i)) total = (total + i) % 1000000
  if (step % 500 == 499) total = (total * 3 + flags.count()) % 1000000
}
return total
)~",
     R"~(local t0 = os.clock()
local Flags = {}
Flags.__index = Flags
local function new(n)
  local words = n // 32 + 1
  local bits = {}
  for k = 0, words - 1 do bits[k] = 0 end
  return setmetatable({bits = bits, words = words}, Flags)
end
function Flags:set(i) local b = self.bits b[i >> 5] = b[i >> 5] | (1 << (i & 31)) end
function Flags:clear(i) local b = self.bits b[i >> 5] = b[i >> 5] & ~(1 << (i & 31)) end
function Flags:test(i) return (self.bits[i >> 5] >> (i & 31)) & 1 end
function Flags:count()
  local c, bits = 0, self.bits
  for k = 0, self.words - 1 do
    local x = bits[k]
    while x ~= 0 do x = x & (x - 1) c = c + 1 end
  end
  return c
end
local flags = new(256)
local seed, total = 443, 0
for step = 0, 299999 do
  seed = (seed * 1103 + 12345) % 65536
  local i = seed % 256
  if seed // 256 % 4 == 0 then flags:clear(i) else flags:set(i) end
  if flags:test(i // 2) ~= 0 and flags:test(i // 3 + 80) ~= 0 and flags:test(255 - i) ~= 0 then
    total = (total + i) % 1000000
  end
  if step % 500 == 499 then total = (total * 3 + flags:count()) % 1000000 end
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"text_search",
     uR"~(local names = ["Aoi", "Ren", "Mio", "Sora", "Kai"]
local words = ["rain", "door", "light", "train", "letter", "sea", "night", "bell"]
local lines = [], speakers = []
local seed = 449
for (local n = 0; n < 120; n++) {
  seed = (seed * 1103 + 12345) % 65536
  local who = names[seed / 64 % 5]
  speakers.append(who)
  lines.append(format("%s: the %s by the %s, day %d.", who, words[seed % 8], words[seed / 8 % 8], seed % 31 + 1))
}
local total = 0
for (local round = 0; round < 3000; round++) {
  local q = words[round % 8]
  local hits = 0, first = null, at = 0
  local by = {}
  for (local n = 0; n < lines.len(); n++) {
    local line = lines[n]
    local p = line.find(q)
    local found = p != null
    while (p != null) {
      hits++
      at += p
      if (first == null) first = line.slice(0, p) + "[" + q + "]" + line.slice(p + q.len())
      p = line.find(q, p + q.len())
    }
    if (found) {
      local s = speakers[n]
      if (s in by) by[s]++
      else by[s] <- 1
    }
  }
  local sum = 0
  foreach (s, c in by) sum += c * s.len()
  total = (total * 7 + hits * 13 + at + (first == null ? 0 : first.len()) + sum) % 1000000
}
return total
)~",
     R"~(local t0 = os.clock()
local names = {"Aoi", "Ren", "Mio", "Sora", "Kai"}
local words = {"rain", "door", "light", "train", "letter", "sea", "night", "bell"}
local lines, speakers = {}, {}
local seed = 449
for n = 1, 120 do
  seed = (seed * 1103 + 12345) % 65536
  local who = names[seed // 64 % 5 + 1]
  speakers[n] = who
  lines[n] = string.format("%s: the %s by the %s, day %d.", who, words[seed % 8 + 1], words[seed // 8 % 8 + 1], seed % 31 + 1)
end
local find, sub = string.find, string.sub
local total = 0
for round = 0, 2999 do
  local q = words[round % 8 + 1]
  local hits, first, at = 0, nil, 0
  local by = {}
  for n = 1, #lines do
    local line = lines[n]
    local p = find(line, q, 1, true)
    local found = p ~= nil
    while p do
      hits = hits + 1
      at = at + (p - 1)
      if first == nil then first = sub(line, 1, p - 1) .. "[" .. q .. "]" .. sub(line, p + #q) end
      p = find(line, q, p + #q, true)
    end
    if found then
      local s = speakers[n]
      by[s] = (by[s] or 0) + 1
    end
  end
  local sum = 0
  for s, c in pairs(by) do sum = sum + c * #s end
  total = (total * 7 + hits * 13 + at + (first and #first or 0) + sum) % 1000000
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)~"},
    {"kinetic_scroll",
     uR"~(local rowH = 40, rows = 600, viewH = 480
local maxPos = (rows * rowH - viewH).tofloat()
local labels = {}, made = 0, total = 0
local pos = 0.0, vel = 0.0, seed = 61
for (local frame = 0; frame < 60000; frame++) {
  if (frame % 40 == 0) { seed = (seed * 1103 + 12345) % 65536; vel = ((seed % 161) - 80) * 0.5 }
  pos += vel
  if (vel > 0.0) { vel -= 0.25; if (vel < 0.0) vel = 0.0 }
  else if (vel < 0.0) { vel += 0.25; if (vel > 0.0) vel = 0.0 }
  if (pos < 0.0) { pos = 0.0; vel = -vel * 0.5 }
  else if (pos > maxPos) { pos = maxPos; vel = -vel * 0.5 }
  local top = pos.tointeger() / rowH
  local bottom = top + viewH / rowH + 1
  if (bottom >= rows) bottom = rows - 1
  for (local r = top; r <= bottom; r++) {
    if (!(r in labels)) { labels[r] <- format("Entry %03d", r); made++ }
    total = (total + labels[r].len() + r) % 1000000
  }
  if (frame % 20 == 0) {
    local drop = []
    foreach (k, v in labels) if (k < top - 20 || k > bottom + 20) drop.append(k)
    foreach (k in drop) delete labels[k]
  }
  total = (total + (pos * 8.0).tointeger() % 1000) % 1000000
}
return (total + made) % 1000000
)~",
     R"~(local t0 = os.clock()
local format, floor = string.format, math.floor
local rowH, rows, viewH = 40, 600, 480
local maxPos = (rows * rowH - viewH) + 0.0
local labels, made, total = {}, 0, 0
local pos, vel, seed = 0.0, 0.0, 61
for frame = 0, 59999 do
  if frame % 40 == 0 then seed = (seed * 1103 + 12345) % 65536 vel = ((seed % 161) - 80) * 0.5 end
  pos = pos + vel
  if vel > 0.0 then vel = vel - 0.25 if vel < 0.0 then vel = 0.0 end
  elseif vel < 0.0 then vel = vel + 0.25 if vel > 0.0 then vel = 0.0 end end
  if pos < 0.0 then pos = 0.0 vel = -vel * 0.5
  elseif pos > maxPos then pos = maxPos vel = -vel * 0.5 end
  local top = floor(pos) // rowH
  local bottom = top + viewH // rowH + 1
  if bottom >= rows then bottom = rows - 1 end
  for r = top, bottom do
    local l = labels[r]
    if l == nil then l = format("Entry %03d", r) labels[r] = l made = made + 1 end
    total = (total + #l + r) % 1000000
  end
  if frame % 20 == 0 then
    for k in pairs(labels) do if k < top - 20 or k > bottom + 20 then labels[k] = nil end end
  end
  total = (total + floor(pos * 8.0) % 1000) % 1000000
end
io.write(string.format('%d %.6f\n', (total + made) % 1000000, os.clock() - t0))
)~"},
    {"lru_thumbs",
     uR"~(class Node {
  key = null; value = 0; prev = null; next = null
  constructor(k, v) { key = k; value = v }
}
class Lru {
  map = null; head = null; tail = null; size = 0; cap = 0; hits = 0; misses = 0
  constructor(c) { cap = c; map = {} }
  function unlink(n) {
    if (n.prev) n.prev.next = n.next; else head = n.next
    if (n.next) n.next.prev = n.prev; else tail = n.prev
    n.prev = null; n.next = null
  }
  function front(n) {
    n.next = head
    if (head) head.prev = n
    head = n
    if (!tail) tail = n
  }
  function get(k) {
    if (k in map) {
      local n = map[k]
      hits++
      if (n != head) { unlink(n); front(n) }
      return n.value
    }
    misses++
    local n = Node(k, k.len() * 7 + size)
    if (size == cap) { local old = tail; unlink(old); delete map[old.key]; size-- }
    map[k] <- n
    front(n)
    size++
    return n.value
  }
}
local cache = Lru(24), seed = 29, total = 0
for (local step = 0; step < 200000; step++) {
  seed = (seed * 1103 + 12345) % 65536
  local slot = seed % 8 == 0 ? seed / 8 % 90 : seed / 8 % 30
  total = (total + cache.get("slot" + slot)) % 1000000
}
return (total * 7 + cache.hits * 3 + cache.misses) % 1000000
)~",
     R"~(local t0 = os.clock()
local Lru = {}
Lru.__index = Lru
local function newLru(c)
  return setmetatable({map = {}, head = nil, tail = nil, size = 0, cap = c, hits = 0, misses = 0}, Lru)
end
function Lru:unlink(n)
  if n.prev then n.prev.next = n.next else self.head = n.next end
  if n.next then n.next.prev = n.prev else self.tail = n.prev end
  n.prev = nil n.next = nil
end
function Lru:front(n)
  n.next = self.head
  if self.head then self.head.prev = n end
  self.head = n
  if not self.tail then self.tail = n end
end
function Lru:get(k)
  local n = self.map[k]
  if n then
    self.hits = self.hits + 1
    if n ~= self.head then self:unlink(n) self:front(n) end
    return n.value
  end
  self.misses = self.misses + 1
  n = {key = k, value = #k * 7 + self.size, prev = nil, next = nil}
  if self.size == self.cap then
    local old = self.tail
    self:unlink(old) self.map[old.key] = nil self.size = self.size - 1
  end
  self.map[k] = n
  self:front(n)
  self.size = self.size + 1
  return n.value
end
local cache, seed, total = newLru(24), 29, 0
for step = 0, 199999 do
  seed = (seed * 1103 + 12345) % 65536
  local slot
  if seed % 8 == 0 then slot = seed // 8 % 90 else slot = seed // 8 % 30 end
  total = (total + cache:get("slot" .. slot)) % 1000000
end
io.write(string.format('%d %.6f\n', (total * 7 + cache.hits * 3 + cache.misses) % 1000000, os.clock() - t0))
)~"},
};

// One run of the compiled program on top of v's stack: its processor time, or -1.
double RunSquirrelOnce(HSQUIRRELVM v, SQInteger& result) {
  // The root table serves as the script's this and is the single argument counted in the call
  // below. It has to be pushed directly above the compiled closure, because sq_call looks for the
  // callee just under its arguments. Pushing it here for each run is necessary since the call
  // removes its arguments. The scripts also depend on it for lookups: a class such as Button, or a
  // library function such as format, is found in this table by its name while the script runs.
  sq_pushroottable(v);
  // Read after the argument is on the stack, so that only the call lies between the two readings.
  // Compiling happened in Rounds, long before, and is not in the figure. The Lua side is alike in
  // this: its file is compiled as a whole before its first line reads the clock, so neither side
  // is charged for turning text into code.
  double t0 = ThreadSeconds();
  // The 1 counts the root table as the only argument. The first flag asks for the return value to
  // be left on the stack, which the code below reads. The second tells the VM not to pass an error
  // to its error handler, so a failing script shows up only in the status. An exception the script
  // catches itself is no failure: save_parse throws "missing day" for a broken slot, catches it
  // and adds its 11 characters to the total, and the call still succeeds.
  bool ok = SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse));
  // The difference is taken before the status is examined, so neither the check nor fetching the
  // result is counted as the script's work. It is computed for a failed call as well, where it is
  // thrown away by the next line.
  double t = ThreadSeconds() - t0;
  // A real time is not negative, which leaves -1 free to mean failure. The caller tests for less
  // than zero, so a run too short for the clock, giving 0.0, still counts as a success. On this
  // path result keeps the value it had before, and since a failed call pushes no return value,
  // there is none to pop. The caller makes no further rounds after a failure, so the closure need
  // not be ready for another call.
  if (!ok) return -1;
  // Index -1 is the top of the stack, where the successful call left its return value. The status
  // of this read is not looked at, so a program has to return an integer for result to be set.
  // Several programs pack two figures into that one number: dialogs returns total * 100 + opened %
  // 100, so a total of 4321 with 1234 dialogs opened comes out as 432134, and a difference in
  // either figure would show in the comparison.
  sq_getinteger(v, -1, &result);
  // Removes the return value and nothing more. Through one run the stack goes from closure, to
  // closure and root table, to closure and result, and back to closure alone. Leaving the result
  // there would make the next run try to call an integer, and popping two values would take away
  // the compiled program, which is not compiled again between rounds.
  sq_pop(v, 1);
  // In seconds; Rounds turns it into milliseconds when it stores the sample.
  return t;
}

// Three order statistics of one side's samples, in the unit the samples had, which is milliseconds
// here. No average is kept: a single round disturbed by other work would pull an average up, while
// it moves the median by one place at most.
struct Spread {
  // SpreadOf fills these by position from a braced list, and they share one type, so changing
  // their order here without changing it there would compile and silently report, say, the maximum
  // as the median. As they are taken from a sorted list, min <= median <= max holds.
  double min, median, max;
};
// Works by sorting and picking three positions. It needs at least one sample, since front and back
// of an empty vector are undefined; Rounds calls it only after finding its samples non-empty. The
// vector is taken by value because sorting reorders it: the caller's samples stay in round order,
// with the two sides still matched index by index.
Spread SpreadOf(std::vector<double> v) {
  // Ascending order is what makes the first element the minimum and the last the maximum. The
  // samples 14, 11 and 12 become 11, 12 and 14, and the result is {11, 12, 14}.
  std::sort(v.begin(), v.end());
  // The index size / 2 is the exact middle for an odd count: with the 21 rounds registered below
  // it is 10, with ten samples on either side. For an even count it is the upper of the two middle
  // samples, not their mean: 1, 2, 3, 4 gives index 2 and so 3. A single sample serves as all
  // three values.
  return {v.front(), v[v.size() / 2], v.back()};
}

// One benchmark run for one program. The preparation, meaning the temporary file, the VM and the
// compiled script, is done once before the state loop, and the cleaning up after it. The time the
// library itself prints for this benchmark covers both interpreters and the starting of the Lua
// processes together, so it says nothing about which is faster; only the counters do. The pointer
// p is kept by the library from registration until this call, so what it points to has to live
// that long.
void Rounds(benchmark::State& state, const Program* p) {
  // The argument given at registration, 21. An odd number gives SpreadOf a true middle sample. It
  // also decides how the order is shared out: with 21 rounds, Squirrel goes first in the 11 even
  // ones, from 0 to 20, and Lua in the other 10. A value of 0 would run nothing and leave the
  // sample lists empty, in which case no counters are set.
  const int rounds = int(state.range(0));
  // A writable array rather than a pointer to a literal, because mkstemps writes the chosen
  // characters over the six X's in place. After that call the same array holds the real name,
  // which is used for the command and for deleting the file. A unique name keeps two benchmark
  // processes running at once from overwriting each other's program.
  char path[] = "/tmp/varne_bench_ui_XXXXXX.lua";
  // The 4 is the length of ".lua", the part after the X's that is to stay as it is. It has to
  // follow any change of the suffix: the six X's must stand directly before it, or the call fails.
  // On success the file exists, is open for writing and belongs to this run alone.
  int fd = mkstemps(path, 4);
  // The order of the two tests matters: when no file could be created, fd is negative and the
  // write is never tried. The length comes from strlen, so the zero that ends the literal is not
  // written into the Lua source.
  if (fd < 0 || write(fd, p->lua, strlen(p->lua)) < 0) {
    // Marks this one benchmark as failed and lets the rest of the program list go on. It does not
    // leave the function, which is why a return follows.
    state.SkipWithError("no temporary file");
    // Taken before the VM is opened, so there is no VM to close on this path. Without the return,
    // the code below would go on to build a command from a file name that may not exist.
    return;
  }
  // The interpreter opens the file itself by its path, so the descriptor is no longer needed once
  // the text is written. The file stays on disk under its name until the end of the function.
  close(fd);
  // Must come after mkstemps, since the path is copied into the string here and later changes to
  // the array would not reach it. The redirection is shell syntax and drops what the command
  // writes to standard error, so a missing interpreter or a Lua error does not print its own
  // message and shows only in what RunLuaCommand returns. The path needs no quoting, as it holds
  // no spaces or characters special to the shell.
  std::string command = std::string("lua5.4 ") + path + " 2>/dev/null";
  // The argument is the initial size of the VM's stack in slots. One VM serves all the rounds of
  // this program, so its root table and memory carry over from round to round, while the Lua
  // command is run anew in each round. Another program gets its own VM in its own call of Rounds,
  // so classes with the same name, such as the Widget of dialogs, flow and hover_tips, do not
  // meet.
  HSQUIRRELVM v = sq_open(1024);
  // The libraries a screen's script has (format, the string and math functions).
  sq_pushroottable(v);
  // The library functions go into the table on top of the stack, which is why the root table is
  // pushed before this and popped only after both registrations. Each registration leaves that
  // table where it was, so the second finds it too.
  sqstd_register_mathlib(v);
  // Several scripts would fail at run time without this: format is called in status_bar,
  // quest_journal, stat_sheet, text_search and kinetic_scroll, and split in save_parse. The names
  // are looked up when the script runs, not when it is compiled, so if this line were missing the
  // compilation below would still succeed and the first round would report that the script failed.
  sqstd_register_stringlib(v);
  // Takes the root table off again, so that the closure the compiler pushes next is the only thing
  // this function keeps on the stack. RunSquirrelOnce pushes the root table itself for each call.
  sq_pop(v, 1);
  // The program is a zero-terminated literal of 16-bit characters, and the compiler wants a
  // length; the string object finds it once. The texts use plain ASCII, and that matters beyond
  // this line: Squirrel's len counts 16-bit units and Lua's # counts bytes, and the programs add
  // such lengths to their totals. A letter outside ASCII in a title or a message would count as 1
  // on one side and 2 or more on the other.
  std::u16string src(p->squirrel);
  // Compiled once for all rounds. On success the closure lies on top of the stack, exactly where
  // RunSquirrelOnce expects it, and stays there between calls. The name u"bench" is what the
  // compiler knows the source by. The last argument keeps a syntax error from going to an error
  // handler, so only the status tells of it. Compiling before the state loop also keeps it out of
  // the library's own time.
  if (SQ_FAILED(sq_compilebuffer(v, src.data(), SQInteger(src.size()), u"bench", SQFalse))) {
    // This path skips the rounds but not the end of the function, so the VM is closed and the
    // temporary file deleted here too. The message gives neither position nor reason; the
    // benchmark's name tells which program it was.
    state.SkipWithError("compile failed");
  } else {
    // Samples in milliseconds, in the order of the rounds. Both lists get their value at the same
    // point, after both sides have succeeded, so they have equal lengths and index i means the
    // same completed round in both. That is why the code below asks only sq whether there is
    // anything to report.
    std::vector<double> sq, lua;
    // Overwritten by each successful run, so after the loop it holds the value of the last one,
    // and that is the value compared. This is enough because a program's result does not change
    // between rounds: its seeds are fixed numbers set at its start, and it reads no clock or other
    // outside input that enters the result.
    SQInteger sqResult = 0;
    // The integer the Lua program wrote in front of its time. Each Lua text prints it with %d,
    // which Lua accepts only for a number with an exact integer value, so one plain / in a total
    // could turn a correct sum into an error there. The seed step (seed * 1103 + 12345) % 65536
    // reaches at most 65535 * 1103 + 12345 = 72297450 before the remainder, so it does not
    // overflow 32-bit integers and runs alike in both languages.
    long long luaResult = 0;
    // The registration asks for one iteration, so this body runs once and the rounds are counted
    // by the inner loop. Without that fixed count the library would choose the number of
    // iterations by how long they take, and would repeat the whole set of rounds. The lists are
    // declared outside, so with more iterations the samples of all of them would be gathered
    // together.
    for (auto _ : state) {
      // The two sides are run in turn within a round, rather than all Squirrel runs first and all
      // Lua runs afterwards. A slow spell of the machine, such as another process starting or the
      // processor lowering its speed, then falls on neighbouring samples of both sides instead of
      // on one side only.
      for (int r = 0; r < rounds; r++) {
        // Both start as the failure mark, so a side that for some reason were not run would be
        // treated as failed and not as having taken no time.
        double s = -1, l = -1;
        // Even rounds start with Squirrel and odd ones with Lua: round 0 is Squirrel then Lua,
        // round 1 Lua then Squirrel. Whatever going first costs or gains, for example finding the
        // processor's caches filled by the other interpreter, is thereby shared nearly evenly. The
        // variables s and l name the side and not the position, so the code after the branches
        // need not know the order.
        if (r % 2 == 0) {
          // Runs inside this process and on this thread, using the closure compiled above. The
          // call leaves the stack as it found it when it succeeds, which is what allows the same
          // line to be reached again two rounds later without preparing anything.
          s = RunSquirrelOnce(v, sqResult);
          // Runs the command built above and so reads the temporary file again in each round,
          // which is why the file may not be deleted before the loop ends. The time wanted is the
          // one the script measured around its own work, so starting the interpreter and reading
          // the file are not in it. Lua is run even if the Squirrel call just before failed; both
          // outcomes are judged together below.
          l = RunLuaCommand(command, luaResult);
        } else {
          // The same two calls as in the other branch, in the opposite order. A change to the
          // arguments of one branch has to be made in the other as well, or the even and odd
          // rounds would measure different things and the median would mix them.
          l = RunLuaCommand(command, luaResult);
          // The result goes into the same variable as in the even rounds, so the comparison after
          // the loop does not depend on which branch ran last. With 21 rounds the last is round
          // 20, an even one.
          s = RunSquirrelOnce(v, sqResult);
        }
        // Tested before anything is stored, so a round in which only one side succeeded adds to
        // neither list and the two keep equal lengths. A time of exactly 0 passes, since only
        // negative values mean failure.
        if (s < 0 || l < 0) {
          // Squirrel is named first, so if both sides failed the message is about the script: s =
          // -1 and l = -1 gives "the script failed". The Lua message has to cover two cases,
          // because a missing program and a Lua error look the same from here once standard error
          // has been thrown away. To learn more, run the Lua text by hand without the redirection.
          state.SkipWithError(s < 0 ? "the script failed" : "lua5.4 is not installed or failed");
          // Leaves only the loop over the rounds. The state loop around it then ends because a
          // single iteration was registered, and control goes on to the comparison, the closing of
          // the VM and the deletion of the file. A return here would skip that cleaning up.
          break;
        }
        // Seconds to milliseconds, as the counters' names promise: 0.0125 is stored as 12.5.
        sq.push_back(s * 1e3);
        // The same factor as for Squirrel. The ratio of the medians is right only as long as both
        // lists use one unit.
        lua.push_back(l * 1e3);
      }
    }
    // Comes before any time is reported, since times of programs that did different work cannot be
    // compared. Equality needs care in the scripts. Tables are walked in an order each language
    // chooses, so what is taken from such a walk is a sum that does not depend on order. Sorting
    // functions settle ties, by name in menu_filter and achievements, because the two sorts may
    // place equal items differently. With no completed round both branches are skipped, and the
    // earlier error message stands.
    if (!sq.empty() && sqResult != luaResult)
      state.SkipWithError("the two interpreters computed different results");
    else if (!sq.empty()) {
      // Each side is sorted by itself, so the pairing of rounds ends here: the smallest Squirrel
      // time and the smallest Lua time may come from different rounds. Both lists are non-empty at
      // this point, as SpreadOf requires, because they are filled together and sq has just been
      // tested.
      Spread a = SpreadOf(sq), b = SpreadOf(lua);
      // The run least disturbed by other work, and so the nearest to what the program costs by
      // itself, since disturbances such as emptied caches add to processor time far more readily
      // than they take from it. Set as a plain value, the counter is printed as it is, without
      // being divided by the iterations or by the time.
      state.counters["sq_min_ms"] = a.min;
      // The figure to compare between two builds of the interpreter. With 21 rounds up to ten of
      // them can be slowed down and the median is still one of the undisturbed ones.
      state.counters["sq_med_ms"] = a.median;
      // Of use mainly next to the median: when the maximum is far above it, for example 30 against
      // 12, some rounds were disturbed, and a small change in the median should not be trusted
      // before the benchmark has been run again. It takes only one slow round to raise this value.
      state.counters["sq_max_ms"] = a.max;
      // Comes from the time the Lua script measured with os.clock(), which counts the processor
      // time of its own process, while Squirrel's comes from ThreadSeconds around the call. Both
      // leave out the time spent waiting for the processor.
      state.counters["lua_min_ms"] = b.min;
      // The divisor of the ratio below. It is taken over the same rounds as the Squirrel median,
      // so both medians saw the same conditions of the machine.
      state.counters["lua_med_ms"] = b.median;
      // If only this maximum is far from its median and Squirrel's is not, the disturbance hit
      // single Lua runs. The ratio hardly feels that, as it uses the medians alone.
      state.counters["lua_max_ms"] = b.max;
      // Squirrel's median over Lua's, so a value below 1 means Squirrel used less processor time:
      // 9 ms against 12 ms gives 0.75, and 18 ms against 12 ms gives 1.5. It is the ratio of two
      // medians and not the median of the ratios of single rounds. The two can differ: rounds of 2
      // against 1, 3 against 4 and 10 against 5 have the medians 3 and 4 and so 0.75, while their
      // own ratios 2, 0.75 and 2 have the median 2.
      state.counters["x_lua_med"] = a.median / b.median;
      // Counters are doubles, and the programs keep their results below 1000000000, so the
      // conversion is exact. The value stays the same from one run of the benchmark to the next as
      // long as the program's text does. If it changes after work on the interpreter alone, the
      // interpreter now computes something else, even if the times look good.
      state.counters["sq_result"] = double(sqResult);
      // Equal to the Squirrel value whenever this line is reached, because a difference took the
      // branch above and set no counters. Getting there depends on small things in the scripts.
      // One is error("missing " .. key, 0) in save_parse: the level 0 keeps Lua from putting the
      // file and line in front of the message, whose length is added to the total. Another is the
      // 0.25 added in gallery before cutting to an integer, so that a product of 75 that comes out
      // slightly low is not cut to 74.
      state.counters["lua_result"] = double(luaResult);
      // getloadavg fills an array with up to three averages, over 1, 5 and 15 minutes, and the
      // count passed to it says how many are wanted. One element is enough for the first, and
      // asking for more would write past the end of this array.
      double load[1] = {0};
      // The call returns how many values it filled in, or -1 when the system cannot tell. In that
      // case the counter is left out rather than shown as 0, which would read as an idle machine.
      // The average looks back over about a minute and counts this benchmark's own work too, so it
      // need not be near 0 even if nothing else was running. It is read after the last round, so
      // it mostly describes the time of the measurement.
      if (getloadavg(load, 1) == 1) state.counters["load1"] = load[0];
    }
  }
  // Placed after both branches, so a failed compilation, a failed round and a completed run all
  // come through here. It releases the compiled closure still lying on the stack together with the
  // classes and library functions in the root table. Nothing after this line may use v.
  sq_close(v);
  // Only now, because the Lua command opened the file by its name in each round. The array still
  // holds the name mkstemps wrote into it.
  unlink(path);
}

// Adds one benchmark per program, named by its entry, such as UiVsLua/buttons. Registering in a
// loop means that a new entry in kPrograms needs no further line here. It has to run before the
// library starts its benchmarks, since only what is registered by then is run. The result exists
// so that the call can initialise a variable.
int Register() {
  // The loop variable must be a reference. Its address is handed to the library and used by Rounds
  // much later, and through the reference it is the address of the array's own element. With a
  // copy as loop variable, the address would be that of a local which is gone after each step. The
  // single iteration set on each benchmark goes with the loop in Rounds, which repeats the work
  // itself, 21 times by the argument.
  for (const Program& p : kPrograms)
    benchmark::RegisterBenchmark((std::string("UiVsLua/") + p.name).c_str(), Rounds, &p)
        ->Arg(21)->Iterations(1)->Unit(benchmark::kMillisecond);
  // The value has no meaning; it only gives the variable below something to be initialised with.
  return 0;
}
// Its initialiser is what makes the registration happen, as part of the static initialisation of
// this program; the variable itself is not read afterwards. It has to stay below kPrograms, which
// Register walks through. Removing it as unused would leave the code compiling but take every
// UiVsLua benchmark out of the list.
const int registered = Register();

}  // namespace
