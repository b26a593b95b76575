// Compiled scripts on the machine against Lua 5.4 (the "lua5.4" program, when installed), the
// same algorithm in each, written two ways. As functions with locals: recursive fib(30); a
// sieve of primes below 50,000 in a global array, 40 times; a nested arithmetic loop of 50
// million steps. As scenario code is written, label code at the top level with global
// variables and global arrays, `%` and `/`: an iterative fib mod 1,000,000 (20,000 x 90 steps),
// the same sieve, and the nested loop with a division and a remainder (20 million steps),
// against the same algorithm written in Lua as Lua is best written (locals). Where a program can be written in Lua 5.1 (no bitwise
// operators, no integer division), also against LuaJIT's interpreter ("luajit -joff", when
// installed). Also the compile speed of a generated 20,000-line source.
//
// A second set of scenario-shaped programs (event_heap, flag_keys, calendar, line_lookup, bonds)
// was written after the machine was tuned to the first and is kept as it was written: functions
// with locals and while loops, and flags found by keys made with sprintf. A third set
// (dialogue, inventory) was written after the machine was tuned to the second: states named by
// text and compared word by word, and items counted by names made with sprintf. A fourth set
// (speakers, route_flags, sprite_tween) was written after the machine was tuned to the third:
// names copied, compared and written with sprintf, flags joined with && and ||, and small
// fixed-point arithmetic in functions with a while loop. A fifth set (save_slots,
// message_queue, choice_history) was written after the machine was tuned to the fourth.
// A sixth set (command_parser, party_battle, holidays) was written after the machine was tuned
// to the fifth: words of command lines hashed a character at a time, records of fighters in a
// global array of structures with status flags in bits, and dates made into keys with sprintf.
// A seventh set (affection, word_wrap, skill_checks) was written after the machine was tuned to
// the sixth, before the tuning that followed. An eighth set (backlog_ring, schedules,
// voice_cache) was written after the machine was tuned to the seventh, before the tuning that
// followed: a backlog in a ring of records searched backwards, characters' daily schedules found
// by a scan in a function, and voice names made with sprintf kept in a cache, most recent first.
// A ninth set (stat_growth, bgm_playlist, clock_texts, name_entry) was written after the machine was tuned
// to the eighth, before the tuning that followed: characters' stats grown at level-ups by calls
// with four arguments, a playlist shuffled by swaps and put back with memcpy, and times written
// with sprintf and read back with sscanf (into one-cell arrays: `&` gives no address a native
// can use), and names made of syllables with strcpy and strcat, measured and checked against
// reserved names. A tenth set (quest_log, map_flood, mail_inbox, choice_tree) was written after the
// machine was tuned to the ninth, before the tuning that followed: quests stepped by a ladder of ifs
// in a function, a flood fill over a map with a queue, mail subjects made with sprintf kept in an
// inbox, and a tree of choices walked by a recursive function. An eleventh set (tag_scan,
// relation_paths, save_checksum, score_ranking) was written after the machine was tuned to the
// tenth, before the tuning that followed: lines of text read a unit at a time through a small
// function and their tags skipped, the shortest chains of introductions between characters in a
// two-dimensional array, a save image's checksum, and a minigame's high scores kept in order.
// A twelfth set (weighted_pick, quick_sort, sprite_layers, cutscene_ops) was written after the
// machine was tuned to the eleventh, before the tuning that followed: random events drawn by
// weight through a binary search, characters ranked by a recursive quicksort, sprites moved,
// clipped and kept in drawing order as records, and a cutscene's commands run from arrays by a
// small interpreter in a function. A thirteenth set (anim_keys, achievements, expressions,
// damage_calls) was written after the machine was tuned to the twelfth, before the tuning that
// followed: keyframes interpolated through a scan in a function, flags kept in bits read through
// small functions, counts in arrays inside records, and calls nested three deep. A fourteenth set
// (line_breaks, save_pack, route_dfs, weather_grid) was written after the machine was tuned to
// the thirteenth, before the tuning that followed: lines broken by width, a save packed into
// bytes, routes counted by a recursive walk and a grid of neighbours counted. A fifteenth set
// (rle_codec, lip_sync, bezier_camera, cast_sort) was written after the machine was tuned to the
// fourteenth, before the tuning that followed: a picture's rows run-length coded and decoded with
// while loops joined by &&, a mouth's shape picked from a moving average through a ladder of
// ifs, a camera moved along cubic curves by calls nested three deep, and the cast ranked by an
// insertion sort over records compared and swapped field by field in functions. A sixteenth set
// (story_tree, kerning, save_diff, music_queue) was written after the machine was tuned to the
// fifteenth, before the tuning that followed: a tree of choices built as linked lists in arrays and
// walked depth first with a stack of its own, a line measured by a ladder of glyph widths and
// kerning pairs probed in a small table by two keys, a save image compared with the last one
// into runs of differences, and a queue of tracks cross-faded through a function on records. A
// seventeenth set (moods, shop_prices, glyph_atlas, event_timers) was written after the machine
// was tuned to the sixteenth, before the tuning that followed: moods of the cast moved by a ladder
// of ifs on a field of a record copied into a local, with += and -= on fields, prices chosen by
// conditional expressions in a function, glyphs packed into shelves of an atlas, and timers
// counted down in a do-while loop, each firing through its kind with an early return. An
// eighteenth set (thumb_cache, rpn_eval, sprite_hits, aspect_ratios) was written after the machine
// was tuned to the seventeenth, before the tuning that followed: thumbnails kept most recent first
// in a list linked through arrays, expressions in postfix run on a stack of their own through push
// and pop functions, boxes moved and tested pairwise for overlap by a function of four comparisons
// joined with &&, and screen sizes reduced to their ratios by a recursive gcd. A nineteenth set
// (lz_match, bullet_rings, easing, hash_probe, save_titles) was written after the machine was
// tuned to the eighteenth, before the tuning that followed: a save's bytes matched against the
// last 32 positions through a function with a while loop joined by &&, rings of shots moved as
// records and dropped by moving the last one into their place, tweens eased through a function of
// early returns called from a function of early returns, keys kept in a table by open addressing,
// and save titles written with sprintf and measured a character at a time through a small
// function. A twentieth set (card_hands, town_routes, match_three, template_fill,
// stat_clamp) was written after the machine was tuned to the nineteenth, before the tuning that
// followed: hands of cards scored through counts and a ladder of early returns, shortest roads over a town's map
// with the nearest place found by a function, a puzzle grid's runs of three found, cleared and
// refilled, message templates filled with names through a small function called per character,
// and fighters' stats kept in range by small functions of two and three arguments called in
// expressions. A twenty-first set (loot_table, sight_lines, particle_pool, menu_cursor,
// quest_deps) was written after the machine was tuned to the twentieth, before the tuning that
// followed: drops picked from cumulative weights by a binary search in a function, lines of
// sight walked across a map of walls by a function of eight locals, particles taken from and
// given back to a free list linked through an array, a menu's cursor moved over a grid past its
// disabled items in a do-while loop, and quests completed in passes once a function of early
// returns finds their prerequisites done through another.
// A twenty-second set (event_script, calendar_days, score_commas, gacha_pity, bit_flags) was
// written after the machine was tuned to the twenty-first, before the tuning that followed: a
// scene's commands run by a ladder of ifs in the main loop (no function), day numbers made into
// dates by while loops whose conditions call a ladder of early returns through another function,
// scores written with sprintf and read back a unit at a time to put commas between their
// thousands, draws of a gacha whose rates a conditional expression of three arguments gives, and
// route flags kept in bits of cells through small functions.
// A twenty-third set (color_matrix, sorted_names, dice_table, wipe_mask, auto_mode) was written
// after the machine was tuned to the twenty-second, before the tuning that followed: a colour
// matrix of nine cells applied to pixels through a clamping function, names of eight cells sorted
// by insertion through a comparing function of early returns and then found by binary search, a
// histogram of three dice read back by a percentile search, a transition's mask made with
// bitwise operators and counted against a threshold frame by frame, and an auto mode's waits worked
// out per line from its length and its voice through a ladder of clamps.
// A twenty-fourth set (glossary_trie, orbit_sprites, voice_steal, console_scroll, slide_puzzle)
// was written after the machine was tuned to the twenty-third, before the tuning that followed:
// a glossary's terms put in and looked up in a trie kept in an array of child cells, sprites
// turned about a centre in fixed point through a table of sines, sound voices taken from the
// lowest and oldest when every one is busy, a message log of rows in a two-dimensional array
// scrolled up a row per line, and a sliding puzzle moved at random with its distance from solved
// summed through a small function after each move.
// A twenty-fifth set (autotile_masks, font_blit, deck_shuffle, fill_regions, palette_fade) was
// written after the machine was tuned to the twenty-fourth, before the tuning that followed: a
// tile map's neighbour masks made through a function that checks its bounds with || and is called
// four times in one expression, glyphs of eight rows of bits drawn into a frame buffer with
// clipping by a function of nested loops on locals, a deck shuffled through a swap function and
// its neighbours compared through a small one, regions of a map counted by a recursive fill of
// four calls, and a palette faded between two sets of packed colours through functions that take
// the channels apart and mix them.
// A twenty-sixth set (merge_sort, anim_states, affine_chain, spatial_buckets, rhythm_judge) was
// written after the machine was tuned to the twenty-fifth, before the tuning that followed: the
// cast sorted by two keys with a recursive merge sort through a comparing function of early
// returns, characters' animation states stepped through a table of transitions by a function
// that returns early, a chain of fixed-point 3x3 transforms multiplied by a function of three
// nested loops over offsets into one array, sprites put into buckets of a grid as lists linked
// through arrays and tested for nearness against the neighbouring buckets through a small
// function, and a rhythm game's hits judged by a ladder of early returns on a parameter made
// positive in a do-while loop.
// A twenty-seventh set (lcs_choices, tic_tac_toe, bit_reader, buff_ticks, inventory_stack) was
// written after the machine was tuned to the twenty-sixth, before the tuning that followed: two
// players' choice histories compared by a longest common subsequence in a two-dimensional array
// filled through nested conditional expressions, a board game searched by a recursive function
// that places and takes back marks and tests eight lines through && on array reads, symbols of a
// prefix code written into cells bit by bit with shifts and read back through a one-bit function
// in a tree walk, characters' buffs kept as records applied through a ladder of += and -= and
// dropped by moving the last into their place, and an inventory's stacks found by a scan of
// records in a function with && and filled and emptied by += and -= on fields.
// A twenty-eighth set (cond_tree, light_map, ruby_fit, varint_save, stamina_gauges) was written
// after the machine was tuned to the twenty-seventh, before the tuning that followed: scenes'
// unlock conditions built as trees of and, or, not and threshold nodes in arrays by a recursive
// function and evaluated by another, lights spread over a two-dimensional map through an absolute
// value function called three times a cell, ruby text fitted over its base by spreading the
// wider one's spare width across the narrower's characters with a division and its remainder, a
// save's values written as zigzag deltas in bytes of seven bits and read back through functions
// with while loops, and a party's gauges refilled through conditional expressions on fields with
// the dearest affordable skill found by a loop whose condition has &&.
//
// The scenario language evaluates both sides of && and ||. Where a program calls a function (or,
// for line_breaks, tests a character against its set) on the right of &&, its Lua text makes the
// same call before the test, so both sides do the same work: Lua's `and` alone would skip it
// (achievements called check() 95,200 times a run that way against the program's 768,000;
// shop_prices and line_breaks likewise).
//
// The Lua runs time themselves with os.clock() around the work, so start-up is not counted.
// Compare the machine's CPU time with the peers' times over interleaved rounds:
//   --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
// or in turn, round by round, with the ratios taken within each round: --benchmark_filter=^Paired/
// On a machine with other work, run it on one CPU (taskset -c N): the peers start as fresh
// processes, which the kernel places on the idlest CPU, while this process stays where it is, so
// the two sides otherwise run on processors of different speed (on a shared virtual machine one
// CPU was 1.5 times slower than another for seconds at a time).
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "lua_peer.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "script/compiler/compiler.h"
#include "script/natives.h"
#include "script/processor.h"
#include "script/program.h"
#include "script/scope.h"
#include "script/script_memory.h"
#include "system/varne_system.h"

namespace {

// The Lua 5.4 text is also Lua 5.1.
const char kSame[] = "same";

struct Workload {
  const char* name;
  const char16_t* script;
  const char* lua;     // Lua 5.4
  const char* luajit;  // the same in Lua 5.1 for LuaJIT's interpreter, kSame, or null for none
};

// The Lua texts of the scenario-shaped programs below.
const char kRouteLua[] = R"(local love = {} local seed, best, top, events, result = 0, 0, 0, 0, 0
local t0 = os.clock()
for round = 0, 29999 do
  for girl = 1, 6 do love[girl] = 0 end
  seed = round + 1 events = 0
  for day = 1, 120 do
    seed = (seed * 1103 + 12345) % 65536
    local girl = seed % 6 + 1
    if day % 7 == 0 then love[girl] = love[girl] + 3 else love[girl] = love[girl] + 1 end
    if love[girl] > 20 then love[girl] = 20 events = events + 1 end
  end
  best = 1 top = love[1]
  for girl = 2, 6 do if love[girl] > top then best = girl top = love[girl] end end
  result = (result + (best - 1) * 100 + events) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kBattleLua[] = R"(local hp, mp, foe, turn, result = 0, 0, 0, 0, 0
local function damage(atk, def) local d = atk * 2 - def if d < 1 then d = 1 end return d end
local function heal(v, cap) v = v + 7 if v > cap then v = cap end return v end
local function foe_turn() hp = hp - damage(9 + turn % 5, 6) end
local t0 = os.clock()
for battle = 1, 200000 do
  hp = 80 + battle % 40 mp = 40 foe = 300 + battle % 200 turn = 0
  repeat
    turn = turn + 1
    foe = foe - damage(15 + turn % 3, 8)
    if turn % 4 == 0 and mp >= 5 then mp = mp - 5 hp = heal(hp, 100) end
    foe_turn()
  until foe <= 0 or hp <= 0
  result = (result + turn * 3 + hp) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kNamesLua[] = R"(local total = 0
local t0 = os.clock()
for round = 0, 1999 do
  for ch = 1, 12 do
    for n = 0, 39 do
      local name = string.format("ev%02d_%03d", ch, n)
      local path = "cg/" .. name .. ".png"
      total = total + #name + #path
    end
  end
end
io.write(string.format('%d %.6f\n', total, os.clock() - t0))
)";
const char kShopLua[] = R"(local items = {} for i = 1, 40 do items[i] = {id = 0, count = 0, price = 0} end
local gold, found, result = 0, 0, 0
local t0 = os.clock()
for round = 0, 5999 do
  gold = 3000 + round % 100
  for i = 1, 40 do local it = items[i] it.id = ((i - 1) * 7 + round) % 40 it.count = 0 it.price = 10 + ((i - 1) * 13) % 50 end
  for k = 0, 149 do
    local want = (k * 11 + round) % 40
    found = 0
    for i = 1, 40 do if items[i].id == want then found = i break end end
    if found > 0 and gold >= items[found].price then gold = gold - items[found].price items[found].count = items[found].count + 1 end
  end
  for i = 2, 40 do
    local t = items[i]
    local j = i - 1
    while j >= 1 and items[j].count < t.count do items[j + 1] = items[j] j = j - 1 end
    items[j + 1] = t
  end
  result = (result + items[1].id * items[1].count + gold) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kTextLua[] = R"(local text = {} local seed, t, col, lines, result = 7, 0, 0, 0, 0
for i = 1, 400 do
  seed = (seed * 1103 + 12345) % 65536
  local c = seed % 16
  if c == 0 then text[i] = 10 elseif c == 1 then text[i] = 12290 elseif c == 2 then text[i] = 12289 else text[i] = 12354 + c end
end
local t0 = os.clock()
for round = 0, 19999 do
  t = 0 col = 0 lines = 0
  for i = 1, 400 do
    local c = text[i]
    if c == 10 then lines = lines + 1 col = 0 t = t + 300
    else
      col = col + 1
      if col >= 24 then lines = lines + 1 col = 0 end
      if c == 12290 then t = t + 400 elseif c == 12289 then t = t + 200 else t = t + 40 + round % 3 end
    end
  end
  result = (result + math.floor(t / 10) + lines) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kFlagsLua[] = R"(local flags = {} local h, count, result = 0, 0, 0
local t0 = os.clock()
for round = 0, 2999 do
  for i = 0, 63 do flags[i] = 0 end
  for n = round % 5, 2047, 3 do flags[n >> 5] = flags[n >> 5] | (1 << (n & 31)) end
  count = 0
  for n = 0, 2047 do if flags[n >> 5] & (1 << (n & 31)) ~= 0 then count = count + 1 end end
  h = 0
  for i = 0, 63 do h = (h * 31 + (flags[i] & 65535)) & 16777215 end
  result = (result + count + h % 1000) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kFlags51Lua[] = R"(local band, bor, lshift, rshift = bit.band, bit.bor, bit.lshift, bit.rshift
local flags = {} local h, count, result = 0, 0, 0
local t0 = os.clock()
for round = 0, 2999 do
  for i = 0, 63 do flags[i] = 0 end
  for n = round % 5, 2047, 3 do flags[rshift(n, 5)] = bor(flags[rshift(n, 5)], lshift(1, band(n, 31))) end
  count = 0
  for n = 0, 2047 do if band(flags[rshift(n, 5)], lshift(1, band(n, 31))) ~= 0 then count = count + 1 end end
  h = 0
  for i = 0, 63 do h = band(h * 31 + band(flags[i], 65535), 16777215) end
  result = (result + count + h % 1000) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kFlowLua[] = R"(local state, steps, a, b = 0, 0, 1, 2
local visits = {} for i = 0, 3 do visits[i] = 0 end
local t0 = os.clock()
::dispatch::
steps = steps + 1
visits[state] = visits[state] + 1
if state == 0 then goto s_morning end
if state == 1 then goto s_school end
if state == 2 then goto s_club end
goto s_night
::s_morning:: a = (a * 3 + steps) % 1009 if a % 2 ~= 0 then state = 1 else state = 2 end goto next
::s_school:: b = (b + a) % 997 state = 2 + b % 2 goto next
::s_club:: a = a + b % 7 state = 3 goto next
::s_night:: b = (b + a * 5) % 1013 state = 0 goto next
::next::
if steps < 3000000 then goto dispatch end
io.write(string.format('%d %.6f\n', (a + b + visits[0] + visits[3]) % 1000000, os.clock() - t0))
)";

// Scenario-shaped programs of a second set, written after the first was tuned: functions with
// locals and while loops as a writer keeps them in a library, and keys of flags built with
// sprintf. Their Lua texts are written as Lua is best written (tables keyed by strings, locals).
// HALF(x) in these texts halves x: x // 2 in Lua 5.4, floor(x / 2) in Lua 5.1; IDIV(x, k)
// divides x by k the same way (x and k not negative, so that it is also C's division).
std::string Divisions(const std::string& t, bool lua51) {
  std::string s;
  for (size_t at = 0;;) {
    size_t h = std::min(t.find("HALF(", at), t.find("IDIV(", at));
    s += t.substr(at, h - at);
    if (h == std::string::npos) return s;
    size_t end = h + 5, comma = std::string::npos;
    for (int depth = 1; depth; ++end) {
      depth += t[end] == '(' ? 1 : t[end] == ')' ? -1 : 0;
      if (depth == 1 && t[end] == ',') comma = end;
    }
    std::string x = t.substr(h + 5, end - 1 - (h + 5)), k = "2";
    if (t[h] == 'I') {
      x = t.substr(h + 5, comma - (h + 5));
      k = "(" + Divisions(t.substr(comma + 1, end - 1 - (comma + 1)), lua51) + ")";
    }
    x = Divisions(x, lua51);
    s += lua51 ? "floor((" + x + ") / " + k + ")" : "(" + x + ") // " + k;
    at = end;
  }
}
std::string Halves(const char* text, bool lua51) {
  return (lua51 ? "local floor = math.floor\n" : "") + Divisions(text, lua51);
}
// A timeline of timed events in a binary heap: pushes and pops sift in while loops.
const char kHeapLua[] = R"(local heap, size = {}, 0
local function push(v)
  size = size + 1
  local i = size
  while i > 1 do
    local parent = HALF(i)
    local p = heap[parent]
    if p <= v then break end
    heap[i] = p i = parent
  end
  heap[i] = v
end
local function pop()
  local top = heap[1]
  local v = heap[size] size = size - 1
  local n, i = size, 1
  while true do
    local child = i * 2
    if child > n then break end
    if child < n and heap[child + 1] < heap[child] then child = child + 1 end
    if heap[child] >= v then break end
    heap[i] = heap[child] i = child
  end
  heap[i] = v
  return top
end
local seed, result = 1, 0
local t0 = os.clock()
for round = 0, 3999 do
  for k = 1, 200 do seed = (seed * 1103 + 12345) % 65536 push(seed % 10000 + round) end
  for k = 1, 200 do result = (result * 7 + pop()) % 1000000 end
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
// Flags named by text: a key made with sprintf, set on some rounds and read on every one.
const char kFlagKeysLua[] = R"(local flags = {} local result = 0
local t0 = os.clock()
for round = 0, 899 do
  for ch = 1, 8 do
    for n = 0, 49 do
      if (n + round) % 3 == 0 then flags[string.format("f%02d_%03d", ch, n)] = round % 100 + 1 end
    end
  end
  local count = 0
  for ch = 1, 8 do
    for n = 0, 59 do
      local v = flags[string.format("f%02d_%03d", ch, n)]
      if v then count = count + v end
    end
  end
  result = (result + count) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
// A calendar walked day by day: small functions with arguments and locals.
const char kCalendarLua[] = R"(local function leap(y)
  if y % 400 == 0 then return 1 end
  if y % 100 == 0 then return 0 end
  if y % 4 == 0 then return 1 end
  return 0
end
local function month_days(y, m)
  if m == 2 then return 28 + leap(y) end
  if m == 4 or m == 6 or m == 9 or m == 11 then return 30 end
  return 31
end
local function weight(dow, d)
  local w = 1
  if dow == 0 or dow == 6 then w = 3 end
  if d == 13 and dow == 5 then w = w + 10 end
  return w
end
local result = 0
local t0 = os.clock()
for round = 0, 59 do
  local dow, total = 1, 0
  for y = 1900, 2099 do
    for m = 1, 12 do
      local days = month_days(y, m)
      for d = 1, days do
        total = total + weight(dow, d)
        dow = (dow + 1) % 7
      end
    end
  end
  result = (result + total + round) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
// Lines looked up by id in a sorted table: a binary search in a function.
const char kLookupLua[] = R"(local ids = {} for i = 1, 1000 do ids[i] = (i - 1) * 7 + 3 end
local function find(id)
  local lo, hi = 1, 1000
  while lo <= hi do
    local mid = HALF(lo + hi)
    local v = ids[mid]
    if v == id then return mid - 1 end
    if v < id then lo = mid + 1 else hi = mid - 1 end
  end
  return -1
end
local seed, result = 5, 0
local t0 = os.clock()
for k = 0, 599999 do
  seed = (seed * 1103 + 12345) % 65536
  result = (result + find(seed % 7100)) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kHeap54 = Halves(kHeapLua, false), kHeap51 = Halves(kHeapLua, true);
const std::string kLookup54 = Halves(kLookupLua, false), kLookup51 = Halves(kLookupLua, true);
// Affection between characters: a matrix updated in a function, each pair's change by rules.
const char kBondsLua[] = R"(local bond = {} for a = 1, 12 do bond[a] = {} end
local function step(round)
  local moved = 0
  for a = 1, 12 do
    local row = bond[a]
    for b = 1, 12 do
      if a ~= b then
        local v = row[b]
        local w = bond[b][a]
        if v > w then v = v - 1 moved = moved + 1 elseif v < w then v = v + 2 moved = moved + 1 end
        if (a + b + round) % 5 == 0 then v = v + 3 end
        if v > 100 then v = 100 end
        row[b] = v
      end
    end
  end
  return moved
end
local result = 0
local t0 = os.clock()
for game = 0, 999 do
  for a = 1, 12 do for b = 1, 12 do bond[a][b] = (a * 7 + b * 3 + game) % 50 end end
  for round = 0, 29 do result = (result + step(round)) % 1000000 end
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
// A third set, written after the machine was tuned to the second: a dialogue walked as a state
// machine whose states are named by text, and a bag of items counted by name.
const char kDialogueLua[] = R"(local visits = {} for s = 0, 5 do visits[s] = 0 end
local seed, result, mood, at = 11, 0, 0, 0
local t0 = os.clock()
for round = 0, 99999 do
  local state = "greet"
  mood = round % 5
  for steps = 0, 11 do
    seed = (seed * 1103 + 12345) % 65536
    if state == "greet" then
      at = 0
      if mood > 2 then state = "tease" else state = "ask" end
    elseif state == "ask" then
      at = 1
      if seed % 3 == 0 then state = "sulk" else state = "tease" end
      mood = mood + 1
    elseif state == "tease" then
      at = 2
      if mood > 3 then state = "make_up" else state = "ask" end
      mood = mood + 2
    elseif state == "sulk" then
      at = 3 state = "make_up" mood = mood - 3
    elseif state == "make_up" then
      at = 4
      if seed % 2 == 1 then state = "bye" else state = "greet" end
    else
      at = 5 state = "greet" mood = 0
    end
    visits[at] = visits[at] + 1
  end
  result = (result + (mood + 100) * 7 + at) % 1000000
end
result = (result + visits[0] + visits[5] * 3) % 1000000
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kInventoryLua[] = R"(local bag, used = {}, 0
local seed, result, total = 3, 0, 0
local t0 = os.clock()
for round = 0, 2999 do
  for name in pairs(bag) do bag[name] = nil end
  used = 0 total = 0
  for k = 0, 59 do
    seed = (seed * 1103 + 12345) % 65536
    local name = string.format("it%03d", seed % 24)
    if seed % 4 == 0 then
      local n = 1 + seed % 3
      local c = bag[name]
      if c and c >= n then
        c = c - n
        if c == 0 then bag[name] = nil used = used - 1 else bag[name] = c end
        total = total + 1
      end
    else
      local c = bag[name]
      if not c then c = 0 used = used + 1 end
      bag[name] = c + 1 + seed % 5
    end
  end
  result = (result + total * 31 + used) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";

// A fourth set, written after the machine was tuned to the third: a backlog's speakers named by
// text (copied, compared with the line before, found in the cast, and written into lines with
// sprintf), a route chosen by flags joined with && and ||, and sprites eased in fixed point with
// an integer square root.
const char kSpeakersLua[] = R"(local cast = {"akane", "yui", "mio", "sensei", "haru", "kei", "rin", "teacher"}
local index = {} for i = 1, 8 do index[cast[i]] = i - 1 end
local said = {} for i = 0, 7 do said[i] = 0 end
local seed, result = 9, 0
local t0 = os.clock()
for round = 0, 1999 do
  local prev = ""
  local switches, total = 0, 0
  for n = 0, 99 do
    seed = (seed * 1103 + 12345) % 65536
    local who = cast[seed % 8 + 1]
    if who ~= prev then
      switches = switches + 1
      total = total + #string.format("[%s]", who)
      prev = who
    end
    total = total + #string.format("%s: line %d of %d", who, n, round)
    local at = index[who]
    said[at] = said[at] + 1
  end
  result = (result + switches * 1000 + total + said[round % 8]) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kRouteFlagsLua[] = R"(local ends = {} for i = 0, 3 do ends[i] = 0 end
local seed, result = 5, 0
local t0 = os.clock()
for round = 0, 29999 do
  local met_akane, met_yui, festival = false, false, false
  local gift, rival = 0, 0
  for day = 1, 30 do
    seed = (seed * 1103 + 12345) % 65536
    local choice = seed % 8
    local rain = IDIV(seed, 8) % 4 == 0
    if choice == 0 and not rain then met_akane = true end
    if choice == 1 or (choice == 2 and day > 10) then met_yui = true end
    if met_akane and choice >= 5 and gift < 5 then gift = gift + 1 end
    if day == 20 and (met_akane or met_yui) and not rain then festival = true end
    if met_yui and not met_akane and choice == 7 then rival = rival + 1 end
    if rival > 3 and gift > 0 then gift = gift - 1 end
  end
  local route
  if met_akane and gift >= 3 and festival then route = 0
  elseif met_yui and (rival < 2 or festival) and gift < 4 then route = 1
  elseif met_akane or met_yui then route = 2
  else route = 3 end
  ends[route] = ends[route] + 1
  result = (result + route * 7 + gift + rival) % 1000000
end
result = (result + ends[0] * 3 + ends[1] * 5 + ends[3]) % 1000000
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kTweenLua[] = R"(local function isqrt(v)
  if v < 2 then return v end
  local x, y = v, IDIV(v + 1, 2)
  while y < x do x = y y = IDIV(x + IDIV(v, x), 2) end
  return x
end
local function ease(a, b, t, d)
  local h = IDIV(d, 2)
  if t < h then return a + IDIV((b - a) * t * t, 2 * h * h) end
  local u = d - t
  return b - IDIV((b - a) * u * u, 2 * h * h)
end
local result = 0
local t0 = os.clock()
for round = 0, 299 do
  local total = 0
  for s = 0, 15 do
    local x0 = s * 40
    local x1 = x0 + 200 + (s * 37 + round) % 300
    for t = 0, 60 do
      local x = ease(x0, x1, t, 60)
      local y = 120 - IDIV((t - 30) * (t - 30) * 120, 900)
      total = total + isqrt(x * x + y * y)
    end
  end
  result = (result + total) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
// A fifth set, written after the machine was tuned to the fourth: save slots summarized with
// sprintf and compared with the new summary, a message queue in a ring buffer fed and drained by
// small functions, and a history of choices searched backwards for the last pick of a scene.
const char kSaveSlotsLua[] = R"(local slots, mins = {}, {}
local seed, result = 17, 0
local function summarize(chapter, minutes) return string.format("Ch%d %02d:%02d", chapter, IDIV(minutes, 60), minutes % 60) end
local t0 = os.clock()
for round = 0, 1999 do
  for at = 0, 11 do slots[at] = summarize(0, 0) mins[at] = -1 end
  local same = 0
  for k = 0, 49 do
    seed = (seed * 1103 + 12345) % 65536
    local chapter = 1 + seed % 4
    local minutes = IDIV(seed, 4) % 8 * 15 + chapter
    local text = summarize(chapter, minutes)
    for at = 0, 11 do if slots[at] == text then same = same + 1 end end
    local s = seed % 12
    slots[s] = text mins[s] = minutes
  end
  local newest = 0
  for at = 1, 11 do if mins[at] > mins[newest] then newest = at end end
  result = (result + same * 13 + newest * 7 + mins[newest]) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kMessageQueueLua[] = R"(local queue, who, lens, said = {}, {}, {}, {}
local head, count = 0, 0
local function push(id, speaker)
  if count == 16 then return false end
  local at = (head + count) % 16
  queue[at] = id who[at] = speaker
  count = count + 1
  return true
end
local function pop()
  if count == 0 then return -1 end
  local id = queue[head]
  said[who[head]] = said[who[head]] + 1
  head = (head + 1) % 16
  count = count - 1
  return id
end
local function showTime(id)
  local n = lens[id]
  if n > 40 then return 120 + (n - 40) end
  return n * 3
end
for i = 0, 63 do lens[i] = (i * 29 + 7) % 61 + 3 end
local seed, result = 23, 0
local t0 = os.clock()
for round = 0, 2999 do
  head = 0 count = 0
  local shown, wait, dropped = 0, 0, 0
  for i = 0, 3 do said[i] = 0 end
  for tick = 0, 199 do
    seed = (seed * 1103 + 12345) % 65536
    if seed % 3 ~= 0 then if not push(seed % 64, IDIV(seed, 64) % 4) then dropped = dropped + 1 end end
    if wait > 0 then wait = wait - 1
    else
      local id = pop()
      if id >= 0 then wait = IDIV(showTime(id), 20) shown = shown + 1 end
    end
  end
  result = (result + shown * 17 + dropped * 3 + said[round % 4] + count) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kChoiceHistoryLua[] = R"(local hc, hs, hp = {}, {}, {}
local count = 0
local function lastPick(chapter, scene)
  local i = count - 1
  while i >= 0 do
    if hc[i] == chapter and hs[i] == scene then return hp[i] end
    i = i - 1
  end
  return -1
end
local function record(chapter, scene, pick)
  hc[count] = chapter hs[count] = scene hp[count] = pick
  count = count + 1
end
local seed, result = 31, 0
local t0 = os.clock()
for round = 0, 999 do
  count = 0
  local agree, fresh = 0, 0
  for step = 0, 199 do
    seed = (seed * 1103 + 12345) % 65536
    local ch = seed % 6
    local sc = IDIV(seed, 6) % 10
    local found = lastPick(ch, sc)
    if found < 0 then fresh = fresh + 1
    elseif found == IDIV(seed, 60) % 3 then agree = agree + 1 end
    record(ch, sc, IDIV(seed, 60) % 3)
  end
  result = (result + agree * 11 + fresh * 3 + count) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kRouteFlags54 = Halves(kRouteFlagsLua, false), kRouteFlags51 = Halves(kRouteFlagsLua, true);
const std::string kTween54 = Halves(kTweenLua, false), kTween51 = Halves(kTweenLua, true);
const std::string kSaveSlots54 = Halves(kSaveSlotsLua, false), kSaveSlots51 = Halves(kSaveSlotsLua, true);
const std::string kMessageQueue54 = Halves(kMessageQueueLua, false), kMessageQueue51 = Halves(kMessageQueueLua, true);
const std::string kChoiceHistory54 = Halves(kChoiceHistoryLua, false), kChoiceHistory51 = Halves(kChoiceHistoryLua, true);
// A sixth set, written after the machine was tuned to the fifth: a text adventure's parser
// splitting command lines made with sprintf into words (a character at a time, each word
// hashed and found in the vocabulary), a party's battle turns over records of fighters with
// damage formulas and status flags in bits, and an event calendar walked day by day, each day's
// date made into a key with sprintf and looked up among the holidays.
// BAND(x, k) and BOR(x, k) in these texts are x & k and x | k (bit.band and bit.bor in Lua 5.1).
std::string BitOps(const std::string& t, bool lua51) {
  std::string s = lua51 ? "local band, bor = bit.band, bit.bor\n" : "";
  for (size_t at = 0;;) {
    size_t h = std::min(t.find("BAND(", at), t.find("BOR(", at));
    s += t.substr(at, h - at);
    if (h == std::string::npos) return s;
    size_t open = t.find('(', h), end = open + 1, comma = std::string::npos;
    for (int depth = 1; depth; ++end) {
      depth += t[end] == '(' ? 1 : t[end] == ')' ? -1 : 0;
      if (depth == 1 && t[end] == ',') comma = end;
    }
    std::string x = t.substr(open + 1, comma - open - 1), k = t.substr(comma + 1, end - 1 - (comma + 1));
    bool band = t[h + 1] == 'A';
    s += lua51 ? (band ? "band(" : "bor(") + x + "," + k + ")" : "((" + x + ")" + (band ? " & " : " | ") + "(" + k + "))";
    at = end;
  }
}
const char kParserLua[] = R"(local verbs = {"look", "take", "drop", "open", "talk", "give", "use", "push"}
local nouns = {"door", "key", "lamp", "box", "girl", "book", "coin", "north"}
local vindex, nindex = {}, {}
for i = 1, 8 do vindex[verbs[i]] = i - 1 nindex[nouns[i]] = i - 1 end
local format = string.format
local seed, result = 19, 0
local t0 = os.clock()
for round = 0, 199 do
  for k = 0, 499 do
    seed = (seed * 1103 + 12345) % 65536
    local vw, nw = verbs[IDIV(seed, 256) % 8 + 1], nouns[IDIV(seed, 2048) % 8 + 1]
    if IDIV(seed, 16) % 16 == 5 then vw = "xyzzy" end
    local form = IDIV(seed, 32) % 4
    local line
    if form == 0 then line = format("%s %s", vw, nw)
    elseif form == 1 then line = format("%s the %s", vw, nw)
    elseif form == 2 then line = format("  %s at  the %s ", vw, nw)
    else line = format("%s %s now please", vw, nw) end
    local verb, noun, extra, n = -1, -1, 0, 0
    for w in line:gmatch("%S+") do
      if w ~= "the" and w ~= "at" then
        if n == 0 then verb = vindex[w] or -1
        elseif n == 1 then noun = nindex[w] or -1
        else extra = extra + 1 end
        n = n + 1
      end
    end
    result = (result * 3 + (verb + 2) * 17 + (noun + 2) * 5 + extra) % 1000000
  end
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kPartyLua[] = R"(local party = {} for i = 0, 7 do party[i] = {} end
local order = {}
local seed, result = 41, 0
local function rnd(n) seed = (seed * 1103 + 12345) % 65536 return IDIV(seed, 16) % n end
local function target(side)
  local best, low = -1, 100000
  for i = 0, 7 do
    local f = party[i]
    if IDIV(i, 4) ~= side and f.hp > 0 and f.hp < low then best = i low = f.hp end
  end
  return best
end
local function damage(a, t)
  local atk = party[a].atk
  local d = IDIV(atk * atk, atk + party[t].def) + rnd(8) - 3
  if BAND(party[t].status, 4) ~= 0 then d = HALF(d) end
  if rnd(16) == 0 then d = d * 2 end
  if d < 1 then d = 1 end
  return d
end
local function act(a)
  local f = party[a]
  local s = f.status
  if BAND(s, 2) ~= 0 then f.status = BAND(s, 5) return end
  if BAND(s, 1) ~= 0 then
    f.hp = f.hp - (IDIV(f.maxhp, 16) + 1)
    if f.hp <= 0 then f.hp = 0 return end
  end
  f.status = BAND(f.status, 3)
  if f.hp * 3 < f.maxhp and f.mp >= 6 then
    f.mp = f.mp - 6
    f.hp = f.hp + IDIV(f.maxhp, 4)
    if f.hp > f.maxhp then f.hp = f.maxhp end
    return
  end
  if rnd(6) == 0 then f.status = BOR(f.status, 4) return end
  local t = target(IDIV(a, 4))
  if t < 0 then return end
  local g = party[t]
  g.hp = g.hp - damage(a, t)
  if g.hp <= 0 then g.hp = 0 g.status = 0
  else
    if rnd(8) == 0 then g.status = BOR(g.status, 1) end
    if rnd(10) == 0 then g.status = BOR(g.status, 2) end
  end
end
local t0 = os.clock()
for battle = 0, 5999 do
  for i = 0, 7 do
    local f = party[i]
    f.maxhp = 60 + (i * 13 + battle) % 40 f.hp = f.maxhp f.mp = 12 + i % 3 * 6
    f.atk = 12 + (i * 7 + battle) % 9 f.def = 6 + (i * 5 + battle) % 7
    f.spd = 5 + (i * 11 + battle * 3) % 17 f.status = 0
    order[i] = i
  end
  for i = 1, 7 do
    local moving = order[i]
    local j = i - 1
    while j >= 0 and party[order[j]].spd < party[moving].spd do order[j + 1] = order[j] j = j - 1 end
    order[j + 1] = moving
  end
  local turn, alive0, alive1 = 0, 4, 4
  while alive0 > 0 and alive1 > 0 and turn < 40 do
    turn = turn + 1
    for i = 0, 7 do
      local a = order[i]
      if party[a].hp > 0 then act(a) end
    end
    alive0 = 0 alive1 = 0
    for i = 0, 3 do if party[i].hp > 0 then alive0 = alive0 + 1 end end
    for i = 4, 7 do if party[i].hp > 0 then alive1 = alive1 + 1 end end
  end
  result = (result * 7 + turn * 100 + alive0 * 10 + alive1 + party[0].hp) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kHolidaysLua[] = R"(local function month_days(y, m)
  if m == 2 then if y % 4 == 0 then return 29 end return 28 end
  if m == 4 or m == 6 or m == 9 or m == 11 then return 30 end
  return 31
end
local format = string.format
local holiday = {}
local fixed = {1, 1, 5, 3, 5, 5, 8, 15, 12, 24, 12, 25}
for y = 2024, 2025 do
  for i = 1, 11, 2 do holiday[format("%04d-%02d-%02d", y, fixed[i], fixed[i + 1])] = true end
end
local due, period = {}, {}
local result = 0
local t0 = os.clock()
for round = 0, 399 do
  for e = 0, 15 do due[e] = e % 7 + round % 3 period[e] = 3 + (e * 5 + round) % 11 end
  local day, fired, postponed = 0, 0, 0
  for y = 2024, 2025 do
    for m = 1, 12 do
      local days = month_days(y, m)
      for d = 1, days do
        local h = holiday[format("%04d-%02d-%02d", y, m, d)]
        for e = 0, 15 do
          if due[e] == day then
            if h then due[e] = due[e] + 1 postponed = postponed + 1
            else due[e] = day + period[e] fired = fired + 1 end
          end
        end
        day = day + 1
      end
    end
  end
  result = (result * 13 + fired * 7 + postponed) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
// A seventh set, written after the machine was tuned to the sixth and before the next tuning:
// affections decayed and their leader found in a function's loop, words of a generated text
// wrapped at several widths (the text as character codes in both), and skill checks made of
// small functions calling each other.
const char kAffectionLua[] = R"(local aff, locked = {}, {}
local seed, result, total_locks, leader = 17, 0, 0, -1
local function decay(v) return IDIV(v * 97, 100) end
local function find_leader()
  local best, at = -1, -1
  for i = 0, 7 do
    if not locked[i] and aff[i] > best then best = aff[i] at = i end
  end
  return at
end
local t0 = os.clock()
for round = 0, 2999 do
  for c = 0, 7 do aff[c] = 10 + c * 3 locked[c] = false end
  for day = 0, 59 do
    seed = (seed * 1103 + 12345) % 65536
    local c = seed % 8
    aff[c] = aff[c] + 5 + IDIV(seed, 8) % 7
    if day % 7 == 6 then for k = 0, 7 do aff[k] = decay(aff[k]) end end
    leader = find_leader()
    if leader >= 0 and aff[leader] > 80 then
      locked[leader] = true total_locks = total_locks + 1 aff[leader] = 0
    end
  end
  result = (result * 7 + leader + 1 + total_locks) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kWordWrapLua[] = R"(local text, n, seed = {}, 0, 23
local lines, longest, ragged, result = 0, 0, 0, 0
local function make_text()
  local i = 0
  while i < 1900 do
    seed = (seed * 1103 + 12345) % 65536
    local len = 1 + seed % 9
    while len > 0 do text[i] = 97 + (seed + len) % 26 i = i + 1 len = len - 1 end
    text[i] = 32 i = i + 1
  end
  n = i
end
local function wrap(width)
  local i, col, count = 0, 0, 1
  while i < n do
    local word = 0
    while i + word < n and text[i + word] ~= 32 do word = word + 1 end
    if col > 0 and col + 1 + word > width then
      local slack = width - col
      ragged = ragged + slack * slack
      if col > longest then longest = col end
      count = count + 1 col = word
    elseif col > 0 then col = col + 1 + word
    else col = word end
    i = i + word + 1
  end
  if col > longest then longest = col end
  return count
end
local t0 = os.clock()
for round = 0, 199 do
  make_text()
  lines, longest, ragged = 0, 0, 0
  for width = 20, 59, 8 do lines = lines + wrap(width) end
  result = (result * 31 + lines * 7 + longest + ragged) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kSkillChecksLua[] = R"(local stats, mods = {}, {}
local seed, result, crit = 31, 0, 0
local function roll(sides) seed = (seed * 1103 + 12345) % 65536 return 1 + seed % sides end
local function bonus(stat)
  local v = stats[stat]
  if v >= 16 then return 3 end
  if v >= 12 then return 1 end
  if v < 8 then return -1 end
  return 0
end
local function check(stat, dc, adv)
  local a = roll(20)
  if adv then local b = roll(20) if b > a then a = b end end
  if a == 20 then crit = crit + 1 return 2 end
  if a + bonus(stat) + mods[stat] >= dc then return 1 end
  return 0
end
local t0 = os.clock()
for round = 0, 19999 do
  for k = 0, 5 do stats[k] = 6 + (round + k * 5) % 13 mods[k] = (k + round) % 3 - 1 end
  local passed = 0 crit = 0
  for k = 0, 39 do passed = passed + check(k % 6, 8 + k % 11, k % 4 == 0) end
  result = (result * 11 + passed * 5 + crit) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
// The eighth set (see above).
const char kBacklogLua[] = R"(local speaker, voice, len = {}, {}, {}
local head, count = 63, 0
local seed, result = 41, 0
local function add(s, v, l)
  head = (head + 1) % 64
  speaker[head] = s voice[head] = v len[head] = l
  if count < 64 then count = count + 1 end
end
local function last_of(s)
  local back = 0
  while back < count do
    local at = (head - back + 64) % 64
    if speaker[at] == s then return back end
    back = back + 1
  end
  return -1
end
local function voiced_in(span)
  local v = 0
  if span > count then span = count end
  for back = 0, span - 1 do
    if voice[(head - back + 64) % 64] > 0 then v = v + 1 end
  end
  return v
end
local t0 = os.clock()
for round = 0, 2999 do
  head = 63 count = 0
  local total, voiced = 0, 0
  for n = 0, 119 do
    seed = (seed * 1103 + 12345) % 65536
    local sp = seed % 6
    if IDIV(seed, 6) % 3 == 0 then add(sp, n + 1, 10 + seed % 40) else add(sp, 0, 10 + seed % 40) end
    if n % 10 == 9 then
      total = total + last_of((sp + 1 + seed % 5) % 6) + 1
      voiced = voiced + voiced_in(16)
    end
    total = total + len[head] % 7
  end
  result = (result * 3 + total * 5 + voiced) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kSchedulesLua[] = R"(local sched, place = {}, {}
for a = 0, 7 do sched[a] = {} place[a] = {} end
local seed, result = 7, 0
local function where(npc, hour)
  local row = sched[npc]
  local s = 5
  while s > 0 and row[s] > hour do s = s - 1 end
  return place[npc][s]
end
local t0 = os.clock()
for round = 0, 3999 do
  for a = 0, 7 do
    local row, at = sched[a], place[a]
    row[0] = 0 at[0] = a % 3
    for b = 1, 5 do
      seed = (seed * 1103 + 12345) % 65536
      row[b] = row[b - 1] + 1 + seed % 4
      at[b] = IDIV(seed, 4) % 7
    end
  end
  local meet = 0
  for hour = 6, 23 do
    local here = (hour + round) % 7
    for a = 0, 7 do
      if where(a, hour) == here then
        meet = meet + 1
        for b = a + 1, 7 do if where(b, hour) == here then meet = meet + 2 end end
      end
    end
  end
  result = (result * 7 + meet) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kVoiceCacheLua[] = R"(local cache, used = {}, 0
local seed, result = 29, 0
local function find(name)
  for i = 0, used - 1 do if cache[i] == name then return i end end
  return -1
end
local function to_front(i, name)
  while i > 0 do cache[i] = cache[i - 1] i = i - 1 end
  cache[0] = name
end
local t0 = os.clock()
for round = 0, 1999 do
  used = 0
  local hits, misses = 0, 0
  for k = 0, 59 do
    seed = (seed * 1103 + 12345) % 65536
    local name = string.format("v%02d_%04d", seed % 5, IDIV(seed, 5) % 12)
    local at = find(name)
    if at >= 0 then
      hits = hits + 1 to_front(at, name)
    else
      misses = misses + 1
      if used < 8 then used = used + 1 end
      to_front(used - 1, name)
    end
  end
  result = (result * 13 + hits * 100 + misses) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kBacklog54 = Halves(kBacklogLua, false), kBacklog51 = Halves(kBacklogLua, true);
const std::string kSchedules54 = Halves(kSchedulesLua, false), kSchedules51 = Halves(kSchedulesLua, true);
const std::string kVoiceCache54 = Halves(kVoiceCacheLua, false), kVoiceCache51 = Halves(kVoiceCacheLua, true);
const std::string kAffection54 = Halves(kAffectionLua, false), kAffection51 = Halves(kAffectionLua, true);
const std::string kParser54 = Halves(kParserLua, false), kParser51 = Halves(kParserLua, true);
const std::string kParty54 = BitOps(Halves(kPartyLua, false), false), kParty51 = BitOps(Halves(kPartyLua, true), true);

// The ninth set (see above).
const char kGrowthLua[] = R"(local heroes = {}
for i = 0, 5 do heroes[i] = {lv = 1, exp = 0, hp = 0, atk = 0, def = 0, spd = 0, cls = 0} end
local rates = {}
local seed, result, ups = 23, 0, 0
local function rnd(n) seed = (seed * 1103 + 12345) % 65536 return IDIV(seed, 16) % n end
local function need(lv) return lv * lv * 10 + lv * 25 + 40 end
local function grow(base, rate, cap, lucky)
  local gain = 0
  if rnd(100) < rate then gain = 1 + lucky end
  if rnd(100) < IDIV(rate, 3) then gain = gain + 1 end
  base = base + gain
  if base > cap then base = cap end
  return base
end
local function level_up(h)
  local c = h.cls * 4
  local lucky = 0
  if h.lv % 5 == 4 then lucky = 1 end
  h.hp = grow(h.hp, rates[c], 999, lucky * 2)
  h.atk = grow(h.atk, rates[c + 1], 255, lucky)
  h.def = grow(h.def, rates[c + 2], 255, lucky)
  h.spd = grow(h.spd, rates[c + 3], 255, 0)
  h.lv = h.lv + 1
  ups = ups + 1
end
local function gain(h, amount)
  h.exp = h.exp + amount
  while h.lv < 99 and h.exp >= need(h.lv) do
    h.exp = h.exp - need(h.lv)
    level_up(h)
  end
end
local t0 = os.clock()
for c = 0, 15 do rates[c] = 30 + (c * 37) % 60 end
for round = 0, 999 do
  ups = 0
  for i = 0, 5 do
    local h = heroes[i]
    h.lv = 1 h.exp = 0 h.hp = 20 + i h.atk = 5 + i % 3 h.def = 4 + i % 2 h.spd = 6 h.cls = i % 4
  end
  for day = 0, 59 do
    for i = 0, 5 do gain(heroes[i], 30 + rnd(40) + day * 3) end
  end
  for i = 0, 5 do
    local h = heroes[i]
    result = (result + h.lv * 1000 + h.hp + h.atk * 3 + h.def * 5 + h.spd * 7) % 1000000
  end
  result = (result + ups) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kPlaylistLua[] = R"(local list, saved, recent, plays = {}, {}, {}, {}
local seed, result = 31, 0
local function rnd(n) seed = (seed * 1103 + 12345) % 65536 return IDIV(seed, 16) % n end
local function shuffle()
  for i = 15, 1, -1 do
    local j = rnd(i + 1)
    list[i], list[j] = list[j], list[i]
  end
end
local function was_recent(t)
  for i = 0, 3 do if recent[i] == t then return true end end
  return false
end
local t0 = os.clock()
for k = 0, 15 do plays[k] = 0 end
for round = 0, 7999 do
  for k = 0, 15 do list[k] = k end
  for k = 0, 3 do recent[k] = -1 end
  shuffle()
  for k = 0, 15 do saved[k] = list[k] end
  local at, skips = 0, 0
  for n = 0, 39 do
    local track = list[at]
    if was_recent(track) then skips = skips + 1
    else plays[track] = plays[track] + 1 recent[n % 4] = track end
    at = at + 1
    if at == 16 then shuffle() at = 0 end
    if n % 13 == 12 then for k = 0, 15 do list[k] = saved[k] end end
  end
  result = (result * 7 + skips * 31 + plays[round % 16]) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kClockTextsLua[] = R"lua(local seed, result = 37, 0
local t0 = os.clock()
for round = 0, 5999 do
  local total = 0
  for k = 0, 29 do
    seed = (seed * 1103 + 12345) % 65536
    local minutes = seed % 1440
    local text = string.format("Day %d %02d:%02d", k + 1, IDIV(minutes, 60), minutes % 60)
    local d, h, m = string.match(text, "^Day (%d+) (%d+):(%d+)")
    if m then total = total + tonumber(d) * 1440 + tonumber(h) * 60 + tonumber(m) end
  end
  result = (result * 11 + total) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)lua";
const std::string kGrowth54 = Halves(kGrowthLua, false), kGrowth51 = Halves(kGrowthLua, true);
const std::string kPlaylist54 = Halves(kPlaylistLua, false), kPlaylist51 = Halves(kPlaylistLua, true);
const std::string kClockTexts54 = Halves(kClockTextsLua, false), kClockTexts51 = Halves(kClockTextsLua, true);

const char kNameEntryLua[] = R"(local syl = {[0] = "a", "ki", "ra", "yu", "mi", "to", "ha", "ru", "ne", "ko", "sa", "mu", "n", "ta", "ka", "no"}
local reserved, tally = {}, {}
local seed, result = 43, 0
local function make(a, b, c)
  local n = syl[a] .. syl[b]
  if c < 16 then n = n .. syl[c] end
  return n
end
local t0 = os.clock()
reserved[make(0, 1, 2)] = true reserved[make(3, 4, 16)] = true reserved[make(6, 7, 9)] = true
reserved[make(13, 12, 16)] = true reserved[make(10, 14, 0)] = true reserved[make(11, 2, 16)] = true
for k = 0, 15 do tally[k] = 0 end
for round = 0, 499 do
  local good, bad = 0, 0
  for k = 0, 299 do
    seed = (seed * 1103 + 12345) % 65536
    local a, b, c = seed % 16, IDIV(seed, 16) % 16, IDIV(seed, 256) % 20
    if k % 50 == 0 then a, b, c = 6, 7, 9 end
    local name = make(a, b, c)
    local len = #name
    if reserved[name] then bad = bad + 1 else good = good + 1 tally[a] = tally[a] + len end
  end
  result = (result * 3 + good * 100 + bad + tally[round % 16]) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kNameEntry54 = Halves(kNameEntryLua, false), kNameEntry51 = Halves(kNameEntryLua, true);
// A tenth set, written after the machine was tuned to the ninth and before the tuning that
// followed: quests stepped through their states by a ladder of ifs in a function, a map's reachable
// tiles found by a flood fill with a queue, mails whose subjects are made with sprintf kept in
// an inbox (most recent first, a repeated subject counted), and a tree of choices walked by a
// recursive function with three arguments.
const char kQuestLogLua[] = R"(local quests = {}
for q = 0, 23 do quests[q] = {state = 0, step = 0, need = 0, reward = 0, fails = 0} end
local seed, result = 53, 0
local function rnd(n) seed = (seed * 1103 + 12345) % 65536 return IDIV(seed, 8) % n end
local function advance(i)
  local qu = quests[i]
  local roll = rnd(100)
  local s = qu.state
  if s == 0 then
    if roll < 30 then qu.state = 1 qu.step = 0 end
    return 0
  elseif s == 1 then
    qu.step = qu.step + 1 + roll % 3
    if qu.step >= qu.need then qu.state = 2
    elseif roll > 90 then qu.state = 3 qu.fails = qu.fails + 1 end
    return 0
  elseif s == 2 then
    qu.state = 4
    return qu.reward
  elseif s == 3 then
    if roll < 50 then qu.state = 1 qu.step = IDIV(qu.step, 2) end
    return 0
  else
    if roll < 5 then qu.state = 0 qu.need = qu.need + 1 end
    return 0
  end
end
local t0 = os.clock()
for round = 0, 999 do
  for q = 0, 23 do
    local qu = quests[q]
    qu.state = 0 qu.step = 0 qu.need = 5 + q % 7 qu.reward = 10 + q * 3 qu.fails = 0
  end
  local gold, done = 0, 0
  for day = 0, 39 do for q = 0, 23 do gold = gold + advance(q) end end
  for q = 0, 23 do if quests[q].state == 4 then done = done + 1 end end
  result = (result * 13 + gold + done * 1000 + quests[round % 24].fails) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kMapFloodLua[] = R"(local map, dist, queue = {}, {}, {}
local seed, result, reach, far = 61, 0, 0, 0
local function flood(start)
  for n = 0, 299 do dist[n] = -1 end
  local head, tail = 0, 0
  reach, far = 0, 0
  dist[start] = 0 queue[tail] = start tail = tail + 1
  while head < tail do
    local at = queue[head] head = head + 1
    local d = dist[at] + 1
    local x = at % 20
    reach = reach + 1
    if d - 1 > far then far = d - 1 end
    if x > 0 and map[at - 1] == 0 and dist[at - 1] < 0 then dist[at - 1] = d queue[tail] = at - 1 tail = tail + 1 end
    if x < 19 and map[at + 1] == 0 and dist[at + 1] < 0 then dist[at + 1] = d queue[tail] = at + 1 tail = tail + 1 end
    if at >= 20 and map[at - 20] == 0 and dist[at - 20] < 0 then dist[at - 20] = d queue[tail] = at - 20 tail = tail + 1 end
    if at < 280 and map[at + 20] == 0 and dist[at + 20] < 0 then dist[at + 20] = d queue[tail] = at + 20 tail = tail + 1 end
  end
  return reach
end
local t0 = os.clock()
for round = 0, 399 do
  for k = 0, 299 do
    seed = (seed * 1103 + 12345) % 65536
    if seed % 100 < 28 then map[k] = 1 else map[k] = 0 end
  end
  map[0] = 0
  local total = 0
  for k = 0, 299, 37 do
    if map[k] == 0 then
      local n = flood(k)
      total = total + n * 3 + far
    end
  end
  result = (result * 7 + total) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kMailInboxLua[] = R"(local topic = {[0] = "tea", "club", "exam", "trip", "rain", "gift"}
local sender = {[0] = "yui", "mio", "kei", "rin"}
local seed, result = 71, 0
local inbox, where, hits = {}, {}, 0
local function arrive(subject, when)
  local m = where[subject]
  if m then m.count = m.count + 1 m.day = when hits = hits + 1 return end
  if #inbox == 16 then local old = table.remove(inbox) where[old.subject] = nil end
  m = {subject = subject, count = 1, day = when}
  table.insert(inbox, 1, m)
  where[subject] = m
end
local t0 = os.clock()
for round = 0, 299 do
  inbox, where, hits = {}, {}, 0
  for day = 0, 99 do
    for k = 0, 3 do
      seed = (seed * 1103 + 12345) % 65536
      local s, t = seed % 4, IDIV(seed, 4) % 6
      arrive(string.format("%s/%s%d", sender[s], topic[t], IDIV(seed, 64) % 3), day)
    end
  end
  local sum = 0
  for i = 1, #inbox do sum = sum + inbox[i].count * i end
  result = (result * 3 + hits * 7 + sum + inbox[1].day) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kChoiceTreeLua[] = R"(local left, right, need, gain, have = {}, {}, {}, {}, {}
local seed, result = 83, 0
local function walk(node, love, depth)
  if node >= 64 or depth > 7 then return love end
  local n = need[node]
  if n >= 0 and have[n] == 0 then return 0 end
  local total = walk(left[node], love + gain[node], depth + 1)
  total = total + walk(right[node], love + 1, depth + 1)
  return total % 100000
end
local t0 = os.clock()
for round = 0, 19999 do
  for k = 0, 63 do
    seed = (seed * 1103 + 12345) % 65536
    left[k] = k * 2 + 1 right[k] = k * 2 + 2
    if seed % 3 == 0 then need[k] = -1 else need[k] = seed % 8 end
    gain[k] = seed % 5
  end
  for i = 0, 7 do
    if (round * 7 + i * 3) % 5 == 0 then have[i] = 0 else have[i] = 1 end
  end
  result = (result * 5 + walk(0, 0, 0)) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kQuestLog54 = Halves(kQuestLogLua, false), kQuestLog51 = Halves(kQuestLogLua, true);
const std::string kMailInbox54 = Halves(kMailInboxLua, false), kMailInbox51 = Halves(kMailInboxLua, true);
// An eleventh set, written after the machine was tuned to the tenth and before the tuning that
// followed: lines of text with tags in brackets read a unit at a time (visible units counted and
// timed, tags skipped and counted), the shortest chains of introductions between twelve characters
// in a two-dimensional array, a checksum of a save image recomputed as a few cells change, and a
// minigame's twenty best scores kept in order as results come in.
const char kTagScanLua[] = R"(local lines = {[0] = "Good [w]morning, Akane.[p]", "Did you[w] sleep well?[p]",
  "I... [w]suppose so.[p]", "The rain, [w]the wind, [w]the sea.[p]", "[r]Hm.[p]",
  "Meet me at the station, [w]at six.[p]", "Yes, [w]yes, [w]I know.[p]", "Sensei said: [w]study![p]"}
local byte = string.byte
local shown, waits, pages, time = 0, 0, 0, 0
local function scan(s, speed)
  local tag = false
  for i = 1, #s do
    local c = byte(s, i)
    if tag then
      if c == 93 then tag = false
      elseif c == 119 then waits = waits + 1
      elseif c == 112 then pages = pages + 1 end
    elseif c == 91 then tag = true
    else
      shown = shown + 1
      if c == 44 then time = time + speed * 3
      elseif c == 46 then time = time + speed * 6
      else time = time + speed end
    end
  end
end
local seed, result = 89, 0
local t0 = os.clock()
for round = 0, 3999 do
  shown, waits, pages, time = 0, 0, 0, 0
  for k = 0, 7 do
    seed = (seed * 1103 + 12345) % 65536
    scan(lines[(k + seed) % 8], 1 + seed % 3)
  end
  result = (result * 7 + shown * 11 + waits * 5 + pages + time) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kRelationPathsLua[] = R"(local rel = {} for a = 1, 12 do rel[a] = {} end
local seed, result = 97, 0
local function relax()
  for k = 1, 12 do
    local rk = rel[k]
    for i = 1, 12 do
      local ri = rel[i]
      local rik = ri[k]
      for j = 1, 12 do
        local via = rik + rk[j]
        if via < ri[j] then ri[j] = via end
      end
    end
  end
end
local t0 = os.clock()
for round = 0, 1199 do
  for a = 1, 12 do
    local ra = rel[a]
    for b = 1, 12 do
      seed = (seed * 1103 + 12345) % 65536
      if a == b then ra[b] = 0 elseif seed % 4 == 0 then ra[b] = 1 + seed % 9 else ra[b] = 1000 end
    end
  end
  relax()
  local total = 0
  for a = 1, 12 do
    local ra = rel[a]
    for b = 1, 12 do if ra[b] < 1000 then total = total + ra[b] end end
  end
  result = (result * 7 + total) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kSaveChecksumLua[] = R"(local save = {}
local seed, result, bad = 101, 0, 0
local function checksum(n)
  local a, b = 1, 0
  for i = 0, n - 1 do
    a = (a + save[i]) % 65521
    b = (b + a) % 65521
  end
  return (b * 7 + a) % 1000000
end
for i = 0, 2047 do seed = (seed * 1103 + 12345) % 65536 save[i] = seed % 256 end
local t0 = os.clock()
local kept = checksum(2048)
for round = 0, 1199 do
  for k = 0, 15 do
    seed = (seed * 1103 + 12345) % 65536
    save[IDIV(seed, 32)] = seed % 256
  end
  local sum = checksum(2048)
  if sum ~= kept then bad = bad + 1 end
  kept = sum
  result = (result * 3 + sum + bad) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kScoreRankingLua[] = R"(local board = {}
local seed, result = 107, 0
local function better(s, t, r)
  if s ~= r.score then return s > r.score end
  return t < r.time
end
local function enter(s, t, w)
  local at = #board
  while at > 0 and better(s, t, board[at]) do at = at - 1 end
  if at >= 20 then return end
  table.insert(board, at + 1, {score = s, time = t, who = w})
  if #board > 20 then board[21] = nil end
end
local t0 = os.clock()
for round = 0, 2999 do
  board = {}
  for k = 0, 99 do
    seed = (seed * 1103 + 12345) % 65536
    enter(seed % 1000, IDIV(seed, 1000) % 60, k % 7)
  end
  local sum = 0
  for i = 1, #board do sum = sum + board[i].score * i + board[i].who end
  result = (result * 3 + sum) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kSaveChecksum54 = Halves(kSaveChecksumLua, false), kSaveChecksum51 = Halves(kSaveChecksumLua, true);
const std::string kScoreRanking54 = Halves(kScoreRankingLua, false), kScoreRanking51 = Halves(kScoreRankingLua, true);

// A twelfth set, written after the machine was tuned to the eleventh and before the tuning that
// followed: random events drawn by their weights through a binary search over running sums,
// characters ranked by a recursive quicksort, sprites moved, clipped and kept in drawing order,
// and a cutscene's commands read and run from arrays by a small interpreter in a function.
const char kWeightedPickLua[] = R"(local weight, cum, hits = {}, {}, {}
local seed, result = 113, 0
local function pick(r)
  local lo, hi = 0, 32
  while lo < hi do
    local mid = HALF(lo + hi)
    if cum[mid + 2] <= r then lo = mid + 1 else hi = mid end
  end
  return lo
end
local function rebuild(from)
  for i = from + 1, 32 do cum[i + 1] = cum[i] + weight[i] end
end
local t0 = os.clock()
for round = 0, 1999 do
  cum[1] = 0
  for i = 1, 32 do weight[i] = 1 + ((i - 1) * 7 + round) % 13 hits[i] = 0 end
  rebuild(0)
  for k = 0, 199 do
    seed = (seed * 1103 + 12345) % 65536
    local i = pick(seed % cum[33]) + 1
    hits[i] = hits[i] + 1
    if weight[i] > 1 then weight[i] = weight[i] - 1 rebuild(i - 1) end
  end
  local total = 0
  for i = 1, 32 do total = total + hits[i] * i end
  result = (result * 7 + total) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kQuickSortLua[] = R"(local score, who = {}, {}
local seed, result = 127, 0
local function sort(lo, hi)
  if lo >= hi then return end
  local p = score[HALF(lo + hi)]
  local i, j = lo, hi
  while i <= j do
    while score[i] > p do i = i + 1 end
    while score[j] < p do j = j - 1 end
    if i <= j then
      score[i], score[j] = score[j], score[i]
      who[i], who[j] = who[j], who[i]
      i = i + 1 j = j - 1
    end
  end
  sort(lo, j)
  sort(i, hi)
end
local t0 = os.clock()
for round = 0, 2999 do
  for k = 1, 64 do
    seed = (seed * 1103 + 12345) % 65536
    score[k] = seed % 500 who[k] = k - 1
  end
  sort(1, 64)
  result = (result * 3 + who[1] * 100 + who[64] + score[11]) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kSpriteLayersLua[] = R"(local sp, order = {}, {}
for i = 1, 24 do sp[i] = {x = 0, y = 0, dx = 0, dy = 0, z = 0, alpha = 0, shown = false} end
local seed, result = 131, 0
local function move(s)
  s.x = s.x + s.dx s.y = s.y + s.dy
  if s.x < -64 or s.x > 1344 then s.dx = -s.dx end
  if s.y < -64 or s.y > 784 then s.dy = -s.dy end
  if s.alpha < 255 then s.alpha = s.alpha + 15 end
  s.shown = s.alpha > 0 and s.x + 64 > 0 and s.x < 1280 and s.y + 64 > 0 and s.y < 720
end
local t0 = os.clock()
for round = 0, 299 do
  for i = 1, 24 do
    seed = (seed * 1103 + 12345) % 65536
    local s = sp[i]
    s.x = seed % 1280 s.y = IDIV(seed, 91) s.dx = seed % 7 - 3 s.dy = seed % 5 - 2
    s.z = seed % 50 s.alpha = 0 order[i] = i
  end
  for frame = 0, 59 do
    for i = 1, 24 do move(sp[i]) end
    if frame % 10 == 0 then
      seed = (seed * 1103 + 12345) % 65536
      sp[seed % 24 + 1].z = seed % 50
    end
    for i = 2, 24 do
      local t = order[i]
      local z = sp[t].z
      local j = i - 1
      while j >= 1 and sp[order[j]].z > z do order[j + 1] = order[j] j = j - 1 end
      order[j + 1] = t
    end
    local drawn = 0
    for i = 1, 24 do if sp[order[i]].shown then drawn = drawn + order[i] end end
    result = (result + drawn * (frame + 1)) % 1000000
  end
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kCutsceneOpsLua[] = R"(local ops, arg, pos, alpha, flag = {}, {}, {}, {}, {}
local count, seed, result = 96, 137, 0
local function run(pc)
  local n, wait = 0, 0
  while pc < count and n < 400 do
    local op, a = ops[pc + 1], arg[pc + 1]
    n = n + 1
    if op == 0 then local at = a % 8 + 1 pos[at] = pos[at] + IDIV(a, 8) pc = pc + 1
    elseif op == 1 then local at = a % 8 + 1 alpha[at] = (alpha[at] + 32) % 256 pc = pc + 1
    elseif op == 2 then wait = wait + a pc = pc + 1
    elseif op == 3 then local at = a % 16 + 1 flag[at] = 1 - flag[at] pc = pc + 1
    elseif op == 4 then if flag[a % 16 + 1] ~= 0 then pc = pc + 2 else pc = pc + 1 end
    elseif op == 5 then if a < pc then pc = a else pc = pc + 1 end
    else pc = count end
  end
  return wait + n
end
local t0 = os.clock()
for round = 0, 2999 do
  for k = 1, 96 do
    seed = (seed * 1103 + 12345) % 65536
    ops[k] = seed % 6
    arg[k] = IDIV(seed, 7) % 96
  end
  ops[96] = 6
  for i = 1, 8 do pos[i] = 0 alpha[i] = 0 end
  for i = 1, 16 do flag[i] = 0 end
  local steps = run(0) + run(40)
  result = (result * 7 + steps + pos[4] + alpha[6]) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kWeightedPick54 = Halves(kWeightedPickLua, false), kWeightedPick51 = Halves(kWeightedPickLua, true);
const std::string kQuickSort54 = Halves(kQuickSortLua, false), kQuickSort51 = Halves(kQuickSortLua, true);
const std::string kSpriteLayers54 = Halves(kSpriteLayersLua, false), kSpriteLayers51 = Halves(kSpriteLayersLua, true);
const std::string kCutsceneOps54 = Halves(kCutsceneOpsLua, false), kCutsceneOps51 = Halves(kCutsceneOpsLua, true);

// A thirteenth set, written after the machine was tuned to the twelfth and before the tuning that
// followed: tracks of keyframes interpolated frame by frame through a scan in a function,
// achievements unlocked by flags kept in bits and read through small functions, characters'
// expressions counted in arrays inside records with the most frequent one kept, and damage
// worked out by calls nested three deep with a random roll in a function.
const char kAnimKeysLua[] = R"(local keys, count = {}, {}
for tr = 1, 8 do keys[tr] = {} for i = 1, 12 do keys[tr][i] = {t = 0, v = 0} end end
local seed, result = 149, 0
local function value(tr, t)
  local k, n = keys[tr], count[tr]
  local i = 1
  while i < n and k[i + 1].t <= t do i = i + 1 end
  if i >= n then return k[n].v end
  local a, b = k[i], k[i + 1]
  return IDIV(a.v * (b.t - t) + b.v * (t - a.t), b.t - a.t)
end
local t0 = os.clock()
for round = 0, 179 do
  for tr = 1, 8 do
    local k = keys[tr]
    local n = 4 + (tr - 1 + round) % 9
    count[tr] = n
    k[1].t = 0 k[1].v = seed % 256
    for i = 2, n do
      seed = (seed * 1103 + 12345) % 65536
      k[i].t = k[i - 1].t + 1 + seed % 60
      k[i].v = seed % 256
    end
  end
  local sum = 0
  for f = 0, 599 do
    for tr = 1, 8 do sum = (sum + value(tr, f)) % 1000000 end
  end
  result = (result * 7 + sum) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kAchievementsLua[] = R"(local req = {}
local flag, got, held = {}, {}, 0
local seed, result = 151, 0
local function set(n)
  if not flag[n] then flag[n] = true held = held + 1 end
end
local function check(a)
  for i = a * 4 + 1, a * 4 + 4 do
    if not flag[req[i]] then return false end
  end
  return true
end
for k = 1, 256 do seed = (seed * 1103 + 12345) % 65536 req[k] = seed % 1024 end
local t0 = os.clock()
for round = 0, 399 do
  flag, got, held = {}, {}, 0
  local unlocked = 0
  for e = 0, 599 do
    seed = (seed * 1103 + 12345) % 65536
    set(seed % 1024)
    if e % 20 == 19 then
      for a = 0, 63 do
        local all = check(a)
        if not got[a] and all then got[a] = true unlocked = unlocked + a + 1 end
      end
    end
  end
  result = (result * 5 + unlocked + held) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kExpressionsLua[] = R"(local faces = {}
for c = 1, 12 do faces[c] = {count = {0, 0, 0, 0, 0, 0, 0, 0}, best = 1, last = 1} end
local seed, result = 157, 0
local function see(f, e)
  local count = f.count
  count[e] = count[e] + 1
  f.last = e
  local b = 1
  for i = 2, 8 do if count[i] > count[b] then b = i end end
  f.best = b
end
local t0 = os.clock()
for round = 0, 1199 do
  for c = 1, 12 do
    local f = faces[c]
    local count = f.count
    for e = 1, 8 do count[e] = 0 end
    f.best = 1 f.last = 1
  end
  for k = 0, 399 do
    seed = (seed * 1103 + 12345) % 65536
    local f = faces[seed % 12 + 1]
    local e = IDIV(seed, 12) % 8 + 1
    if f.last == e then e = e % 8 + 1 end
    see(f, e)
  end
  local total = 0
  for c = 1, 12 do local f = faces[c] total = total + (f.best - 1) * c + f.count[f.last] end
  result = (result * 3 + total) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kDamageCallsLua[] = R"(local hp, atk, def, lv = {}, {}, {}, {}
local seed, result = 163, 0
local function clamp(x, lo, hi)
  if x < lo then return lo end
  if x > hi then return hi end
  return x
end
local function pct(x, p) return IDIV(x * p, 100) end
local function roll(n) seed = (seed * 1103 + 12345) % 65536 return seed % n end
local function damage(a, d)
  local base = atk[a] * 2 - def[d]
  local v = pct(clamp(base, 1, 999), 90 + roll(21))
  if roll(16) == 0 then v = pct(v, 150) end
  return clamp(v + lv[a] - IDIV(lv[d], 2), 1, 9999)
end
local t0 = os.clock()
for round = 0, 1999 do
  for k = 1, 8 do
    hp[k] = 500 + (k - 1) * 37 atk[k] = 20 + ((k - 1) * 13 + round) % 40
    def[k] = 10 + ((k - 1) * 7 + round) % 30 lv[k] = 1 + (k - 1 + round) % 50
  end
  local dealt = 0
  for k = 0, 199 do
    local a, d = k % 8 + 1, (k * 3 + 1) % 8 + 1
    local v = damage(a, d)
    hp[d] = clamp(hp[d] - v, 0, 9999)
    dealt = dealt + v
  end
  result = (result * 7 + dealt + hp[round % 8 + 1]) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kAnimKeys54 = Halves(kAnimKeysLua, false), kAnimKeys51 = Halves(kAnimKeysLua, true);
const std::string kExpressions54 = Halves(kExpressionsLua, false), kExpressions51 = Halves(kExpressionsLua, true);
const std::string kDamageCalls54 = Halves(kDamageCallsLua, false), kDamageCalls51 = Halves(kDamageCallsLua, true);

// A fourteenth set, written after the machine was tuned to the thirteenth and before the tuning
// that followed: a message's lines broken by width with a do-while loop and a function telling
// the marks a line may not start with, a save's flags and values packed into bytes through small
// functions and read back, the routes to an ending counted by a recursive walk of the scenes'
// choices, and weather spread over a grid by counting each cell's eight neighbours.
const char kLineBreaksLua[] = R"(local text, widths = {}, {}
local nostart = {[44] = true, [46] = true, [33] = true, [63] = true, [41] = true}
for k = 0, 127 do widths[k] = 4 + k * 7 % 9 end
local function layout(width, len)
  local n, x = 1, 0
  for i = 1, len do
    local ch = text[i]
    local w = widths[ch]
    local tied = nostart[ch]
    if x + w > width and not tied then n = n + 1 x = 0 end
    x = x + w
  end
  return n
end
local seed, result = 167, 0
local t0 = os.clock()
for round = 0, 2999 do
  local len = 200 + round % 150
  for k = 1, len do
    seed = (seed * 1103 + 12345) % 65536
    local c = seed % 16
    if c == 0 then text[k] = 32
    elseif c == 1 then text[k] = 44
    elseif c == 2 then text[k] = 46
    elseif c == 3 then text[k] = 33 + IDIV(seed, 16) % 2 * 30
    else text[k] = 97 + IDIV(seed, 16) % 26 end
  end
  local total = 0
  for k = 1, 4 do total = total + layout(30 * k + 30, len) * k end
  result = (result * 7 + total) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kSavePackLua[] = R"(local flags, vars, buf, back, n = {}, {}, {}, {}, 0
local seed, result = 173, 0
local function put8(v) n = n + 1 buf[n] = v & 255 end
local function put16(v) put8(v) put8(v >> 8) end
local function get8() n = n + 1 return buf[n] end
local function get16() local lo = get8() return lo | (get8() << 8) end
local function pack()
  n = 0
  for i = 0, 255, 8 do
    local b = 0
    for j = 0, 7 do b = b | (flags[i + j] << j) end
    put8(b)
  end
  for i = 0, 31 do put16(vars[i]) end
end
local function checksum()
  local s = 0
  for i = 1, n do s = (s * 31 + buf[i]) & 65535 end
  return s
end
local function unpack()
  local wrong = 0
  n = 0
  for i = 0, 255, 8 do
    local b = get8()
    for j = 0, 7 do if (b >> j) & 1 ~= flags[i + j] then wrong = wrong + 1 end end
  end
  for i = 0, 31 do back[i] = get16() if back[i] ~= vars[i] then wrong = wrong + 1 end end
  return wrong
end
for k = 0, 255 do flags[k] = 0 end
for k = 0, 31 do vars[k] = k * 100 end
local t0 = os.clock()
for round = 0, 7999 do
  for k = 0, 23 do
    seed = (seed * 1103 + 12345) % 65536
    flags[seed % 256] = seed // 256 % 2
    local v = seed % 32
    vars[v] = (vars[v] + seed) & 65535
  end
  pack()
  local sum = checksum()
  local bad = unpack()
  result = (result * 3 + sum + bad) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kSavePackLua51[] = R"(local band, bor, lshift, rshift, floor = bit.band, bit.bor, bit.lshift, bit.rshift, math.floor
local flags, vars, buf, back, n = {}, {}, {}, {}, 0
local seed, result = 173, 0
local function put8(v) n = n + 1 buf[n] = band(v, 255) end
local function put16(v) put8(v) put8(rshift(v, 8)) end
local function get8() n = n + 1 return buf[n] end
local function get16() local lo = get8() return bor(lo, lshift(get8(), 8)) end
local function pack()
  n = 0
  for i = 0, 255, 8 do
    local b = 0
    for j = 0, 7 do b = bor(b, lshift(flags[i + j], j)) end
    put8(b)
  end
  for i = 0, 31 do put16(vars[i]) end
end
local function checksum()
  local s = 0
  for i = 1, n do s = band(s * 31 + buf[i], 65535) end
  return s
end
local function unpack()
  local wrong = 0
  n = 0
  for i = 0, 255, 8 do
    local b = get8()
    for j = 0, 7 do if band(rshift(b, j), 1) ~= flags[i + j] then wrong = wrong + 1 end end
  end
  for i = 0, 31 do back[i] = get16() if back[i] ~= vars[i] then wrong = wrong + 1 end end
  return wrong
end
for k = 0, 255 do flags[k] = 0 end
for k = 0, 31 do vars[k] = k * 100 end
local t0 = os.clock()
for round = 0, 7999 do
  for k = 0, 23 do
    seed = (seed * 1103 + 12345) % 65536
    flags[seed % 256] = floor(seed / 256) % 2
    local v = seed % 32
    vars[v] = band(vars[v] + seed, 65535)
  end
  pack()
  local sum = checksum()
  local bad = unpack()
  result = (result * 3 + sum + bad) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kRouteDfsLua[] = R"(local next, ending = {}, {}
for s = 0, 63 do next[s] = {} end
local function paths(s, depth)
  if ending[s] then return 1 end
  if depth == 0 then return 0 end
  local t, row = 0, next[s]
  for i = 1, 3 do
    local to = row[i]
    if to >= 0 then t = t + paths(to, depth - 1) end
  end
  return t
end
local seed, result = 179, 0
local t0 = os.clock()
for round = 0, 149 do
  for s = 0, 63 do
    seed = (seed * 1103 + 12345) % 65536
    ending[s] = seed % 7 == 0
    local row = next[s]
    for i = 1, 3 do
      seed = (seed * 1103 + 12345) % 65536
      if seed % 4 == 0 then row[i] = -1 else row[i] = IDIV(seed, 4) % 64 end
    end
  end
  local total = 0
  for s = 0, 3 do total = total + paths(s * 16 + round % 16, 8) end
  result = (result * 7 + total) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kWeatherGridLua[] = R"(local cells, after = {}, {}
for y = 0, 17 do cells[y] = {} after[y] = {} for x = 0, 17 do cells[y][x] = 0 after[y][x] = 0 end end
local function step()
  for y = 1, 16 do
    local up, row, down, out = cells[y - 1], cells[y], cells[y + 1], after[y]
    for x = 1, 16 do
      local n = up[x - 1] + up[x] + up[x + 1] + row[x - 1] + row[x + 1] + down[x - 1] + down[x] + down[x + 1]
      if n == 3 or (n == 2 and row[x] == 1) then out[x] = 1 else out[x] = 0 end
    end
  end
  for y = 1, 16 do
    local row, out = cells[y], after[y]
    for x = 1, 16 do row[x] = out[x] end
  end
end
local seed, result = 181, 0
local t0 = os.clock()
for round = 0, 299 do
  for y = 1, 16 do
    local row = cells[y]
    for x = 1, 16 do
      seed = (seed * 1103 + 12345) % 65536
      row[x] = seed % 3 == 0 and 1 or 0
    end
  end
  for gen = 0, 19 do step() end
  local alive = 0
  for y = 1, 16 do local row = cells[y] for x = 1, 16 do alive = alive + row[x] * (x + y) end end
  result = (result * 7 + alive) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kLineBreaks54 = Halves(kLineBreaksLua, false), kLineBreaks51 = Halves(kLineBreaksLua, true);
const std::string kRouteDfs54 = Halves(kRouteDfsLua, false), kRouteDfs51 = Halves(kRouteDfsLua, true);
// The fifteenth set (see above).
const char kRleCodecLua[] = R"(local row, packed, back = {}, {}, {}
local function encode(len)
  local out, i = 0, 0
  while i < len do
    local v = row[i]
    local j = i + 1
    while j < len and row[j] == v and j - i < 60 do j = j + 1 end
    packed[out] = j - i packed[out + 1] = v
    out = out + 2
    i = j
  end
  return out
end
local function decode(count)
  local at = 0
  for i = 0, count - 1, 2 do
    local run, v = packed[i], packed[i + 1]
    for k = 1, run do back[at] = v at = at + 1 end
  end
  return at
end
local seed, result = 191, 0
local t0 = os.clock()
for round = 0, 3999 do
  local k = 0
  while k < 256 do
    seed = (seed * 1103 + 12345) % 65536
    local m = 1 + seed % 12
    local n = IDIV(seed, 16) % 6
    while m > 0 and k < 256 do row[k] = n k = k + 1 m = m - 1 end
  end
  local n = encode(256)
  local m = decode(n)
  local bad = 0
  for k = 0, 255 do if back[k] ~= row[k] then bad = bad + 1 end end
  result = (result * 7 + n * 3 + m + bad) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kLipSyncLua[] = R"(local ring, counts = {}, {}
local pos, sum = 0, 0
local function pick(avg, last)
  if last == 0 and avg < 24 then return 0 end
  if avg < 16 then return 0 end
  if avg < 48 then return 1 end
  if avg < 96 or (last == 3 and avg < 110) then return 2 end
  return 3
end
local function feed(v)
  sum = sum - ring[pos] + v
  ring[pos] = v
  pos = (pos + 1) % 8
end
local seed, result = 197, 0
local t0 = os.clock()
for round = 0, 1999 do
  for f = 0, 7 do ring[f] = 0 end
  pos = 0 sum = 0
  local shape, changes = 0, 0
  for f = 0, 3 do counts[f] = 0 end
  for f = 0, 239 do
    seed = (seed * 1103 + 12345) % 65536
    local v = seed % 160
    if f % 30 < 6 then v = IDIV(v, 8) end
    feed(v)
    v = pick(IDIV(sum, 8), shape)
    if v ~= shape then changes = changes + 1 shape = v end
    counts[shape] = counts[shape] + 1
  end
  result = (result * 7 + changes * 13 + counts[round % 4]) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kBezierCameraLua[] = R"(local px, py = {}, {}
local function lerp(a, b, t) return IDIV(a * (1024 - t) + b * t, 1024) end
local function bez(a, b, c, d, t)
  local ab, bc, cd = lerp(a, b, t), lerp(b, c, t), lerp(c, d, t)
  return lerp(lerp(ab, bc, t), lerp(bc, cd, t), t)
end
local function clamp(v, lo, hi) if v < lo then return lo end if v > hi then return hi end return v end
local seed, result = 199, 0
local t0 = os.clock()
for round = 0, 1499 do
  for seg = 0, 5 do
    seed = (seed * 1103 + 12345) % 65536 px[seg] = seed % 2000
    seed = (seed * 1103 + 12345) % 65536 py[seg] = seed % 1200
  end
  local total = 0
  for seg = 0, 2 do
    for t = 0, 1023, 16 do
      local cx = clamp(bez(px[seg], px[seg + 1], px[seg + 2], px[seg + 3], t), 100, 1600)
      local cy = clamp(bez(py[seg], py[seg + 1], py[seg + 2], py[seg + 3], t), 100, 900)
      total = total + IDIV(cx, 8) + IDIV(cy, 8)
    end
  end
  result = (result * 7 + total) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kCastSortLua[] = R"(local cast = {}
for k = 0, 47 do cast[k] = {id = 0, love = 0, trust = 0} end
local function before(a, b)
  if a.love ~= b.love then return a.love > b.love end
  if a.trust ~= b.trust then return a.trust > b.trust end
  return a.id < b.id
end
local function sort()
  for i = 1, 47 do
    local j = i
    while j > 0 and before(cast[j], cast[j - 1]) do
      cast[j], cast[j - 1] = cast[j - 1], cast[j]
      j = j - 1
    end
  end
end
local seed, result = 211, 0
local t0 = os.clock()
for round = 0, 1499 do
  for k = 0, 47 do
    seed = (seed * 1103 + 12345) % 65536
    local c = cast[k]
    c.id = k c.love = seed % 10 c.trust = IDIV(seed, 16) % 6
  end
  sort()
  local sum = 0
  for k = 0, 47 do sum = sum + cast[k].id * (k + 1) end
  result = (result * 7 + sum) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kRleCodec54 = Halves(kRleCodecLua, false), kRleCodec51 = Halves(kRleCodecLua, true);
const std::string kLipSync54 = Halves(kLipSyncLua, false), kLipSync51 = Halves(kLipSyncLua, true);
const std::string kBezierCamera54 = Halves(kBezierCameraLua, false),
                  kBezierCamera51 = Halves(kBezierCameraLua, true);
const std::string kCastSort54 = Halves(kCastSortLua, false), kCastSort51 = Halves(kCastSortLua, true);
// The sixteenth set (see above).
const char kStoryTreeLua[] = R"(local first, nxt, value, stack, dsum = {}, {}, {}, {}, {}
local seed, result = 223, 0
local t0 = os.clock()
for round = 0, 8999 do
  for n = 0, 63 do first[n] = -1 nxt[n] = -1 end
  value[0] = 0
  for n = 1, 63 do
    seed = (seed * 1103 + 12345) % 65536
    local p = seed % n
    value[n] = IDIV(seed, 16) % 50
    nxt[n] = first[p] first[p] = n
  end
  local top, hits, total = 0, 0, 0
  stack[0] = 0 dsum[0] = 0
  while top >= 0 do
    local node = stack[top] top = top - 1
    local d = dsum[node]
    total = total + d
    if d > 150 then hits = hits + 1 end
    local c = first[node]
    while c >= 0 do
      dsum[c] = d + value[c]
      top = top + 1 stack[top] = c
      c = nxt[c]
    end
  end
  result = (result * 7 + hits * 31 + total) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kKerningLua[] = R"(local kerns, text = {}, {}
local function glyph(c)
  if c < 32 then return 0 end
  if c < 48 then return 4 end
  if c < 65 then return 7 end
  if c < 91 then return 9 end
  if c < 97 then return 5 end
  return 8
end
local function width(len)
  local x, prev = 0, 0
  for i = 0, len - 1 do
    local c = text[i]
    x = x + glyph(c) + (kerns[prev * 256 + c] or 0)
    prev = c
  end
  return x
end
local seed, result = 227, 0
for k = 0, 23 do
  seed = (seed * 1103 + 12345) % 65536
  kerns[(65 + seed % 26) * 256 + 97 + IDIV(seed, 32) % 26] = -(1 + seed % 3)
end
local t0 = os.clock()
for round = 0, 19999 do
  for i = 0, 39 do
    seed = (seed * 1103 + 12345) % 65536
    if seed % 4 == 0 then text[i] = 65 + IDIV(seed, 4) % 26 else text[i] = 32 + IDIV(seed, 4) % 91 end
  end
  result = (result * 7 + width(40)) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kSaveDiffLua[] = R"(local now, saved, rstart, rlen = {}, {}, {}, {}
local function diff()
  local n, i = 0, 0
  while i < 512 do
    if now[i] ~= saved[i] then
      local s = i
      while i < 512 and now[i] ~= saved[i] do i = i + 1 end
      rstart[n] = s rlen[n] = i - s n = n + 1
    else
      i = i + 1
    end
  end
  return n
end
local seed, result = 229, 0
for k = 0, 511 do now[k] = k % 7 end
local t0 = os.clock()
for round = 0, 2999 do
  for k = 0, 511 do saved[k] = now[k] end
  for k = 0, 39 do
    seed = (seed * 1103 + 12345) % 65536
    local at = seed % 500
    for j = at, at + IDIV(seed, 16) % 12 do now[j] = (now[j] + 1) % 7 end
  end
  local runs, changed = diff(), 0
  for k = 0, runs - 1 do changed = changed + rlen[k] end
  result = (result * 7 + runs * 13 + changed + rstart[HALF(runs)]) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kMusicQueueLua[] = R"(local q = {}
for k = 0, 7 do q[k] = {id = 0, vol = 0, target = 0, rate = 0} end
local head, count, played = 0, 0, 0
local function approach(v, t, r)
  if v < t then
    v = v + r
    if v > t then v = t end
  elseif v > t then
    v = v - r
    if v < t then v = t end
  end
  return v
end
local function enqueue(id)
  if count < 8 then
    local at = (head + count) % 8
    local tr = q[at]
    tr.id = id tr.vol = 0 tr.target = 1000 tr.rate = 10 + id % 40
    if count > 0 then q[(at + 7) % 8].target = 0 end
    count = count + 1
  end
end
local function step()
  for i = 0, count - 1 do
    local tr = q[(head + i) % 8]
    tr.vol = approach(tr.vol, tr.target, tr.rate)
  end
  while count > 0 and q[head].vol == 0 and q[head].target == 0 do
    head = (head + 1) % 8 count = count - 1 played = played + 1
  end
end
local seed, result = 233, 0
local t0 = os.clock()
for round = 0, 299 do
  head, count, played = 0, 0, 0
  local sum = 0
  for tick = 0, 1999 do
    seed = (seed * 1103 + 12345) % 65536
    if seed % 50 == 0 then enqueue(IDIV(seed, 50) % 100) end
    step()
    sum = sum + q[head].vol
  end
  result = (result * 7 + played * 100 + sum % 1000) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kStoryTree54 = Halves(kStoryTreeLua, false), kStoryTree51 = Halves(kStoryTreeLua, true);
const std::string kKerning54 = Halves(kKerningLua, false), kKerning51 = Halves(kKerningLua, true);
const std::string kSaveDiff54 = Halves(kSaveDiffLua, false), kSaveDiff51 = Halves(kSaveDiffLua, true);
const std::string kMusicQueue54 = Halves(kMusicQueueLua, false), kMusicQueue51 = Halves(kMusicQueueLua, true);

// The seventeenth set (see above).
const char kMoodsLua[] = R"(local girls = {}
for k = 0, 5 do girls[k] = {mood = 0, love = 0, timer = 0} end
local function update(g, ev)
  local gl = girls[g]
  local m = gl.mood
  if m == 0 then
    if ev == 1 then gl.mood = 1 gl.love = gl.love + 3
    elseif ev == 2 then gl.mood = 2 end
  elseif m == 1 then
    gl.love = gl.love + 1
    if ev == 2 then gl.mood = 3 gl.timer = 5 end
  elseif m == 2 then
    if ev == 1 then gl.mood = 0 else gl.love = gl.love - 1 end
  elseif m == 3 then
    gl.timer = gl.timer - 1
    if gl.timer <= 0 then gl.mood = 2 end
  else
    gl.mood = 0
  end
  if gl.love < 0 then gl.love = 0 end
end
local seed, result = 239, 0
local t0 = os.clock()
for round = 0, 1499 do
  for k = 0, 5 do local gl = girls[k] gl.mood = k % 4 gl.love = 10 gl.timer = 0 end
  for tick = 0, 399 do
    seed = (seed * 1103 + 12345) % 65536
    update(seed % 6, IDIV(seed, 6) % 4)
  end
  local sum = 0
  for k = 0, 5 do sum = sum + girls[k].love * (k + 1) + girls[k].mood end
  result = (result * 7 + sum) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kShopPricesLua[] = R"(local stock, base, sold = {}, {}, {}
local function price(i, lv)
  local p = base[i]
  if lv > 3 then p = IDIV(p * 9, 10) end
  if stock[i] < 3 then p = p + IDIV(p, 4) end
  if p < 1 then return 1 end
  return p
end
local seed, result = 241, 0
local t0 = os.clock()
for round = 0, 5999 do
  for k = 0, 31 do
    seed = (seed * 1103 + 12345) % 65536
    stock[k] = seed % 6 base[k] = 5 + IDIV(seed, 8) % 200 sold[k] = 0
  end
  local gold, level, bought = 2000 + round % 500, round % 7, 0
  for k = 0, 95 do
    local i = (k * 7 + round) % 32
    local p = price(i, level)
    if stock[i] ~= 0 and p <= gold then
      gold = gold - price(i, level)
      stock[i] = stock[i] - 1 sold[i] = sold[i] + 1 bought = bought + 1
    end
  end
  result = (result * 7 + gold + bought * 31 + sold[round % 32]) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kGlyphAtlasLua[] = R"(local gw, gh, gx, gy = {}, {}, {}, {}
local shelfY, shelfH, shelfX = {}, {}, {}
local shelves = 0
local function place(w, h)
  for s = 0, shelves - 1 do
    if h <= shelfH[s] and shelfX[s] + w <= 256 then return s end
  end
  if shelves == 16 then return -1 end
  local y = 0
  if shelves > 0 then y = shelfY[shelves - 1] + shelfH[shelves - 1] end
  shelfY[shelves] = y
  if y + h > 256 then return -1 end
  shelfH[shelves] = h shelfX[shelves] = 0
  shelves = shelves + 1
  return shelves - 1
end
local seed, result = 251, 0
local t0 = os.clock()
for round = 0, 3999 do
  shelves = 0
  local placed = 0
  for k = 0, 63 do
    seed = (seed * 1103 + 12345) % 65536
    gw[k] = 6 + seed % 20 gh[k] = 8 + IDIV(seed, 32) % 16
  end
  for k = 0, 63 do
    local s = place(gw[k], gh[k])
    if s < 0 then gx[k] = -1 gy[k] = -1
    else gx[k] = shelfX[s] gy[k] = shelfY[s] shelfX[s] = shelfX[s] + gw[k] placed = placed + 1 end
  end
  result = (result * 7 + placed * 100 + gx[round % 64] + gy[(round * 3) % 64]) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kEventTimersLua[] = R"(local timers = {}
for k = 0, 23 do timers[k] = {left = 0, kind = 0, arg = 0} end
local bgm, flash, shake, fired = 0, 0, 0, 0
local function fire(t)
  local kind = t.kind
  if kind == 3 then t.left = 1 + t.arg % 5 return end
  if kind == 0 then bgm = (bgm + t.arg) % 97
  elseif kind == 1 then flash = flash + t.arg
  elseif t.arg > shake then shake = t.arg end
  t.left = 0
  fired = fired + 1
end
local seed, result = 257, 0
local t0 = os.clock()
for round = 0, 299 do
  for k = 0, 23 do
    seed = (seed * 1103 + 12345) % 65536
    local t = timers[k]
    t.left = 1 + seed % 30 t.kind = IDIV(seed, 32) % 4 t.arg = IDIV(seed, 128) % 50
  end
  bgm, flash, shake, fired = 0, 0, 0, 0
  local tick, active = 0, 0
  repeat
    active = 0
    for k = 0, 23 do
      local t = timers[k]
      if t.left ~= 0 then
        t.left = t.left - 1
        if t.left == 0 then fire(t) end
        if t.left > 0 then active = active + 1 end
      end
    end
    tick = tick + 1
  until not (active > 0 and tick < 200)
  result = (result * 7 + bgm + flash % 1000 + shake * 3 + fired + tick) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kMoods54 = Halves(kMoodsLua, false), kMoods51 = Halves(kMoodsLua, true);
const std::string kShopPrices54 = Halves(kShopPricesLua, false), kShopPrices51 = Halves(kShopPricesLua, true);
const std::string kGlyphAtlas54 = Halves(kGlyphAtlasLua, false), kGlyphAtlas51 = Halves(kGlyphAtlasLua, true);
const std::string kEventTimers54 = Halves(kEventTimersLua, false), kEventTimers51 = Halves(kEventTimersLua, true);

// The eighteenth set (see above).
const char kThumbCacheLua[] = R"(local prev, nxt, key, where = {}, {}, {}, {}
local head, tail, used, hits, misses = -1, -1, 0, 0, 0
local function unlink(n)
  if prev[n] >= 0 then nxt[prev[n]] = nxt[n] else head = nxt[n] end
  if nxt[n] >= 0 then prev[nxt[n]] = prev[n] else tail = prev[n] end
end
local function push_front(n)
  prev[n] = -1 nxt[n] = head
  if head >= 0 then prev[head] = n else tail = n end
  head = n
end
local function touch(id)
  local n = where[id]
  if n >= 0 then
    hits = hits + 1
    if n ~= head then unlink(n) push_front(n) end
  else
    misses = misses + 1
    if used < 64 then n = used used = used + 1
    else n = tail unlink(n) where[key[n]] = -1 end
    key[n] = id where[id] = n push_front(n)
  end
end
local seed, result = 263, 0
local t0 = os.clock()
for round = 0, 199 do
  for k = 0, 511 do where[k] = -1 end
  head, tail, used, hits, misses = -1, -1, 0, 0, 0
  for k = 0, 1999 do
    seed = (seed * 1103 + 12345) % 65536
    local want
    if seed % 4 == 0 then want = IDIV(seed, 4) % 512
    else want = (IDIV(k, 8) + seed % 24) % 512 end
    touch(want)
  end
  result = (result * 7 + hits * 3 + misses + key[head] + key[tail]) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kRpnEvalLua[] = R"(local code, stack, vars = {}, {}, {}
local sp = 0
local function push(v) stack[sp] = v sp = sp + 1 end
local function pop() sp = sp - 1 return stack[sp] end
local function eval(len)
  sp = 0
  local pc = 0
  while pc < len do
    local op = code[pc]
    if op < 100 then push(op)
    elseif op < 108 then push(vars[op - 100])
    else
      local b = pop()
      local a = pop()
      if op == 108 then push((a + b) % 10007)
      elseif op == 109 then push((a - b + 10007) % 10007)
      elseif op == 110 then push(a * b % 10007)
      elseif b == 0 then push(a)
      else push(a % b) end
    end
    pc = pc + 1
  end
  return pop()
end
local seed, result = 269, 0
local t0 = os.clock()
for round = 0, 299 do
  for k = 0, 7 do seed = (seed * 1103 + 12345) % 65536 vars[k] = seed % 10007 end
  local total = 0
  for e = 0, 19 do
    local n, depth = 0, 0
    while n < 40 do
      seed = (seed * 1103 + 12345) % 65536
      if depth >= 2 and seed % 3 == 0 then code[n] = 108 + IDIV(seed, 3) % 4 depth = depth - 1
      elseif seed % 2 == 0 then code[n] = IDIV(seed, 7) % 100 depth = depth + 1
      else code[n] = 100 + IDIV(seed, 5) % 8 depth = depth + 1 end
      n = n + 1
    end
    while depth > 1 do code[n] = 108 n = n + 1 depth = depth - 1 end
    total = (total + eval(n)) % 1000000
  end
  result = (result * 7 + total) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kSpriteHitsLua[] = R"(local boxes, hits = {}, {}
for i = 0, 19 do boxes[i] = {x = 0, y = 0, w = 0, h = 0, dx = 0, dy = 0} end
local function overlap(a, b)
  return a.x < b.x + b.w and b.x < a.x + a.w and a.y < b.y + b.h and b.y < a.y + a.h
end
local function step(b)
  b.x = b.x + b.dx b.y = b.y + b.dy
  if b.x < 0 or b.x > 600 then b.dx = -b.dx end
  if b.y < 0 or b.y > 400 then b.dy = -b.dy end
end
local seed, result = 271, 0
local t0 = os.clock()
for round = 0, 99 do
  for i = 0, 19 do
    seed = (seed * 1103 + 12345) % 65536
    local b = boxes[i]
    b.x = seed % 600 b.y = IDIV(seed, 7) % 400
    b.w = 20 + seed % 40 b.h = 20 + IDIV(seed, 11) % 40
    b.dx = seed % 7 - 3 b.dy = IDIV(seed, 3) % 5 - 2
    hits[i] = 0
  end
  for frame = 0, 29 do
    for i = 0, 19 do step(boxes[i]) end
    for i = 0, 18 do
      local a = boxes[i]
      for j = i + 1, 19 do
        if overlap(a, boxes[j]) then hits[i] = hits[i] + 1 hits[j] = hits[j] + 1 end
      end
    end
  end
  local total = 0
  for i = 0, 19 do total = total + hits[i] * (i + 1) end
  result = (result * 7 + total) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kAspectRatiosLua[] = R"(local counts = {}
local function gcd(a, b) if b == 0 then return a end return gcd(b, a % b) end
local function slot(a, b) return (a * 31 + b) % 64 end
local seed, result = 277, 0
local t0 = os.clock()
for round = 0, 299 do
  for k = 0, 63 do counts[k] = 0 end
  local sum = 0
  for k = 0, 499 do
    seed = (seed * 1103 + 12345) % 65536
    local w, h = 320 + seed % 1600, 200 + IDIV(seed, 16) % 1000
    local g = gcd(w, h)
    local s = slot(IDIV(w, g), IDIV(h, g))
    counts[s] = counts[s] + 1
    sum = (sum + IDIV(w, g) + IDIV(h, g)) % 100000
  end
  result = (result * 7 + sum + counts[round % 64] * 13) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kThumbCache54 = Halves(kThumbCacheLua, false), kThumbCache51 = Halves(kThumbCacheLua, true);
const std::string kRpnEval54 = Halves(kRpnEvalLua, false), kRpnEval51 = Halves(kRpnEvalLua, true);
const std::string kSpriteHits54 = Halves(kSpriteHitsLua, false), kSpriteHits51 = Halves(kSpriteHitsLua, true);
const std::string kAspectRatios54 = Halves(kAspectRatiosLua, false), kAspectRatios51 = Halves(kAspectRatiosLua, true);

// The nineteenth set (see above).
const char kLzMatchLua[] = R"(local buf = {}
local function match_len(a, b, limit)
  local len = 0
  while len < limit and buf[a + len] == buf[b + len] do len = len + 1 end
  return len
end
local seed, result = 281, 0
local t0 = os.clock()
for round = 0, 39 do
  local n = 1000
  for i = 0, n - 1 do
    seed = (seed * 1103 + 12345) % 65536
    if i >= 8 and seed % 3 ~= 0 then buf[i] = buf[i - 1 - IDIV(seed, 3) % 8]
    else buf[i] = IDIV(seed, 16) % 6 end
  end
  local out, i, bestd = 0, 0, 0
  while i < n do
    local best = 0
    bestd = 0
    local d = 1
    while d <= 32 and d <= i do
      local lim = n - i
      if lim > 18 then lim = 18 end
      local got = match_len(i - d, i, lim)
      if got > best then best = got bestd = d end
      d = d + 1
    end
    if best >= 3 then out = out + 2 i = i + best else out = out + 1 i = i + 1 end
  end
  result = (result * 7 + out * 3 + bestd) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kBulletRingsLua[] = R"(local shots, sine = {}, {}
for k = 0, 255 do shots[k] = {x = 0, y = 0, vx = 0, vy = 0, life = 0} end
for k = 0, 63 do
  local q = k % 32
  local v = IDIV(q * (32 - q), 4)
  if k < 32 then sine[k] = 64 + v else sine[k] = 64 - v end
end
local count = 0
local function spawn_ring(cx, cy, phase, speed)
  for k = 0, 15 do
    if count < 256 then
      local a = (k * 4 + phase) % 64
      local s = shots[count]
      s.x = cx s.y = cy
      s.vx = IDIV(sine[(a + 16) % 64] * speed, 64) - speed
      s.vy = IDIV(sine[a] * speed, 64) - speed
      s.life = 120
      count = count + 1
    end
  end
end
local seed, result = 283, 0
local t0 = os.clock()
for round = 0, 9 do
  count = 0
  local grazes = 0
  for frame = 0, 399 do
    if frame % 8 == 0 then
      seed = (seed * 1103 + 12345) % 65536
      spawn_ring(5120 + seed % 800, 2000 + IDIV(seed, 16) % 600, IDIV(frame, 8) % 64, 24 + seed % 40)
    end
    local i = 0
    while i < count do
      local s = shots[i]
      s.x = s.x + s.vx
      s.y = s.y + s.vy
      s.life = s.life - 1
      local dx, dy = s.x - 5120, s.y - 6400
      if dx * dx + dy * dy < 40000 then grazes = grazes + 1 end
      if s.x < 0 or s.x >= 10240 or s.y < 0 or s.y >= 7680 or s.life == 0 then
        count = count - 1
        shots[i], shots[count] = shots[count], s
      else i = i + 1 end
    end
  end
  result = (result * 7 + grazes * 13 + count) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kEasingLua[] = R"(local kinds, from, to, start_at, span = {}, {}, {}, {}, {}
local function ease(kind, t)
  if kind == 0 then return t end
  if kind == 1 then return IDIV(t * t, 1024) end
  if kind == 2 then return IDIV(t * (2048 - t), 1024) end
  if kind == 3 then
    if t < 512 then return IDIV(t * t, 512) end
    return 1024 - IDIV((1024 - t) * (1024 - t), 512)
  end
  if kind == 4 then return IDIV(IDIV(t * t, 1024) * t, 1024) end
  return IDIV(t, 128) * 128
end
local function value_at(k, now)
  if now <= start_at[k] then return from[k] end
  if now >= start_at[k] + span[k] then return to[k] end
  local t = IDIV((now - start_at[k]) * 1024, span[k])
  return from[k] + IDIV((to[k] - from[k]) * ease(kinds[k], t), 1024)
end
local seed, result = 293, 0
local t0 = os.clock()
for round = 0, 19 do
  for k = 0, 31 do
    seed = (seed * 1103 + 12345) % 65536
    kinds[k] = seed % 6
    from[k] = IDIV(seed, 8) % 500
    to[k] = from[k] + seed % 700
    start_at[k] = IDIV(seed, 3) % 900
    span[k] = 30 + seed % 600
  end
  local sum = 0
  for now = 0, 1999 do
    for k = 0, 31 do sum = (sum + value_at(k, now)) % 1000000 end
  end
  result = (result * 7 + sum) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kHashProbeLua[] = R"(local keys, vals = {}, {}
local live = 0
local function slot_of(key)
  local h = key * 2654 % 1024
  while keys[h] ~= -1 and keys[h] ~= key do h = (h + 1) % 1024 end
  return h
end
local function put(key, v)
  local h = slot_of(key)
  if keys[h] == -1 then keys[h] = key live = live + 1 end
  vals[h] = (vals[h] + v) % 100000
end
local function get(key)
  local h = slot_of(key)
  if keys[h] == key then return vals[h] end
  return 0
end
local seed, result = 307, 0
local t0 = os.clock()
for round = 0, 199 do
  for k = 0, 1023 do keys[k] = -1 vals[k] = 0 end
  live = 0
  local total = 0
  for k = 0, 1399 do
    seed = (seed * 1103 + 12345) % 65536
    local key = seed % 700 * 37 + round
    if seed % 3 == 0 then total = (total + get(key)) % 1000000
    else put(key, k) end
  end
  result = (result * 7 + total + live) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kLzMatch54 = Halves(kLzMatchLua, false), kLzMatch51 = Halves(kLzMatchLua, true);
const std::string kBulletRings54 = Halves(kBulletRingsLua, false), kBulletRings51 = Halves(kBulletRingsLua, true);
const std::string kEasing54 = Halves(kEasingLua, false), kEasing51 = Halves(kEasingLua, true);
const std::string kHashProbe54 = Halves(kHashProbeLua, false), kHashProbe51 = Halves(kHashProbeLua, true);
const char kSaveTitlesLua[] = R"(local names = {[0] = "Prologue", "Rain", "Festival", "Rooftop", "Letters", "Station", "Snow", "Epilogue"}
local byte, format = string.byte, string.format
local function measure(s)
  local w = 0
  for i = 1, #s do
    local c = byte(s, i)
    if c >= 48 and c <= 57 then w = w + 6
    elseif c >= 97 and c <= 122 then w = w + 8
    else w = w + 4 end
  end
  return w
end
local seed, result = 311, 0
local t0 = os.clock()
for round = 0, 299 do
  local sum, widest = 0, 0
  for k = 0, 199 do
    seed = (seed * 1103 + 12345) % 65536
    local w = measure(format("Slot %02d  Day %d  %s", seed % 60, IDIV(seed, 60) % 30 + 1, names[seed % 8]))
    sum = (sum + w) % 1000000
    if w > widest then widest = w end
  end
  result = (result * 7 + sum + widest) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kSaveTitles54 = Halves(kSaveTitlesLua, false), kSaveTitles51 = Halves(kSaveTitlesLua, true);

// The twentieth set (see above).
const char kCardHandsLua[] = R"(local deck, hand, counts = {}, {}, {}
local scores = {[0] = 0, 10, 40, 90, 250, 400, 800}
local function score_hand()
  for k = 0, 12 do counts[k] = 0 end
  local flush, suit = 1, IDIV(hand[0], 13)
  for k = 0, 4 do
    local r = hand[k] % 13
    counts[r] = counts[r] + 1
    if IDIV(hand[k], 13) ~= suit then flush = 0 end
  end
  local pairs, three, four = 0, 0, 0
  for k = 0, 12 do
    local c = counts[k]
    if c == 2 then pairs = pairs + 1
    elseif c == 3 then three = 1
    elseif c == 4 then four = 1 end
  end
  local kind = 0
  if four == 1 then kind = 6
  elseif three == 1 and pairs > 0 then kind = 5
  elseif flush == 1 then kind = 4
  elseif three == 1 then kind = 3
  elseif pairs == 2 then kind = 2
  elseif pairs == 1 then kind = 1 end
  return scores[kind]
end
local seed, result = 331, 0
local t0 = os.clock()
for round = 0, 2999 do
  for i = 0, 51 do deck[i] = i end
  for i = 51, 1, -1 do
    seed = (seed * 1103 + 12345) % 65536
    local j = seed % (i + 1)
    deck[i], deck[j] = deck[j], deck[i]
  end
  local total = 0
  for h = 0, 9 do
    for i = 0, 4 do hand[i] = deck[h * 5 + i] end
    total = total + score_hand()
  end
  result = (result * 7 + total) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kTownRoutesLua[] = R"(local w, dist, done = {}, {}, {}
local function nearest()
  local best, at = 1000000000, -1
  for i = 0, 47 do
    if done[i] == 0 and dist[i] < best then best = dist[i] at = i end
  end
  return at
end
local seed, result = 337, 0
local t0 = os.clock()
for round = 0, 399 do
  for k = 0, 2303 do w[k] = 0 end
  for k = 0, 199 do
    seed = (seed * 1103 + 12345) % 65536
    local a, b = seed % 48, IDIV(seed, 48) % 48
    if a ~= b then
      local c = 1 + seed % 17
      w[a * 48 + b] = c w[b * 48 + a] = c
    end
  end
  for k = 0, 47 do dist[k] = 1000000000 done[k] = 0 end
  dist[round % 48] = 0
  local u = nearest()
  while u >= 0 do
    done[u] = 1
    local du, row = dist[u], u * 48
    for v = 0, 47 do
      local c = w[row + v]
      if c > 0 then
        local nd = du + c
        if nd < dist[v] then dist[v] = nd end
      end
    end
    u = nearest()
  end
  local sum = 0
  for k = 0, 47 do if dist[k] < 1000000000 then sum = sum + dist[k] end end
  result = (result * 7 + sum) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kMatchThreeLua[] = R"(local grid, mark = {}, {}
local seed = 347
local function find_runs()
  local found = 0
  for y = 0, 7 do
    local x = 0
    while x < 8 do
      local c, n = grid[y * 8 + x], 1
      while x + n < 8 and grid[y * 8 + x + n] == c do n = n + 1 end
      if n >= 3 then
        for k = 0, n - 1 do mark[y * 8 + x + k] = 1 end
        found = found + n
      end
      x = x + n
    end
  end
  for x = 0, 7 do
    local y = 0
    while y < 8 do
      local c, n = grid[y * 8 + x], 1
      while y + n < 8 and grid[(y + n) * 8 + x] == c do n = n + 1 end
      if n >= 3 then
        for k = 0, n - 1 do mark[(y + k) * 8 + x] = 1 end
        found = found + n
      end
      y = y + n
    end
  end
  return found
end
local function collapse()
  for x = 0, 7 do
    local to = 7
    for y = 7, 0, -1 do
      if mark[y * 8 + x] == 0 then grid[to * 8 + x] = grid[y * 8 + x] to = to - 1 end
    end
    while to >= 0 do
      seed = (seed * 1103 + 12345) % 65536
      grid[to * 8 + x] = seed % 6
      to = to - 1
    end
  end
  for i = 0, 63 do mark[i] = 0 end
end
local result = 0
local t0 = os.clock()
for round = 0, 299 do
  for k = 0, 63 do
    seed = (seed * 1103 + 12345) % 65536
    grid[k] = seed % 6 mark[k] = 0
  end
  local score = 0
  for moves = 0, 19 do
    seed = (seed * 1103 + 12345) % 65536
    local a = seed % 63
    grid[a], grid[a + 1] = grid[a + 1], grid[a]
    local run = 1
    local cleared = find_runs()
    while cleared > 0 do
      score = score + cleared * run
      collapse()
      run = run + 1
      cleared = find_runs()
    end
  end
  result = (result * 7 + score) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kTemplateFillLua[] = R"(local tpl, names, out = {}, {}, {}
local tlen, olen, sum = 0, 0, 0
local function emit(c)
  out[olen] = c
  olen = olen + 1
  sum = (sum * 31 + c) % 1000003
end
local function fill()
  olen = 0
  for i = 0, tlen - 1 do
    local c = tpl[i]
    if c >= 0 then emit(c)
    else
      local j = (-1 - c) * 12
      while names[j] ~= 0 do emit(names[j]) j = j + 1 end
    end
  end
end
local seed, result = 349, 0
for k = 0, 7 do
  seed = (seed * 1103 + 12345) % 65536
  local len = 3 + seed % 8
  for i = 0, 11 do
    seed = (seed * 1103 + 12345) % 65536
    if i < len then names[k * 12 + i] = 65 + seed % 26 else names[k * 12 + i] = 0 end
  end
end
local t0 = os.clock()
for round = 0, 5999 do
  tlen = 40 + round % 20
  for i = 0, tlen - 1 do
    seed = (seed * 1103 + 12345) % 65536
    if seed % 6 == 0 then tpl[i] = -1 - IDIV(seed, 6) % 8 else tpl[i] = 97 + seed % 26 end
  end
  sum = 0
  fill()
  result = (result * 7 + sum + olen) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kStatClampLua[] = R"(local hp, mp, atk, def = {}, {}, {}, {}
local function clamp(v, lo, hi)
  if v < lo then return lo end
  if v > hi then return hi end
  return v
end
local function larger(a, b) if a > b then return a end return b end
local function smaller(a, b) if a < b then return a end return b end
local seed, result = 353, 0
local t0 = os.clock()
for round = 0, 999 do
  for i = 0, 15 do
    seed = (seed * 1103 + 12345) % 65536
    hp[i] = 500 + seed % 400 mp[i] = seed % 60
    atk[i] = 40 + seed % 80 def[i] = 20 + IDIV(seed, 7) % 60
  end
  local downs = 0
  for turn = 0, 39 do
    for i = 0, 15 do
      seed = (seed * 1103 + 12345) % 65536
      local j = seed % 16
      local dmg = larger(atk[i] - IDIV(def[j], 2), 1)
      hp[j] = clamp(hp[j] - dmg, 0, 999)
      if hp[j] == 0 then downs = downs + 1 hp[j] = 300 end
      mp[i] = clamp(mp[i] + seed % 7 - 3, 0, 99)
      if mp[i] > 50 then atk[i] = smaller(atk[i] + 1, 255) end
      def[j] = clamp(def[j] + IDIV(seed, 16) % 3 - 1, 10, 200)
    end
  end
  local sum = 0
  for i = 0, 15 do sum = sum + hp[i] + mp[i] * 3 + atk[i] * 5 + def[i] * 7 end
  result = (result * 7 + sum + downs) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
// The twenty-first set (see above).
const char kLootTableLua[] = R"(local weight, cum, drops = {}, {}, {}
local function pick(r)
  local lo, hi = 0, 31
  while lo < hi do
    local mid = HALF(lo + hi)
    if cum[mid] <= r then lo = mid + 1 else hi = mid end
  end
  return lo
end
local seed, result = 401, 0
local t0 = os.clock()
for round = 0, 1499 do
  local total = 0
  for i = 0, 31 do
    seed = (seed * 1103 + 12345) % 65536
    weight[i] = 1 + seed % 50
    if i % 8 == round % 8 then weight[i] = weight[i] * 3 end
    total = total + weight[i]
    cum[i] = total
    drops[i] = 0
  end
  for k = 0, 199 do
    seed = (seed * 1103 + 12345) % 65536
    local i = pick(seed % total)
    drops[i] = drops[i] + 1
  end
  for i = 0, 31 do result = (result * 3 + drops[i] * (i + 1)) % 1000000 end
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kSightLinesLua[] = R"(local wall = {}
local function absv(v) if v < 0 then return -v end return v end
local function clear_line(x0, y0, x1, y1)
  local x, y = x0, y0
  local dx, dy = absv(x1 - x0), -absv(y1 - y0)
  local sx, sy
  if x0 < x1 then sx = 1 else sx = -1 end
  if y0 < y1 then sy = 1 else sy = -1 end
  local err = dx + dy
  while x ~= x1 or y ~= y1 do
    if wall[y * 32 + x] ~= 0 then return 0 end
    local e2 = 2 * err
    if e2 >= dy then err = err + dy x = x + sx end
    if e2 <= dx then err = err + dx y = y + sy end
  end
  return 1
end
local seed, result = 409, 0
for k = 0, 1023 do
  seed = (seed * 1103 + 12345) % 65536
  if seed % 7 == 0 then wall[k] = 1 else wall[k] = 0 end
end
local t0 = os.clock()
for round = 0, 1999 do
  seed = (seed * 1103 + 12345) % 65536
  local px, py = seed % 32, IDIV(seed, 32) % 32
  local seen = 0
  for t = 0, 63 do
    seed = (seed * 1103 + 12345) % 65536
    seen = seen + clear_line(px, py, seed % 32, IDIV(seed, 32) % 32)
  end
  result = (result * 7 + seen) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kParticlePoolLua[] = R"(local px, py, vx, vy, life, nxt = {}, {}, {}, {}, {}, {}
local free_top, alive, seed = 0, 0, 419
local function spawn(x, y)
  if free_top < 0 then return -1 end
  local p = free_top
  free_top = nxt[p]
  px[p] = x py[p] = y
  seed = (seed * 1103 + 12345) % 65536
  vx[p] = seed % 9 - 4
  vy[p] = -(IDIV(seed, 9) % 7) - 2
  life[p] = 20 + seed % 40
  alive = alive + 1
  return p
end
local result = 0
local t0 = os.clock()
for round = 0, 39 do
  for i = 0, 255 do nxt[i] = i + 1 life[i] = 0 end
  nxt[255] = -1
  free_top = 0 alive = 0
  for frame = 0, 299 do
    for n = 0, 2 do spawn(160 + frame % 40, 240) end
    for i = 0, 255 do
      if life[i] > 0 then
        px[i] = px[i] + vx[i]
        py[i] = py[i] + vy[i]
        vy[i] = vy[i] + 1
        life[i] = life[i] - 1
        if life[i] == 0 or py[i] > 480 then
          life[i] = 0
          nxt[i] = free_top
          free_top = i
          alive = alive - 1
        end
      end
    end
    result = (result * 7 + alive) % 1000000
  end
  for i = 0, 255 do
    if life[i] > 0 then result = (result + (px[i] + 10000) * 3 + py[i] + 10000) % 1000000 end
  end
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kMenuCursorLua[] = R"(local enabled, chosen = {}, {}
local function move(from, dir)
  local at, tries = from, 0
  repeat
    if dir == 0 then at = (at + 16) % 20
    elseif dir == 1 then at = (at + 4) % 20
    elseif dir == 2 then if at % 4 == 0 then at = at + 3 else at = at - 1 end
    else if at % 4 == 3 then at = at - 3 else at = at + 1 end end
    tries = tries + 1
  until enabled[at] ~= 0 or tries >= 20
  if enabled[at] == 0 then return from end
  return at
end
local seed, result = 421, 0
local t0 = os.clock()
for round = 0, 5999 do
  for i = 0, 19 do
    seed = (seed * 1103 + 12345) % 65536
    if seed % 5 ~= 0 then enabled[i] = 1 else enabled[i] = 0 end
    chosen[i] = 0
  end
  enabled[0] = 1
  local cursor = 0
  for step = 0, 99 do
    seed = (seed * 1103 + 12345) % 65536
    local key = seed % 5
    if key == 4 then chosen[cursor] = chosen[cursor] + 1
    else cursor = move(cursor, key) end
  end
  for i = 0, 19 do result = (result * 5 + chosen[i] + i * enabled[i]) % 1000000 end
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kQuestDepsLua[] = R"(local quests = {}
for q = 0, 63 do quests[q] = {done = 0, p0 = -1, p1 = -1, p2 = -1, reward = 0} end
local function met(p) if p < 0 then return 1 end return quests[p].done end
local function ready(q)
  local r = quests[q]
  if met(r.p0) == 0 then return 0 end
  if met(r.p1) == 0 then return 0 end
  if met(r.p2) == 0 then return 0 end
  return 1
end
local seed, result = 431, 0
local t0 = os.clock()
for round = 0, 699 do
  for q = 0, 63 do
    local r = quests[q]
    r.done = 0
    seed = (seed * 1103 + 12345) % 65536
    if q > 0 and seed % 4 ~= 0 then r.p0 = seed % q else r.p0 = -1 end
    seed = (seed * 1103 + 12345) % 65536
    if q > 1 and seed % 3 == 0 then r.p1 = seed % q else r.p1 = -1 end
    seed = (seed * 1103 + 12345) % 65536
    if q > 2 and seed % 5 == 0 then r.p2 = IDIV(seed, 5) % q else r.p2 = -1 end
    r.reward = 10 + seed % 90
  end
  local gold, passes, progress = 0, 0, 1
  while progress ~= 0 do
    progress = 0
    passes = passes + 1
    for q = 63, 0, -1 do
      local ok = ready(q)
      local r = quests[q]
      if r.done == 0 and ok == 1 then
        r.done = 1
        gold = gold + r.reward * passes
        progress = 1
      end
    end
  end
  result = (result * 7 + gold + passes) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kLootTable54 = Halves(kLootTableLua, false), kLootTable51 = Halves(kLootTableLua, true);
const std::string kSightLines54 = Halves(kSightLinesLua, false), kSightLines51 = Halves(kSightLinesLua, true);
const std::string kParticlePool54 = Halves(kParticlePoolLua, false), kParticlePool51 = Halves(kParticlePoolLua, true);
const std::string kMenuCursor54 = Halves(kMenuCursorLua, false), kMenuCursor51 = Halves(kMenuCursorLua, true);
const std::string kQuestDeps54 = Halves(kQuestDepsLua, false), kQuestDeps51 = Halves(kQuestDepsLua, true);
const std::string kCardHands54 = Halves(kCardHandsLua, false), kCardHands51 = Halves(kCardHandsLua, true);
const std::string kTownRoutes54 = Halves(kTownRoutesLua, false), kTownRoutes51 = Halves(kTownRoutesLua, true);
const std::string kMatchThree54 = Halves(kMatchThreeLua, false), kMatchThree51 = Halves(kMatchThreeLua, true);
const std::string kTemplateFill54 = Halves(kTemplateFillLua, false), kTemplateFill51 = Halves(kTemplateFillLua, true);
const std::string kStatClamp54 = Halves(kStatClampLua, false), kStatClamp51 = Halves(kStatClampLua, true);

// The twenty-second set's Lua texts.
const char kEventScriptLua[] = R"(local code, regs = {}, {}
local seed, result = 431, 0
local t0 = os.clock()
for round = 0, 11999 do
  for i = 0, 63 do
    seed = (seed * 1103 + 12345) % 65536
    code[i] = IDIV(seed, 64) % 8 * 256 + seed % 50
  end
  code[63] = 7 * 256
  regs[0], regs[1], regs[2], regs[3] = round % 10, 0, 0, 0
  local pc, steps, shown, waits = 0, 0, 0, 0
  while pc < 64 and steps < 200 do
    local op, arg = IDIV(code[pc], 256), code[pc] % 256
    pc = pc + 1
    steps = steps + 1
    if op == 0 then shown = shown + arg
    elseif op == 1 then local r = arg % 4 regs[r] = regs[r] + 1
    elseif op == 2 then if regs[arg % 4] > 2 then pc = pc + arg % 5 end
    elseif op == 3 then waits = waits + arg % 7
    elseif op == 4 then regs[1] = (regs[1] + arg) % 97
    elseif op == 5 then
      if regs[0] > 0 then
        regs[0] = regs[0] - 1
        if pc > 8 then pc = pc - 8 else pc = 0 end
      end
    elseif op == 6 then regs[2] = (regs[2] * 3 + arg) % 1000
    else pc = 64 end
  end
  result = (result * 7 + shown * 3 + waits + regs[1] * 11 + regs[2] + steps) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kCalendarDaysLua[] = R"(local function month_len(y, m)
  if m == 1 then
    if y % 400 == 0 then return 29 end
    if y % 100 == 0 then return 28 end
    if y % 4 == 0 then return 29 end
    return 28
  end
  if m == 3 or m == 5 or m == 8 or m == 10 then return 30 end
  return 31
end
local function year_len(y)
  if month_len(y, 1) == 29 then return 366 end
  return 365
end
local function date_of(day)
  local y = 2000
  while day >= year_len(y) do
    day = day - year_len(y)
    y = y + 1
  end
  local m = 0
  while day >= month_len(y, m) do
    day = day - month_len(y, m)
    m = m + 1
  end
  return y * 10000 + m * 100 + day + 1
end
local seed, result, events = 433, 0, 0
local t0 = os.clock()
for k = 0, 29999 do
  seed = (seed * 1103 + 12345) % 65536
  local d = date_of(IDIV(seed % 36500, 3) + k % 7)
  if IDIV(d % 10000, 100) == 11 and d % 100 == 24 then events = events + 1 end
  result = (result * 3 + d % 1000 + events) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kScoreCommasLua[] = R"(local out = {}
local format, byte = string.format, string.byte
local function commas(v)
  local s = format("%d", v)
  local digits, at = #s, 0
  for i = 0, digits - 1 do
    if i > 0 and (digits - i) % 3 == 0 then out[at] = 44 at = at + 1 end
    out[at] = byte(s, i + 1)
    at = at + 1
  end
  out[at] = 0
  return at
end
local seed, score, result = 439, 0, 0
local t0 = os.clock()
for k = 0, 59999 do
  seed = (seed * 1103 + 12345) % 65536
  score = (score + seed * 37 + k) % 900000000
  local len = commas(score)
  for n = 0, len - 1 do result = (result * 31 + out[n]) % 1000003 end
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kGachaPityLua[] = R"(local seed, pity, pity4 = 443, 0, 0
local function roll(n)
  seed = (seed * 1103 + 12345) % 65536
  return seed % n
end
local function five_rate(p, soft, step)
  if p < soft then return 6 end
  return 6 + (p - soft + 1) * step
end
local function draw()
  local r = roll(1000)
  if r < five_rate(pity, 74, 60) or pity >= 89 then
    pity = 0
    pity4 = pity4 + 1
    return 5
  end
  pity = pity + 1
  if r < 57 + five_rate(pity, 74, 60) or pity4 >= 9 then
    pity4 = 0
    return 4
  end
  pity4 = pity4 + 1
  return 3
end
local fives, fours, result = 0, 0, 0
local t0 = os.clock()
for k = 0, 399999 do
  local stars = draw()
  if stars == 5 then fives = fives + 1
  elseif stars == 4 then fours = fours + 1 end
  result = (result * 3 + stars + pity % 7) % 1000000
end
result = (result + fives * 7 + fours) % 1000000
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
// Flags kept in bits of cells (31 a cell, so none is negative); Lua 5.1 reaches the bits through
// LuaJIT's bit library.
const char kBitFlagsLua[] = R"(local flags = {}
local function set_flag(n) local w = IDIV(n, 31) flags[w] = flags[w] | (1 << (n % 31)) end
local function has_flag(n) return (flags[IDIV(n, 31)] >> (n % 31)) & 1 end
local function clear_flag(n)
  if has_flag(n) ~= 0 then local w = IDIV(n, 31) flags[w] = flags[w] - (1 << (n % 31)) end
end
local seed, result = 449, 0
local t0 = os.clock()
for round = 0, 599 do
  for i = 0, 16 do flags[i] = 0 end
  for k = 0, 599 do
    seed = (seed * 1103 + 12345) % 65536
    local n = seed % 496
    if IDIV(seed, 496) % 3 == 0 then clear_flag(n) else set_flag(n) end
  end
  local count = 0
  for n = 0, 495 do
    if has_flag(n) ~= 0 then
      count = count + 1
      local next_on = has_flag(n + 1)
      if n % 2 == 0 and next_on ~= 0 then count = count + 2 end
    end
  end
  result = (result * 7 + count) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kBitFlags51Lua[] = R"(local band, bor, lshift, rshift, floor = bit.band, bit.bor, bit.lshift, bit.rshift, math.floor
local flags = {}
local function set_flag(n) local w = floor(n / 31) flags[w] = bor(flags[w], lshift(1, n % 31)) end
local function has_flag(n) return band(rshift(flags[floor(n / 31)], n % 31), 1) end
local function clear_flag(n)
  if has_flag(n) ~= 0 then local w = floor(n / 31) flags[w] = flags[w] - lshift(1, n % 31) end
end
local seed, result = 449, 0
local t0 = os.clock()
for round = 0, 599 do
  for i = 0, 16 do flags[i] = 0 end
  for k = 0, 599 do
    seed = (seed * 1103 + 12345) % 65536
    local n = seed % 496
    if floor(seed / 496) % 3 == 0 then clear_flag(n) else set_flag(n) end
  end
  local count = 0
  for n = 0, 495 do
    if has_flag(n) ~= 0 then
      count = count + 1
      local next_on = has_flag(n + 1)
      if n % 2 == 0 and next_on ~= 0 then count = count + 2 end
    end
  end
  result = (result * 7 + count) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kEventScript54 = Halves(kEventScriptLua, false), kEventScript51 = Halves(kEventScriptLua, true);
const std::string kCalendarDays54 = Halves(kCalendarDaysLua, false), kCalendarDays51 = Halves(kCalendarDaysLua, true);
const std::string kBitFlags54 = Halves(kBitFlagsLua, false);

// The twenty-third set's Lua texts.
const char kColorMatrixLua[] = R"(local m, px, outp = {}, {}, {}
local function clamp(v)
  if v < 0 then return 0 end
  if v > 255 then return 255 end
  return v
end
local seed, result = 457, 0
for i = 0, 191 do seed = (seed * 1103 + 12345) % 65536 px[i] = seed % 256 end
local t0 = os.clock()
for f = 0, 2999 do
  for k = 0, 8 do m[k] = (k * 37 + f * 5) % 288 end
  for i = 0, 189, 3 do
    local r, g, b = px[i], px[i + 1], px[i + 2]
    outp[i] = clamp(IDIV(m[0] * r + m[1] * g + m[2] * b, 256) - 40)
    outp[i + 1] = clamp(IDIV(m[3] * r + m[4] * g + m[5] * b, 256) - 40)
    outp[i + 2] = clamp(IDIV(m[6] * r + m[7] * g + m[8] * b, 256) - 40)
  end
  local v = 0
  for i = 0, 191 do v = v + outp[i] end
  result = (result * 7 + v) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kSortedNamesLua[] = R"(local names, probe, order = {}, {}, {}
local function cmp_names(a, b)
  a, b = a * 8, b * 8
  for p = 0, 7 do
    local x, y = names[a + p], names[b + p]
    if x ~= y then return x - y end
  end
  return 0
end
local function cmp_probe(n)
  n = n * 8
  for p = 0, 7 do
    local x, y = probe[p], names[n + p]
    if x ~= y then return x - y end
  end
  return 0
end
local function insert_at(i)
  local t, j = order[i], i - 1
  while j >= 0 do
    if cmp_names(order[j], t) <= 0 then order[j + 1] = t return end
    order[j + 1] = order[j]
    j = j - 1
  end
  order[0] = t
end
local seed, result, found = 461, 0, 0
local t0 = os.clock()
for round = 0, 39 do
  for i = 0, 511 do seed = (seed * 1103 + 12345) % 65536 names[i] = 97 + IDIV(seed, 16) % 4 end
  for i = 0, 63 do order[i] = i end
  for i = 1, 63 do insert_at(i) end
  for k = 0, 1999 do
    seed = (seed * 1103 + 12345) % 65536
    local t = order[seed % 64] * 8
    for i = 0, 7 do probe[i] = names[t + i] end
    if IDIV(seed, 64) % 3 == 0 then probe[7] = 97 + IDIV(seed, 256) % 5 end
    local lo, hi, mid = 0, 63, -1
    while lo <= hi do
      mid = IDIV(lo + hi, 2)
      local c = cmp_probe(order[mid])
      if c == 0 then found = found + 1 lo = hi + 1
      elseif c < 0 then hi = mid - 1
      else lo = mid + 1 end
    end
    result = (result * 31 + mid + found) % 1000003
  end
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kDiceTableLua[] = R"(local hist, cum = {}, {}
local seed, total, result = 463, 0, 0
local function d6()
  seed = (seed * 1103 + 12345) % 65536
  return IDIV(seed, 16) % 6 + 1
end
local function roll3() return d6() + d6() + d6() end
local function percentile(q)
  for i = 3, 18 do if cum[i] * 100 >= q * total then return i end end
  return 18
end
local t0 = os.clock()
for round = 0, 299 do
  for i = 0, 18 do hist[i] = 0 end
  for k = 0, 999 do local s = roll3() hist[s] = hist[s] + 1 end
  total = 0
  for i = 0, 18 do total = total + hist[i] cum[i] = total end
  local p = percentile(10) + percentile(50) * 3 + percentile(90) * 7
  result = (result * 13 + p + hist[10]) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
// The mask is made with | and &: Lua 5.4's operators, LuaJIT's bit library in Lua 5.1.
const char kWipeMaskLua[] = R"(local mask, result = {}, 0
for y = 0, 31 do for x = 0, 31 do mask[y * 32 + x] = ((x * 7 + y * 13) | (x * y)) & 255 end end
local t0 = os.clock()
for dur = 30, 89 do
  for t = 0, dur do
    local thr, n = IDIV(t * 256, dur), 0
    for i = 0, 1023 do
      local v = mask[i]
      if v < thr then n = n + 2
      elseif v < thr + 16 then n = n + 1 end
    end
    result = (result * 7 + n) % 1000000
  end
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kAutoModeLua[] = R"(local lens, voices = {}, {}
local function wait_for(i, speed)
  local w = IDIV(lens[i] * speed, 10) + 300
  if voices[i] > 0 then
    if voices[i] + 200 > w then w = voices[i] + 200 end
  end
  if w < 800 then w = 800 end
  if w > 6000 then w = 6000 end
  return w
end
local seed, result = 467, 0
for i = 0, 255 do
  seed = (seed * 1103 + 12345) % 65536
  lens[i] = 5 + seed % 60
  seed = (seed * 1103 + 12345) % 65536
  if seed % 3 == 0 then voices[i] = 0 else voices[i] = seed % 4000 end
end
local t0 = os.clock()
for k = 0, 1999 do
  local speed, total, waited = 20 + k % 9 * 10, 0, 0
  for i = 0, 255 do
    total = total + wait_for(i, speed)
    if total > 120000 then waited = waited + 1 total = total - 120000 end
  end
  result = (result * 7 + total + waited) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kColorMatrix54 = Halves(kColorMatrixLua, false), kColorMatrix51 = Halves(kColorMatrixLua, true);
const std::string kSortedNames54 = Halves(kSortedNamesLua, false), kSortedNames51 = Halves(kSortedNamesLua, true);
const std::string kDiceTable54 = Halves(kDiceTableLua, false), kDiceTable51 = Halves(kDiceTableLua, true);
const std::string kWipeMask54 = Halves(kWipeMaskLua, false), kWipeMask51 = [] {
  std::string t = Halves(kWipeMaskLua, true);
  const std::string mask = "((x * 7 + y * 13) | (x * y)) & 255";
  return t.replace(t.find(mask), mask.size(), "bit.band(bit.bor(x * 7 + y * 13, x * y), 255)");
}();
const std::string kAutoMode54 = Halves(kAutoModeLua, false), kAutoMode51 = Halves(kAutoModeLua, true);
// The twenty-fourth set's Lua texts.
const char kGlossaryTrieLua[] = R"(local child, term, word = {}, {}, {}
for i = 0, 8191 do child[i] = 0 end
for i = 0, 2047 do term[i] = 0 end
local nodes, seed, len = 0, 97, 0
local function make_word()
  len = 3 + seed % 6
  for i = 0, len - 1 do seed = (seed * 1103 + 12345) % 65536 word[i] = IDIV(seed, 16) % 4 end
end
local function insert()
  local at = 0
  for i = 0, len - 1 do
    local c = at * 4 + word[i]
    if child[c] == 0 then child[c] = nodes nodes = nodes + 1 end
    at = child[c]
  end
  term[at] = term[at] + 1
  return at
end
local function lookup()
  local at, i = 0, 0
  while i < len and at >= 0 do
    at = child[at * 4 + word[i]]
    if at == 0 then at = -1 end
    i = i + 1
  end
  if at < 0 then return 0 end
  return term[at]
end
local result = 0
local t0 = os.clock()
for round = 0, 99 do
  for k = 0, nodes * 4 - 1 do child[k] = 0 end
  for k = 0, nodes - 1 do term[k] = 0 end
  nodes = 1
  for k = 0, 199 do seed = (seed * 1103 + 12345) % 65536 make_word() insert() end
  local hits = 0
  for k = 0, 599 do seed = (seed * 1103 + 12345) % 65536 make_word() hits = hits + lookup() end
  result = (result * 7 + hits + nodes) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kOrbitSpritesLua[] = R"(local sine, px, py = {}, {}, {}
for k = 0, 71 do
  local d = k * 5 % 180
  local v = IDIV(4096 * d * (180 - d), 40500 - d * (180 - d))
  if k >= 36 then v = -v end
  sine[k] = v
end
local seed, result = 101, 0
for i = 0, 47 do
  seed = (seed * 1103 + 12345) % 65536 px[i] = seed % 200 - 100
  seed = (seed * 1103 + 12345) % 65536 py[i] = seed % 200 - 100
end
local t0 = os.clock()
for frame = 0, 5999 do
  local a = frame % 72
  local c, s = sine[(a + 18) % 72], sine[a]
  local inside, sumx = 0, 0
  for i = 0, 47 do
    local x = IDIV(px[i] * c - py[i] * s + 1048576, 1024) - 1024 + 320 + frame % 40
    local y = IDIV(px[i] * s + py[i] * c + 1048576, 1024) - 1024 + 240
    if x >= 240 and x < 400 and y >= 180 and y < 300 then inside = inside + 1 end
    sumx = sumx + x
  end
  result = (result * 7 + inside * 1000 + sumx % 1000) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kVoiceStealLua[] = R"(local voices = {}
for i = 0, 15 do voices[i] = {prio = 0, start = 0, till = 0, id = 0} end
local now = 0
local function pick_slot(prio)
  local best = -1
  for i = 0, 15 do
    local v = voices[i]
    if v.till <= now then return i end
    if v.prio <= prio then
      if best < 0 then best = i
      else
        local b = voices[best]
        if v.prio < b.prio or (v.prio == b.prio and v.start < b.start) then best = i end
      end
    end
  end
  return best
end
local seed, result, stolen = 103, 0, 0
local t0 = os.clock()
for k = 0, 149999 do
  seed = (seed * 1103 + 12345) % 65536
  now = now + seed % 4
  local p = IDIV(seed, 16) % 5
  local at = pick_slot(p)
  if at >= 0 then
    local v = voices[at]
    if v.till > now then stolen = stolen + 1 end
    v.prio = p v.start = now v.till = now + 20 + IDIV(seed, 64) % 90 v.id = k
  end
  if k % 100 == 99 then result = (result * 7 + stolen + at + 1) % 1000000 end
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kConsoleScrollLua[] = R"(local grid = {}
for r = 0, 11 do local row = {} for c = 0, 39 do row[c] = 0 end grid[r] = row end
local seed, result = 107, 0
local t0 = os.clock()
for line = 0, 2999 do
  for r = 0, 10 do
    local dst, src = grid[r], grid[r + 1]
    for c = 0, 39 do dst[c] = src[c] end
  end
  seed = (seed * 1103 + 12345) % 65536
  local len, last = 8 + seed % 32, grid[11]
  for c = 0, 39 do
    if c < len then seed = (seed * 1103 + 12345) % 65536 last[c] = 65 + IDIV(seed, 8) % 26
    else last[c] = 32 end
  end
  local lit = 0
  for r = 0, 11 do
    local row = grid[r]
    for c = 10, 19 do if row[c] ~= 32 then lit = lit + 1 end end
  end
  result = (result * 3 + lit + grid[0][line % 40]) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kSlidePuzzleLua[] = R"(local board = {}
for k = 0, 14 do board[k] = k + 1 end
board[15] = 0
local blank = 15
local function absv(v) if v < 0 then return -v end return v end
local function manhattan()
  local sum = 0
  for i = 0, 15 do
    local t = board[i]
    if t ~= 0 then sum = sum + absv(i % 4 - (t - 1) % 4) + absv(IDIV(i, 4) - IDIV(t - 1, 4)) end
  end
  return sum
end
local seed, result, best = 109, 0, 1000
local t0 = os.clock()
for k = 0, 29999 do
  seed = (seed * 1103 + 12345) % 65536
  local dir, to = IDIV(seed, 16) % 4, -1
  if dir == 0 and blank % 4 > 0 then to = blank - 1
  elseif dir == 1 and blank % 4 < 3 then to = blank + 1
  elseif dir == 2 and blank >= 4 then to = blank - 4
  elseif dir == 3 and blank < 12 then to = blank + 4 end
  if to >= 0 then
    board[blank] = board[to] board[to] = 0 blank = to
    local total = manhattan()
    if total < best then best = total end
    result = (result * 3 + total) % 1000000
  end
end
result = (result + best) % 1000000
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kGlossaryTrie54 = Halves(kGlossaryTrieLua, false), kGlossaryTrie51 = Halves(kGlossaryTrieLua, true);
const std::string kOrbitSprites54 = Halves(kOrbitSpritesLua, false), kOrbitSprites51 = Halves(kOrbitSpritesLua, true);
const std::string kVoiceSteal54 = Halves(kVoiceStealLua, false), kVoiceSteal51 = Halves(kVoiceStealLua, true);
const std::string kConsoleScroll54 = Halves(kConsoleScrollLua, false), kConsoleScroll51 = Halves(kConsoleScrollLua, true);
const std::string kSlidePuzzle54 = Halves(kSlidePuzzleLua, false), kSlidePuzzle51 = Halves(kSlidePuzzleLua, true);

const char kAutotileMasksLua[] = R"(local map = {}
local function same(x, y, kind)
  if x < 0 or x >= 32 or y < 0 or y >= 24 then return 0 end
  if map[y * 32 + x] == kind then return 1 end
  return 0
end
local function mask_at(x, y)
  local kind = map[y * 32 + x]
  return same(x, y - 1, kind) + same(x + 1, y, kind) * 2 + same(x, y + 1, kind) * 4 + same(x - 1, y, kind) * 8
end
local seed, result = 113, 0
local t0 = os.clock()
for round = 0, 149 do
  for k = 0, 767 do seed = (seed * 1103 + 12345) % 65536 map[k] = IDIV(seed, 16) % 3 end
  local total = 0
  for y = 0, 23 do
    for x = 0, 31 do total = total + mask_at(x, y) * (1 + map[y * 32 + x]) end
  end
  result = (result * 7 + total) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kFontBlitLua[] = R"(local glyphs, fb, bit = {}, {}, {128, 64, 32, 16, 8, 4, 2, 1}
local function draw(g, ox, oy)
  local n = 0
  for y = 0, 7 do
    local bits = glyphs[g * 8 + y]
    for x = 0, 7 do
      if BAND(bits, bit[x + 1]) ~= 0 then
        local at = (oy + y) * 64 + ox + x
        if ox + x >= 0 and ox + x < 64 and oy + y >= 0 and oy + y < 64 then fb[at] = fb[at] + 1 n = n + 1 end
      end
    end
  end
  return n
end
local seed, result = 127, 0
for k = 0, 63 do seed = (seed * 1103 + 12345) % 65536 glyphs[k] = IDIV(seed, 8) % 256 end
local t0 = os.clock()
for round = 0, 59 do
  for k = 0, 4095 do fb[k] = 0 end
  local lit = 0
  for k = 0, 199 do
    seed = (seed * 1103 + 12345) % 65536
    lit = lit + draw(seed % 8, IDIV(seed, 8) % 72 - 4, IDIV(seed, 576) % 72 - 4)
  end
  result = (result * 7 + lit + fb[round * 61 % 4096] * 5) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kDeckShuffleLua[] = R"(local deck = {}
for i = 0, 51 do deck[i] = i end
local function swap(a, b) local t = deck[a] deck[a] = deck[b] deck[b] = t end
local function rank(c) return c % 13 end
local seed, result = 131, 0
local t0 = os.clock()
for round = 0, 2999 do
  for i = 51, 1, -1 do
    seed = (seed * 1103 + 12345) % 65536
    swap(i, IDIV(seed, 16) % (i + 1))
  end
  local pairs, runs = 0, 0
  for i = 0, 50 do
    if rank(deck[i]) == rank(deck[i + 1]) then pairs = pairs + 1
    elseif rank(deck[i]) + 1 == rank(deck[i + 1]) then runs = runs + 1 end
  end
  result = (result * 7 + pairs * 100 + runs + deck[round % 52]) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kFillRegionsLua[] = R"(local cells, seen = {}, {}
local function fill(x, y, kind)
  if x < 0 or x >= 16 or y < 0 or y >= 12 then return 0 end
  if seen[y * 16 + x] ~= 0 or cells[y * 16 + x] ~= kind then return 0 end
  seen[y * 16 + x] = 1
  return 1 + fill(x + 1, y, kind) + fill(x - 1, y, kind) + fill(x, y + 1, kind) + fill(x, y - 1, kind)
end
local seed, result = 137, 0
local t0 = os.clock()
for round = 0, 399 do
  for k = 0, 191 do seed = (seed * 1103 + 12345) % 65536 cells[k] = IDIV(seed, 32) % 3 seen[k] = 0 end
  local regions, biggest = 0, 0
  for k = 0, 191 do
    if seen[k] == 0 then
      local size = fill(k % 16, IDIV(k, 16), cells[k])
      regions = regions + 1
      if size > biggest then biggest = size end
    end
  end
  result = (result * 7 + regions * 31 + biggest) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kPaletteFadeLua[] = R"(local from, to, cur = {}, {}, {}
local function mix(a, b, t) return IDIV(a * (64 - t) + b * t, 64) end
local function blend(c1, c2, t)
  local r = mix(IDIV(c1, 65536) % 256, IDIV(c2, 65536) % 256, t)
  local g = mix(IDIV(c1, 256) % 256, IDIV(c2, 256) % 256, t)
  local b = mix(c1 % 256, c2 % 256, t)
  return r * 65536 + g * 256 + b
end
local seed, result = 139, 0
for k = 0, 255 do
  seed = (seed * 1103 + 12345) % 65536 from[k] = seed * 256 + IDIV(seed, 256) % 256
  seed = (seed * 1103 + 12345) % 65536 to[k] = seed % 256 * 65536 + seed
end
local t0 = os.clock()
for round = 0, 11 do
  for step = 0, 64 do
    local sum = 0
    for k = 0, 255 do cur[k] = blend(from[k], to[k], step) sum = (sum + cur[k] % 4096) % 1000000 end
    result = (result * 3 + sum) % 1000000
  end
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kAutotileMasks54 = Halves(kAutotileMasksLua, false), kAutotileMasks51 = Halves(kAutotileMasksLua, true);
const std::string kFontBlit54 = BitOps(Halves(kFontBlitLua, false), false), kFontBlit51 = BitOps(Halves(kFontBlitLua, true), true);
const std::string kDeckShuffle54 = Halves(kDeckShuffleLua, false), kDeckShuffle51 = Halves(kDeckShuffleLua, true);
const std::string kFillRegions54 = Halves(kFillRegionsLua, false), kFillRegions51 = Halves(kFillRegionsLua, true);
const std::string kPaletteFade54 = Halves(kPaletteFadeLua, false), kPaletteFade51 = Halves(kPaletteFadeLua, true);
const char kMergeSortLua[] = R"(local kind, value, order, tmp = {}, {}, {}, {}
local function before(a, b)
  if kind[a] ~= kind[b] then return kind[a] > kind[b] end
  if value[a] ~= value[b] then return value[a] < value[b] end
  return a < b
end
local function sort(lo, hi)
  if hi - lo < 2 then return end
  local mid = HALF(lo + hi)
  sort(lo, mid) sort(mid, hi)
  local i, j, t = lo, mid, lo
  while i < mid and j < hi do
    if before(order[j], order[i]) then tmp[t] = order[j] j = j + 1
    else tmp[t] = order[i] i = i + 1 end
    t = t + 1
  end
  while i < mid do tmp[t] = order[i] i = i + 1 t = t + 1 end
  while j < hi do tmp[t] = order[j] j = j + 1 t = t + 1 end
  for t = lo, hi - 1 do order[t] = tmp[t] end
end
local seed, result = 149, 0
local t0 = os.clock()
for round = 0, 299 do
  local n = 200 + round % 56
  for k = 0, n - 1 do
    seed = (seed * 1103 + 12345) % 65536
    kind[k] = seed % 5 value[k] = IDIV(seed, 8) % 500 order[k] = k
  end
  sort(0, n)
  result = (result * 7 + order[0] * 3 + order[HALF(n)] + order[n - 1] * 5) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kAnimStatesLua[] = R"(local nexts, length, state, timer, frame = {}, {}, {}, {}, {}
local seed, result, changes = 151, 0, 0
local function input_for(c, t)
  local v = (c * 7 + t * 13 + IDIV(seed, 64)) % 23
  if v < 8 then return 0 end
  if v < 14 then return 1 end
  if v < 19 then return 2 end
  return 3 + v % 5
end
local function step(c, t)
  timer[c] = timer[c] - 1
  if timer[c] > 0 then frame[c] = (frame[c] + 1) % 4 return end
  local s = nexts[state[c] * 8 + input_for(c, t)]
  if s ~= state[c] then changes = changes + 1 state[c] = s frame[c] = 0 end
  timer[c] = length[s]
end
for k = 0, 63 do seed = (seed * 1103 + 12345) % 65536 nexts[k] = IDIV(seed, 16) % 8 end
for k = 0, 7 do length[k] = 2 + k * 3 % 5 end
local t0 = os.clock()
for round = 0, 79 do
  for c = 0, 15 do state[c] = c % 8 timer[c] = 1 frame[c] = 0 end
  changes = 0
  for tick = 0, 599 do
    seed = (seed * 1103 + 12345) % 65536
    for c = 0, 15 do step(c, tick) end
  end
  local shown = 0
  for c = 0, 15 do shown = shown + state[c] * 4 + frame[c] end
  result = (result * 7 + changes * 31 + shown) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kAffineChainLua[] = R"(local mats, px, py = {}, {}, {}
local function mul(d, a, b)
  for i = 0, 2 do
    for j = 0, 2 do
      local s = 0
      for k = 0, 2 do s = s + mats[a + i * 3 + k] * mats[b + k * 3 + j] end
      mats[d + i * 3 + j] = IDIV(s, 256)
    end
  end
end
local function make(d, sx, sy, sh, tx, ty)
  mats[d] = sx mats[d + 1] = sh mats[d + 2] = tx
  mats[d + 3] = 0 mats[d + 4] = sy mats[d + 5] = ty
  mats[d + 6] = 0 mats[d + 7] = 0 mats[d + 8] = 256
end
local seed, result = 157, 0
for k = 0, 63 do px[k] = k % 8 * 16 py[k] = IDIV(k, 8) * 16 end
local t0 = os.clock()
for round = 0, 1499 do
  make(0, 256, 256, 0, 0, 0)
  for n = 1, 8 do
    seed = (seed * 1103 + 12345) % 65536
    make(9 * n, 224 + seed % 64, 224 + IDIV(seed, 64) % 64, IDIV(seed, 4096) % 16, seed % 40, IDIV(seed, 32) % 40)
    mul(90, 9 * (n - 1), 9 * n)
    for k = 0, 8 do mats[9 * n + k] = mats[90 + k] end
  end
  local sum = 0
  for k = 0, 63 do
    local x = IDIV(mats[72] * px[k] + mats[73] * py[k] + mats[74] * 256, 256)
    local y = IDIV(mats[75] * px[k] + mats[76] * py[k] + mats[77] * 256, 256)
    sum = (sum + x * 3 + y) % 1000000
  end
  result = (result * 7 + sum + mats[72]) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kSpatialBucketsLua[] = R"(local head, link, sx, sy = {}, {}, {}, {}
local function bucket(x, y) return IDIV(y, 32) * 8 + IDIV(x, 32) end
local function near(a, b)
  local dx, dy = sx[a] - sx[b], sy[a] - sy[b]
  return dx * dx + dy * dy < 400
end
local function count_in(a, b)
  local n, j = 0, head[b]
  while j >= 0 do
    local close = near(a, j)
    if j ~= a and close then n = n + 1 end
    j = link[j]
  end
  return n
end
local seed, result = 163, 0
local t0 = os.clock()
for round = 0, 1499 do
  for k = 0, 63 do head[k] = -1 end
  for k = 0, 127 do
    seed = (seed * 1103 + 12345) % 65536
    sx[k] = seed % 256 sy[k] = IDIV(seed, 256)
    local b = bucket(sx[k], sy[k])
    link[k] = head[b] head[b] = k
  end
  local hits = 0
  for k = 0, 127 do
    local b = bucket(sx[k], sy[k])
    hits = hits + count_in(k, b)
    if b % 8 < 7 then hits = hits + count_in(k, b + 1) end
    if b < 56 then hits = hits + count_in(k, b + 8) end
  end
  result = (result * 7 + hits) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kRhythmJudgeLua[] = R"(local notes, hits = {}, {}
local function judge(d)
  if d < 0 then d = -d end
  if d <= 2 then return 3 end
  if d <= 5 then return 2 end
  if d <= 9 then return 1 end
  return 0
end
local seed, result = 167, 0
local t0 = os.clock()
for round = 0, 399 do
  local n = 300 + round % 200
  for k = 0, n - 1 do
    seed = (seed * 1103 + 12345) % 65536
    notes[k] = k * 24 + seed % 7
    hits[k] = notes[k] + IDIV(seed, 16) % 25 - 12
  end
  local combo, best, score, k = 0, 0, 0, 0
  repeat
    local j = judge(hits[k] - notes[k])
    if j > 0 then
      combo = combo + 1 score = score + j * (100 + combo)
      if combo > best then best = combo end
    else combo = 0 end
    k = k + 1
  until k >= n
  result = (result * 7 + score % 100000 + best) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kMergeSort54 = Halves(kMergeSortLua, false), kMergeSort51 = Halves(kMergeSortLua, true);
const std::string kAnimStates54 = Halves(kAnimStatesLua, false), kAnimStates51 = Halves(kAnimStatesLua, true);
const std::string kAffineChain54 = Halves(kAffineChainLua, false), kAffineChain51 = Halves(kAffineChainLua, true);
const std::string kSpatialBuckets54 = Halves(kSpatialBucketsLua, false), kSpatialBuckets51 = Halves(kSpatialBucketsLua, true);
const std::string kRhythmJudge54 = Halves(kRhythmJudgeLua, false), kRhythmJudge51 = Halves(kRhythmJudgeLua, true);
const char kLcsChoicesLua[] = R"(local a, b, dp = {}, {}, {}
for i = 0, 24 do dp[i] = {} end
local function longest(na, nb)
  for i = 0, na do dp[i][0] = 0 end
  local top = dp[0]
  for j = 0, nb do top[j] = 0 end
  for i = 1, na do
    local row, up, ai = dp[i], dp[i - 1], a[i - 1]
    for j = 1, nb do
      if ai == b[j - 1] then row[j] = up[j - 1] + 1
      else
        local x, y = up[j], row[j - 1]
        if x > y then row[j] = x else row[j] = y end
      end
    end
  end
  return dp[na][nb]
end
local seed, result = 173, 0
local t0 = os.clock()
for round = 0, 2999 do
  local na, nb = 12 + round % 12, 24 - round % 9
  for i = 0, na - 1 do seed = (seed * 1103 + 12345) % 65536 a[i] = IDIV(seed, 64) % 4 end
  for j = 0, nb - 1 do seed = (seed * 1103 + 12345) % 65536 b[j] = IDIV(seed, 64) % 4 end
  result = (result * 7 + longest(na, nb) * 13 + dp[HALF(na)][HALF(nb)]) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kTicTacToeLua[] = R"(local board, lines = {}, {}
for k = 0, 2 do
  lines[k * 3] = k * 3 lines[k * 3 + 1] = k * 3 + 1 lines[k * 3 + 2] = k * 3 + 2
  lines[9 + k * 3] = k lines[10 + k * 3] = k + 3 lines[11 + k * 3] = k + 6
end
lines[18] = 0 lines[19] = 4 lines[20] = 8 lines[21] = 2 lines[22] = 4 lines[23] = 6
local nodes = 0
local function winner()
  for i = 0, 21, 3 do
    local a = board[lines[i]]
    local b, c = board[lines[i + 1]], board[lines[i + 2]]
    if a ~= 0 and a == b and a == c then return a end
  end
  return 0
end
local function search(side)
  nodes = nodes + 1
  if winner() ~= 0 then return -1 end
  local best, moved = -2, 0
  for i = 0, 8 do
    if board[i] == 0 then
      board[i] = side moved = 1
      local v = 0 - search(3 - side)
      board[i] = 0
      if v > best then best = v end
      if best == 1 then return 1 end
    end
  end
  if moved == 0 then return 0 end
  return best
end
local seed, result = 179, 0
local t0 = os.clock()
for round = 0, 399 do
  for k = 0, 8 do board[k] = 0 end
  local placed, p = 0, 1
  while placed < 3 do
    seed = (seed * 1103 + 12345) % 65536
    local k = IDIV(seed, 16) % 9
    if board[k] == 0 then board[k] = p p = 3 - p placed = placed + 1 end
  end
  nodes = 0
  result = (result * 7 + (search(p) + 2) * 100000 + nodes) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kBitReaderLua[] = R"(local child, sym, buf, out, pow = {}, {}, {}, {}, {}
local code = {[0] = 0, 1, 4, 5, 12, 13, 14, 15}
local clen = {[0] = 2, 2, 3, 3, 4, 4, 4, 4}
pow[0] = 1
for b = 1, 15 do pow[b] = pow[b - 1] * 2 end
local pos = 0
local function get_bit()
  local b = 0
  if BAND(buf[IDIV(pos, 16)], pow[pos % 16]) ~= 0 then b = 1 end
  pos = pos + 1
  return b
end
local function decode()
  local n = 0
  while sym[n] < 0 do n = child[n * 2 + get_bit()] end
  return sym[n]
end
local function put(s)
  local c = code[s]
  for b = clen[s] - 1, 0, -1 do
    if BAND(c, pow[b]) ~= 0 then
      local i = IDIV(pos, 16)
      buf[i] = BOR(buf[i], pow[pos % 16])
    end
    pos = pos + 1
  end
end
for n = 0, 31 do sym[n] = -1 end
for k = 0, 63 do child[k] = 0 end
local nodes = 1
for s = 0, 7 do
  local n = 0
  for b = clen[s] - 1, 0, -1 do
    local k = n * 2
    if BAND(code[s], pow[b]) ~= 0 then k = k + 1 end
    if child[k] == 0 then child[k] = nodes nodes = nodes + 1 end
    n = child[k]
  end
  sym[n] = s
end
local seed, result = 191, 0
local t0 = os.clock()
for round = 0, 299 do
  for k = 0, 127 do buf[k] = 0 end
  local count = 300 + round % 200
  pos = 0
  for k = 0, count - 1 do
    seed = (seed * 1103 + 12345) % 65536
    local s = IDIV(seed, 16) % 8
    out[k] = s
    put(s)
  end
  pos = 0
  local ok, sum = 0, 0
  for k = 0, count - 1 do
    local s = decode()
    if s == out[k] then ok = ok + 1 end
    sum = (sum * 3 + s) % 1000000
  end
  result = (result * 7 + ok * 11 + sum + pos) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kBuffTicksLua[] = R"(local buffs, atk, def, spd, hp = {}, {}, {}, {}, {}
for i = 0, 63 do buffs[i] = {who = 0, kind = 0, amount = 0, turns = 0} end
local count = 0
local function add_buff(who, kind, amount, turns)
  if count >= 64 then return end
  local b = buffs[count]
  b.who = who b.kind = kind b.amount = amount b.turns = turns
  count = count + 1
end
local function apply(b)
  local w, a, kind = b.who, b.amount, b.kind
  if kind == 0 then atk[w] = atk[w] + a
  elseif kind == 1 then def[w] = def[w] + a
  elseif kind == 2 then spd[w] = spd[w] + a
  else hp[w] = hp[w] - a end
end
local function tick()
  local i = 0
  while i < count do
    local b = buffs[i]
    apply(b)
    b.turns = b.turns - 1
    if b.turns <= 0 then
      count = count - 1
      local last = buffs[count]
      b.who = last.who b.kind = last.kind b.amount = last.amount b.turns = last.turns
    else i = i + 1 end
  end
end
local seed, result = 181, 0
local t0 = os.clock()
for round = 0, 599 do
  for c = 0, 7 do atk[c] = 10 + c def[c] = 8 spd[c] = 5 + c % 3 hp[c] = 500 end
  count = 0
  for turn = 0, 59 do
    for k = 0, 2 do
      seed = (seed * 1103 + 12345) % 65536
      add_buff(IDIV(seed, 16) % 8, IDIV(seed, 128) % 4, 1 + seed % 5, 2 + IDIV(seed, 1024) % 6)
    end
    tick()
  end
  local sum = 0
  for c = 0, 7 do sum = sum + atk[c] * 3 + def[c] * 5 + spd[c] * 7 + hp[c] end
  result = (result * 7 + sum + count) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kInventoryStackLua[] = R"(local bag, limit = {}, {}
for i = 0, 23 do bag[i] = {kind = 0, count = 0} end
for k = 0, 11 do limit[k] = 3 + k * 7 % 20 end
local function find_stack(kind)
  for i = 0, 23 do
    local s = bag[i]
    if s.kind == kind and s.count < limit[kind] then return i end
  end
  for i = 0, 23 do if bag[i].count == 0 then return i end end
  return -1
end
local function add(kind, n)
  while n > 0 do
    local i = find_stack(kind)
    if i < 0 then return n end
    local s = bag[i]
    s.kind = kind
    local room = limit[kind] - s.count
    if room > n then room = n end
    s.count = s.count + room
    n = n - room
  end
  return 0
end
local function take(kind, n)
  for i = 23, 0, -1 do
    local s = bag[i]
    if s.kind == kind and s.count > 0 then
      local t = s.count
      if t > n then t = n end
      s.count = s.count - t
      n = n - t
      if n == 0 then return 0 end
    end
  end
  return n
end
local seed, result = 193, 0
local t0 = os.clock()
for round = 0, 1999 do
  for i = 0, 23 do bag[i].kind = 0 bag[i].count = 0 end
  local got, lost = 0, 0
  for k = 0, 79 do
    seed = (seed * 1103 + 12345) % 65536
    local kind, n = IDIV(seed, 16) % 12, 1 + IDIV(seed, 256) % 9
    if seed % 3 == 0 then lost = lost + take(kind, n)
    else got = got + add(kind, n) end
  end
  local held = 0
  for i = 0, 23 do held = held + bag[i].count * (bag[i].kind + 1) end
  result = (result * 7 + held + got * 13 + lost * 17) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kLcsChoices54 = Halves(kLcsChoicesLua, false), kLcsChoices51 = Halves(kLcsChoicesLua, true);
const std::string kTicTacToe54 = Halves(kTicTacToeLua, false), kTicTacToe51 = Halves(kTicTacToeLua, true);
const std::string kBitReader54 = BitOps(Halves(kBitReaderLua, false), false), kBitReader51 = BitOps(Halves(kBitReaderLua, true), true);
const std::string kBuffTicks54 = Halves(kBuffTicksLua, false), kBuffTicks51 = Halves(kBuffTicksLua, true);
const std::string kInventoryStack54 = Halves(kInventoryStackLua, false), kInventoryStack51 = Halves(kInventoryStackLua, true);
const char kCondTreeLua[] = R"(local op, left, right, arg, lim, flags, level, roots = {}, {}, {}, {}, {}, {}, {}, {}
local nodes, seed = 0, 211
local function build(depth)
  local n = nodes
  nodes = nodes + 1
  seed = (seed * 1103 + 12345) % 65536
  local kind = IDIV(seed, 16) % 5
  if depth >= 4 then if IDIV(seed, 256) % 2 == 0 then kind = 0 else kind = 4 end end
  op[n] = kind
  if kind == 0 then arg[n] = IDIV(seed, 64) % 32
  elseif kind == 4 then arg[n] = IDIV(seed, 64) % 8 lim[n] = IDIV(seed, 512) % 10
  elseif kind == 3 then left[n] = build(depth + 1)
  else left[n] = build(depth + 1) right[n] = build(depth + 1) end
  return n
end
local function eval(n)
  local o = op[n]
  if o == 0 then return flags[arg[n]] end
  if o == 4 then if level[arg[n]] >= lim[n] then return 1 end return 0 end
  if o == 3 then if eval(left[n]) == 0 then return 1 end return 0 end
  local x, y = eval(left[n]), eval(right[n])
  if o == 1 then if x ~= 0 and y ~= 0 then return 1 end return 0 end
  if x ~= 0 or y ~= 0 then return 1 end
  return 0
end
local result = 0
local t0 = os.clock()
for round = 0, 599 do
  nodes = 0
  for t = 0, 7 do roots[t] = build(0) end
  for k = 0, 31 do flags[k] = 0 end
  for k = 0, 7 do level[k] = 0 end
  local hits = 0
  for k = 0, 59 do
    seed = (seed * 1103 + 12345) % 65536
    flags[seed % 32] = 1 - flags[seed % 32]
    local l = IDIV(seed, 32) % 8
    level[l] = level[l] + 1
    for t = 0, 7 do if eval(roots[t]) ~= 0 then hits = hits + t + 1 end end
  end
  result = (result * 3 + hits + nodes) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kLightMapLua[] = R"(local light, lx, ly, lr = {}, {}, {}, {}
for y = 0, 23 do light[y] = {} end
local function absv(v) if v < 0 then return -v end return v end
local seed, result = 97, 0
local t0 = os.clock()
for round = 0, 399 do
  for y = 0, 23 do local row = light[y] for x = 0, 31 do row[x] = 0 end end
  for k = 0, 5 do
    seed = (seed * 1103 + 12345) % 65536
    lx[k] = seed % 32 ly[k] = IDIV(seed, 32) % 24 lr[k] = 3 + IDIV(seed, 1024) % 6
  end
  for k = 0, 5 do
    local cx, cy, r = lx[k], ly[k], lr[k]
    for y = 0, 23 do
      if absv(y - cy) <= r then
        local row = light[y]
        for x = 0, 31 do
          local d = absv(x - cx) + absv(y - cy)
          if d <= r then
            local v = IDIV((r - d) * 32, r)
            if row[x] < v then row[x] = v end
          end
        end
      end
    end
  end
  local lit = 0
  for y = 0, 23 do
    local row = light[y]
    for x = 0, 31 do if row[x] > 8 then lit = lit + row[x] end end
  end
  result = (result * 7 + lit) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kRubyFitLua[] = R"(local pos = {}
local function place(n, unit, width, at)
  local extra = width - n * unit
  local gap, rem = IDIV(extra, n), extra % n
  local p = at + IDIV(gap, 2)
  for i = 0, n - 1 do
    pos[i] = p
    p = p + unit + gap
    if i < rem then p = p + 1 end
  end
  return p
end
local seed, result = 59, 0
local t0 = os.clock()
for round = 0, 2999 do
  local x, lines, sum = 0, 0, 0
  for k = 0, 39 do
    seed = (seed * 1103 + 12345) % 65536
    local nb, nr = 1 + seed % 6, 1 + IDIV(seed, 8) % 12
    local w = nr * 12
    if nb * 24 > w then w = nb * 24 end
    if x + w > 640 then x = 0 lines = lines + 1 end
    place(nb, 24, w, x)
    for i = 0, nb - 1 do sum = sum + pos[i] * (i + 1) end
    place(nr, 12, w, x)
    for i = 0, nr - 1 do sum = (sum + pos[i]) % 1000003 end
    x = x + w
  end
  result = (result * 7 + sum + lines) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kVarintSaveLua[] = R"(local vals, bytes, back = {}, {}, {}
local got = 0
local function put(v, at)
  while v >= 128 do bytes[at] = v % 128 + 128 v = IDIV(v, 128) at = at + 1 end
  bytes[at] = v
  return at + 1
end
local function get(at)
  local v, shift = 0, 1
  local b = bytes[at]
  while b >= 128 do v = v + (b - 128) * shift shift = shift * 128 at = at + 1 b = bytes[at] end
  got = v + b * shift
  return at + 1
end
local function zig(d) if d >= 0 then return d * 2 end return -d * 2 - 1 end
local function unzig(z) if z % 2 == 0 then return IDIV(z, 2) end return -IDIV(z + 1, 2) end
local seed, result = 331, 0
local t0 = os.clock()
for round = 0, 3999 do
  for k = 0, 63 do
    seed = (seed * 1103 + 12345) % 65536
    local m = seed % 4
    if m == 0 then vals[k] = seed * 300 + k elseif m == 1 then vals[k] = IDIV(seed, 8) else vals[k] = seed % 200 end
  end
  local at, prev = 0, 0
  for k = 0, 63 do at = put(zig(vals[k] - prev), at) prev = vals[k] end
  local from, bad = 0, 0
  prev = 0
  for k = 0, 63 do
    from = get(from)
    prev = prev + unzig(got)
    back[k] = prev
    if back[k] ~= vals[k] then bad = bad + 1 end
  end
  local sum = 0
  for i = 0, at - 1 do sum = sum + bytes[i] * (i % 7 + 1) end
  result = (result * 7 + at + sum + bad * 1000) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const char kStaminaGaugesLua[] = R"(local party, cost_mp, cost_sp, power = {}, {}, {}, {}
for s = 0, 5 do cost_mp[s] = s * 3 cost_sp[s] = 10 - s power[s] = 5 + s * 4 end
for h = 0, 3 do party[h] = {hp = 0, mp = 0, sp = 0, maxhp = 0, maxmp = 0, maxsp = 0, acts = 0} end
local seed, result = 71, 0
local t0 = os.clock()
for round = 0, 1499 do
  for h = 0, 3 do
    local p = party[h]
    p.maxhp = 100 + h * 20 p.maxmp = 30 + h * 10 p.maxsp = 40
    p.hp = p.maxhp p.mp = IDIV(p.maxmp, 2) p.sp = 0 p.acts = 0
  end
  local dealt = 0
  for turn = 0, 39 do
    for h = 0, 3 do
      local p = party[h]
      if p.mp + 3 > p.maxmp then p.mp = p.maxmp else p.mp = p.mp + 3 end
      if p.sp + 4 + h > p.maxsp then p.sp = p.maxsp else p.sp = p.sp + 4 + h end
      local used = -1
      for s = 5, 0, -1 do
        if p.mp >= cost_mp[s] and p.sp >= cost_sp[s] then used = s break end
      end
      if used >= 0 then
        p.mp = p.mp - cost_mp[used] p.sp = p.sp - cost_sp[used]
        p.acts = p.acts + 1
        dealt = dealt + power[used]
      end
      seed = (seed * 1103 + 12345) % 65536
      if p.hp - seed % 9 < 0 then p.hp = 0 else p.hp = p.hp - seed % 9 end
    end
  end
  for h = 0, 3 do local p = party[h] result = (result + p.acts * 3 + p.hp + p.mp) % 1000000 end
  result = (result + dealt) % 1000000
end
io.write(string.format('%d %.6f\n', result, os.clock() - t0))
)";
const std::string kCondTree54 = Halves(kCondTreeLua, false), kCondTree51 = Halves(kCondTreeLua, true);
const std::string kLightMap54 = Halves(kLightMapLua, false), kLightMap51 = Halves(kLightMapLua, true);
const std::string kRubyFit54 = Halves(kRubyFitLua, false), kRubyFit51 = Halves(kRubyFitLua, true);
const std::string kVarintSave54 = Halves(kVarintSaveLua, false), kVarintSave51 = Halves(kVarintSaveLua, true);
const std::string kStaminaGauges54 = Halves(kStaminaGaugesLua, false), kStaminaGauges51 = Halves(kStaminaGaugesLua, true);

const Workload kWorkloads[] = {
    {"fib30",
     u"int result;\nint fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\nstart: result = fib(30);\n",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "local t = os.clock() local r = fib(30) io.write(string.format('%d %.6f\\n', r, os.clock() - t))\n",
     kSame},
    {"sieve50000x40",
     u"int flags[50000]; int result;\n"
     u"int sieve() { int i; int j; int c; c = 0;\n"
     u"  for (i = 2; i < 50000; i++) flags[i] = 1;\n"
     u"  for (i = 2; i < 50000; i++) if (flags[i]) { c++; for (j = i + i; j < 50000; j += i) flags[j] = 0; }\n"
     u"  return c; }\n"
     u"int run() { int k; int c; c = 0; for (k = 0; k < 40; k++) c = sieve(); return c; }\n"
     u"start: result = run();\n",
     "flags = {}\n"
     "local function sieve() local c = 0\n"
     "  for i = 2, 49999 do flags[i] = 1 end\n"
     "  for i = 2, 49999 do if flags[i] == 1 then c = c + 1 local j = i + i while j < 50000 do flags[j] = 0 j = j + i end end end\n"
     "  return c end\n"
     "local t = os.clock() local c = 0 for k = 1, 40 do c = sieve() end\n"
     "io.write(string.format('%d %.6f\\n', c, os.clock() - t))\n",
     kSame},
    {"loop50M",
     u"int result;\n"
     u"int run() { int i; int j; int s; s = 0;\n"
     u"  for (i = 0; i < 5000; i++) for (j = 0; j < 10000; j++) s = (s + i * j) & 65535;\n"
     u"  return s; }\n"
     u"start: result = run();\n",
     "local function run() local s = 0\n"
     "  for i = 0, 4999 do for j = 0, 9999 do s = (s + i * j) & 65535 end end\n"
     "  return s end\n"
     "local t = os.clock() local s = run() io.write(string.format('%d %.6f\\n', s, os.clock() - t))\n",
     nullptr},
    {"label_fib20000x90",
     u"int result; int k; int n; int a; int b; int t;\n"
     u"start:\n"
     u"  for (k = 0; k < 20000; k++) { a = 0; b = 1; for (n = 0; n < 90; n++) { t = (a + b) % 1000000; a = b; b = t; } }\n"
     u"  result = a;\n",
     "local t0 = os.clock()\n"
     "local a, b, t = 0, 0, 0\n"
     "for k = 0, 19999 do a = 0 b = 1 for n = 0, 89 do t = (a + b) % 1000000 a = b b = t end end\n"
     "io.write(string.format('%d %.6f\\n', a, os.clock() - t0))\n",
     kSame},
    {"label_sieve50000x40",
     u"int flags[50000]; int result; int i; int j; int c; int k;\n"
     u"start:\n"
     u"  for (k = 0; k < 40; k++) { c = 0;\n"
     u"    for (i = 2; i < 50000; i++) flags[i] = 1;\n"
     u"    for (i = 2; i < 50000; i++) if (flags[i]) { c++; for (j = i + i; j < 50000; j += i) flags[j] = 0; } }\n"
     u"  result = c;\n",
     "local flags = {} local c = 0\n"
     "local t0 = os.clock()\n"
     "for k = 1, 40 do c = 0\n"
     "  for i = 2, 49999 do flags[i] = 1 end\n"
     "  for i = 2, 49999 do if flags[i] == 1 then c = c + 1 for j = i + i, 49999, i do flags[j] = 0 end end end end\n"
     "io.write(string.format('%d %.6f\\n', c, os.clock() - t0))\n",
     kSame},
    {"label_loop20M",
     u"int result; int i; int j; int s;\n"
     u"start:\n"
     u"  s = 0;\n"
     u"  for (i = 0; i < 2000; i++) for (j = 0; j < 10000; j++) s = (s + i * j / 3 + j % 7) & 65535;\n"
     u"  result = s;\n",
     "local t0 = os.clock()\n"
     "local s = 0 for i = 0, 1999 do for j = 0, 9999 do s = (s + i * j // 3 + j % 7) & 65535 end end\n"
     "io.write(string.format('%d %.6f\\n', s, os.clock() - t0))\n",
     nullptr},
    // Scenario-shaped programs, as a scenario writer writes them: label code over globals and
    // global arrays. Each Lua text keeps its state in locals of the chunk.
    // A route's days: a random draw each day, a heroine's affection raised and capped, the
    // best of the six at the end.
    {"route_days",
     uR"(int love[6]; int day; int girl; int seed; int best; int top; int events; int round; int result;
start:
  result = 0;
  for (round = 0; round < 30000; round++) {
    for (girl = 0; girl < 6; girl++) love[girl] = 0;
    seed = round + 1;
    events = 0;
    for (day = 1; day <= 120; day++) {
      seed = (seed * 1103 + 12345) % 65536;
      girl = seed % 6;
      if (day % 7 == 0) love[girl] = love[girl] + 3;
      else love[girl] = love[girl] + 1;
      if (love[girl] > 20) { love[girl] = 20; events++; }
    }
    best = 0;
    top = love[0];
    for (girl = 1; girl < 6; girl++)
      if (love[girl] > top) { best = girl; top = love[girl]; }
    result = (result + best * 100 + events) % 1000000;
  }
)",
     kRouteLua, kSame},
    // Battles: label code looping by goto, calling small script functions with arguments.
    {"battle_calls",
     uR"(int hp; int mp; int foe; int turn; int battle; int result;
int damage(int atk, int def) { int d; d = atk * 2 - def; if (d < 1) d = 1; return d; }
int heal(int v, int cap) { v = v + 7; if (v > cap) v = cap; return v; }
void foe_turn() { hp = hp - damage(9 + turn % 5, 6); }
start:
  result = 0;
  battle = 1;
next_battle:
  hp = 80 + battle % 40; mp = 40; foe = 300 + battle % 200; turn = 0;
battle_turn:
  turn++;
  foe = foe - damage(15 + turn % 3, 8);
  if (turn % 4 == 0) if (mp >= 5) { mp = mp - 5; hp = heal(hp, 100); }
  foe_turn();
  if (foe > 0) if (hp > 0) goto battle_turn;
  result = (result + turn * 3 + hp) % 1000000;
  battle++;
  if (battle <= 200000) goto next_battle;
)",
     kBattleLua, kSame},
    // Picture names built with sprintf, strcpy and strcat (the system's natives).
    {"cg_names",
     uR"(extern int sprintf(); extern int strcpy(); extern int strcat();
int name[16]; int path[32]; int ch; int n; int round; int result;
start:
  result = 0;
  for (round = 0; round < 2000; round++)
    for (ch = 1; ch <= 12; ch++)
      for (n = 0; n < 40; n++) {
        result = result + sprintf(name, "ev%02d_%03d", ch, n);
        strcpy(path, "cg/");
        strcat(path, name);
        strcat(path, ".png");
        result = result + sprintf(name, "%s", path);
      }
)",
     kNamesLua, kSame},
    // A shop over a table of structures: a search by id, purchases, an insertion sort.
    {"shop_items",
     uR"(struct Item { int id; int count; int price; };
Item items[41];
int i; int j; int k; int want; int found; int gold; int moving; int round; int result;
int tid; int tcount; int tprice;
start:
  result = 0;
  for (round = 0; round < 6000; round++) {
    gold = 3000 + round % 100;
    for (i = 0; i < 40; i++) {
      items[i].id = (i * 7 + round) % 40;
      items[i].count = 0;
      items[i].price = 10 + (i * 13) % 50;
    }
    for (k = 0; k < 150; k++) {
      want = (k * 11 + round) % 40;
      found = -1;
      for (i = 0; i < 40; i++) if (items[i].id == want) { found = i; i = 40; }
      if (found >= 0) if (gold >= items[found].price) {
        gold = gold - items[found].price;
        items[found].count++;
      }
    }
    for (i = 1; i < 40; i++) {
      tid = items[i].id; tcount = items[i].count; tprice = items[i].price;
      j = i - 1;
      moving = 1;
      while (moving) {
        if (j < 0) moving = 0;
        else if (items[j].count < tcount) {
          items[j + 1].id = items[j].id;
          items[j + 1].count = items[j].count;
          items[j + 1].price = items[j].price;
          j--;
        } else moving = 0;
      }
      items[j + 1].id = tid; items[j + 1].count = tcount; items[j + 1].price = tprice;
    }
    result = (result + items[0].id * items[0].count + gold) % 1000000;
  }
)",
     kShopLua, kSame},
    // A message's reveal time: a text walked unit by unit, line breaks, punctuation pauses.
    {"text_reveal",
     uR"(int text[400]; int i; int c; int t; int col; int lines; int seed; int round; int result;
start:
  seed = 7;
  for (i = 0; i < 400; i++) {
    seed = (seed * 1103 + 12345) % 65536;
    c = seed % 16;
    if (c == 0) text[i] = 10;
    else if (c == 1) text[i] = 12290;
    else if (c == 2) text[i] = 12289;
    else text[i] = 12354 + c;
  }
  result = 0;
  for (round = 0; round < 20000; round++) {
    t = 0; col = 0; lines = 0;
    for (i = 0; i < 400; i++) {
      c = text[i];
      if (c == 10) { lines++; col = 0; t = t + 300; }
      else {
        col++;
        if (col >= 24) { lines++; col = 0; }
        if (c == 12290) t = t + 400;
        else if (c == 12289) t = t + 200;
        else t = t + 40 + round % 3;
      }
    }
    result = (result + t / 10 + lines) % 1000000;
  }
)",
     kTextLua, kSame},  // math.floor: the same text runs in Lua 5.1
    // Read flags in bits: set, tested, and a checksum of the words.
    {"read_flags",
     uR"(int flags[64]; int i; int n; int h; int count; int round; int result;
start:
  result = 0;
  for (round = 0; round < 3000; round++) {
    for (i = 0; i < 64; i++) flags[i] = 0;
    for (n = round % 5; n < 2048; n = n + 3) flags[n >> 5] = flags[n >> 5] | (1 << (n & 31));
    count = 0;
    for (n = 0; n < 2048; n++) if (flags[n >> 5] & (1 << (n & 31))) count++;
    h = 0;
    for (i = 0; i < 64; i++) h = (h * 31 + (flags[i] & 65535)) & 16777215;
    result = (result + count + h % 1000) % 1000000;
  }
)",
     kFlagsLua, kFlags51Lua},
    // A flow chart of scenes: labels chosen by a state variable, goto between them.
    {"scene_flow",
     uR"(int state; int steps; int a; int b; int visits[4]; int result;
start:
  state = 0; steps = 0; a = 1; b = 2;
  visits[0] = 0; visits[1] = 0; visits[2] = 0; visits[3] = 0;
dispatch:
  steps++;
  visits[state]++;
  if (state == 0) goto morning;
  if (state == 1) goto school;
  if (state == 2) goto club;
  goto night;
morning: a = (a * 3 + steps) % 1009; if (a % 2) state = 1; else state = 2; goto next;
school: b = (b + a) % 997; state = 2 + b % 2; goto next;
club: a = a + b % 7; state = 3; goto next;
night: b = (b + a * 5) % 1013; state = 0; goto next;
next:
  if (steps < 3000000) goto dispatch;
  result = (a + b + visits[0] + visits[3]) % 1000000;
)",
     kFlowLua, kSame},
    // The second set (see above): written after the first was tuned, run as they came.
    {"event_heap",
     uR"(int heap[256]; int size; int seed; int round; int k; int result;
void heap_push(int v) {
  int i; int parent; int p; int done;
  i = size;
  size++;
  done = 0;
  while (!done) {
    if (i == 0) done = 1;
    else {
      parent = (i - 1) / 2;
      p = heap[parent];
      if (p <= v) done = 1;
      else { heap[i] = p; i = parent; }
    }
  }
  heap[i] = v;
}
int heap_pop() {
  int top; int v; int n; int i; int child; int done;
  top = heap[0];
  size--;
  n = size;
  v = heap[n];
  i = 0;
  done = 0;
  while (!done) {
    child = i * 2 + 1;
    if (child >= n) done = 1;
    else {
      if (child + 1 < n) if (heap[child + 1] < heap[child]) child++;
      if (heap[child] >= v) done = 1;
      else { heap[i] = heap[child]; i = child; }
    }
  }
  heap[i] = v;
  return top;
}
start:
  size = 0; seed = 1; result = 0;
  for (round = 0; round < 4000; round++) {
    for (k = 0; k < 200; k++) { seed = (seed * 1103 + 12345) % 65536; heap_push(seed % 10000 + round); }
    for (k = 0; k < 200; k++) result = (result * 7 + heap_pop()) % 1000000;
  }
)",
     kHeap54.c_str(), kHeap51.c_str()},
    {"flag_keys",
     uR"(extern int sprintf();
struct Flag { int used; int k0; int k1; int k2; int k3; int value; };
Flag table[1024];
int key[8]; int round; int ch; int n; int count; int s; int result;
int find_slot() {
  int h; int i; int c; int found;
  h = 0;
  for (i = 0; i < 4; i++) { c = key[i]; h = (h * 31 + (c & 65535)) * 31 + (c >> 16); }
  i = h & 1023;
  found = -1;
  while (found < 0) {
    if (table[i].used == 0) found = i;
    else if (table[i].k0 == key[0] && table[i].k1 == key[1] && table[i].k2 == key[2] && table[i].k3 == key[3]) found = i;
    else i = (i + 1) & 1023;
  }
  return found;
}
void set_flag(int value) {
  int i;
  i = find_slot();
  if (!table[i].used) {
    table[i].used = 1;
    table[i].k0 = key[0]; table[i].k1 = key[1]; table[i].k2 = key[2]; table[i].k3 = key[3];
  }
  table[i].value = value;
}
int get_flag() {
  int i;
  i = find_slot();
  return table[i].value;
}
start:
  for (s = 0; s < 1024; s++) { table[s].used = 0; table[s].value = 0; }
  result = 0;
  for (round = 0; round < 900; round++) {
    for (ch = 1; ch <= 8; ch++)
      for (n = 0; n < 50; n++)
        if ((n + round) % 3 == 0) { sprintf(key, "f%02d_%03d", ch, n); set_flag(round % 100 + 1); }
    count = 0;
    for (ch = 1; ch <= 8; ch++)
      for (n = 0; n < 60; n++) { sprintf(key, "f%02d_%03d", ch, n); count = count + get_flag(); }
    result = (result + count) % 1000000;
  }
)",
     kFlagKeysLua, kSame},
    {"calendar",
     uR"(int round; int y; int m; int d; int days; int dow; int total; int result;
int leap(int y) {
  if (y % 400 == 0) return 1;
  if (y % 100 == 0) return 0;
  if (y % 4 == 0) return 1;
  return 0;
}
int month_days(int y, int m) {
  if (m == 2) return 28 + leap(y);
  if (m == 4 || m == 6 || m == 9 || m == 11) return 30;
  return 31;
}
int weight(int dow, int d) {
  int w;
  w = 1;
  if (dow == 0 || dow == 6) w = 3;
  if (d == 13 && dow == 5) w = w + 10;
  return w;
}
start:
  result = 0;
  for (round = 0; round < 60; round++) {
    dow = 1; total = 0;
    for (y = 1900; y < 2100; y++)
      for (m = 1; m <= 12; m++) {
        days = month_days(y, m);
        for (d = 1; d <= days; d++) {
          total = total + weight(dow, d);
          dow = (dow + 1) % 7;
        }
      }
    result = (result + total + round) % 1000000;
  }
)",
     kCalendarLua, kSame},
    {"line_lookup",
     uR"(int ids[1000]; int i; int k; int seed; int result;
int find(int id) {
  int lo; int hi; int mid; int v; int at;
  lo = 0; hi = 999; at = -1;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    v = ids[mid];
    if (v == id) { at = mid; lo = hi + 1; }
    else if (v < id) lo = mid + 1;
    else hi = mid - 1;
  }
  return at;
}
start:
  for (i = 0; i < 1000; i++) ids[i] = i * 7 + 3;
  seed = 5; result = 0;
  for (k = 0; k < 600000; k++) {
    seed = (seed * 1103 + 12345) % 65536;
    result = (result + find(seed % 7100)) % 1000000;
  }
)",
     kLookup54.c_str(), kLookup51.c_str()},
    {"bonds",
     uR"(int bond[12][12]; int game; int round; int a; int b; int result;
int step(int round) {
  int a; int b; int v; int w; int moved;
  moved = 0;
  for (a = 0; a < 12; a++)
    for (b = 0; b < 12; b++)
      if (a != b) {
        v = bond[a][b];
        w = bond[b][a];
        if (v > w) { v = v - 1; moved++; }
        else if (v < w) { v = v + 2; moved++; }
        if ((a + b + 2 + round) % 5 == 0) v = v + 3;
        if (v > 100) v = 100;
        bond[a][b] = v;
      }
  return moved;
}
start:
  result = 0;
  for (game = 0; game < 1000; game++) {
    for (a = 0; a < 12; a++) for (b = 0; b < 12; b++) bond[a][b] = ((a + 1) * 7 + (b + 1) * 3 + game) % 50;
    for (round = 0; round < 30; round++) result = (result + step(round)) % 1000000;
  }
)",
     kBondsLua, kSame},
    // The third set (see above).
    {"dialogue",
     uR"(extern int strcpy();
struct Name { int w0; int w1; int w2; int w3; };
Name names[6];
int state[4]; int visits[6]; int seed; int round; int steps; int mood; int at; int s; int result;
void clear() { state[0] = 0; state[1] = 0; state[2] = 0; state[3] = 0; }
void learn(int at) {
  names[at].w0 = state[0]; names[at].w1 = state[1]; names[at].w2 = state[2]; names[at].w3 = state[3];
}
int which() {
  int at; int found;
  found = -1; at = 0;
  while (found < 0 && at < 6) {
    if (names[at].w0 == state[0] && names[at].w1 == state[1] && names[at].w2 == state[2] && names[at].w3 == state[3])
      found = at;
    else at++;
  }
  return found;
}
start:
  clear(); strcpy(state, "greet"); learn(0);
  clear(); strcpy(state, "ask"); learn(1);
  clear(); strcpy(state, "tease"); learn(2);
  clear(); strcpy(state, "sulk"); learn(3);
  clear(); strcpy(state, "make_up"); learn(4);
  clear(); strcpy(state, "bye"); learn(5);
  for (s = 0; s < 6; s++) visits[s] = 0;
  result = 0; seed = 11;
  for (round = 0; round < 100000; round++) {
    clear(); strcpy(state, "greet");
    mood = round % 5;
    for (steps = 0; steps < 12; steps++) {
      at = which();
      visits[at]++;
      seed = (seed * 1103 + 12345) % 65536;
      clear();
      if (at == 0) { if (mood > 2) strcpy(state, "tease"); else strcpy(state, "ask"); }
      else if (at == 1) { if (seed % 3 == 0) strcpy(state, "sulk"); else strcpy(state, "tease"); mood++; }
      else if (at == 2) { if (mood > 3) strcpy(state, "make_up"); else strcpy(state, "ask"); mood = mood + 2; }
      else if (at == 3) { strcpy(state, "make_up"); mood = mood - 3; }
      else if (at == 4) { if (seed % 2) strcpy(state, "bye"); else strcpy(state, "greet"); }
      else { strcpy(state, "greet"); mood = 0; }
    }
    result = (result + (mood + 100) * 7 + at) % 1000000;
  }
  result = (result + visits[0] + visits[5] * 3) % 1000000;
)",
     kDialogueLua, kSame},
    {"inventory",
     uR"(extern int sprintf();
struct Slot { int w0; int w1; int w2; int w3; int count; };
Slot bag[64];
int name[4]; int used; int total; int seed; int round; int k; int result;
int find() {
  int i;
  i = 0;
  while (i < used) {
    if (bag[i].w0 == name[0] && bag[i].w1 == name[1] && bag[i].w2 == name[2] && bag[i].w3 == name[3]) return i;
    i++;
  }
  return -1;
}
void gain(int n) {
  int i;
  i = find();
  if (i < 0) {
    i = used; used++;
    bag[i].w0 = name[0]; bag[i].w1 = name[1]; bag[i].w2 = name[2]; bag[i].w3 = name[3]; bag[i].count = 0;
  }
  bag[i].count = bag[i].count + n;
}
int spend(int n) {
  int i; int last;
  i = find();
  if (i < 0) return 0;
  if (bag[i].count < n) return 0;
  bag[i].count = bag[i].count - n;
  if (bag[i].count == 0) {
    used--; last = used;
    bag[i].w0 = bag[last].w0; bag[i].w1 = bag[last].w1; bag[i].w2 = bag[last].w2; bag[i].w3 = bag[last].w3;
    bag[i].count = bag[last].count;
  }
  return 1;
}
start:
  result = 0; seed = 3;
  for (round = 0; round < 3000; round++) {
    used = 0; total = 0;
    for (k = 0; k < 60; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      sprintf(name, "it%03d", seed % 24);
      if (seed % 4 == 0) total = total + spend(1 + seed % 3);
      else gain(1 + seed % 5);
    }
    result = (result + total * 31 + used) % 1000000;
  }
)",
     kInventoryLua, kSame},
    // The fourth set (see above).
    {"speakers",
     uR"(extern int sprintf(); extern int strcpy();
struct Name { int w0; int w1; int w2; int w3; };
Name cast[8];
int who[4]; int prev[4]; int line[64]; int said[8];
int seed; int n; int k; int at; int round; int switches; int total; int result;
void learn(int k) {
  cast[k].w0 = who[0]; cast[k].w1 = who[1]; cast[k].w2 = who[2]; cast[k].w3 = who[3];
}
void clear() { who[0] = 0; who[1] = 0; who[2] = 0; who[3] = 0; }
int find() {
  int i;
  for (i = 0; i < 8; i++)
    if (cast[i].w0 == who[0] && cast[i].w1 == who[1] && cast[i].w2 == who[2] && cast[i].w3 == who[3]) return i;
  return -1;
}
start:
  clear(); strcpy(who, "akane"); learn(0);
  clear(); strcpy(who, "yui"); learn(1);
  clear(); strcpy(who, "mio"); learn(2);
  clear(); strcpy(who, "sensei"); learn(3);
  clear(); strcpy(who, "haru"); learn(4);
  clear(); strcpy(who, "kei"); learn(5);
  clear(); strcpy(who, "rin"); learn(6);
  clear(); strcpy(who, "teacher"); learn(7);
  for (k = 0; k < 8; k++) said[k] = 0;
  result = 0; seed = 9;
  for (round = 0; round < 2000; round++) {
    prev[0] = 0; prev[1] = 0; prev[2] = 0; prev[3] = 0;
    switches = 0; total = 0;
    for (n = 0; n < 100; n++) {
      seed = (seed * 1103 + 12345) % 65536;
      k = seed % 8;
      who[0] = cast[k].w0; who[1] = cast[k].w1; who[2] = cast[k].w2; who[3] = cast[k].w3;
      if (who[0] != prev[0] || who[1] != prev[1] || who[2] != prev[2] || who[3] != prev[3]) {
        switches++;
        total = total + sprintf(line, "[%s]", who);
        prev[0] = who[0]; prev[1] = who[1]; prev[2] = who[2]; prev[3] = who[3];
      }
      total = total + sprintf(line, "%s: line %d of %d", who, n, round);
      at = find();
      said[at]++;
    }
    result = (result + switches * 1000 + total + said[round % 8]) % 1000000;
  }
)",
     kSpeakersLua, kSame},
    {"route_flags",
     uR"(int met_akane; int met_yui; int festival; int gift; int rival; int rain; int choice;
int ends[4]; int seed; int day; int route; int round; int result;
start:
  for (route = 0; route < 4; route++) ends[route] = 0;
  result = 0; seed = 5;
  for (round = 0; round < 30000; round++) {
    met_akane = 0; met_yui = 0; festival = 0; gift = 0; rival = 0;
    for (day = 1; day <= 30; day++) {
      seed = (seed * 1103 + 12345) % 65536;
      choice = seed % 8;
      rain = (seed / 8) % 4 == 0;
      if (choice == 0 && !rain) met_akane = 1;
      if (choice == 1 || (choice == 2 && day > 10)) met_yui = 1;
      if (met_akane && choice >= 5 && gift < 5) gift++;
      if (day == 20 && (met_akane || met_yui) && !rain) festival = 1;
      if (met_yui && !met_akane && choice == 7) rival++;
      if (rival > 3 && gift > 0) gift--;
    }
    if (met_akane && gift >= 3 && festival) route = 0;
    else if (met_yui && (rival < 2 || festival) && gift < 4) route = 1;
    else if (met_akane || met_yui) route = 2;
    else route = 3;
    ends[route]++;
    result = (result + route * 7 + gift + rival) % 1000000;
  }
  result = (result + ends[0] * 3 + ends[1] * 5 + ends[3]) % 1000000;
)",
     kRouteFlags54.c_str(), kRouteFlags51.c_str()},
    {"sprite_tween",
     uR"(int round; int s; int t; int x0; int x1; int x; int y; int total; int result;
int isqrt(int v) {
  int x; int y;
  if (v < 2) return v;
  x = v; y = (v + 1) / 2;
  while (y < x) { x = y; y = (x + v / x) / 2; }
  return x;
}
int ease(int a, int b, int t, int d) {
  int h; int u;
  h = d / 2;
  if (t < h) return a + (b - a) * t * t / (2 * h * h);
  u = d - t;
  return b - (b - a) * u * u / (2 * h * h);
}
start:
  result = 0;
  for (round = 0; round < 300; round++) {
    total = 0;
    for (s = 0; s < 16; s++) {
      x0 = s * 40;
      x1 = x0 + 200 + (s * 37 + round) % 300;
      for (t = 0; t <= 60; t++) {
        x = ease(x0, x1, t, 60);
        y = 120 - (t - 30) * (t - 30) * 120 / 900;
        total = total + isqrt(x * x + y * y);
      }
    }
    result = (result + total) % 1000000;
  }
)",
     kTween54.c_str(), kTween51.c_str()},
    // The fifth set (see above).
    {"save_slots",
     uR"(extern int sprintf();
struct Slot { int w0; int w1; int w2; int w3; int w4; int w5; int minutes; };
Slot slots[12];
int text[6]; int seed; int round; int k; int at; int same; int newest; int chapter; int minutes; int result;
void summarize(int chapter, int minutes) {
  text[0] = 0; text[1] = 0; text[2] = 0; text[3] = 0; text[4] = 0; text[5] = 0;
  sprintf(text, "Ch%d %02d:%02d", chapter, minutes / 60, minutes % 60);
}
void save(int at, int minutes) {
  slots[at].w0 = text[0]; slots[at].w1 = text[1]; slots[at].w2 = text[2];
  slots[at].w3 = text[3]; slots[at].w4 = text[4]; slots[at].w5 = text[5];
  slots[at].minutes = minutes;
}
int matches() {
  int at; int n;
  n = 0;
  for (at = 0; at < 12; at++)
    if (slots[at].w0 == text[0] && slots[at].w1 == text[1] && slots[at].w2 == text[2] &&
        slots[at].w3 == text[3] && slots[at].w4 == text[4] && slots[at].w5 == text[5]) n++;
  return n;
}
start:
  result = 0; seed = 17;
  for (round = 0; round < 2000; round++) {
    for (at = 0; at < 12; at++) { summarize(0, 0); save(at, -1); }
    same = 0;
    for (k = 0; k < 50; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      chapter = 1 + seed % 4;
      minutes = (seed / 4) % 8 * 15 + chapter;
      summarize(chapter, minutes);
      same = same + matches();
      save(seed % 12, minutes);
    }
    newest = 0;
    for (at = 1; at < 12; at++) if (slots[at].minutes > slots[newest].minutes) newest = at;
    result = (result + same * 13 + newest * 7 + slots[newest].minutes) % 1000000;
  }
)",
     kSaveSlots54.c_str(), kSaveSlots51.c_str()},
    {"message_queue",
     uR"(int queue[16]; int who[16]; int lens[64]; int said[4];
int head; int count; int seed; int round; int tick; int id; int shown; int wait; int dropped; int i; int result;
int push(int id, int speaker) {
  int at;
  if (count == 16) return 0;
  at = (head + count) % 16;
  queue[at] = id; who[at] = speaker;
  count++;
  return 1;
}
int pop() {
  int id;
  if (count == 0) return -1;
  id = queue[head];
  said[who[head]]++;
  head = (head + 1) % 16;
  count--;
  return id;
}
int showTime(int id) {
  int n;
  n = lens[id];
  if (n > 40) return 120 + (n - 40);
  return n * 3;
}
start:
  for (i = 0; i < 64; i++) lens[i] = (i * 29 + 7) % 61 + 3;
  result = 0; seed = 23;
  for (round = 0; round < 3000; round++) {
    head = 0; count = 0; shown = 0; wait = 0; dropped = 0;
    for (i = 0; i < 4; i++) said[i] = 0;
    for (tick = 0; tick < 200; tick++) {
      seed = (seed * 1103 + 12345) % 65536;
      if (seed % 3 != 0) { if (!push(seed % 64, (seed / 64) % 4)) dropped++; }
      if (wait > 0) wait--;
      else {
        id = pop();
        if (id >= 0) { wait = showTime(id) / 20; shown++; }
      }
    }
    result = (result + shown * 17 + dropped * 3 + said[round % 4] + count) % 1000000;
  }
)",
     kMessageQueue54.c_str(), kMessageQueue51.c_str()},
    {"choice_history",
     uR"(struct Choice { int chapter; int scene; int pick; };
Choice hist[256];
int count; int seed; int round; int step; int ch; int sc; int found; int agree; int fresh; int result;
int lastPick(int chapter, int scene) {
  int i;
  i = count - 1;
  while (i >= 0) {
    if (hist[i].chapter == chapter && hist[i].scene == scene) return hist[i].pick;
    i--;
  }
  return -1;
}
void record(int chapter, int scene, int pick) {
  hist[count].chapter = chapter; hist[count].scene = scene; hist[count].pick = pick;
  count++;
}
start:
  result = 0; seed = 31;
  for (round = 0; round < 1000; round++) {
    count = 0; agree = 0; fresh = 0;
    for (step = 0; step < 200; step++) {
      seed = (seed * 1103 + 12345) % 65536;
      ch = seed % 6; sc = (seed / 6) % 10;
      found = lastPick(ch, sc);
      if (found < 0) fresh++;
      else if (found == (seed / 60) % 3) agree++;
      record(ch, sc, (seed / 60) % 3);
    }
    result = (result + agree * 11 + fresh * 3 + count) % 1000000;
  }
)",
     kChoiceHistory54.c_str(), kChoiceHistory51.c_str()},
    // The sixth set (see above).
    {"command_parser",
     uR"(extern int sprintf();
int verbs[8]; int nouns[8]; int vhash[8]; int nhash[8];
int line[32]; int pos; int verb; int noun; int extra; int the_word; int at_word;
int seed; int round; int k; int form; int vw; int nw; int i; int result;
int ch(int i) { return (line[i / 2] >> (i % 2 * 16)) & 65535; }
int next_word() {
  int c; int h;
  c = ch(pos);
  while (c == 32) { pos++; c = ch(pos); }
  if (c == 0) return 0;
  h = 0;
  while (c != 0 && c != 32) { h = (h * 31 + c) & 16777215; pos++; c = ch(pos); }
  return h;
}
int find_verb(int h) {
  int i;
  for (i = 0; i < 8; i++) if (vhash[i] == h) return i;
  return -1;
}
int find_noun(int h) {
  int i;
  for (i = 0; i < 8; i++) if (nhash[i] == h) return i;
  return -1;
}
void parse() {
  int h; int n;
  pos = 0; verb = -1; noun = -1; extra = 0; n = 0;
  h = next_word();
  while (h != 0) {
    if (h != the_word && h != at_word) {
      if (n == 0) verb = find_verb(h);
      else if (n == 1) noun = find_noun(h);
      else extra++;
      n++;
    }
    h = next_word();
  }
}
int hash_of(int text) {
  sprintf(line, "%s", text);
  pos = 0;
  return next_word();
}
start:
  verbs[0] = "look"; verbs[1] = "take"; verbs[2] = "drop"; verbs[3] = "open";
  verbs[4] = "talk"; verbs[5] = "give"; verbs[6] = "use"; verbs[7] = "push";
  nouns[0] = "door"; nouns[1] = "key"; nouns[2] = "lamp"; nouns[3] = "box";
  nouns[4] = "girl"; nouns[5] = "book"; nouns[6] = "coin"; nouns[7] = "north";
  for (i = 0; i < 8; i++) { vhash[i] = hash_of(verbs[i]); nhash[i] = hash_of(nouns[i]); }
  the_word = hash_of("the"); at_word = hash_of("at");
  result = 0; seed = 19;
  for (round = 0; round < 200; round++)
    for (k = 0; k < 500; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      vw = verbs[(seed / 256) % 8]; nw = nouns[(seed / 2048) % 8];
      if ((seed / 16) % 16 == 5) vw = "xyzzy";
      form = (seed / 32) % 4;
      if (form == 0) sprintf(line, "%s %s", vw, nw);
      else if (form == 1) sprintf(line, "%s the %s", vw, nw);
      else if (form == 2) sprintf(line, "  %s at  the %s ", vw, nw);
      else sprintf(line, "%s %s now please", vw, nw);
      parse();
      result = (result * 3 + (verb + 2) * 17 + (noun + 2) * 5 + extra) % 1000000;
    }
)",
     kParser54.c_str(), kParser51.c_str()},
    {"party_battle",
     uR"(struct Fighter { int hp; int maxhp; int mp; int atk; int def; int spd; int status; };
Fighter party[8];
int order[8]; int seed; int battle; int turn; int i; int j; int a; int moving; int shifting; int alive0; int alive1; int result;
int rnd(int n) { seed = (seed * 1103 + 12345) % 65536; return (seed / 16) % n; }
int target(int side) {
  int i; int best; int low;
  best = -1; low = 100000;
  for (i = 0; i < 8; i++)
    if (i / 4 != side && party[i].hp > 0 && party[i].hp < low) { best = i; low = party[i].hp; }
  return best;
}
int damage(int a, int t) {
  int d; int atk;
  atk = party[a].atk;
  d = atk * atk / (atk + party[t].def) + rnd(8) - 3;
  if (party[t].status & 4) d = d / 2;
  if (rnd(16) == 0) d = d * 2;
  if (d < 1) d = 1;
  return d;
}
void act(int a) {
  int s; int t;
  s = party[a].status;
  if (s & 2) { party[a].status = s & 5; return; }
  if (s & 1) {
    party[a].hp = party[a].hp - (party[a].maxhp / 16 + 1);
    if (party[a].hp <= 0) { party[a].hp = 0; return; }
  }
  party[a].status = party[a].status & 3;
  if (party[a].hp * 3 < party[a].maxhp && party[a].mp >= 6) {
    party[a].mp = party[a].mp - 6;
    party[a].hp = party[a].hp + party[a].maxhp / 4;
    if (party[a].hp > party[a].maxhp) party[a].hp = party[a].maxhp;
    return;
  }
  if (rnd(6) == 0) { party[a].status = party[a].status | 4; return; }
  t = target(a / 4);
  if (t < 0) return;
  party[t].hp = party[t].hp - damage(a, t);
  if (party[t].hp <= 0) { party[t].hp = 0; party[t].status = 0; }
  else {
    if (rnd(8) == 0) party[t].status = party[t].status | 1;
    if (rnd(10) == 0) party[t].status = party[t].status | 2;
  }
}
start:
  result = 0; seed = 41;
  for (battle = 0; battle < 6000; battle++) {
    for (i = 0; i < 8; i++) {
      party[i].maxhp = 60 + (i * 13 + battle) % 40; party[i].hp = party[i].maxhp; party[i].mp = 12 + i % 3 * 6;
      party[i].atk = 12 + (i * 7 + battle) % 9; party[i].def = 6 + (i * 5 + battle) % 7;
      party[i].spd = 5 + (i * 11 + battle * 3) % 17; party[i].status = 0;
      order[i] = i;
    }
    for (i = 1; i < 8; i++) {
      moving = order[i];
      j = i - 1;
      shifting = 1;
      while (shifting) {
        if (j < 0) shifting = 0;
        else if (party[order[j]].spd < party[moving].spd) { order[j + 1] = order[j]; j--; }
        else shifting = 0;
      }
      order[j + 1] = moving;
    }
    turn = 0; alive0 = 4; alive1 = 4;
    while (alive0 > 0 && alive1 > 0 && turn < 40) {
      turn++;
      for (i = 0; i < 8; i++) {
        a = order[i];
        if (party[a].hp > 0) act(a);
      }
      alive0 = 0; alive1 = 0;
      for (i = 0; i < 4; i++) if (party[i].hp > 0) alive0++;
      for (i = 4; i < 8; i++) if (party[i].hp > 0) alive1++;
    }
    result = (result * 7 + turn * 100 + alive0 * 10 + alive1 + party[0].hp) % 1000000;
  }
)",
     kParty54.c_str(), kParty51.c_str()},
    {"holidays",
     uR"(extern int sprintf();
struct Date { int w0; int w1; int w2; int w3; int w4; int w5; };
Date holidays[16];
int key[6]; int due[16]; int period[16];
int nh; int y; int m; int d; int days; int day; int e; int h; int fired; int postponed; int round; int result;
int month_days(int y, int m) {
  if (m == 2) { if (y % 4 == 0) return 29; return 28; }
  if (m == 4 || m == 6 || m == 9 || m == 11) return 30;
  return 31;
}
void make_key(int y, int m, int d) {
  key[0] = 0; key[1] = 0; key[2] = 0; key[3] = 0; key[4] = 0; key[5] = 0;
  sprintf(key, "%04d-%02d-%02d", y, m, d);
}
void add_holiday(int y, int m, int d) {
  make_key(y, m, d);
  holidays[nh].w0 = key[0]; holidays[nh].w1 = key[1]; holidays[nh].w2 = key[2];
  holidays[nh].w3 = key[3]; holidays[nh].w4 = key[4]; holidays[nh].w5 = key[5];
  nh++;
}
int is_holiday() {
  int i;
  for (i = 0; i < nh; i++)
    if (holidays[i].w0 == key[0] && holidays[i].w1 == key[1] && holidays[i].w2 == key[2] &&
        holidays[i].w3 == key[3] && holidays[i].w4 == key[4] && holidays[i].w5 == key[5]) return 1;
  return 0;
}
start:
  nh = 0;
  for (y = 2024; y < 2026; y++) {
    add_holiday(y, 1, 1); add_holiday(y, 5, 3); add_holiday(y, 5, 5);
    add_holiday(y, 8, 15); add_holiday(y, 12, 24); add_holiday(y, 12, 25);
  }
  result = 0;
  for (round = 0; round < 400; round++) {
    for (e = 0; e < 16; e++) { due[e] = e % 7 + round % 3; period[e] = 3 + (e * 5 + round) % 11; }
    day = 0; fired = 0; postponed = 0;
    for (y = 2024; y < 2026; y++)
      for (m = 1; m <= 12; m++) {
        days = month_days(y, m);
        for (d = 1; d <= days; d++) {
          make_key(y, m, d);
          h = is_holiday();
          for (e = 0; e < 16; e++)
            if (due[e] == day) {
              if (h) { due[e]++; postponed++; }
              else { due[e] = day + period[e]; fired++; }
            }
          day++;
        }
      }
    result = (result * 13 + fired * 7 + postponed) % 1000000;
  }
)",
     kHolidaysLua, kSame},
    // The seventh set (see above).
    {"affection",
     uR"(int aff[8]; int locked[8]; int seed; int round; int day; int c; int leader; int total_locks; int result;
int decay(int v) { return v * 97 / 100; }
int find_leader() {
  int i; int best; int at;
  best = -1; at = -1;
  for (i = 0; i < 8; i++)
    if (!locked[i] && aff[i] > best) { best = aff[i]; at = i; }
  return at;
}
start:
  result = 0; seed = 17; total_locks = 0; leader = -1;
  for (round = 0; round < 3000; round++) {
    for (c = 0; c < 8; c++) { aff[c] = 10 + c * 3; locked[c] = 0; }
    for (day = 0; day < 60; day++) {
      seed = (seed * 1103 + 12345) % 65536;
      c = seed % 8;
      aff[c] = aff[c] + 5 + seed / 8 % 7;
      if (day % 7 == 6) for (c = 0; c < 8; c++) aff[c] = decay(aff[c]);
      leader = find_leader();
      if (leader >= 0 && aff[leader] > 80) { locked[leader] = 1; total_locks++; aff[leader] = 0; }
    }
    result = (result * 7 + leader + 1 + total_locks) % 1000000;
  }
)",
     kAffection54.c_str(), kAffection51.c_str()},
    {"word_wrap",
     uR"(int text[2000]; int n; int seed; int round; int width; int lines; int longest; int ragged; int result;
void make_text() {
  int i; int len;
  i = 0;
  while (i < 1900) {
    seed = (seed * 1103 + 12345) % 65536;
    len = 1 + seed % 9;
    while (len > 0) { text[i] = 97 + (seed + len) % 26; i++; len--; }
    text[i] = 32; i++;
  }
  n = i;
}
int wrap(int width) {
  int i; int col; int word; int count; int slack;
  i = 0; col = 0; count = 1;
  while (i < n) {
    word = 0;
    while (i + word < n && text[i + word] != 32) word++;
    if (col > 0 && col + 1 + word > width) {
      slack = width - col;
      ragged = ragged + slack * slack;
      if (col > longest) longest = col;
      count++; col = word;
    } else if (col > 0) col = col + 1 + word;
    else col = word;
    i = i + word + 1;
  }
  if (col > longest) longest = col;
  return count;
}
start:
  result = 0; seed = 23;
  for (round = 0; round < 200; round++) {
    make_text();
    lines = 0; longest = 0; ragged = 0;
    for (width = 20; width < 60; width = width + 8) lines = lines + wrap(width);
    result = (result * 31 + lines * 7 + longest + ragged) % 1000000;
  }
)",
     kWordWrapLua, kSame},
    {"skill_checks",
     uR"(int stats[6]; int mods[6]; int seed; int round; int k; int passed; int crit; int result;
int roll(int sides) { seed = (seed * 1103 + 12345) % 65536; return 1 + seed % sides; }
int bonus(int stat) {
  int v;
  v = stats[stat];
  if (v >= 16) return 3;
  if (v >= 12) return 1;
  if (v < 8) return -1;
  return 0;
}
int check(int stat, int dc, int adv) {
  int a; int b;
  a = roll(20);
  if (adv) { b = roll(20); if (b > a) a = b; }
  if (a == 20) { crit++; return 2; }
  if (a + bonus(stat) + mods[stat] >= dc) return 1;
  return 0;
}
start:
  result = 0; seed = 31;
  for (round = 0; round < 20000; round++) {
    for (k = 0; k < 6; k++) { stats[k] = 6 + (round + k * 5) % 13; mods[k] = (k + round) % 3 - 1; }
    passed = 0; crit = 0;
    for (k = 0; k < 40; k++) passed = passed + check(k % 6, 8 + k % 11, k % 4 == 0);
    result = (result * 11 + passed * 5 + crit) % 1000000;
  }
)",
     kSkillChecksLua, kSame},
    // The eighth set (see above).
    {"backlog_ring",
     uR"(struct Entry { int speaker; int voice; int len; };
Entry lines[64];
int head; int count; int seed; int round; int n; int sp; int total; int voiced; int result;
void add(int speaker, int voice, int len) {
  head = (head + 1) % 64;
  lines[head].speaker = speaker; lines[head].voice = voice; lines[head].len = len;
  if (count < 64) count++;
}
int last_of(int speaker) {
  int back; int at;
  back = 0;
  while (back < count) {
    at = (head - back + 64) % 64;
    if (lines[at].speaker == speaker) return back;
    back++;
  }
  return -1;
}
int voiced_in(int span) {
  int back; int v;
  v = 0;
  if (span > count) span = count;
  for (back = 0; back < span; back++)
    if (lines[(head - back + 64) % 64].voice > 0) v++;
  return v;
}
start:
  result = 0; seed = 41;
  for (round = 0; round < 3000; round++) {
    head = 63; count = 0; total = 0; voiced = 0;
    for (n = 0; n < 120; n++) {
      seed = (seed * 1103 + 12345) % 65536;
      sp = seed % 6;
      if (seed / 6 % 3 == 0) add(sp, n + 1, 10 + seed % 40); else add(sp, 0, 10 + seed % 40);
      if (n % 10 == 9) {
        total = total + last_of((sp + 1 + seed % 5) % 6) + 1;
        voiced = voiced + voiced_in(16);
      }
      total = total + lines[head].len % 7;
    }
    result = (result * 3 + total * 5 + voiced) % 1000000;
  }
)",
     kBacklog54.c_str(), kBacklog51.c_str()},
    {"schedules",
     uR"(int sched[8][6]; int place[8][6]; int seed; int round; int hour; int a; int b; int meet; int here; int result;
int where(int npc, int hour) {
  int s;
  s = 5;
  while (s > 0 && sched[npc][s] > hour) s--;
  return place[npc][s];
}
start:
  result = 0; seed = 7;
  for (round = 0; round < 4000; round++) {
    for (a = 0; a < 8; a++) {
      sched[a][0] = 0; place[a][0] = a % 3;
      for (b = 1; b < 6; b++) {
        seed = (seed * 1103 + 12345) % 65536;
        sched[a][b] = sched[a][b - 1] + 1 + seed % 4;
        place[a][b] = seed / 4 % 7;
      }
    }
    meet = 0;
    for (hour = 6; hour < 24; hour++) {
      here = (hour + round) % 7;
      for (a = 0; a < 8; a++)
        if (where(a, hour) == here) {
          meet++;
          for (b = a + 1; b < 8; b++) if (where(b, hour) == here) meet = meet + 2;
        }
    }
    result = (result * 7 + meet) % 1000000;
  }
)",
     kSchedules54.c_str(), kSchedules51.c_str()},
    {"voice_cache",
     uR"(extern int sprintf();
struct Name { int w0; int w1; int w2; int w3; int w4; };
Name cache[8];
int text[5]; int used; int seed; int round; int k; int at; int hits; int misses; int result;
void make(int chara, int line) {
  text[0] = 0; text[1] = 0; text[2] = 0; text[3] = 0; text[4] = 0;
  sprintf(text, "v%02d_%04d", chara, line);
}
int find() {
  int i;
  for (i = 0; i < used; i++)
    if (cache[i].w0 == text[0] && cache[i].w1 == text[1] && cache[i].w2 == text[2] && cache[i].w3 == text[3] &&
        cache[i].w4 == text[4]) return i;
  return -1;
}
void to_front(int i) {
  while (i > 0) {
    cache[i].w0 = cache[i - 1].w0; cache[i].w1 = cache[i - 1].w1; cache[i].w2 = cache[i - 1].w2;
    cache[i].w3 = cache[i - 1].w3; cache[i].w4 = cache[i - 1].w4;
    i--;
  }
  cache[0].w0 = text[0]; cache[0].w1 = text[1]; cache[0].w2 = text[2]; cache[0].w3 = text[3]; cache[0].w4 = text[4];
}
start:
  result = 0; seed = 29;
  for (round = 0; round < 2000; round++) {
    used = 0; hits = 0; misses = 0;
    for (k = 0; k < 60; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      make(seed % 5, seed / 5 % 12);
      at = find();
      if (at >= 0) { hits++; to_front(at); }
      else { misses++; if (used < 8) used++; to_front(used - 1); }
    }
    result = (result * 13 + hits * 100 + misses) % 1000000;
  }
)",
     kVoiceCache54.c_str(), kVoiceCache51.c_str()},
    // The ninth set (see above).
    {"stat_growth",
     uR"(struct Hero { int lv; int exp; int hp; int atk; int def; int spd; int cls; };
Hero heroes[6];
int rates[16]; int seed; int round; int day; int h; int ups; int result;
int rnd(int n) { seed = (seed * 1103 + 12345) % 65536; return seed / 16 % n; }
int need(int lv) { return lv * lv * 10 + lv * 25 + 40; }
int grow(int base, int rate, int cap, int lucky) {
  int gain;
  gain = 0;
  if (rnd(100) < rate) gain = 1 + lucky;
  if (rnd(100) < rate / 3) gain = gain + 1;
  base = base + gain;
  if (base > cap) base = cap;
  return base;
}
void level_up(int i) {
  int c; int lucky;
  c = heroes[i].cls * 4;
  lucky = 0;
  if (heroes[i].lv % 5 == 4) lucky = 1;
  heroes[i].hp = grow(heroes[i].hp, rates[c], 999, lucky * 2);
  heroes[i].atk = grow(heroes[i].atk, rates[c + 1], 255, lucky);
  heroes[i].def = grow(heroes[i].def, rates[c + 2], 255, lucky);
  heroes[i].spd = grow(heroes[i].spd, rates[c + 3], 255, 0);
  heroes[i].lv++;
  ups++;
}
void gain(int i, int amount) {
  heroes[i].exp = heroes[i].exp + amount;
  while (heroes[i].lv < 99 && heroes[i].exp >= need(heroes[i].lv)) {
    heroes[i].exp = heroes[i].exp - need(heroes[i].lv);
    level_up(i);
  }
}
start:
  for (h = 0; h < 16; h++) rates[h] = 30 + (h * 37) % 60;
  result = 0; seed = 23;
  for (round = 0; round < 1000; round++) {
    ups = 0;
    for (h = 0; h < 6; h++) {
      heroes[h].lv = 1; heroes[h].exp = 0; heroes[h].hp = 20 + h; heroes[h].atk = 5 + h % 3;
      heroes[h].def = 4 + h % 2; heroes[h].spd = 6; heroes[h].cls = h % 4;
    }
    for (day = 0; day < 60; day++)
      for (h = 0; h < 6; h++) gain(h, 30 + rnd(40) + day * 3);
    for (h = 0; h < 6; h++)
      result = (result + heroes[h].lv * 1000 + heroes[h].hp + heroes[h].atk * 3 + heroes[h].def * 5 + heroes[h].spd * 7) % 1000000;
    result = (result + ups) % 1000000;
  }
)",
     kGrowth54.c_str(), kGrowth51.c_str()},
    {"bgm_playlist",
     uR"(extern int memcpy();
int list[16]; int saved[16]; int recent[4]; int plays[16];
int seed; int round; int k; int n; int at; int track; int skips; int result;
int rnd(int n) { seed = (seed * 1103 + 12345) % 65536; return seed / 16 % n; }
void shuffle() {
  int i; int j; int t;
  for (i = 15; i > 0; i--) { j = rnd(i + 1); t = list[i]; list[i] = list[j]; list[j] = t; }
}
int was_recent(int t) {
  int i;
  for (i = 0; i < 4; i++) if (recent[i] == t) return 1;
  return 0;
}
start:
  result = 0; seed = 31;
  for (k = 0; k < 16; k++) plays[k] = 0;
  for (round = 0; round < 8000; round++) {
    for (k = 0; k < 16; k++) list[k] = k;
    for (k = 0; k < 4; k++) recent[k] = -1;
    shuffle();
    memcpy(saved, list, 64);
    at = 0; skips = 0;
    for (n = 0; n < 40; n++) {
      track = list[at];
      if (was_recent(track)) skips++;
      else { plays[track]++; recent[n % 4] = track; }
      at++;
      if (at == 16) { shuffle(); at = 0; }
      if (n % 13 == 12) memcpy(list, saved, 64);
    }
    result = (result * 7 + skips * 31 + plays[round % 16]) % 1000000;
  }
)",
     kPlaylist54.c_str(), kPlaylist51.c_str()},
    {"clock_texts",
     uR"(extern int sprintf(); extern int sscanf();
int text[10]; int d[1]; int h[1]; int m[1]; int got; int round; int k; int minutes; int seed; int total; int result;
start:
  result = 0; seed = 37;
  for (round = 0; round < 6000; round++) {
    total = 0;
    for (k = 0; k < 30; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      minutes = seed % 1440;
      sprintf(text, "Day %d %02d:%02d", k + 1, minutes / 60, minutes % 60);
      got = sscanf(text, "Day %d %d:%d", d, h, m);
      if (got == 3) total = total + d[0] * 1440 + h[0] * 60 + m[0];
    }
    result = (result * 11 + total) % 1000000;
  }
)",
     kClockTexts54.c_str(), kClockTexts51.c_str()},
    {"name_entry",
     uR"(extern int strcpy(); extern int strcat();
struct Name { int w0; int w1; int w2; int w3; };
Name reserved[6];
int syl[16]; int tally[16]; int name[4];
int seed; int round; int k; int a; int b; int c; int len; int good; int bad; int result;
int unit(int i) { return (name[i / 2] >> (i % 2 * 16)) & 65535; }
int length() {
  int i;
  i = 0;
  while (i < 8 && unit(i) != 0) i++;
  return i;
}
void make(int a, int b, int c) {
  name[0] = 0; name[1] = 0; name[2] = 0; name[3] = 0;
  strcpy(name, syl[a]); strcat(name, syl[b]);
  if (c < 16) strcat(name, syl[c]);
}
void keep(int i) { reserved[i].w0 = name[0]; reserved[i].w1 = name[1]; reserved[i].w2 = name[2]; reserved[i].w3 = name[3]; }
int is_reserved() {
  int i;
  for (i = 0; i < 6; i++)
    if (reserved[i].w0 == name[0] && reserved[i].w1 == name[1] && reserved[i].w2 == name[2] && reserved[i].w3 == name[3])
      return 1;
  return 0;
}
start:
  syl[0] = "a"; syl[1] = "ki"; syl[2] = "ra"; syl[3] = "yu"; syl[4] = "mi"; syl[5] = "to"; syl[6] = "ha"; syl[7] = "ru";
  syl[8] = "ne"; syl[9] = "ko"; syl[10] = "sa"; syl[11] = "mu"; syl[12] = "n"; syl[13] = "ta"; syl[14] = "ka"; syl[15] = "no";
  make(0, 1, 2); keep(0); make(3, 4, 16); keep(1); make(6, 7, 9); keep(2);
  make(13, 12, 16); keep(3); make(10, 14, 0); keep(4); make(11, 2, 16); keep(5);
  for (k = 0; k < 16; k++) tally[k] = 0;
  result = 0; seed = 43;
  for (round = 0; round < 500; round++) {
    good = 0; bad = 0;
    for (k = 0; k < 300; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      a = seed % 16; b = seed / 16 % 16; c = seed / 256 % 20;
      if (k % 50 == 0) { a = 6; b = 7; c = 9; }
      make(a, b, c);
      len = length();
      if (is_reserved()) bad++;
      else { good++; tally[a] = tally[a] + len; }
    }
    result = (result * 3 + good * 100 + bad + tally[round % 16]) % 1000000;
  }
)",
     kNameEntry54.c_str(), kNameEntry51.c_str()},
    // The tenth set (see above).
    {"quest_log",
     uR"(struct Quest { int state; int step; int need; int reward; int fails; };
Quest quests[24];
int seed; int round; int day; int q; int gold; int done; int result;
int rnd(int n) { seed = (seed * 1103 + 12345) % 65536; return seed / 8 % n; }
int advance(int i) {
  int roll; int s;
  roll = rnd(100);
  s = quests[i].state;
  if (s == 0) {
    if (roll < 30) { quests[i].state = 1; quests[i].step = 0; }
  } else if (s == 1) {
    quests[i].step = quests[i].step + 1 + roll % 3;
    if (quests[i].step >= quests[i].need) quests[i].state = 2;
    else if (roll > 90) { quests[i].state = 3; quests[i].fails++; }
  } else if (s == 2) {
    quests[i].state = 4;
    return quests[i].reward;
  } else if (s == 3) {
    if (roll < 50) { quests[i].state = 1; quests[i].step = quests[i].step / 2; }
  } else if (roll < 5) {
    quests[i].state = 0; quests[i].need = quests[i].need + 1;
  }
  return 0;
}
start:
  result = 0; seed = 53;
  for (round = 0; round < 1000; round++) {
    for (q = 0; q < 24; q++) {
      quests[q].state = 0; quests[q].step = 0; quests[q].need = 5 + q % 7;
      quests[q].reward = 10 + q * 3; quests[q].fails = 0;
    }
    gold = 0; done = 0;
    for (day = 0; day < 40; day++)
      for (q = 0; q < 24; q++) gold = gold + advance(q);
    for (q = 0; q < 24; q++) if (quests[q].state == 4) done++;
    result = (result * 13 + gold + done * 1000 + quests[round % 24].fails) % 1000000;
  }
)",
     kQuestLog54.c_str(), kQuestLog51.c_str()},
    {"map_flood",
     uR"(int map[300]; int dist[300]; int queue[300];
int seed; int round; int k; int n; int reach; int far; int total; int result;
int flood(int start) {
  int head; int tail; int at; int x; int d; int i;
  for (i = 0; i < 300; i++) dist[i] = -1;
  head = 0; tail = 0; reach = 0; far = 0;
  dist[start] = 0; queue[tail] = start; tail++;
  while (head < tail) {
    at = queue[head]; head++;
    d = dist[at] + 1; x = at % 20;
    reach++;
    if (d - 1 > far) far = d - 1;
    if (x > 0 && map[at - 1] == 0 && dist[at - 1] < 0) { dist[at - 1] = d; queue[tail] = at - 1; tail++; }
    if (x < 19 && map[at + 1] == 0 && dist[at + 1] < 0) { dist[at + 1] = d; queue[tail] = at + 1; tail++; }
    if (at >= 20 && map[at - 20] == 0 && dist[at - 20] < 0) { dist[at - 20] = d; queue[tail] = at - 20; tail++; }
    if (at < 280 && map[at + 20] == 0 && dist[at + 20] < 0) { dist[at + 20] = d; queue[tail] = at + 20; tail++; }
  }
  return reach;
}
start:
  result = 0; seed = 61;
  for (round = 0; round < 400; round++) {
    for (k = 0; k < 300; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      if (seed % 100 < 28) map[k] = 1; else map[k] = 0;
    }
    map[0] = 0;
    total = 0;
    for (k = 0; k < 300; k = k + 37)
      if (map[k] == 0) { n = flood(k); total = total + n * 3 + far; }
    result = (result * 7 + total) % 1000000;
  }
)",
     kMapFloodLua, kSame},
    {"mail_inbox",
     uR"(extern int sprintf();
struct Mail { int w0; int w1; int w2; int w3; int w4; int w5; int count; int day; };
Mail inbox[16];
int topic[6]; int sender[4]; int subject[6];
int used; int seed; int round; int day; int k; int i; int s; int t; int sum; int hits; int result;
int find() {
  int i;
  for (i = 0; i < used; i++)
    if (inbox[i].w0 == subject[0] && inbox[i].w1 == subject[1] && inbox[i].w2 == subject[2]
        && inbox[i].w3 == subject[3] && inbox[i].w4 == subject[4] && inbox[i].w5 == subject[5])
      return i;
  return -1;
}
void arrive(int when) {
  int at; int j;
  at = find();
  if (at >= 0) { inbox[at].count++; inbox[at].day = when; hits++; return; }
  if (used < 16) used++;
  for (j = used - 1; j > 0; j--) {
    inbox[j].w0 = inbox[j - 1].w0; inbox[j].w1 = inbox[j - 1].w1; inbox[j].w2 = inbox[j - 1].w2;
    inbox[j].w3 = inbox[j - 1].w3; inbox[j].w4 = inbox[j - 1].w4; inbox[j].w5 = inbox[j - 1].w5;
    inbox[j].count = inbox[j - 1].count; inbox[j].day = inbox[j - 1].day;
  }
  inbox[0].w0 = subject[0]; inbox[0].w1 = subject[1]; inbox[0].w2 = subject[2];
  inbox[0].w3 = subject[3]; inbox[0].w4 = subject[4]; inbox[0].w5 = subject[5];
  inbox[0].count = 1; inbox[0].day = when;
}
start:
  topic[0] = "tea"; topic[1] = "club"; topic[2] = "exam"; topic[3] = "trip"; topic[4] = "rain"; topic[5] = "gift";
  sender[0] = "yui"; sender[1] = "mio"; sender[2] = "kei"; sender[3] = "rin";
  result = 0; seed = 71;
  for (round = 0; round < 300; round++) {
    used = 0; hits = 0;
    for (day = 0; day < 100; day++)
      for (k = 0; k < 4; k++) {
        seed = (seed * 1103 + 12345) % 65536;
        s = seed % 4; t = seed / 4 % 6;
        subject[0] = 0; subject[1] = 0; subject[2] = 0; subject[3] = 0; subject[4] = 0; subject[5] = 0;
        sprintf(subject, "%s/%s%d", sender[s], topic[t], seed / 64 % 3);
        arrive(day);
      }
    sum = 0;
    for (i = 0; i < used; i++) sum = sum + inbox[i].count * (i + 1);
    result = (result * 3 + hits * 7 + sum + inbox[0].day) % 1000000;
  }
)",
     kMailInbox54.c_str(), kMailInbox51.c_str()},
    {"choice_tree",
     uR"(int left[64]; int right[64]; int need[64]; int gain[64]; int have[8];
int seed; int round; int k; int i; int result;
int walk(int node, int love, int depth) {
  int total;
  if (node >= 64 || depth > 7) return love;
  if (need[node] >= 0 && have[need[node]] == 0) return 0;
  total = walk(left[node], love + gain[node], depth + 1);
  total = total + walk(right[node], love + 1, depth + 1);
  return total % 100000;
}
start:
  result = 0; seed = 83;
  for (round = 0; round < 20000; round++) {
    for (k = 0; k < 64; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      left[k] = k * 2 + 1; right[k] = k * 2 + 2;
      if (seed % 3 == 0) need[k] = -1; else need[k] = seed % 8;
      gain[k] = seed % 5;
    }
    for (i = 0; i < 8; i++)
      if ((round * 7 + i * 3) % 5 == 0) have[i] = 0; else have[i] = 1;
    result = (result * 5 + walk(0, 0, 0)) % 1000000;
  }
)",
     kChoiceTreeLua, kSame},
    // The eleventh set (see above).
    {"tag_scan",
     uR"(extern int strcpy();
int lines[8]; int buf[40];
int shown; int waits; int pages; int time; int seed; int round; int k; int result;
int unit(int i) { return (buf[i / 2] >> (i % 2 * 16)) & 65535; }
void scan(int speed) {
  int i; int c; int tag;
  i = 0; tag = 0;
  c = unit(0);
  while (c != 0) {
    if (tag) {
      if (c == 93) tag = 0;
      else if (c == 119) waits++;
      else if (c == 112) pages++;
    } else if (c == 91) tag = 1;
    else {
      shown++;
      if (c == 44) time = time + speed * 3;
      else if (c == 46) time = time + speed * 6;
      else time = time + speed;
    }
    i++;
    c = unit(i);
  }
}
start:
  lines[0] = "Good [w]morning, Akane.[p]"; lines[1] = "Did you[w] sleep well?[p]";
  lines[2] = "I... [w]suppose so.[p]"; lines[3] = "The rain, [w]the wind, [w]the sea.[p]"; lines[4] = "[r]Hm.[p]";
  lines[5] = "Meet me at the station, [w]at six.[p]"; lines[6] = "Yes, [w]yes, [w]I know.[p]"; lines[7] = "Sensei said: [w]study![p]";
  result = 0; seed = 89;
  for (round = 0; round < 4000; round++) {
    shown = 0; waits = 0; pages = 0; time = 0;
    for (k = 0; k < 8; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      strcpy(buf, lines[(k + seed) % 8]);
      scan(1 + seed % 3);
    }
    result = (result * 7 + shown * 11 + waits * 5 + pages + time) % 1000000;
  }
)",
     kTagScanLua, kSame},
    {"relation_paths",
     uR"(int rel[12][12]; int seed; int round; int a; int b; int total; int result;
void relax() {
  int k; int i; int j; int via;
  for (k = 0; k < 12; k++)
    for (i = 0; i < 12; i++)
      for (j = 0; j < 12; j++) {
        via = rel[i][k] + rel[k][j];
        if (via < rel[i][j]) rel[i][j] = via;
      }
}
start:
  result = 0; seed = 97;
  for (round = 0; round < 1200; round++) {
    for (a = 0; a < 12; a++)
      for (b = 0; b < 12; b++) {
        seed = (seed * 1103 + 12345) % 65536;
        if (a == b) rel[a][b] = 0;
        else if (seed % 4 == 0) rel[a][b] = 1 + seed % 9;
        else rel[a][b] = 1000;
      }
    relax();
    total = 0;
    for (a = 0; a < 12; a++)
      for (b = 0; b < 12; b++)
        if (rel[a][b] < 1000) total = total + rel[a][b];
    result = (result * 7 + total) % 1000000;
  }
)",
     kRelationPathsLua, kSame},
    {"save_checksum",
     uR"(int save[2048]; int seed; int round; int k; int i; int kept; int sum; int bad; int result;
int checksum(int n) {
  int a; int b; int i;
  a = 1; b = 0;
  for (i = 0; i < n; i++) {
    a = (a + save[i]) % 65521;
    b = (b + a) % 65521;
  }
  return (b * 7 + a) % 1000000;
}
start:
  result = 0; bad = 0; seed = 101;
  for (i = 0; i < 2048; i++) { seed = (seed * 1103 + 12345) % 65536; save[i] = seed % 256; }
  kept = checksum(2048);
  for (round = 0; round < 1200; round++) {
    for (k = 0; k < 16; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      save[seed / 32] = seed % 256;
    }
    sum = checksum(2048);
    if (sum != kept) bad++;
    kept = sum;
    result = (result * 3 + sum + bad) % 1000000;
  }
)",
     kSaveChecksum54.c_str(), kSaveChecksum51.c_str()},
    {"score_ranking",
     uR"(struct Score { int score; int time; int who; };
Score board[20];
int used; int seed; int round; int k; int i; int sum; int result;
int better(int s, int t, int i) {
  if (s != board[i].score) { if (s > board[i].score) return 1; return 0; }
  if (t < board[i].time) return 1;
  return 0;
}
void enter(int s, int t, int w) {
  int at; int j;
  at = used;
  while (at > 0 && better(s, t, at - 1)) at--;
  if (at >= 20) return;
  if (used < 20) used++;
  for (j = used - 1; j > at; j--) {
    board[j].score = board[j - 1].score; board[j].time = board[j - 1].time; board[j].who = board[j - 1].who;
  }
  board[at].score = s; board[at].time = t; board[at].who = w;
}
start:
  result = 0; seed = 107;
  for (round = 0; round < 3000; round++) {
    used = 0;
    for (k = 0; k < 100; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      enter(seed % 1000, seed / 1000 % 60, k % 7);
    }
    sum = 0;
    for (i = 0; i < used; i++) sum = sum + board[i].score * (i + 1) + board[i].who;
    result = (result * 3 + sum) % 1000000;
  }
)",
     kScoreRanking54.c_str(), kScoreRanking51.c_str()},
    {"weighted_pick",
     uR"(int weight[32]; int cum[33]; int hits[32]; int seed; int round; int k; int i; int total; int result;
int pick(int r) {
  int lo; int hi; int mid;
  lo = 0; hi = 32;
  while (lo < hi) {
    mid = (lo + hi) / 2;
    if (cum[mid + 1] <= r) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}
void rebuild(int from) {
  int i;
  for (i = from; i < 32; i++) cum[i + 1] = cum[i] + weight[i];
}
start:
  result = 0; seed = 113;
  for (round = 0; round < 2000; round++) {
    cum[0] = 0;
    for (i = 0; i < 32; i++) { weight[i] = 1 + (i * 7 + round) % 13; hits[i] = 0; }
    rebuild(0);
    for (k = 0; k < 200; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      i = pick(seed % cum[32]);
      hits[i]++;
      if (weight[i] > 1) { weight[i]--; rebuild(i); }
    }
    total = 0;
    for (i = 0; i < 32; i++) total = total + hits[i] * (i + 1);
    result = (result * 7 + total) % 1000000;
  }
)",
     kWeightedPick54.c_str(), kWeightedPick51.c_str()},
    {"quick_sort",
     uR"(int score[64]; int who[64]; int seed; int round; int k; int result;
void swap(int a, int b) {
  int t;
  t = score[a]; score[a] = score[b]; score[b] = t;
  t = who[a]; who[a] = who[b]; who[b] = t;
}
void sort(int lo, int hi) {
  int p; int i; int j;
  if (lo >= hi) return;
  p = score[(lo + hi) / 2];
  i = lo; j = hi;
  while (i <= j) {
    while (score[i] > p) i++;
    while (score[j] < p) j--;
    if (i <= j) { swap(i, j); i++; j--; }
  }
  sort(lo, j);
  sort(i, hi);
}
start:
  result = 0; seed = 127;
  for (round = 0; round < 3000; round++) {
    for (k = 0; k < 64; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      score[k] = seed % 500; who[k] = k;
    }
    sort(0, 63);
    result = (result * 3 + who[0] * 100 + who[63] + score[10]) % 1000000;
  }
)",
     kQuickSort54.c_str(), kQuickSort51.c_str()},
    {"sprite_layers",
     uR"(struct Sprite { int x; int y; int dx; int dy; int z; int alpha; int shown; };
Sprite sp[24]; int order[24];
int seed; int round; int frame; int i; int j; int t; int drawn; int result;
void move(int i) {
  sp[i].x = sp[i].x + sp[i].dx; sp[i].y = sp[i].y + sp[i].dy;
  if (sp[i].x < -64 || sp[i].x > 1344) sp[i].dx = -sp[i].dx;
  if (sp[i].y < -64 || sp[i].y > 784) sp[i].dy = -sp[i].dy;
  if (sp[i].alpha < 255) sp[i].alpha = sp[i].alpha + 15;
  sp[i].shown = sp[i].alpha > 0 && sp[i].x + 64 > 0 && sp[i].x < 1280 && sp[i].y + 64 > 0 && sp[i].y < 720;
}
start:
  result = 0; seed = 131;
  for (round = 0; round < 300; round++) {
    for (i = 0; i < 24; i++) {
      seed = (seed * 1103 + 12345) % 65536;
      sp[i].x = seed % 1280; sp[i].y = seed / 91; sp[i].dx = seed % 7 - 3; sp[i].dy = seed % 5 - 2;
      sp[i].z = seed % 50; sp[i].alpha = 0; order[i] = i;
    }
    for (frame = 0; frame < 60; frame++) {
      for (i = 0; i < 24; i++) move(i);
      if (frame % 10 == 0) {
        seed = (seed * 1103 + 12345) % 65536;
        sp[seed % 24].z = seed % 50;
      }
      for (i = 1; i < 24; i++) {
        t = order[i]; j = i - 1;
        while (j >= 0 && sp[order[j]].z > sp[t].z) { order[j + 1] = order[j]; j--; }
        order[j + 1] = t;
      }
      drawn = 0;
      for (i = 0; i < 24; i++) if (sp[order[i]].shown) drawn = drawn + order[i] + 1;
      result = (result + drawn * (frame + 1)) % 1000000;
    }
  }
)",
     kSpriteLayers54.c_str(), kSpriteLayers51.c_str()},
    {"cutscene_ops",
     uR"(int ops[96]; int arg[96]; int count; int pos[8]; int alpha[8]; int flag[16];
int seed; int round; int k; int i; int steps; int result;
int run(int pc) {
  int op; int a; int n; int wait;
  n = 0; wait = 0;
  while (pc < count && n < 400) {
    op = ops[pc]; a = arg[pc]; n++;
    if (op == 0) { pos[a % 8] = pos[a % 8] + a / 8; pc++; }
    else if (op == 1) { alpha[a % 8] = (alpha[a % 8] + 32) % 256; pc++; }
    else if (op == 2) { wait = wait + a; pc++; }
    else if (op == 3) { flag[a % 16] = 1 - flag[a % 16]; pc++; }
    else if (op == 4) { if (flag[a % 16]) pc = pc + 2; else pc++; }
    else if (op == 5) { if (a < pc) pc = a; else pc++; }
    else pc = count;
  }
  return wait + n;
}
start:
  result = 0; seed = 137; count = 96;
  for (round = 0; round < 3000; round++) {
    for (k = 0; k < 96; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      ops[k] = seed % 6;
      arg[k] = seed / 7 % 96;
    }
    ops[95] = 6;
    for (i = 0; i < 8; i++) { pos[i] = 0; alpha[i] = 0; }
    for (i = 0; i < 16; i++) flag[i] = 0;
    steps = run(0) + run(40);
    result = (result * 7 + steps + pos[3] + alpha[5]) % 1000000;
  }
)",
     kCutsceneOps54.c_str(), kCutsceneOps51.c_str()},
    {"anim_keys",
     uR"(struct Key { int t; int v; };
Key keys[96];
int count[8]; int seed; int round; int tr; int f; int i; int sum; int result;
int value(int tr, int t) {
  int i; int base; int t0; int t1;
  base = tr * 12;
  i = 0;
  while (i < count[tr] - 1 && keys[base + i + 1].t <= t) i++;
  if (i >= count[tr] - 1) return keys[base + count[tr] - 1].v;
  t0 = keys[base + i].t; t1 = keys[base + i + 1].t;
  return (keys[base + i].v * (t1 - t) + keys[base + i + 1].v * (t - t0)) / (t1 - t0);
}
start:
  result = 0; seed = 149;
  for (round = 0; round < 180; round++) {
    for (tr = 0; tr < 8; tr++) {
      count[tr] = 4 + (tr + round) % 9;
      keys[tr * 12].t = 0; keys[tr * 12].v = seed % 256;
      for (i = 1; i < count[tr]; i++) {
        seed = (seed * 1103 + 12345) % 65536;
        keys[tr * 12 + i].t = keys[tr * 12 + i - 1].t + 1 + seed % 60;
        keys[tr * 12 + i].v = seed % 256;
      }
    }
    sum = 0;
    for (f = 0; f < 600; f++)
      for (tr = 0; tr < 8; tr++) sum = (sum + value(tr, f)) % 1000000;
    result = (result * 7 + sum) % 1000000;
  }
)",
     kAnimKeys54.c_str(), kAnimKeys51.c_str()},
    {"achievements",
     uR"(int bits[32]; int got[2]; int req[256]; int held;
int seed; int round; int k; int a; int e; int unlocked; int result;
void set_bit(int n) {
  if (!((bits[n >> 5] >> (n & 31)) & 1)) { bits[n >> 5] = bits[n >> 5] | (1 << (n & 31)); held++; }
}
int has_bit(int n) { return (bits[n >> 5] >> (n & 31)) & 1; }
int check(int a) {
  int i;
  for (i = 0; i < 4; i++) if (!has_bit(req[a * 4 + i])) return 0;
  return 1;
}
start:
  result = 0; seed = 151;
  for (k = 0; k < 256; k++) { seed = (seed * 1103 + 12345) % 65536; req[k] = seed % 1024; }
  for (round = 0; round < 400; round++) {
    for (k = 0; k < 32; k++) bits[k] = 0;
    got[0] = 0; got[1] = 0; held = 0; unlocked = 0;
    for (e = 0; e < 600; e++) {
      seed = (seed * 1103 + 12345) % 65536;
      set_bit(seed % 1024);
      if (e % 20 == 19)
        for (a = 0; a < 64; a++)
          if (!((got[a >> 5] >> (a & 31)) & 1) && check(a)) {
            got[a >> 5] = got[a >> 5] | (1 << (a & 31));
            unlocked = unlocked + a + 1;
          }
    }
    result = (result * 5 + unlocked + held) % 1000000;
  }
)",
     kAchievementsLua, kSame},
    {"expressions",
     uR"(struct Face { int count[8]; int best; int last; };
Face faces[12];
int seed; int round; int k; int c; int e; int total; int result;
void see(int c, int e) {
  int i; int b;
  faces[c].count[e] = faces[c].count[e] + 1;
  faces[c].last = e;
  b = 0;
  for (i = 1; i < 8; i++) if (faces[c].count[i] > faces[c].count[b]) b = i;
  faces[c].best = b;
}
start:
  result = 0; seed = 157;
  for (round = 0; round < 1200; round++) {
    for (c = 0; c < 12; c++) {
      for (e = 0; e < 8; e++) faces[c].count[e] = 0;
      faces[c].best = 0; faces[c].last = 0;
    }
    for (k = 0; k < 400; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      c = seed % 12; e = seed / 12 % 8;
      if (faces[c].last == e) e = (e + 1) % 8;
      see(c, e);
    }
    total = 0;
    for (c = 0; c < 12; c++) total = total + faces[c].best * (c + 1) + faces[c].count[faces[c].last];
    result = (result * 3 + total) % 1000000;
  }
)",
     kExpressions54.c_str(), kExpressions51.c_str()},
    {"damage_calls",
     uR"(int hp[8]; int atk[8]; int def[8]; int lv[8];
int seed; int round; int k; int a; int d; int v; int dealt; int result;
int clamp(int x, int lo, int hi) { if (x < lo) return lo; if (x > hi) return hi; return x; }
int pct(int x, int p) { return x * p / 100; }
int roll(int n) { seed = (seed * 1103 + 12345) % 65536; return seed % n; }
int damage(int a, int d) {
  int base; int v;
  base = atk[a] * 2 - def[d];
  v = pct(clamp(base, 1, 999), 90 + roll(21));
  if (roll(16) == 0) v = pct(v, 150);
  return clamp(v + lv[a] - lv[d] / 2, 1, 9999);
}
start:
  result = 0; seed = 163;
  for (round = 0; round < 2000; round++) {
    for (k = 0; k < 8; k++) {
      hp[k] = 500 + k * 37; atk[k] = 20 + (k * 13 + round) % 40;
      def[k] = 10 + (k * 7 + round) % 30; lv[k] = 1 + (k + round) % 50;
    }
    dealt = 0;
    for (k = 0; k < 200; k++) {
      a = k % 8; d = (k * 3 + 1) % 8;
      v = damage(a, d);
      hp[d] = clamp(hp[d] - v, 0, 9999);
      dealt = dealt + v;
    }
    result = (result * 7 + dealt + hp[round % 8]) % 1000000;
  }
)",
     kDamageCalls54.c_str(), kDamageCalls51.c_str()},
    {"line_breaks",
     uR"(int text[400]; int widths[128]; int len; int seed; int round; int k; int c; int total; int result;
int no_start(int c) { return c == 44 || c == 46 || c == 33 || c == 63 || c == 41; }
int layout(int width) {
  int i; int x; int n; int w;
  n = 1; x = 0; i = 0;
  do {
    w = widths[text[i]];
    if (x + w > width && !no_start(text[i])) { n++; x = 0; }
    x = x + w;
    i++;
  } while (i < len);
  return n;
}
start:
  result = 0; seed = 167;
  for (k = 0; k < 128; k++) widths[k] = 4 + k * 7 % 9;
  for (round = 0; round < 3000; round++) {
    len = 200 + round % 150;
    for (k = 0; k < len; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      c = seed % 16;
      if (c == 0) text[k] = 32;
      else if (c == 1) text[k] = 44;
      else if (c == 2) text[k] = 46;
      else if (c == 3) text[k] = 33 + seed / 16 % 2 * 30;
      else text[k] = 97 + seed / 16 % 26;
    }
    total = 0;
    for (k = 1; k <= 4; k++) total = total + layout(30 * k + 30) * k;
    result = (result * 7 + total) % 1000000;
  }
)",
     kLineBreaks54.c_str(), kLineBreaks51.c_str()},
    {"save_pack",
     uR"(int flags[256]; int vars[32]; int buf[600]; int back[32]; int n;
int seed; int round; int k; int sum; int bad; int result;
void put8(int v) { buf[n] = v & 255; n++; }
void put16(int v) { put8(v); put8(v >> 8); }
int get8() { n++; return buf[n - 1]; }
int get16() { int lo; lo = get8(); return lo | (get8() << 8); }
void pack() {
  int i; int j; int b;
  n = 0;
  for (i = 0; i < 256; i = i + 8) {
    b = 0;
    for (j = 0; j < 8; j++) b = b | (flags[i + j] << j);
    put8(b);
  }
  for (i = 0; i < 32; i++) put16(vars[i]);
}
int checksum() {
  int i; int s;
  s = 0;
  for (i = 0; i < n; i++) s = (s * 31 + buf[i]) & 65535;
  return s;
}
int unpack() {
  int i; int j; int b; int wrong;
  wrong = 0; n = 0;
  for (i = 0; i < 256; i = i + 8) {
    b = get8();
    for (j = 0; j < 8; j++) if (((b >> j) & 1) != flags[i + j]) wrong++;
  }
  for (i = 0; i < 32; i++) { back[i] = get16(); if (back[i] != vars[i]) wrong++; }
  return wrong;
}
start:
  result = 0; seed = 173;
  for (k = 0; k < 256; k++) flags[k] = 0;
  for (k = 0; k < 32; k++) vars[k] = k * 100;
  for (round = 0; round < 8000; round++) {
    for (k = 0; k < 24; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      flags[seed % 256] = seed / 256 % 2;
      vars[seed % 32] = (vars[seed % 32] + seed) & 65535;
    }
    pack();
    sum = checksum();
    bad = unpack();
    result = (result * 3 + sum + bad) % 1000000;
  }
)",
     kSavePackLua, kSavePackLua51},
    {"route_dfs",
     uR"(int next[64][3]; int ending[64]; int seed; int round; int s; int i; int total; int result;
int paths(int s, int depth) {
  int t; int i; int to;
  if (ending[s]) return 1;
  if (depth == 0) return 0;
  t = 0;
  for (i = 0; i < 3; i++) {
    to = next[s][i];
    if (to >= 0) t = t + paths(to, depth - 1);
  }
  return t;
}
start:
  result = 0; seed = 179;
  for (round = 0; round < 150; round++) {
    for (s = 0; s < 64; s++) {
      seed = (seed * 1103 + 12345) % 65536;
      ending[s] = seed % 7 == 0;
      for (i = 0; i < 3; i++) {
        seed = (seed * 1103 + 12345) % 65536;
        if (seed % 4 == 0) next[s][i] = -1; else next[s][i] = seed / 4 % 64;
      }
    }
    total = 0;
    for (s = 0; s < 4; s++) total = total + paths(s * 16 + round % 16, 8);
    result = (result * 7 + total) % 1000000;
  }
)",
     kRouteDfs54.c_str(), kRouteDfs51.c_str()},
    {"weather_grid",
     uR"(int cells[18][18]; int after[18][18]; int seed; int round; int gen; int x; int y; int alive; int result;
void step() {
  int x; int y; int n;
  for (y = 1; y <= 16; y++)
    for (x = 1; x <= 16; x++) {
      n = cells[y - 1][x - 1] + cells[y - 1][x] + cells[y - 1][x + 1] + cells[y][x - 1] + cells[y][x + 1]
        + cells[y + 1][x - 1] + cells[y + 1][x] + cells[y + 1][x + 1];
      if (n == 3 || (n == 2 && cells[y][x])) after[y][x] = 1; else after[y][x] = 0;
    }
  for (y = 1; y <= 16; y++)
    for (x = 1; x <= 16; x++) cells[y][x] = after[y][x];
}
start:
  result = 0; seed = 181;
  for (y = 0; y < 18; y++) for (x = 0; x < 18; x++) cells[y][x] = 0;
  for (round = 0; round < 300; round++) {
    for (y = 1; y <= 16; y++)
      for (x = 1; x <= 16; x++) {
        seed = (seed * 1103 + 12345) % 65536;
        cells[y][x] = seed % 3 == 0;
      }
    for (gen = 0; gen < 20; gen++) step();
    alive = 0;
    for (y = 1; y <= 16; y++) for (x = 1; x <= 16; x++) alive = alive + cells[y][x] * (x + y);
    result = (result * 7 + alive) % 1000000;
  }
)",
     kWeatherGridLua, kSame},
    // The fifteenth set (see above).
    {"rle_codec",
     uR"(int row[257]; int packed[520]; int back[256]; int seed; int round; int k; int n; int m; int bad; int result;
int encode(int len) {
  int i; int j; int v; int out;
  out = 0; i = 0;
  while (i < len) {
    v = row[i]; j = i + 1;
    while (j < len && row[j] == v && j - i < 60) j++;
    packed[out] = j - i; packed[out + 1] = v;
    out = out + 2;
    i = j;
  }
  return out;
}
int decode(int count) {
  int i; int k; int at; int run; int v;
  at = 0;
  for (i = 0; i < count; i = i + 2) {
    run = packed[i]; v = packed[i + 1];
    for (k = 0; k < run; k++) { back[at] = v; at++; }
  }
  return at;
}
start:
  result = 0; seed = 191;
  row[256] = -1;
  for (round = 0; round < 4000; round++) {
    k = 0;
    while (k < 256) {
      seed = (seed * 1103 + 12345) % 65536;
      m = 1 + seed % 12;
      n = seed / 16 % 6;
      while (m > 0 && k < 256) { row[k] = n; k++; m--; }
    }
    n = encode(256);
    m = decode(n);
    bad = 0;
    for (k = 0; k < 256; k++) if (back[k] != row[k]) bad++;
    result = (result * 7 + n * 3 + m + bad) % 1000000;
  }
)",
     kRleCodec54.c_str(), kRleCodec51.c_str()},
    {"lip_sync",
     uR"(int ring[8]; int pos; int sum; int shape; int changes; int counts[4]; int seed; int round; int f; int v; int result;
int pick(int avg, int last) {
  if (last == 0 && avg < 24) return 0;
  if (avg < 16) return 0;
  if (avg < 48) return 1;
  if (avg < 96 || (last == 3 && avg < 110)) return 2;
  return 3;
}
void feed(int v) {
  sum = sum - ring[pos] + v;
  ring[pos] = v;
  pos = (pos + 1) % 8;
}
start:
  result = 0; seed = 197;
  for (round = 0; round < 2000; round++) {
    for (f = 0; f < 8; f++) ring[f] = 0;
    pos = 0; sum = 0; shape = 0; changes = 0;
    for (f = 0; f < 4; f++) counts[f] = 0;
    for (f = 0; f < 240; f++) {
      seed = (seed * 1103 + 12345) % 65536;
      v = seed % 160;
      if (f % 30 < 6) v = v / 8;
      feed(v);
      v = pick(sum / 8, shape);
      if (v != shape) { changes++; shape = v; }
      counts[shape] = counts[shape] + 1;
    }
    result = (result * 7 + changes * 13 + counts[round % 4]) % 1000000;
  }
)",
     kLipSync54.c_str(), kLipSync51.c_str()},
    {"bezier_camera",
     uR"(int px[6]; int py[6]; int seed; int round; int seg; int t; int cx; int cy; int total; int result;
int lerp(int a, int b, int t) { return (a * (1024 - t) + b * t) / 1024; }
int bez(int a, int b, int c, int d, int t) {
  int ab; int bc; int cd;
  ab = lerp(a, b, t); bc = lerp(b, c, t); cd = lerp(c, d, t);
  return lerp(lerp(ab, bc, t), lerp(bc, cd, t), t);
}
int clamp(int v, int lo, int hi) { if (v < lo) return lo; if (v > hi) return hi; return v; }
start:
  result = 0; seed = 199;
  for (round = 0; round < 1500; round++) {
    for (seg = 0; seg < 6; seg++) {
      seed = (seed * 1103 + 12345) % 65536; px[seg] = seed % 2000;
      seed = (seed * 1103 + 12345) % 65536; py[seg] = seed % 1200;
    }
    total = 0;
    for (seg = 0; seg < 3; seg++)
      for (t = 0; t < 1024; t = t + 16) {
        cx = clamp(bez(px[seg], px[seg + 1], px[seg + 2], px[seg + 3], t), 100, 1600);
        cy = clamp(bez(py[seg], py[seg + 1], py[seg + 2], py[seg + 3], t), 100, 900);
        total = total + cx / 8 + cy / 8;
      }
    result = (result * 7 + total) % 1000000;
  }
)",
     kBezierCamera54.c_str(), kBezierCamera51.c_str()},
    {"cast_sort",
     uR"(struct Cast { int id; int love; int trust; };
Cast cast[48]; int seed; int round; int k; int sum; int result;
int before(int i, int j) {
  if (cast[i].love != cast[j].love) return cast[i].love > cast[j].love;
  if (cast[i].trust != cast[j].trust) return cast[i].trust > cast[j].trust;
  return cast[i].id < cast[j].id;
}
void swap(int i, int j) {
  int t;
  t = cast[i].id; cast[i].id = cast[j].id; cast[j].id = t;
  t = cast[i].love; cast[i].love = cast[j].love; cast[j].love = t;
  t = cast[i].trust; cast[i].trust = cast[j].trust; cast[j].trust = t;
}
void sort() {
  int i; int j; int moving;
  for (i = 1; i < 48; i++) {
    j = i; moving = 1;
    while (moving) {
      if (j == 0) moving = 0;
      else if (before(j, j - 1)) { swap(j, j - 1); j--; }
      else moving = 0;
    }
  }
}
start:
  result = 0; seed = 211;
  for (round = 0; round < 1500; round++) {
    for (k = 0; k < 48; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      cast[k].id = k; cast[k].love = seed % 10; cast[k].trust = seed / 16 % 6;
    }
    sort();
    sum = 0;
    for (k = 0; k < 48; k++) sum = sum + cast[k].id * (k + 1);
    result = (result * 7 + sum) % 1000000;
  }
)",
     kCastSort54.c_str(), kCastSort51.c_str()},
    // The sixteenth set (see above).
    {"story_tree",
     uR"(int first[64]; int next[64]; int value[64]; int stack[64]; int dsum[64];
int seed; int round; int n; int p; int top; int node; int c; int hits; int total; int result;
start:
  result = 0; seed = 223;
  for (round = 0; round < 9000; round++) {
    for (n = 0; n < 64; n++) { first[n] = -1; next[n] = -1; }
    value[0] = 0;
    for (n = 1; n < 64; n++) {
      seed = (seed * 1103 + 12345) % 65536;
      p = seed % n;
      value[n] = seed / 16 % 50;
      next[n] = first[p]; first[p] = n;
    }
    top = 0; stack[0] = 0; dsum[0] = 0; hits = 0; total = 0;
    while (top >= 0) {
      node = stack[top]; top--;
      total = total + dsum[node];
      if (dsum[node] > 150) hits++;
      c = first[node];
      while (c >= 0) {
        dsum[c] = dsum[node] + value[c];
        top++; stack[top] = c;
        c = next[c];
      }
    }
    result = (result * 7 + hits * 31 + total) % 1000000;
  }
)",
     kStoryTree54.c_str(), kStoryTree51.c_str()},
    {"kerning",
     uR"(int kprev[64]; int kcur[64]; int kadj[64]; int text[40]; int seed; int round; int i; int k; int result;
int glyph(int c) {
  if (c < 32) return 0;
  if (c < 48) return 4;
  if (c < 65) return 7;
  if (c < 91) return 9;
  if (c < 97) return 5;
  return 8;
}
int slot(int a, int b) {
  int h;
  h = (a * 7 + b) & 63;
  while (kprev[h] != 0 && (kprev[h] != a || kcur[h] != b)) h = (h + 1) & 63;
  return h;
}
int kern(int a, int b) { return kadj[slot(a, b)]; }
int width(int len) {
  int i; int x; int prev; int c;
  x = 0; prev = 0;
  for (i = 0; i < len; i++) {
    c = text[i];
    x = x + glyph(c) + kern(prev, c);
    prev = c;
  }
  return x;
}
start:
  result = 0; seed = 227;
  for (k = 0; k < 64; k++) { kprev[k] = 0; kcur[k] = 0; kadj[k] = 0; }
  for (k = 0; k < 24; k++) {
    seed = (seed * 1103 + 12345) % 65536;
    i = slot(65 + seed % 26, 97 + seed / 32 % 26);
    kprev[i] = 65 + seed % 26; kcur[i] = 97 + seed / 32 % 26; kadj[i] = -(1 + seed % 3);
  }
  for (round = 0; round < 20000; round++) {
    for (i = 0; i < 40; i++) {
      seed = (seed * 1103 + 12345) % 65536;
      if (seed % 4 == 0) text[i] = 65 + seed / 4 % 26; else text[i] = 32 + seed / 4 % 91;
    }
    result = (result * 7 + width(40)) % 1000000;
  }
)",
     kKerning54.c_str(), kKerning51.c_str()},
    {"save_diff",
     uR"(int now[513]; int saved[513]; int rstart[256]; int rlen[256];
int seed; int round; int k; int j; int at; int runs; int changed; int result;
int diff() {
  int i; int n; int s;
  n = 0; i = 0;
  while (i < 512) {
    if (now[i] != saved[i]) {
      s = i;
      while (i < 512 && now[i] != saved[i]) i++;
      rstart[n] = s; rlen[n] = i - s; n++;
    } else i++;
  }
  return n;
}
start:
  result = 0; seed = 229;
  for (k = 0; k < 512; k++) now[k] = k % 7;
  now[512] = 0; saved[512] = 0;
  for (round = 0; round < 3000; round++) {
    for (k = 0; k < 512; k++) saved[k] = now[k];
    for (k = 0; k < 40; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      at = seed % 500;
      for (j = at; j <= at + seed / 16 % 12; j++) now[j] = (now[j] + 1) % 7;
    }
    runs = diff();
    changed = 0;
    for (k = 0; k < runs; k++) changed = changed + rlen[k];
    result = (result * 7 + runs * 13 + changed + rstart[runs / 2]) % 1000000;
  }
)",
     kSaveDiff54.c_str(), kSaveDiff51.c_str()},
    {"music_queue",
     uR"(struct Track { int id; int vol; int target; int rate; };
Track q[8]; int head; int count; int played; int seed; int round; int tick; int sum; int k; int result;
int approach(int v, int t, int r) {
  if (v < t) { v = v + r; if (v > t) v = t; }
  else if (v > t) { v = v - r; if (v < t) v = t; }
  return v;
}
void enqueue(int id) {
  int at;
  if (count < 8) {
    at = (head + count) % 8;
    q[at].id = id; q[at].vol = 0; q[at].target = 1000; q[at].rate = 10 + id % 40;
    if (count > 0) q[(at + 7) % 8].target = 0;
    count++;
  }
}
void step() {
  int i; int at;
  for (i = 0; i < count; i++) {
    at = (head + i) % 8;
    q[at].vol = approach(q[at].vol, q[at].target, q[at].rate);
  }
  while (count > 0 && q[head].vol == 0 && q[head].target == 0) { head = (head + 1) % 8; count--; played++; }
}
start:
  result = 0; seed = 233;
  for (k = 0; k < 8; k++) { q[k].id = 0; q[k].vol = 0; q[k].target = 0; q[k].rate = 0; }
  for (round = 0; round < 300; round++) {
    head = 0; count = 0; played = 0; sum = 0;
    for (tick = 0; tick < 2000; tick++) {
      seed = (seed * 1103 + 12345) % 65536;
      if (seed % 50 == 0) enqueue(seed / 50 % 100);
      step();
      sum = sum + q[head].vol;
    }
    result = (result * 7 + played * 100 + sum % 1000) % 1000000;
  }
)",
     kMusicQueue54.c_str(), kMusicQueue51.c_str()},
    // The seventeenth set (see above).
    {"moods",
     uR"(struct Girl { int mood; int love; int timer; };
Girl girls[6]; int seed; int round; int tick; int k; int sum; int result;
void update(int g, int ev) {
  int m;
  m = girls[g].mood;
  if (m == 0) {
    if (ev == 1) { girls[g].mood = 1; girls[g].love += 3; }
    else if (ev == 2) girls[g].mood = 2;
  } else if (m == 1) {
    girls[g].love += 1;
    if (ev == 2) { girls[g].mood = 3; girls[g].timer = 5; }
  } else if (m == 2) {
    if (ev == 1) girls[g].mood = 0;
    else girls[g].love -= 1;
  } else if (m == 3) {
    girls[g].timer--;
    if (girls[g].timer <= 0) girls[g].mood = 2;
  } else girls[g].mood = 0;
  if (girls[g].love < 0) girls[g].love = 0;
}
start:
  result = 0; seed = 239;
  for (round = 0; round < 1500; round++) {
    for (k = 0; k < 6; k++) { girls[k].mood = k % 4; girls[k].love = 10; girls[k].timer = 0; }
    for (tick = 0; tick < 400; tick++) {
      seed = (seed * 1103 + 12345) % 65536;
      update(seed % 6, seed / 6 % 4);
    }
    sum = 0;
    for (k = 0; k < 6; k++) sum += girls[k].love * (k + 1) + girls[k].mood;
    result = (result * 7 + sum) % 1000000;
  }
)",
     kMoods54.c_str(), kMoods51.c_str()},
    {"shop_prices",
     uR"(int stock[32]; int base[32]; int sold[32];
int seed; int round; int k; int i; int level; int gold; int bought; int result;
int price(int i, int lv) {
  int p;
  p = lv > 3 ? base[i] * 9 / 10 : base[i];
  p = stock[i] < 3 ? p + p / 4 : p;
  return p < 1 ? 1 : p;
}
start:
  result = 0; seed = 241;
  for (round = 0; round < 6000; round++) {
    for (k = 0; k < 32; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      stock[k] = seed % 6; base[k] = 5 + seed / 8 % 200; sold[k] = 0;
    }
    gold = 2000 + round % 500; level = round % 7; bought = 0;
    for (k = 0; k < 96; k++) {
      i = (k * 7 + round) % 32;
      if (stock[i] != 0 && price(i, level) <= gold) {
        gold -= price(i, level);
        stock[i]--; sold[i]++; bought++;
      }
    }
    result = (result * 7 + gold + bought * 31 + sold[round % 32]) % 1000000;
  }
)",
     kShopPrices54.c_str(), kShopPrices51.c_str()},
    {"glyph_atlas",
     uR"(int gw[64]; int gh[64]; int gx[64]; int gy[64]; int shelfY[16]; int shelfH[16]; int shelfX[16];
int shelves; int seed; int round; int k; int s; int placed; int result;
int place(int w, int h) {
  int s;
  for (s = 0; s < shelves; s++)
    if (h <= shelfH[s] && shelfX[s] + w <= 256) return s;
  if (shelves == 16) return -1;
  shelfY[shelves] = shelves == 0 ? 0 : shelfY[shelves - 1] + shelfH[shelves - 1];
  if (shelfY[shelves] + h > 256) return -1;
  shelfH[shelves] = h; shelfX[shelves] = 0;
  shelves++;
  return shelves - 1;
}
start:
  result = 0; seed = 251;
  for (round = 0; round < 4000; round++) {
    shelves = 0; placed = 0;
    for (k = 0; k < 64; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      gw[k] = 6 + seed % 20; gh[k] = 8 + seed / 32 % 16;
    }
    for (k = 0; k < 64; k++) {
      s = place(gw[k], gh[k]);
      if (s < 0) { gx[k] = -1; gy[k] = -1; }
      else { gx[k] = shelfX[s]; gy[k] = shelfY[s]; shelfX[s] += gw[k]; placed++; }
    }
    result = (result * 7 + placed * 100 + gx[round % 64] + gy[(round * 3) % 64]) % 1000000;
  }
)",
     kGlyphAtlas54.c_str(), kGlyphAtlas51.c_str()},
    {"event_timers",
     uR"(struct Timer { int left; int kind; int arg; };
Timer timers[24]; int active; int fired; int seed; int round; int tick; int k;
int bgm; int flash; int shake; int result;
void fire(int i) {
  int kind;
  kind = timers[i].kind;
  if (kind == 3) { timers[i].left = 1 + timers[i].arg % 5; return; }
  if (kind == 0) bgm = (bgm + timers[i].arg) % 97;
  else if (kind == 1) flash += timers[i].arg;
  else shake = shake > timers[i].arg ? shake : timers[i].arg;
  timers[i].left = 0;
  fired++;
}
start:
  result = 0; seed = 257;
  for (round = 0; round < 300; round++) {
    for (k = 0; k < 24; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      timers[k].left = 1 + seed % 30; timers[k].kind = seed / 32 % 4; timers[k].arg = seed / 128 % 50;
    }
    bgm = 0; flash = 0; shake = 0; fired = 0; tick = 0;
    do {
      active = 0;
      for (k = 0; k < 24; k++)
        if (timers[k].left != 0) {
          timers[k].left--;
          if (timers[k].left == 0) fire(k);
          if (timers[k].left > 0) active++;
        }
      tick++;
    } while (active > 0 && tick < 200);
    result = (result * 7 + bgm + flash % 1000 + shake * 3 + fired + tick) % 1000000;
  }
)",
     kEventTimers54.c_str(), kEventTimers51.c_str()},
    {"thumb_cache",
     uR"(int prev[64]; int next[64]; int key[64]; int where[512];
int head; int tail; int used; int hits; int misses;
int seed; int round; int k; int want; int result;
void unlink_node(int n) {
  if (prev[n] >= 0) next[prev[n]] = next[n]; else head = next[n];
  if (next[n] >= 0) prev[next[n]] = prev[n]; else tail = prev[n];
}
void push_front(int n) {
  prev[n] = -1; next[n] = head;
  if (head >= 0) prev[head] = n; else tail = n;
  head = n;
}
void touch(int id) {
  int n;
  n = where[id];
  if (n >= 0) {
    hits++;
    if (n != head) { unlink_node(n); push_front(n); }
  } else {
    misses++;
    if (used < 64) { n = used; used++; }
    else { n = tail; unlink_node(n); where[key[n]] = -1; }
    key[n] = id; where[id] = n; push_front(n);
  }
}
start:
  result = 0; seed = 263;
  for (round = 0; round < 200; round++) {
    for (k = 0; k < 512; k++) where[k] = -1;
    head = -1; tail = -1; used = 0; hits = 0; misses = 0;
    for (k = 0; k < 2000; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      if (seed % 4 == 0) want = seed / 4 % 512;
      else want = (k / 8 + seed % 24) % 512;
      touch(want);
    }
    result = (result * 7 + hits * 3 + misses + key[head] + key[tail]) % 1000000;
  }
)",
     kThumbCache54.c_str(), kThumbCache51.c_str()},
    {"rpn_eval",
     uR"(int code[128]; int stack[64]; int vars[8]; int sp;
int seed; int round; int e; int k; int n; int depth; int total; int result;
void push(int v) { stack[sp] = v; sp++; }
int pop() { sp--; return stack[sp]; }
int eval(int len) {
  int pc; int op; int a; int b;
  sp = 0; pc = 0;
  while (pc < len) {
    op = code[pc];
    if (op < 100) push(op);
    else if (op < 108) push(vars[op - 100]);
    else {
      b = pop(); a = pop();
      if (op == 108) push((a + b) % 10007);
      else if (op == 109) push((a - b + 10007) % 10007);
      else if (op == 110) push(a * b % 10007);
      else if (b == 0) push(a);
      else push(a % b);
    }
    pc++;
  }
  return pop();
}
start:
  result = 0; seed = 269;
  for (round = 0; round < 300; round++) {
    for (k = 0; k < 8; k++) { seed = (seed * 1103 + 12345) % 65536; vars[k] = seed % 10007; }
    total = 0;
    for (e = 0; e < 20; e++) {
      n = 0; depth = 0;
      while (n < 40) {
        seed = (seed * 1103 + 12345) % 65536;
        if (depth >= 2 && seed % 3 == 0) { code[n] = 108 + seed / 3 % 4; depth--; }
        else if (seed % 2 == 0) { code[n] = seed / 7 % 100; depth++; }
        else { code[n] = 100 + seed / 5 % 8; depth++; }
        n++;
      }
      while (depth > 1) { code[n] = 108; n++; depth--; }
      total = (total + eval(n)) % 1000000;
    }
    result = (result * 7 + total) % 1000000;
  }
)",
     kRpnEval54.c_str(), kRpnEval51.c_str()},
    {"sprite_hits",
     uR"(struct Box { int x; int y; int w; int h; int dx; int dy; };
Box boxes[20]; int hits[20];
int seed; int round; int frame; int i; int j; int total; int result;
int overlap(int i, int j) {
  return boxes[i].x < boxes[j].x + boxes[j].w && boxes[j].x < boxes[i].x + boxes[i].w &&
         boxes[i].y < boxes[j].y + boxes[j].h && boxes[j].y < boxes[i].y + boxes[i].h;
}
void step(int i) {
  boxes[i].x += boxes[i].dx; boxes[i].y += boxes[i].dy;
  if (boxes[i].x < 0 || boxes[i].x > 600) boxes[i].dx = -boxes[i].dx;
  if (boxes[i].y < 0 || boxes[i].y > 400) boxes[i].dy = -boxes[i].dy;
}
start:
  result = 0; seed = 271;
  for (round = 0; round < 100; round++) {
    for (i = 0; i < 20; i++) {
      seed = (seed * 1103 + 12345) % 65536;
      boxes[i].x = seed % 600; boxes[i].y = seed / 7 % 400;
      boxes[i].w = 20 + seed % 40; boxes[i].h = 20 + seed / 11 % 40;
      boxes[i].dx = seed % 7 - 3; boxes[i].dy = seed / 3 % 5 - 2;
      hits[i] = 0;
    }
    for (frame = 0; frame < 30; frame++) {
      for (i = 0; i < 20; i++) step(i);
      for (i = 0; i < 19; i++)
        for (j = i + 1; j < 20; j++)
          if (overlap(i, j)) { hits[i]++; hits[j]++; }
    }
    total = 0;
    for (i = 0; i < 20; i++) total = total + hits[i] * (i + 1);
    result = (result * 7 + total) % 1000000;
  }
)",
     kSpriteHits54.c_str(), kSpriteHits51.c_str()},
    {"aspect_ratios",
     uR"(int counts[64]; int seed; int round; int k; int w; int h; int g; int sum; int result;
int gcd(int a, int b) { if (b == 0) return a; return gcd(b, a % b); }
int slot(int a, int b) { return (a * 31 + b) % 64; }
start:
  result = 0; seed = 277;
  for (round = 0; round < 300; round++) {
    for (k = 0; k < 64; k++) counts[k] = 0;
    sum = 0;
    for (k = 0; k < 500; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      w = 320 + seed % 1600; h = 200 + seed / 16 % 1000;
      g = gcd(w, h);
      counts[slot(w / g, h / g)]++;
      sum = (sum + w / g + h / g) % 100000;
    }
    result = (result * 7 + sum + counts[round % 64] * 13) % 1000000;
  }
)",
     kAspectRatios54.c_str(), kAspectRatios51.c_str()},
    // The nineteenth set (see above).
    {"lz_match",
     uR"(int buf[1200]; int n; int seed; int round; int i; int d; int lim; int got; int best; int bestd;
int out; int result;
int match_len(int a, int b, int limit) {
  int len;
  len = 0;
  while (len < limit && buf[a + len] == buf[b + len]) len++;
  return len;
}
start:
  result = 0; seed = 281;
  for (round = 0; round < 40; round++) {
    n = 1000;
    for (i = 0; i < n; i++) {
      seed = (seed * 1103 + 12345) % 65536;
      if (i >= 8 && seed % 3 != 0) buf[i] = buf[i - 1 - seed / 3 % 8];
      else buf[i] = seed / 16 % 6;
    }
    out = 0; i = 0; bestd = 0;
    while (i < n) {
      best = 0; bestd = 0;
      d = 1;
      while (d <= 32 && d <= i) {
        lim = n - i;
        if (lim > 18) lim = 18;
        got = match_len(i - d, i, lim);
        if (got > best) { best = got; bestd = d; }
        d++;
      }
      if (best >= 3) { out = out + 2; i = i + best; }
      else { out++; i++; }
    }
    result = (result * 7 + out * 3 + bestd) % 1000000;
  }
)",
     kLzMatch54.c_str(), kLzMatch51.c_str()},
    {"bullet_rings",
     uR"(struct Shot { int x; int y; int vx; int vy; int life; };
Shot shots[256]; int sine[64]; int count; int grazes;
int seed; int round; int frame; int k; int q; int v; int i; int dx; int dy; int result;
void spawn_ring(int cx, int cy, int phase, int speed) {
  int k; int a;
  for (k = 0; k < 16; k++) {
    if (count < 256) {
      a = (k * 4 + phase) % 64;
      shots[count].x = cx; shots[count].y = cy;
      shots[count].vx = sine[(a + 16) % 64] * speed / 64 - speed;
      shots[count].vy = sine[a] * speed / 64 - speed;
      shots[count].life = 120;
      count++;
    }
  }
}
start:
  for (k = 0; k < 64; k++) {
    q = k % 32;
    v = q * (32 - q) / 4;
    if (k < 32) sine[k] = 64 + v; else sine[k] = 64 - v;
  }
  result = 0; seed = 283;
  for (round = 0; round < 10; round++) {
    count = 0; grazes = 0;
    for (frame = 0; frame < 400; frame++) {
      if (frame % 8 == 0) {
        seed = (seed * 1103 + 12345) % 65536;
        spawn_ring(5120 + seed % 800, 2000 + seed / 16 % 600, frame / 8 % 64, 24 + seed % 40);
      }
      i = 0;
      while (i < count) {
        shots[i].x = shots[i].x + shots[i].vx;
        shots[i].y = shots[i].y + shots[i].vy;
        shots[i].life--;
        dx = shots[i].x - 5120; dy = shots[i].y - 6400;
        if (dx * dx + dy * dy < 40000) grazes++;
        if (shots[i].x < 0 || shots[i].x >= 10240 || shots[i].y < 0 || shots[i].y >= 7680 || shots[i].life == 0) {
          count--;
          shots[i].x = shots[count].x; shots[i].y = shots[count].y;
          shots[i].vx = shots[count].vx; shots[i].vy = shots[count].vy;
          shots[i].life = shots[count].life;
        } else i++;
      }
    }
    result = (result * 7 + grazes * 13 + count) % 1000000;
  }
)",
     kBulletRings54.c_str(), kBulletRings51.c_str()},
    {"easing",
     uR"(int kinds[32]; int from[32]; int to[32]; int start_at[32]; int span[32];
int seed; int round; int k; int now; int sum; int result;
int ease(int kind, int t) {
  if (kind == 0) return t;
  if (kind == 1) return t * t / 1024;
  if (kind == 2) return t * (2048 - t) / 1024;
  if (kind == 3) {
    if (t < 512) return t * t / 512;
    return 1024 - (1024 - t) * (1024 - t) / 512;
  }
  if (kind == 4) return t * t / 1024 * t / 1024;
  return t / 128 * 128;
}
int value_at(int k, int now) {
  int t;
  if (now <= start_at[k]) return from[k];
  if (now >= start_at[k] + span[k]) return to[k];
  t = (now - start_at[k]) * 1024 / span[k];
  return from[k] + (to[k] - from[k]) * ease(kinds[k], t) / 1024;
}
start:
  result = 0; seed = 293;
  for (round = 0; round < 20; round++) {
    for (k = 0; k < 32; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      kinds[k] = seed % 6;
      from[k] = seed / 8 % 500;
      to[k] = from[k] + seed % 700;
      start_at[k] = seed / 3 % 900;
      span[k] = 30 + seed % 600;
    }
    sum = 0;
    for (now = 0; now < 2000; now++)
      for (k = 0; k < 32; k++) sum = (sum + value_at(k, now)) % 1000000;
    result = (result * 7 + sum) % 1000000;
  }
)",
     kEasing54.c_str(), kEasing51.c_str()},
    {"hash_probe",
     uR"(int keys[1024]; int vals[1024]; int live;
int seed; int round; int k; int key; int total; int result;
int slot_of(int key) {
  int h;
  h = key * 2654 % 1024;
  while (keys[h] != -1 && keys[h] != key) h = (h + 1) % 1024;
  return h;
}
void put(int key, int v) {
  int h;
  h = slot_of(key);
  if (keys[h] == -1) { keys[h] = key; live++; }
  vals[h] = (vals[h] + v) % 100000;
}
int get(int key) {
  int h;
  h = slot_of(key);
  if (keys[h] == key) return vals[h];
  return 0;
}
start:
  result = 0; seed = 307;
  for (round = 0; round < 200; round++) {
    for (k = 0; k < 1024; k++) { keys[k] = -1; vals[k] = 0; }
    live = 0; total = 0;
    for (k = 0; k < 1400; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      key = seed % 700 * 37 + round;
      if (seed % 3 == 0) total = (total + get(key)) % 1000000;
      else put(key, k);
    }
    result = (result * 7 + total + live) % 1000000;
  }
)",
     kHashProbe54.c_str(), kHashProbe51.c_str()},
    {"save_titles",
     uR"(extern int sprintf();
int title[16]; int names[8]; int seed; int round; int k; int w; int sum; int widest; int result;
int unit(int i) { return (title[i / 2] >> (i % 2 * 16)) & 65535; }
int measure() {
  int i; int c; int w;
  i = 0; w = 0; c = unit(0);
  while (c != 0) {
    if (c >= 48 && c <= 57) w = w + 6;
    else if (c >= 97 && c <= 122) w = w + 8;
    else w = w + 4;
    i++; c = unit(i);
  }
  return w;
}
start:
  names[0] = "Prologue"; names[1] = "Rain"; names[2] = "Festival"; names[3] = "Rooftop";
  names[4] = "Letters"; names[5] = "Station"; names[6] = "Snow"; names[7] = "Epilogue";
  result = 0; seed = 311;
  for (round = 0; round < 300; round++) {
    sum = 0; widest = 0;
    for (k = 0; k < 200; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      sprintf(title, "Slot %02d  Day %d  %s", seed % 60, seed / 60 % 30 + 1, names[seed % 8]);
      w = measure();
      sum = (sum + w) % 1000000;
      if (w > widest) widest = w;
    }
    result = (result * 7 + sum + widest) % 1000000;
  }
)",
     kSaveTitles54.c_str(), kSaveTitles51.c_str()},
    // The twentieth set (see above).
    {"card_hands",
     uR"(int deck[52]; int hand[5]; int counts[13];
int seed; int round; int h; int i; int j; int t; int total; int result;
int points(int kind) {
  if (kind == 6) return 800;
  if (kind == 5) return 400;
  if (kind == 4) return 250;
  if (kind == 3) return 90;
  if (kind == 2) return 40;
  if (kind == 1) return 10;
  return 0;
}
int score_hand() {
  int k; int pairs; int three; int four; int flush; int kind;
  for (k = 0; k < 13; k++) counts[k] = 0;
  flush = 1;
  for (k = 0; k < 5; k++) {
    counts[hand[k] % 13]++;
    if (hand[k] / 13 != hand[0] / 13) flush = 0;
  }
  pairs = 0; three = 0; four = 0;
  for (k = 0; k < 13; k++) {
    if (counts[k] == 2) pairs++;
    else if (counts[k] == 3) three = 1;
    else if (counts[k] == 4) four = 1;
  }
  kind = 0;
  if (four) kind = 6;
  else if (three && pairs) kind = 5;
  else if (flush) kind = 4;
  else if (three) kind = 3;
  else if (pairs == 2) kind = 2;
  else if (pairs == 1) kind = 1;
  return points(kind);
}
start:
  result = 0; seed = 331;
  for (round = 0; round < 3000; round++) {
    for (i = 0; i < 52; i++) deck[i] = i;
    for (i = 51; i > 0; i--) {
      seed = (seed * 1103 + 12345) % 65536;
      j = seed % (i + 1);
      t = deck[i]; deck[i] = deck[j]; deck[j] = t;
    }
    total = 0;
    for (h = 0; h < 10; h++) {
      for (i = 0; i < 5; i++) hand[i] = deck[h * 5 + i];
      total = total + score_hand();
    }
    result = (result * 7 + total) % 1000000;
  }
)",
     kCardHands54.c_str(), kCardHands51.c_str()},
    {"town_routes",
     uR"(int w[2304]; int dist[48]; int done[48];
int seed; int round; int k; int a; int b; int u; int v; int nd; int sum; int result;
int nearest() {
  int i; int best; int at;
  best = 1000000000; at = -1;
  for (i = 0; i < 48; i++)
    if (!done[i] && dist[i] < best) { best = dist[i]; at = i; }
  return at;
}
start:
  result = 0; seed = 337;
  for (round = 0; round < 400; round++) {
    for (k = 0; k < 2304; k++) w[k] = 0;
    for (k = 0; k < 200; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      a = seed % 48; b = seed / 48 % 48;
      if (a != b) { w[a * 48 + b] = 1 + seed % 17; w[b * 48 + a] = w[a * 48 + b]; }
    }
    for (k = 0; k < 48; k++) { dist[k] = 1000000000; done[k] = 0; }
    dist[round % 48] = 0;
    u = nearest();
    while (u >= 0) {
      done[u] = 1;
      for (v = 0; v < 48; v++) {
        if (w[u * 48 + v] > 0) {
          nd = dist[u] + w[u * 48 + v];
          if (nd < dist[v]) dist[v] = nd;
        }
      }
      u = nearest();
    }
    sum = 0;
    for (k = 0; k < 48; k++) if (dist[k] < 1000000000) sum = sum + dist[k];
    result = (result * 7 + sum) % 1000000;
  }
)",
     kTownRoutes54.c_str(), kTownRoutes51.c_str()},
    {"match_three",
     uR"(int grid[72]; int mark[64];
int seed; int round; int moves; int k; int a; int t; int run; int cleared; int score; int result;
int find_runs() {
  int x; int y; int n; int c; int k; int found;
  found = 0;
  for (y = 0; y < 8; y++) {
    x = 0;
    while (x < 8) {
      c = grid[y * 8 + x]; n = 1;
      while (x + n < 8 && grid[y * 8 + x + n] == c) n++;
      if (n >= 3) { for (k = 0; k < n; k++) mark[y * 8 + x + k] = 1; found = found + n; }
      x = x + n;
    }
  }
  for (x = 0; x < 8; x++) {
    y = 0;
    while (y < 8) {
      c = grid[y * 8 + x]; n = 1;
      while (y + n < 8 && grid[(y + n) * 8 + x] == c) n++;
      if (n >= 3) { for (k = 0; k < n; k++) mark[(y + k) * 8 + x] = 1; found = found + n; }
      y = y + n;
    }
  }
  return found;
}
void collapse() {
  int x; int y; int to; int i;
  for (x = 0; x < 8; x++) {
    to = 7;
    for (y = 7; y >= 0; y--)
      if (!mark[y * 8 + x]) { grid[to * 8 + x] = grid[y * 8 + x]; to--; }
    while (to >= 0) {
      seed = (seed * 1103 + 12345) % 65536;
      grid[to * 8 + x] = seed % 6;
      to--;
    }
  }
  for (i = 0; i < 64; i++) mark[i] = 0;
}
start:
  result = 0; seed = 347;
  for (k = 64; k < 72; k++) grid[k] = -1;
  for (round = 0; round < 300; round++) {
    for (k = 0; k < 64; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      grid[k] = seed % 6; mark[k] = 0;
    }
    score = 0;
    for (moves = 0; moves < 20; moves++) {
      seed = (seed * 1103 + 12345) % 65536;
      a = seed % 63;
      t = grid[a]; grid[a] = grid[a + 1]; grid[a + 1] = t;
      run = 1;
      cleared = find_runs();
      while (cleared > 0) {
        score = score + cleared * run;
        collapse();
        run++;
        cleared = find_runs();
      }
    }
    result = (result * 7 + score) % 1000000;
  }
)",
     kMatchThree54.c_str(), kMatchThree51.c_str()},
    {"template_fill",
     uR"(int tpl[64]; int tlen; int names[96]; int out[256]; int olen; int sum;
int seed; int round; int k; int i; int len; int result;
void emit(int c) {
  out[olen] = c;
  olen++;
  sum = (sum * 31 + c) % 1000003;
}
void fill() {
  int i; int c; int j;
  olen = 0;
  for (i = 0; i < tlen; i++) {
    c = tpl[i];
    if (c >= 0) emit(c);
    else {
      j = (-1 - c) * 12;
      while (names[j] != 0) { emit(names[j]); j++; }
    }
  }
}
start:
  result = 0; seed = 349;
  for (k = 0; k < 8; k++) {
    seed = (seed * 1103 + 12345) % 65536;
    len = 3 + seed % 8;
    for (i = 0; i < 12; i++) {
      seed = (seed * 1103 + 12345) % 65536;
      if (i < len) names[k * 12 + i] = 65 + seed % 26; else names[k * 12 + i] = 0;
    }
  }
  for (round = 0; round < 6000; round++) {
    tlen = 40 + round % 20;
    for (i = 0; i < tlen; i++) {
      seed = (seed * 1103 + 12345) % 65536;
      if (seed % 6 == 0) tpl[i] = -1 - seed / 6 % 8; else tpl[i] = 97 + seed % 26;
    }
    sum = 0;
    fill();
    result = (result * 7 + sum + olen) % 1000000;
  }
)",
     kTemplateFill54.c_str(), kTemplateFill51.c_str()},
    {"stat_clamp",
     uR"(int hp[16]; int mp[16]; int atk[16]; int def[16];
int seed; int round; int turn; int i; int j; int dmg; int downs; int sum; int result;
int clamp(int v, int lo, int hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}
int larger(int a, int b) { if (a > b) return a; return b; }
int smaller(int a, int b) { if (a < b) return a; return b; }
start:
  result = 0; seed = 353;
  for (round = 0; round < 1000; round++) {
    for (i = 0; i < 16; i++) {
      seed = (seed * 1103 + 12345) % 65536;
      hp[i] = 500 + seed % 400; mp[i] = seed % 60;
      atk[i] = 40 + seed % 80; def[i] = 20 + seed / 7 % 60;
    }
    downs = 0;
    for (turn = 0; turn < 40; turn++) {
      for (i = 0; i < 16; i++) {
        seed = (seed * 1103 + 12345) % 65536;
        j = seed % 16;
        dmg = larger(atk[i] - def[j] / 2, 1);
        hp[j] = clamp(hp[j] - dmg, 0, 999);
        if (hp[j] == 0) { downs++; hp[j] = 300; }
        mp[i] = clamp(mp[i] + seed % 7 - 3, 0, 99);
        if (mp[i] > 50) atk[i] = smaller(atk[i] + 1, 255);
        def[j] = clamp(def[j] + seed / 16 % 3 - 1, 10, 200);
      }
    }
    sum = 0;
    for (i = 0; i < 16; i++) sum = sum + hp[i] + mp[i] * 3 + atk[i] * 5 + def[i] * 7;
    result = (result * 7 + sum + downs) % 1000000;
  }
)",
     kStatClamp54.c_str(), kStatClamp51.c_str()},
    // The twenty-first set (see above).
    {"loot_table",
     uR"(int weight[32]; int cum[32]; int drops[32];
int seed; int round; int k; int i; int total; int result;
int pick(int r) {
  int lo; int hi; int mid;
  lo = 0; hi = 31;
  while (lo < hi) {
    mid = (lo + hi) / 2;
    if (cum[mid] <= r) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}
start:
  result = 0; seed = 401;
  for (round = 0; round < 1500; round++) {
    total = 0;
    for (i = 0; i < 32; i++) {
      seed = (seed * 1103 + 12345) % 65536;
      weight[i] = 1 + seed % 50;
      if (i % 8 == round % 8) weight[i] = weight[i] * 3;
      total = total + weight[i];
      cum[i] = total;
      drops[i] = 0;
    }
    for (k = 0; k < 200; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      i = pick(seed % total);
      drops[i]++;
    }
    for (i = 0; i < 32; i++) result = (result * 3 + drops[i] * (i + 1)) % 1000000;
  }
)",
     kLootTable54.c_str(), kLootTable51.c_str()},
    {"sight_lines",
     uR"(int wall[1024]; int seed; int round; int k; int t; int px; int py; int seen; int result;
int absv(int v) { if (v < 0) return -v; return v; }
int clear_line(int x0, int y0, int x1, int y1) {
  int x; int y; int dx; int dy; int sx; int sy; int err; int e2;
  x = x0; y = y0;
  dx = absv(x1 - x0); dy = -absv(y1 - y0);
  if (x0 < x1) sx = 1; else sx = -1;
  if (y0 < y1) sy = 1; else sy = -1;
  err = dx + dy;
  while (x != x1 || y != y1) {
    if (wall[y * 32 + x]) return 0;
    e2 = 2 * err;
    if (e2 >= dy) { err = err + dy; x = x + sx; }
    if (e2 <= dx) { err = err + dx; y = y + sy; }
  }
  return 1;
}
start:
  result = 0; seed = 409;
  for (k = 0; k < 1024; k++) {
    seed = (seed * 1103 + 12345) % 65536;
    if (seed % 7 == 0) wall[k] = 1; else wall[k] = 0;
  }
  for (round = 0; round < 2000; round++) {
    seed = (seed * 1103 + 12345) % 65536;
    px = seed % 32; py = seed / 32 % 32;
    seen = 0;
    for (t = 0; t < 64; t++) {
      seed = (seed * 1103 + 12345) % 65536;
      seen = seen + clear_line(px, py, seed % 32, seed / 32 % 32);
    }
    result = (result * 7 + seen) % 1000000;
  }
)",
     kSightLines54.c_str(), kSightLines51.c_str()},
    {"particle_pool",
     uR"(int px[256]; int py[256]; int vx[256]; int vy[256]; int life[256]; int next[256];
int free_top; int alive; int seed; int round; int frame; int i; int n; int result;
int spawn(int x, int y) {
  int p;
  if (free_top < 0) return -1;
  p = free_top;
  free_top = next[p];
  px[p] = x; py[p] = y;
  seed = (seed * 1103 + 12345) % 65536;
  vx[p] = seed % 9 - 4;
  vy[p] = -(seed / 9 % 7) - 2;
  life[p] = 20 + seed % 40;
  alive++;
  return p;
}
start:
  result = 0; seed = 419;
  for (round = 0; round < 40; round++) {
    for (i = 0; i < 256; i++) { next[i] = i + 1; life[i] = 0; }
    next[255] = -1;
    free_top = 0; alive = 0;
    for (frame = 0; frame < 300; frame++) {
      for (n = 0; n < 3; n++) spawn(160 + frame % 40, 240);
      for (i = 0; i < 256; i++) {
        if (life[i] > 0) {
          px[i] = px[i] + vx[i];
          py[i] = py[i] + vy[i];
          vy[i]++;
          life[i]--;
          if (life[i] == 0 || py[i] > 480) {
            life[i] = 0;
            next[i] = free_top;
            free_top = i;
            alive--;
          }
        }
      }
      result = (result * 7 + alive) % 1000000;
    }
    for (i = 0; i < 256; i++)
      if (life[i] > 0) result = (result + (px[i] + 10000) * 3 + py[i] + 10000) % 1000000;
  }
)",
     kParticlePool54.c_str(), kParticlePool51.c_str()},
    {"menu_cursor",
     uR"(int enabled[20]; int chosen[20];
int seed; int round; int step; int cursor; int key; int i; int result;
int move(int from, int dir) {
  int at; int tries;
  at = from; tries = 0;
  do {
    if (dir == 0) at = (at + 16) % 20;
    else if (dir == 1) at = (at + 4) % 20;
    else if (dir == 2) { if (at % 4 == 0) at = at + 3; else at = at - 1; }
    else { if (at % 4 == 3) at = at - 3; else at = at + 1; }
    tries++;
  } while (!enabled[at] && tries < 20);
  if (!enabled[at]) return from;
  return at;
}
start:
  result = 0; seed = 421;
  for (round = 0; round < 6000; round++) {
    for (i = 0; i < 20; i++) {
      seed = (seed * 1103 + 12345) % 65536;
      enabled[i] = seed % 5 != 0;
      chosen[i] = 0;
    }
    enabled[0] = 1;
    cursor = 0;
    for (step = 0; step < 100; step++) {
      seed = (seed * 1103 + 12345) % 65536;
      key = seed % 5;
      if (key == 4) chosen[cursor]++;
      else cursor = move(cursor, key);
    }
    for (i = 0; i < 20; i++) result = (result * 5 + chosen[i] + i * enabled[i]) % 1000000;
  }
)",
     kMenuCursor54.c_str(), kMenuCursor51.c_str()},
    {"quest_deps",
     uR"(struct Quest { int done; int p0; int p1; int p2; int reward; };
Quest quests[64];
int seed; int round; int q; int passes; int progress; int gold; int result;
int met(int p) { if (p < 0) return 1; return quests[p].done; }
int ready(int q) {
  if (!met(quests[q].p0)) return 0;
  if (!met(quests[q].p1)) return 0;
  if (!met(quests[q].p2)) return 0;
  return 1;
}
start:
  result = 0; seed = 431;
  for (round = 0; round < 700; round++) {
    for (q = 0; q < 64; q++) {
      quests[q].done = 0;
      seed = (seed * 1103 + 12345) % 65536;
      if (q > 0 && seed % 4 != 0) quests[q].p0 = seed % q; else quests[q].p0 = -1;
      seed = (seed * 1103 + 12345) % 65536;
      if (q > 1 && seed % 3 == 0) quests[q].p1 = seed % q; else quests[q].p1 = -1;
      seed = (seed * 1103 + 12345) % 65536;
      if (q > 2 && seed % 5 == 0) quests[q].p2 = seed / 5 % q; else quests[q].p2 = -1;
      quests[q].reward = 10 + seed % 90;
    }
    gold = 0; passes = 0; progress = 1;
    while (progress) {
      progress = 0;
      passes++;
      for (q = 63; q >= 0; q--)
        if (!quests[q].done && ready(q)) {
          quests[q].done = 1;
          gold = gold + quests[q].reward * passes;
          progress = 1;
        }
    }
    result = (result * 7 + gold + passes) % 1000000;
  }
)",
     kQuestDeps54.c_str(), kQuestDeps51.c_str()},
    {"event_script",
     uR"(int code[64]; int regs[4];
int seed; int round; int i; int pc; int steps; int shown; int waits; int op; int arg; int result;
start:
  result = 0; seed = 431;
  for (round = 0; round < 12000; round++) {
    for (i = 0; i < 64; i++) {
      seed = (seed * 1103 + 12345) % 65536;
      code[i] = seed / 64 % 8 * 256 + seed % 50;
    }
    code[63] = 7 * 256;
    regs[0] = round % 10; regs[1] = 0; regs[2] = 0; regs[3] = 0;
    pc = 0; steps = 0; shown = 0; waits = 0;
    while (pc < 64 && steps < 200) {
      op = code[pc] / 256; arg = code[pc] % 256;
      pc++; steps++;
      if (op == 0) shown = shown + arg;
      else if (op == 1) regs[arg % 4] = regs[arg % 4] + 1;
      else if (op == 2) { if (regs[arg % 4] > 2) pc = pc + arg % 5; }
      else if (op == 3) waits = waits + arg % 7;
      else if (op == 4) regs[1] = (regs[1] + arg) % 97;
      else if (op == 5) { if (regs[0] > 0) { regs[0]--; pc = pc > 8 ? pc - 8 : 0; } }
      else if (op == 6) regs[2] = (regs[2] * 3 + arg) % 1000;
      else pc = 64;
    }
    result = (result * 7 + shown * 3 + waits + regs[1] * 11 + regs[2] + steps) % 1000000;
  }
)",
     kEventScript54.c_str(), kEventScript51.c_str()},
    {"calendar_days",
     uR"(int seed; int k; int d; int events; int result;
int month_len(int y, int m) {
  if (m == 1) {
    if (y % 400 == 0) return 29;
    if (y % 100 == 0) return 28;
    if (y % 4 == 0) return 29;
    return 28;
  }
  if (m == 3 || m == 5 || m == 8 || m == 10) return 30;
  return 31;
}
int year_len(int y) { return month_len(y, 1) == 29 ? 366 : 365; }
int date_of(int day) {
  int y; int m;
  y = 2000;
  while (day >= year_len(y)) {
    day = day - year_len(y);
    y++;
  }
  m = 0;
  while (day >= month_len(y, m)) {
    day = day - month_len(y, m);
    m++;
  }
  return y * 10000 + m * 100 + day + 1;
}
start:
  result = 0; seed = 433; events = 0;
  for (k = 0; k < 30000; k++) {
    seed = (seed * 1103 + 12345) % 65536;
    d = date_of(seed % 36500 / 3 + k % 7);
    if (d % 10000 / 100 == 11 && d % 100 == 24) events++;
    result = (result * 3 + d % 1000 + events) % 1000000;
  }
)",
     kCalendarDays54.c_str(), kCalendarDays51.c_str()},
    {"score_commas",
     uR"(extern int sprintf();
int text[8]; int out[24];
int seed; int k; int n; int len; int score; int result;
int unit(int i) { return (text[i / 2] >> (i % 2 * 16)) & 65535; }
int commas(int v) {
  int i; int at; int digits;
  sprintf(text, "%d", v);
  digits = 0;
  while (unit(digits) != 0) digits++;
  at = 0;
  for (i = 0; i < digits; i++) {
    if (i > 0 && (digits - i) % 3 == 0) { out[at] = 44; at++; }
    out[at] = unit(i);
    at++;
  }
  out[at] = 0;
  return at;
}
start:
  result = 0; seed = 439; score = 0;
  for (k = 0; k < 60000; k++) {
    seed = (seed * 1103 + 12345) % 65536;
    score = (score + seed * 37 + k) % 900000000;
    len = commas(score);
    for (n = 0; n < len; n++) result = (result * 31 + out[n]) % 1000003;
  }
)",
     kScoreCommasLua, kSame},
    {"gacha_pity",
     uR"(int seed; int pity; int pity4; int k; int stars; int fives; int fours; int result;
int roll(int n) { seed = (seed * 1103 + 12345) % 65536; return seed % n; }
int five_rate(int p, int soft, int step) { return p < soft ? 6 : 6 + (p - soft + 1) * step; }
int draw() {
  int r;
  r = roll(1000);
  if (r < five_rate(pity, 74, 60) || pity >= 89) { pity = 0; pity4++; return 5; }
  pity++;
  if (r < 57 + five_rate(pity, 74, 60) || pity4 >= 9) { pity4 = 0; return 4; }
  pity4++;
  return 3;
}
start:
  result = 0; seed = 443; pity = 0; pity4 = 0; fives = 0; fours = 0;
  for (k = 0; k < 400000; k++) {
    stars = draw();
    if (stars == 5) fives++;
    else if (stars == 4) fours++;
    result = (result * 3 + stars + pity % 7) % 1000000;
  }
  result = (result + fives * 7 + fours) % 1000000;
)",
     kGachaPityLua, kSame},
    {"bit_flags",
     uR"(int flags[17];
int seed; int round; int i; int k; int n; int count; int result;
void set_flag(int n) { flags[n / 31] = flags[n / 31] | (1 << (n % 31)); }
int has_flag(int n) { return (flags[n / 31] >> (n % 31)) & 1; }
void clear_flag(int n) { if (has_flag(n)) flags[n / 31] = flags[n / 31] - (1 << (n % 31)); }
start:
  result = 0; seed = 449;
  for (round = 0; round < 600; round++) {
    for (i = 0; i < 17; i++) flags[i] = 0;
    for (k = 0; k < 600; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      n = seed % 496;
      if (seed / 496 % 3 == 0) clear_flag(n); else set_flag(n);
    }
    count = 0;
    for (n = 0; n < 496; n++)
      if (has_flag(n)) {
        count++;
        if (n % 2 == 0 && has_flag(n + 1)) count = count + 2;
      }
    result = (result * 7 + count) % 1000000;
  }
)",
     kBitFlags54.c_str(), kBitFlags51Lua},
    {"color_matrix",
     uR"(int m[9]; int px[192]; int outp[192];
int seed; int f; int i; int k; int r; int g; int b; int v; int result;
int clamp(int v) {
  if (v < 0) return 0;
  if (v > 255) return 255;
  return v;
}
start:
  result = 0; seed = 457;
  for (i = 0; i < 192; i++) { seed = (seed * 1103 + 12345) % 65536; px[i] = seed % 256; }
  for (f = 0; f < 3000; f++) {
    for (k = 0; k < 9; k++) m[k] = (k * 37 + f * 5) % 288;
    for (i = 0; i < 190; i = i + 3) {
      r = px[i]; g = px[i + 1]; b = px[i + 2];
      outp[i] = clamp((m[0] * r + m[1] * g + m[2] * b) / 256 - 40);
      outp[i + 1] = clamp((m[3] * r + m[4] * g + m[5] * b) / 256 - 40);
      outp[i + 2] = clamp((m[6] * r + m[7] * g + m[8] * b) / 256 - 40);
    }
    v = 0;
    for (i = 0; i < 192; i++) v = v + outp[i];
    result = (result * 7 + v) % 1000000;
  }
)",
     kColorMatrix54.c_str(), kColorMatrix51.c_str()},
    {"sorted_names",
     uR"(int names[512]; int probe[8]; int order[64];
int seed; int round; int i; int k; int t; int lo; int hi; int mid; int c; int found; int result;
int cmp_names(int a, int b) {
  int p;
  a = a * 8; b = b * 8;
  for (p = 0; p < 8; p++) {
    if (names[a + p] != names[b + p]) return names[a + p] - names[b + p];
  }
  return 0;
}
int cmp_probe(int n) {
  int p;
  n = n * 8;
  for (p = 0; p < 8; p++) {
    if (probe[p] != names[n + p]) return probe[p] - names[n + p];
  }
  return 0;
}
void insert_at(int i) {
  int t; int j;
  t = order[i]; j = i - 1;
  while (j >= 0) {
    if (cmp_names(order[j], t) <= 0) { order[j + 1] = t; return; }
    order[j + 1] = order[j];
    j--;
  }
  order[0] = t;
}
start:
  result = 0; seed = 461; found = 0;
  for (round = 0; round < 40; round++) {
    for (i = 0; i < 512; i++) { seed = (seed * 1103 + 12345) % 65536; names[i] = 97 + seed / 16 % 4; }
    for (i = 0; i < 64; i++) order[i] = i;
    for (i = 1; i < 64; i++) insert_at(i);
    for (k = 0; k < 2000; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      t = order[seed % 64] * 8;
      for (i = 0; i < 8; i++) probe[i] = names[t + i];
      if (seed / 64 % 3 == 0) probe[7] = 97 + seed / 256 % 5;
      lo = 0; hi = 63; mid = -1;
      while (lo <= hi) {
        mid = (lo + hi) / 2;
        c = cmp_probe(order[mid]);
        if (c == 0) { found++; lo = hi + 1; }
        else if (c < 0) hi = mid - 1;
        else lo = mid + 1;
      }
      result = (result * 31 + mid + found) % 1000003;
    }
  }
)",
     kSortedNames54.c_str(), kSortedNames51.c_str()},
    {"dice_table",
     uR"(int hist[19]; int cum[19];
int seed; int round; int k; int s; int i; int total; int p; int result;
int d6() { seed = (seed * 1103 + 12345) % 65536; return seed / 16 % 6 + 1; }
int roll3() { return d6() + d6() + d6(); }
int percentile(int q) {
  int i;
  for (i = 3; i <= 18; i++) if (cum[i] * 100 >= q * total) return i;
  return 18;
}
start:
  result = 0; seed = 463;
  for (round = 0; round < 300; round++) {
    for (i = 0; i < 19; i++) hist[i] = 0;
    for (k = 0; k < 1000; k++) { s = roll3(); hist[s]++; }
    total = 0;
    for (i = 0; i < 19; i++) { total = total + hist[i]; cum[i] = total; }
    p = percentile(10) + percentile(50) * 3 + percentile(90) * 7;
    result = (result * 13 + p + hist[10]) % 1000000;
  }
)",
     kDiceTable54.c_str(), kDiceTable51.c_str()},
    {"wipe_mask",
     uR"(int mask[1024];
int x; int y; int t; int n; int dur; int thr; int i; int v; int result;
start:
  result = 0;
  for (y = 0; y < 32; y++) for (x = 0; x < 32; x++) mask[y * 32 + x] = ((x * 7 + y * 13) | (x * y)) & 255;
  for (dur = 30; dur < 90; dur++) {
    for (t = 0; t <= dur; t++) {
      thr = t * 256 / dur;
      n = 0;
      for (i = 0; i < 1024; i++) {
        v = mask[i];
        if (v < thr) n = n + 2;
        else if (v < thr + 16) n++;
      }
      result = (result * 7 + n) % 1000000;
    }
  }
)",
     kWipeMask54.c_str(), kWipeMask51.c_str()},
    {"auto_mode",
     uR"(int lens[256]; int voices[256];
int seed; int i; int k; int speed; int total; int waited; int result;
int wait_for(int i, int speed) {
  int w;
  w = lens[i] * speed / 10 + 300;
  if (voices[i] > 0) {
    if (voices[i] + 200 > w) w = voices[i] + 200;
  }
  if (w < 800) w = 800;
  if (w > 6000) w = 6000;
  return w;
}
start:
  result = 0; seed = 467;
  for (i = 0; i < 256; i++) {
    seed = (seed * 1103 + 12345) % 65536;
    lens[i] = 5 + seed % 60;
    seed = (seed * 1103 + 12345) % 65536;
    voices[i] = seed % 3 == 0 ? 0 : seed % 4000;
  }
  for (k = 0; k < 2000; k++) {
    speed = 20 + k % 9 * 10;
    total = 0; waited = 0;
    for (i = 0; i < 256; i++) {
      total = total + wait_for(i, speed);
      if (total > 120000) { waited++; total = total - 120000; }
    }
    result = (result * 7 + total + waited) % 1000000;
  }
)",
     kAutoMode54.c_str(), kAutoMode51.c_str()},
    {"glossary_trie",
     uR"(int child[8192]; int term[2048]; int word[12];
int nodes; int seed; int len; int round; int k; int hits; int result;
void make_word() {
  int i;
  len = 3 + seed % 6;
  for (i = 0; i < len; i++) { seed = (seed * 1103 + 12345) % 65536; word[i] = seed / 16 % 4; }
}
int insert() {
  int at; int i; int c;
  at = 0;
  for (i = 0; i < len; i++) {
    c = at * 4 + word[i];
    if (child[c] == 0) { child[c] = nodes; nodes++; }
    at = child[c];
  }
  term[at]++;
  return at;
}
int lookup() {
  int at; int i;
  at = 0; i = 0;
  while (i < len && at >= 0) {
    at = child[at * 4 + word[i]];
    if (at == 0) at = -1;
    i++;
  }
  if (at < 0) return 0;
  return term[at];
}
start:
  result = 0; seed = 97; nodes = 0;
  for (k = 0; k < 8192; k++) child[k] = 0;
  for (k = 0; k < 2048; k++) term[k] = 0;
  for (round = 0; round < 100; round++) {
    for (k = 0; k < nodes * 4; k++) child[k] = 0;
    for (k = 0; k < nodes; k++) term[k] = 0;
    nodes = 1;
    for (k = 0; k < 200; k++) { seed = (seed * 1103 + 12345) % 65536; make_word(); insert(); }
    hits = 0;
    for (k = 0; k < 600; k++) { seed = (seed * 1103 + 12345) % 65536; make_word(); hits = hits + lookup(); }
    result = (result * 7 + hits + nodes) % 1000000;
  }
)",
     kGlossaryTrie54.c_str(), kGlossaryTrie51.c_str()},
    {"orbit_sprites",
     uR"(int sine[72]; int px[48]; int py[48];
int seed; int frame; int k; int d; int v; int i; int a; int c; int s; int x; int y; int inside; int sumx; int result;
start:
  for (k = 0; k < 72; k++) {
    d = k * 5 % 180;
    v = 4096 * d * (180 - d) / (40500 - d * (180 - d));
    if (k >= 36) v = -v;
    sine[k] = v;
  }
  result = 0; seed = 101;
  for (i = 0; i < 48; i++) {
    seed = (seed * 1103 + 12345) % 65536; px[i] = seed % 200 - 100;
    seed = (seed * 1103 + 12345) % 65536; py[i] = seed % 200 - 100;
  }
  for (frame = 0; frame < 6000; frame++) {
    a = frame % 72;
    c = sine[(a + 18) % 72]; s = sine[a];
    inside = 0; sumx = 0;
    for (i = 0; i < 48; i++) {
      x = (px[i] * c - py[i] * s + 1048576) / 1024 - 1024 + 320 + frame % 40;
      y = (px[i] * s + py[i] * c + 1048576) / 1024 - 1024 + 240;
      if (x >= 240 && x < 400 && y >= 180 && y < 300) inside++;
      sumx = sumx + x;
    }
    result = (result * 7 + inside * 1000 + sumx % 1000) % 1000000;
  }
)",
     kOrbitSprites54.c_str(), kOrbitSprites51.c_str()},
    {"voice_steal",
     uR"(struct Voice { int prio; int start; int till; int id; };
Voice voices[16];
int now; int seed; int k; int p; int at; int stolen; int result;
int pick_slot(int prio) {
  int i; int best;
  best = -1;
  for (i = 0; i < 16; i++) {
    if (voices[i].till <= now) return i;
    if (voices[i].prio <= prio) {
      if (best < 0) best = i;
      else if (voices[i].prio < voices[best].prio || (voices[i].prio == voices[best].prio && voices[i].start < voices[best].start)) best = i;
    }
  }
  return best;
}
start:
  result = 0; seed = 103; stolen = 0; now = 0;
  for (k = 0; k < 16; k++) { voices[k].prio = 0; voices[k].start = 0; voices[k].till = 0; voices[k].id = 0; }
  for (k = 0; k < 150000; k++) {
    seed = (seed * 1103 + 12345) % 65536;
    now = now + seed % 4;
    p = seed / 16 % 5;
    at = pick_slot(p);
    if (at >= 0) {
      if (voices[at].till > now) stolen++;
      voices[at].prio = p; voices[at].start = now; voices[at].till = now + 20 + seed / 64 % 90; voices[at].id = k;
    }
    if (k % 100 == 99) result = (result * 7 + stolen + at + 1) % 1000000;
  }
)",
     kVoiceSteal54.c_str(), kVoiceSteal51.c_str()},
    {"console_scroll",
     uR"(int grid[12][40];
int seed; int line; int r; int c; int len; int lit; int result;
start:
  result = 0; seed = 107;
  for (r = 0; r < 12; r++) for (c = 0; c < 40; c++) grid[r][c] = 0;
  for (line = 0; line < 3000; line++) {
    for (r = 0; r < 11; r++)
      for (c = 0; c < 40; c++) grid[r][c] = grid[r + 1][c];
    seed = (seed * 1103 + 12345) % 65536;
    len = 8 + seed % 32;
    for (c = 0; c < 40; c++) {
      if (c < len) { seed = (seed * 1103 + 12345) % 65536; grid[11][c] = 65 + seed / 8 % 26; }
      else grid[11][c] = 32;
    }
    lit = 0;
    for (r = 0; r < 12; r++)
      for (c = 10; c < 20; c++) if (grid[r][c] != 32) lit++;
    result = (result * 3 + lit + grid[0][line % 40]) % 1000000;
  }
)",
     kConsoleScroll54.c_str(), kConsoleScroll51.c_str()},
    {"slide_puzzle",
     uR"(int board[16];
int blank; int seed; int k; int dir; int to; int total; int best; int result;
int absv(int v) { if (v < 0) return -v; return v; }
int manhattan() {
  int i; int t; int sum;
  sum = 0;
  for (i = 0; i < 16; i++) {
    t = board[i];
    if (t != 0) sum = sum + absv(i % 4 - (t - 1) % 4) + absv(i / 4 - (t - 1) / 4);
  }
  return sum;
}
start:
  for (k = 0; k < 15; k++) board[k] = k + 1;
  board[15] = 0; blank = 15;
  result = 0; seed = 109; best = 1000;
  for (k = 0; k < 30000; k++) {
    seed = (seed * 1103 + 12345) % 65536;
    dir = seed / 16 % 4;
    to = -1;
    if (dir == 0 && blank % 4 > 0) to = blank - 1;
    else if (dir == 1 && blank % 4 < 3) to = blank + 1;
    else if (dir == 2 && blank >= 4) to = blank - 4;
    else if (dir == 3 && blank < 12) to = blank + 4;
    if (to >= 0) {
      board[blank] = board[to]; board[to] = 0; blank = to;
      total = manhattan();
      if (total < best) best = total;
      result = (result * 3 + total) % 1000000;
    }
  }
  result = (result + best) % 1000000;
)",
     kSlidePuzzle54.c_str(), kSlidePuzzle51.c_str()},
    {"autotile_masks",
     uR"(int map[768];
int seed; int round; int k; int x; int y; int total; int result;
int same(int x, int y, int kind) {
  if (x < 0 || x >= 32 || y < 0 || y >= 24) return 0;
  if (map[y * 32 + x] == kind) return 1;
  return 0;
}
int mask_at(int x, int y) {
  int kind;
  kind = map[y * 32 + x];
  return same(x, y - 1, kind) + same(x + 1, y, kind) * 2 + same(x, y + 1, kind) * 4 + same(x - 1, y, kind) * 8;
}
start:
  result = 0; seed = 113;
  for (round = 0; round < 150; round++) {
    for (k = 0; k < 768; k++) { seed = (seed * 1103 + 12345) % 65536; map[k] = seed / 16 % 3; }
    total = 0;
    for (y = 0; y < 24; y++)
      for (x = 0; x < 32; x++) total = total + mask_at(x, y) * (1 + map[y * 32 + x]);
    result = (result * 7 + total) % 1000000;
  }
)",
     kAutotileMasks54.c_str(), kAutotileMasks51.c_str()},
    {"font_blit",
     uR"(int glyphs[64]; int fb[4096]; int bit[8];
int seed; int round; int k; int lit; int result;
int draw(int g, int ox, int oy) {
  int y; int x; int bits; int n; int at;
  n = 0;
  for (y = 0; y < 8; y++) {
    bits = glyphs[g * 8 + y];
    for (x = 0; x < 8; x++) {
      if (bits & bit[x]) {
        at = (oy + y) * 64 + ox + x;
        if (ox + x >= 0 && ox + x < 64 && oy + y >= 0 && oy + y < 64) { fb[at] = fb[at] + 1; n++; }
      }
    }
  }
  return n;
}
start:
  result = 0; seed = 127;
  for (k = 0; k < 8; k++) bit[k] = 128 >> k;
  for (k = 0; k < 64; k++) { seed = (seed * 1103 + 12345) % 65536; glyphs[k] = seed / 8 % 256; }
  for (round = 0; round < 60; round++) {
    for (k = 0; k < 4096; k++) fb[k] = 0;
    lit = 0;
    for (k = 0; k < 200; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      lit = lit + draw(seed % 8, seed / 8 % 72 - 4, seed / 576 % 72 - 4);
    }
    result = (result * 7 + lit + fb[round * 61 % 4096] * 5) % 1000000;
  }
)",
     kFontBlit54.c_str(), kFontBlit51.c_str()},
    {"deck_shuffle",
     uR"(int deck[52];
int seed; int round; int i; int pairs; int runs; int result;
void swap(int a, int b) { int t; t = deck[a]; deck[a] = deck[b]; deck[b] = t; }
int rank(int c) { return c % 13; }
start:
  result = 0; seed = 131;
  for (i = 0; i < 52; i++) deck[i] = i;
  for (round = 0; round < 3000; round++) {
    for (i = 51; i > 0; i--) {
      seed = (seed * 1103 + 12345) % 65536;
      swap(i, seed / 16 % (i + 1));
    }
    pairs = 0; runs = 0;
    for (i = 0; i < 51; i++) {
      if (rank(deck[i]) == rank(deck[i + 1])) pairs++;
      else if (rank(deck[i]) + 1 == rank(deck[i + 1])) runs++;
    }
    result = (result * 7 + pairs * 100 + runs + deck[round % 52]) % 1000000;
  }
)",
     kDeckShuffle54.c_str(), kDeckShuffle51.c_str()},
    {"fill_regions",
     uR"(int cells[192]; int seen[192];
int seed; int round; int k; int regions; int biggest; int size; int result;
int fill(int x, int y, int kind) {
  if (x < 0 || x >= 16 || y < 0 || y >= 12) return 0;
  if (seen[y * 16 + x] || cells[y * 16 + x] != kind) return 0;
  seen[y * 16 + x] = 1;
  return 1 + fill(x + 1, y, kind) + fill(x - 1, y, kind) + fill(x, y + 1, kind) + fill(x, y - 1, kind);
}
start:
  result = 0; seed = 137;
  for (round = 0; round < 400; round++) {
    for (k = 0; k < 192; k++) { seed = (seed * 1103 + 12345) % 65536; cells[k] = seed / 32 % 3; seen[k] = 0; }
    regions = 0; biggest = 0;
    for (k = 0; k < 192; k++) {
      if (seen[k] == 0) {
        size = fill(k % 16, k / 16, cells[k]);
        regions++;
        if (size > biggest) biggest = size;
      }
    }
    result = (result * 7 + regions * 31 + biggest) % 1000000;
  }
)",
     kFillRegions54.c_str(), kFillRegions51.c_str()},
    {"palette_fade",
     uR"(int from[256]; int to[256]; int cur[256];
int seed; int round; int step; int k; int sum; int result;
int mix(int a, int b, int t) { return (a * (64 - t) + b * t) / 64; }
int blend(int c1, int c2, int t) {
  int r; int g; int b;
  r = mix(c1 / 65536 % 256, c2 / 65536 % 256, t);
  g = mix(c1 / 256 % 256, c2 / 256 % 256, t);
  b = mix(c1 % 256, c2 % 256, t);
  return r * 65536 + g * 256 + b;
}
start:
  result = 0; seed = 139;
  for (k = 0; k < 256; k++) {
    seed = (seed * 1103 + 12345) % 65536; from[k] = seed * 256 + seed / 256 % 256;
    seed = (seed * 1103 + 12345) % 65536; to[k] = seed % 256 * 65536 + seed;
  }
  for (round = 0; round < 12; round++)
    for (step = 0; step <= 64; step++) {
      sum = 0;
      for (k = 0; k < 256; k++) { cur[k] = blend(from[k], to[k], step); sum = (sum + cur[k] % 4096) % 1000000; }
      result = (result * 3 + sum) % 1000000;
    }
)",
     kPaletteFade54.c_str(), kPaletteFade51.c_str()},
    {"merge_sort",
     uR"(int kind[256]; int value[256]; int order[256]; int tmp[256];
int seed; int round; int k; int n; int result;
int before(int a, int b) {
  if (kind[a] != kind[b]) return kind[a] > kind[b];
  if (value[a] != value[b]) return value[a] < value[b];
  return a < b;
}
void sort(int lo, int hi) {
  int mid; int i; int j; int t;
  if (hi - lo < 2) return;
  mid = (lo + hi) / 2;
  sort(lo, mid); sort(mid, hi);
  i = lo; j = mid; t = lo;
  while (i < mid && j < hi) {
    if (before(order[j], order[i])) { tmp[t] = order[j]; j++; }
    else { tmp[t] = order[i]; i++; }
    t++;
  }
  while (i < mid) { tmp[t] = order[i]; i++; t++; }
  while (j < hi) { tmp[t] = order[j]; j++; t++; }
  for (t = lo; t < hi; t++) order[t] = tmp[t];
}
start:
  result = 0; seed = 149;
  for (round = 0; round < 300; round++) {
    n = 200 + round % 56;
    for (k = 0; k < n; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      kind[k] = seed % 5; value[k] = seed / 8 % 500; order[k] = k;
    }
    sort(0, n);
    result = (result * 7 + order[0] * 3 + order[n / 2] + order[n - 1] * 5) % 1000000;
  }
)",
     kMergeSort54.c_str(), kMergeSort51.c_str()},
    {"anim_states",
     uR"(int next[64]; int length[8]; int state[16]; int timer[16]; int frame[16];
int seed; int round; int tick; int c; int k; int changes; int shown; int result;
int input_for(int c, int t) {
  int v;
  v = (c * 7 + t * 13 + seed / 64) % 23;
  if (v < 8) return 0;
  if (v < 14) return 1;
  if (v < 19) return 2;
  return 3 + v % 5;
}
void step(int c, int t) {
  int s;
  timer[c]--;
  if (timer[c] > 0) { frame[c] = (frame[c] + 1) % 4; return; }
  s = next[state[c] * 8 + input_for(c, t)];
  if (s != state[c]) { changes++; state[c] = s; frame[c] = 0; }
  timer[c] = length[s];
}
start:
  result = 0; seed = 151;
  for (k = 0; k < 64; k++) { seed = (seed * 1103 + 12345) % 65536; next[k] = seed / 16 % 8; }
  for (k = 0; k < 8; k++) length[k] = 2 + k * 3 % 5;
  for (round = 0; round < 80; round++) {
    for (c = 0; c < 16; c++) { state[c] = c % 8; timer[c] = 1; frame[c] = 0; }
    changes = 0;
    for (tick = 0; tick < 600; tick++) {
      seed = (seed * 1103 + 12345) % 65536;
      for (c = 0; c < 16; c++) step(c, tick);
    }
    shown = 0;
    for (c = 0; c < 16; c++) shown = shown + state[c] * 4 + frame[c];
    result = (result * 7 + changes * 31 + shown) % 1000000;
  }
)",
     kAnimStates54.c_str(), kAnimStates51.c_str()},
    {"affine_chain",
     uR"(int mats[99]; int px[64]; int py[64];
int seed; int round; int k; int n; int x; int y; int sum; int result;
void mul(int d, int a, int b) {
  int i; int j; int k; int s;
  for (i = 0; i < 3; i++)
    for (j = 0; j < 3; j++) {
      s = 0;
      for (k = 0; k < 3; k++) s = s + mats[a + i * 3 + k] * mats[b + k * 3 + j];
      mats[d + i * 3 + j] = s / 256;
    }
}
void make(int d, int sx, int sy, int sh, int tx, int ty) {
  mats[d] = sx; mats[d + 1] = sh; mats[d + 2] = tx;
  mats[d + 3] = 0; mats[d + 4] = sy; mats[d + 5] = ty;
  mats[d + 6] = 0; mats[d + 7] = 0; mats[d + 8] = 256;
}
start:
  result = 0; seed = 157;
  for (k = 0; k < 64; k++) { px[k] = k % 8 * 16; py[k] = k / 8 * 16; }
  for (round = 0; round < 1500; round++) {
    make(0, 256, 256, 0, 0, 0);
    for (n = 1; n <= 8; n++) {
      seed = (seed * 1103 + 12345) % 65536;
      make(9 * n, 224 + seed % 64, 224 + seed / 64 % 64, seed / 4096 % 16, seed % 40, seed / 32 % 40);
      mul(90, 9 * (n - 1), 9 * n);
      for (k = 0; k < 9; k++) mats[9 * n + k] = mats[90 + k];
    }
    sum = 0;
    for (k = 0; k < 64; k++) {
      x = (mats[72] * px[k] + mats[73] * py[k] + mats[74] * 256) / 256;
      y = (mats[75] * px[k] + mats[76] * py[k] + mats[77] * 256) / 256;
      sum = (sum + x * 3 + y) % 1000000;
    }
    result = (result * 7 + sum + mats[72]) % 1000000;
  }
)",
     kAffineChain54.c_str(), kAffineChain51.c_str()},
    {"spatial_buckets",
     uR"(int head[64]; int link[128]; int sx[128]; int sy[128];
int seed; int round; int k; int b; int hits; int result;
int bucket(int x, int y) { return y / 32 * 8 + x / 32; }
int near(int a, int b) {
  int dx; int dy;
  dx = sx[a] - sx[b]; dy = sy[a] - sy[b];
  return dx * dx + dy * dy < 400;
}
int count_in(int a, int b) {
  int n; int j;
  n = 0; j = head[b];
  while (j >= 0) {
    if (j != a && near(a, j)) n++;
    j = link[j];
  }
  return n;
}
start:
  result = 0; seed = 163;
  for (round = 0; round < 1500; round++) {
    for (k = 0; k < 64; k++) head[k] = -1;
    for (k = 0; k < 128; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      sx[k] = seed % 256; sy[k] = seed / 256;
      b = bucket(sx[k], sy[k]);
      link[k] = head[b]; head[b] = k;
    }
    hits = 0;
    for (k = 0; k < 128; k++) {
      b = bucket(sx[k], sy[k]);
      hits = hits + count_in(k, b);
      if (b % 8 < 7) hits = hits + count_in(k, b + 1);
      if (b < 56) hits = hits + count_in(k, b + 8);
    }
    result = (result * 7 + hits) % 1000000;
  }
)",
     kSpatialBuckets54.c_str(), kSpatialBuckets51.c_str()},
    {"rhythm_judge",
     uR"(int notes[512]; int hits[512];
int seed; int round; int k; int j; int n; int combo; int best; int score; int result;
int judge(int d) {
  if (d < 0) d = -d;
  if (d <= 2) return 3;
  if (d <= 5) return 2;
  if (d <= 9) return 1;
  return 0;
}
start:
  result = 0; seed = 167;
  for (round = 0; round < 400; round++) {
    n = 300 + round % 200;
    for (k = 0; k < n; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      notes[k] = k * 24 + seed % 7;
      hits[k] = notes[k] + seed / 16 % 25 - 12;
    }
    combo = 0; best = 0; score = 0; k = 0;
    do {
      j = judge(hits[k] - notes[k]);
      if (j > 0) { combo++; score = score + j * (100 + combo); if (combo > best) best = combo; }
      else combo = 0;
      k++;
    } while (k < n);
    result = (result * 7 + score % 100000 + best) % 1000000;
  }
)",
     kRhythmJudge54.c_str(), kRhythmJudge51.c_str()},
    {"lcs_choices",
     uR"(int a[24]; int b[24]; int dp[25][25];
int seed; int round; int i; int j; int na; int nb; int result;
int longest(int na, int nb) {
  int i; int j;
  for (i = 0; i <= na; i++) dp[i][0] = 0;
  for (j = 0; j <= nb; j++) dp[0][j] = 0;
  for (i = 1; i <= na; i++)
    for (j = 1; j <= nb; j++)
      dp[i][j] = a[i - 1] == b[j - 1] ? dp[i - 1][j - 1] + 1
                                      : (dp[i - 1][j] > dp[i][j - 1] ? dp[i - 1][j] : dp[i][j - 1]);
  return dp[na][nb];
}
start:
  result = 0; seed = 173;
  for (round = 0; round < 3000; round++) {
    na = 12 + round % 12; nb = 24 - round % 9;
    for (i = 0; i < na; i++) { seed = (seed * 1103 + 12345) % 65536; a[i] = seed / 64 % 4; }
    for (j = 0; j < nb; j++) { seed = (seed * 1103 + 12345) % 65536; b[j] = seed / 64 % 4; }
    result = (result * 7 + longest(na, nb) * 13 + dp[na / 2][nb / 2]) % 1000000;
  }
)",
     kLcsChoices54.c_str(), kLcsChoices51.c_str()},
    {"tic_tac_toe",
     uR"(int board[9]; int lines[24];
int seed; int round; int k; int p; int placed; int nodes; int result;
int winner() {
  int i; int a;
  for (i = 0; i < 24; i = i + 3) {
    a = board[lines[i]];
    if (a != 0 && a == board[lines[i + 1]] && a == board[lines[i + 2]]) return a;
  }
  return 0;
}
int search(int side) {
  int i; int v; int best; int moved;
  nodes++;
  if (winner() != 0) return -1;
  best = -2; moved = 0;
  for (i = 0; i < 9; i++) {
    if (board[i] == 0) {
      board[i] = side; moved = 1;
      v = 0 - search(3 - side);
      board[i] = 0;
      if (v > best) best = v;
      if (best == 1) return 1;
    }
  }
  if (moved == 0) return 0;
  return best;
}
start:
  for (k = 0; k < 3; k++) {
    lines[k * 3] = k * 3; lines[k * 3 + 1] = k * 3 + 1; lines[k * 3 + 2] = k * 3 + 2;
    lines[9 + k * 3] = k; lines[10 + k * 3] = k + 3; lines[11 + k * 3] = k + 6;
  }
  lines[18] = 0; lines[19] = 4; lines[20] = 8; lines[21] = 2; lines[22] = 4; lines[23] = 6;
  result = 0; seed = 179;
  for (round = 0; round < 400; round++) {
    for (k = 0; k < 9; k++) board[k] = 0;
    placed = 0; p = 1;
    while (placed < 3) {
      seed = (seed * 1103 + 12345) % 65536;
      k = seed / 16 % 9;
      if (board[k] == 0) { board[k] = p; p = 3 - p; placed++; }
    }
    nodes = 0;
    result = (result * 7 + (search(p) + 2) * 100000 + nodes) % 1000000;
  }
)",
     kTicTacToe54.c_str(), kTicTacToe51.c_str()},
    {"bit_reader",
     uR"(int child[64]; int sym[32]; int code[8]; int clen[8]; int buf[128]; int out[512];
int pos; int nodes; int seed; int round; int count; int k; int s; int n; int b; int c; int ok; int sum; int result;
int get_bit() {
  int b;
  b = (buf[pos / 16] >> (pos % 16)) & 1;
  pos++;
  return b;
}
int decode() {
  int n;
  n = 0;
  while (sym[n] < 0) n = child[n * 2 + get_bit()];
  return sym[n];
}
void put(int s) {
  int b;
  for (b = clen[s] - 1; b >= 0; b--) {
    if ((code[s] >> b) & 1) buf[pos / 16] = buf[pos / 16] | (1 << (pos % 16));
    pos++;
  }
}
start:
  code[0] = 0; code[1] = 1; code[2] = 4; code[3] = 5; code[4] = 12; code[5] = 13; code[6] = 14; code[7] = 15;
  clen[0] = 2; clen[1] = 2; clen[2] = 3; clen[3] = 3; clen[4] = 4; clen[5] = 4; clen[6] = 4; clen[7] = 4;
  for (n = 0; n < 32; n++) sym[n] = -1;
  for (k = 0; k < 64; k++) child[k] = 0;
  nodes = 1;
  for (s = 0; s < 8; s++) {
    n = 0;
    for (b = clen[s] - 1; b >= 0; b--) {
      k = n * 2 + ((code[s] >> b) & 1);
      if (child[k] == 0) { child[k] = nodes; nodes++; }
      n = child[k];
    }
    sym[n] = s;
  }
  result = 0; seed = 191;
  for (round = 0; round < 300; round++) {
    for (k = 0; k < 128; k++) buf[k] = 0;
    count = 300 + round % 200;
    pos = 0;
    for (k = 0; k < count; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      s = seed / 16 % 8;
      out[k] = s;
      put(s);
    }
    pos = 0; ok = 0; sum = 0;
    for (k = 0; k < count; k++) {
      s = decode();
      if (s == out[k]) ok++;
      sum = (sum * 3 + s) % 1000000;
    }
    result = (result * 7 + ok * 11 + sum + pos) % 1000000;
  }
)",
     kBitReader54.c_str(), kBitReader51.c_str()},
    {"buff_ticks",
     uR"(struct Buff { int who; int kind; int amount; int turns; };
Buff buffs[64];
int atk[8]; int def[8]; int spd[8]; int hp[8];
int count; int seed; int round; int turn; int k; int c; int sum; int result;
void add_buff(int who, int kind, int amount, int turns) {
  if (count >= 64) return;
  buffs[count].who = who; buffs[count].kind = kind; buffs[count].amount = amount; buffs[count].turns = turns;
  count++;
}
void apply(int i) {
  int w; int a;
  w = buffs[i].who; a = buffs[i].amount;
  if (buffs[i].kind == 0) atk[w] += a;
  else if (buffs[i].kind == 1) def[w] += a;
  else if (buffs[i].kind == 2) spd[w] += a;
  else hp[w] -= a;
}
void tick() {
  int i;
  i = 0;
  while (i < count) {
    apply(i);
    buffs[i].turns--;
    if (buffs[i].turns <= 0) {
      count--;
      buffs[i].who = buffs[count].who; buffs[i].kind = buffs[count].kind;
      buffs[i].amount = buffs[count].amount; buffs[i].turns = buffs[count].turns;
    } else i++;
  }
}
start:
  result = 0; seed = 181;
  for (round = 0; round < 600; round++) {
    for (c = 0; c < 8; c++) { atk[c] = 10 + c; def[c] = 8; spd[c] = 5 + c % 3; hp[c] = 500; }
    count = 0;
    for (turn = 0; turn < 60; turn++) {
      for (k = 0; k < 3; k++) {
        seed = (seed * 1103 + 12345) % 65536;
        add_buff(seed / 16 % 8, seed / 128 % 4, 1 + seed % 5, 2 + seed / 1024 % 6);
      }
      tick();
    }
    sum = 0;
    for (c = 0; c < 8; c++) sum = sum + atk[c] * 3 + def[c] * 5 + spd[c] * 7 + hp[c];
    result = (result * 7 + sum + count) % 1000000;
  }
)",
     kBuffTicks54.c_str(), kBuffTicks51.c_str()},
    {"inventory_stack",
     uR"(struct Slot { int kind; int count; };
Slot bag[24];
int limit[12];
int seed; int round; int k; int i; int kind; int n; int got; int lost; int held; int result;
int find_stack(int kind) {
  int i;
  for (i = 0; i < 24; i++) if (bag[i].kind == kind && bag[i].count < limit[kind]) return i;
  for (i = 0; i < 24; i++) if (bag[i].count == 0) return i;
  return -1;
}
int add(int kind, int n) {
  int i; int room;
  while (n > 0) {
    i = find_stack(kind);
    if (i < 0) return n;
    bag[i].kind = kind;
    room = limit[kind] - bag[i].count;
    if (room > n) room = n;
    bag[i].count += room;
    n -= room;
  }
  return 0;
}
int take(int kind, int n) {
  int i; int t;
  for (i = 23; i >= 0; i--) {
    if (bag[i].kind == kind && bag[i].count > 0) {
      t = bag[i].count;
      if (t > n) t = n;
      bag[i].count -= t;
      n -= t;
      if (n == 0) return 0;
    }
  }
  return n;
}
start:
  for (k = 0; k < 12; k++) limit[k] = 3 + k * 7 % 20;
  result = 0; seed = 193;
  for (round = 0; round < 2000; round++) {
    for (i = 0; i < 24; i++) { bag[i].kind = 0; bag[i].count = 0; }
    got = 0; lost = 0;
    for (k = 0; k < 80; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      kind = seed / 16 % 12; n = 1 + seed / 256 % 9;
      if (seed % 3 == 0) lost = lost + take(kind, n);
      else got = got + add(kind, n);
    }
    held = 0;
    for (i = 0; i < 24; i++) held = held + bag[i].count * (bag[i].kind + 1);
    result = (result * 7 + held + got * 13 + lost * 17) % 1000000;
  }
)",
     kInventoryStack54.c_str(), kInventoryStack51.c_str()},
    {"cond_tree",
     uR"(int op[256]; int left[256]; int right[256]; int arg[256]; int lim[256];
int flags[32]; int level[8]; int roots[8];
int nodes; int seed; int round; int t; int k; int hits; int result;
int build(int depth) {
  int n; int kind;
  n = nodes; nodes++;
  seed = (seed * 1103 + 12345) % 65536;
  kind = seed / 16 % 5;
  if (depth >= 4) kind = seed / 256 % 2 == 0 ? 0 : 4;
  op[n] = kind;
  if (kind == 0) arg[n] = seed / 64 % 32;
  else if (kind == 4) { arg[n] = seed / 64 % 8; lim[n] = seed / 512 % 10; }
  else if (kind == 3) left[n] = build(depth + 1);
  else { left[n] = build(depth + 1); right[n] = build(depth + 1); }
  return n;
}
int eval(int n) {
  if (op[n] == 0) return flags[arg[n]];
  if (op[n] == 4) return level[arg[n]] >= lim[n];
  if (op[n] == 3) return !eval(left[n]);
  if (op[n] == 1) return eval(left[n]) && eval(right[n]);
  return eval(left[n]) || eval(right[n]);
}
start:
  result = 0; seed = 211;
  for (round = 0; round < 600; round++) {
    nodes = 0;
    for (t = 0; t < 8; t++) roots[t] = build(0);
    for (k = 0; k < 32; k++) flags[k] = 0;
    for (k = 0; k < 8; k++) level[k] = 0;
    hits = 0;
    for (k = 0; k < 60; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      flags[seed % 32] = 1 - flags[seed % 32];
      level[seed / 32 % 8]++;
      for (t = 0; t < 8; t++) if (eval(roots[t])) hits = hits + t + 1;
    }
    result = (result * 3 + hits + nodes) % 1000000;
  }
)",
     kCondTree54.c_str(), kCondTree51.c_str()},
    {"light_map",
     uR"(int light[24][32]; int lx[6]; int ly[6]; int lr[6];
int seed; int round; int k; int x; int y; int d; int v; int lit; int result;
int absv(int v) { return v < 0 ? -v : v; }
start:
  result = 0; seed = 97;
  for (round = 0; round < 400; round++) {
    for (y = 0; y < 24; y++) for (x = 0; x < 32; x++) light[y][x] = 0;
    for (k = 0; k < 6; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      lx[k] = seed % 32; ly[k] = seed / 32 % 24; lr[k] = 3 + seed / 1024 % 6;
    }
    for (k = 0; k < 6; k++)
      for (y = 0; y < 24; y++) {
        if (absv(y - ly[k]) <= lr[k])
          for (x = 0; x < 32; x++) {
            d = absv(x - lx[k]) + absv(y - ly[k]);
            if (d <= lr[k]) {
              v = (lr[k] - d) * 32 / lr[k];
              if (light[y][x] < v) light[y][x] = v;
            }
          }
      }
    lit = 0;
    for (y = 0; y < 24; y++) for (x = 0; x < 32; x++) if (light[y][x] > 8) lit = lit + light[y][x];
    result = (result * 7 + lit) % 1000000;
  }
)",
     kLightMap54.c_str(), kLightMap51.c_str()},
    {"ruby_fit",
     uR"(int pos[16]; int seed; int round; int k; int i; int nb; int nr; int w; int x; int lines; int sum; int result;
int place(int n, int unit, int width, int at) {
  int extra; int gap; int rem; int i; int p;
  extra = width - n * unit;
  gap = extra / n; rem = extra % n;
  p = at + gap / 2;
  for (i = 0; i < n; i++) {
    pos[i] = p;
    p = p + unit + gap + (i < rem ? 1 : 0);
  }
  return p;
}
start:
  result = 0; seed = 59;
  for (round = 0; round < 3000; round++) {
    x = 0; lines = 0; sum = 0;
    for (k = 0; k < 40; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      nb = 1 + seed % 6; nr = 1 + seed / 8 % 12;
      w = nb * 24 > nr * 12 ? nb * 24 : nr * 12;
      if (x + w > 640) { x = 0; lines++; }
      place(nb, 24, w, x);
      for (i = 0; i < nb; i++) sum = sum + pos[i] * (i + 1);
      place(nr, 12, w, x);
      for (i = 0; i < nr; i++) sum = (sum + pos[i]) % 1000003;
      x = x + w;
    }
    result = (result * 7 + sum + lines) % 1000000;
  }
)",
     kRubyFit54.c_str(), kRubyFit51.c_str()},
    {"varint_save",
     uR"(int vals[64]; int bytes[400]; int back[64];
int got; int seed; int round; int k; int i; int at; int from; int prev; int bad; int sum; int result;
int put(int v, int at) {
  while (v >= 128) { bytes[at] = v % 128 + 128; v = v / 128; at++; }
  bytes[at] = v;
  return at + 1;
}
int get(int at) {
  int v; int shift; int b;
  v = 0; shift = 1;
  b = bytes[at];
  while (b >= 128) { v = v + (b - 128) * shift; shift = shift * 128; at++; b = bytes[at]; }
  got = v + b * shift;
  return at + 1;
}
int zig(int d) { return d >= 0 ? d * 2 : -d * 2 - 1; }
int unzig(int z) { return z % 2 == 0 ? z / 2 : -((z + 1) / 2); }
start:
  result = 0; seed = 331;
  for (round = 0; round < 4000; round++) {
    for (k = 0; k < 64; k++) {
      seed = (seed * 1103 + 12345) % 65536;
      if (seed % 4 == 0) vals[k] = seed * 300 + k;
      else if (seed % 4 == 1) vals[k] = seed / 8;
      else vals[k] = seed % 200;
    }
    at = 0; prev = 0;
    for (k = 0; k < 64; k++) { at = put(zig(vals[k] - prev), at); prev = vals[k]; }
    from = 0; bad = 0; prev = 0;
    for (k = 0; k < 64; k++) {
      from = get(from);
      prev = prev + unzig(got);
      back[k] = prev;
      if (back[k] != vals[k]) bad++;
    }
    sum = 0;
    for (i = 0; i < at; i++) sum = sum + bytes[i] * (i % 7 + 1);
    result = (result * 7 + at + sum + bad * 1000) % 1000000;
  }
)",
     kVarintSave54.c_str(), kVarintSave51.c_str()},
    {"stamina_gauges",
     uR"(struct Hero { int hp; int mp; int sp; int maxhp; int maxmp; int maxsp; int acts; };
Hero party[4]; int cost_mp[6]; int cost_sp[6]; int power[6];
int seed; int round; int turn; int h; int s; int used; int dealt; int result;
start:
  for (s = 0; s < 6; s++) { cost_mp[s] = s * 3; cost_sp[s] = 10 - s; power[s] = 5 + s * 4; }
  result = 0; seed = 71;
  for (round = 0; round < 1500; round++) {
    for (h = 0; h < 4; h++) {
      party[h].maxhp = 100 + h * 20; party[h].maxmp = 30 + h * 10; party[h].maxsp = 40;
      party[h].hp = party[h].maxhp; party[h].mp = party[h].maxmp / 2; party[h].sp = 0; party[h].acts = 0;
    }
    dealt = 0;
    for (turn = 0; turn < 40; turn++)
      for (h = 0; h < 4; h++) {
        party[h].mp = party[h].mp + 3 > party[h].maxmp ? party[h].maxmp : party[h].mp + 3;
        party[h].sp = party[h].sp + 4 + h > party[h].maxsp ? party[h].maxsp : party[h].sp + 4 + h;
        used = -1;
        for (s = 5; s >= 0 && used < 0; s--)
          if (party[h].mp >= cost_mp[s] && party[h].sp >= cost_sp[s]) used = s;
        if (used >= 0) {
          party[h].mp -= cost_mp[used]; party[h].sp -= cost_sp[used];
          party[h].acts++;
          dealt = dealt + power[used];
        }
        seed = (seed * 1103 + 12345) % 65536;
        party[h].hp = party[h].hp - seed % 9 < 0 ? 0 : party[h].hp - seed % 9;
      }
    for (h = 0; h < 4; h++) result = (result + party[h].acts * 3 + party[h].hp + party[h].mp) % 1000000;
    result = (result + dealt) % 1000000;
  }
)",
     kStaminaGauges54.c_str(), kStaminaGauges51.c_str()},
};

ScenarioProcessor* CompileInto(const std::u16string& source) {
  CompileOptions options;
  options.globalScope = Compiler_NewGlobalScope();
  options.functions = FunctionTable_New();
  Program* program = Compiler_CompileText(u"bench.vx", source, &options);
  if (!program) {
    Scope_Free(options.globalScope);
    FunctionTable_Free(options.functions);
    return nullptr;
  }
  // Installed as the loader and the compile install every program, so the machine runs it
  // the way a game does.
  ScenarioProcessor* p = ScenarioProcessor_New(0);
  ScenarioProcessor_Install(p, program, options.globalScope, options.functions);
  VarneSystem_registerNatives(p);  // the string natives the programs declare
  return p;
}

int32_t RunOnce(ScenarioProcessor* p) {
  ScenarioProcessor_Jump(p, u"start");
  ScenarioProcessor_Run(p);
  return *reinterpret_cast<int32_t*>(ProcessorMemory_GetAddress(p->memory, u"result"));
}

void Machine(benchmark::State& state, const Workload* w) {
  DebugLog_setEnabled(false);
  ScenarioProcessor* p = CompileInto(w->script);
  if (!p) {
    state.SkipWithError("compile failed");
    return;
  }
  int32_t result = 0;
  for (auto _ : state) result = RunOnce(p);
  state.counters["result"] = result;
  ScenarioProcessor_Free(p);
}

// The machine's result of a program, run once untimed, so that each peer's run is checked to
// compute the same; -1 when it does not compile. Kept for the repetitions that follow.
long long MachineResult(const Workload* w) {
  static std::map<const Workload*, long long> known;
  auto found = known.find(w);
  if (found != known.end()) return found->second;
  DebugLog_setEnabled(false);
  ScenarioProcessor* p = CompileInto(w->script);
  long long result = p ? RunOnce(p) : -1;
  ScenarioProcessor_Free(p);
  return known[w] = result;
}

// A Lua text in a temporary file, run by a peer as a fresh process.
class LuaScript {
 public:
  LuaScript(const char* text, const char* program) : program_(program) {
    int fd = mkstemps(path_, 4);
    if (fd < 0) return;
    ok_ = write(fd, text, strlen(text)) == ssize_t(strlen(text));
    close(fd);
    command_ = std::string(program) + " " + path_ + " 2>/dev/null";
  }
  ~LuaScript() { unlink(path_); }
  LuaScript(const LuaScript&) = delete;
  LuaScript& operator=(const LuaScript&) = delete;

  bool ok() const { return ok_; }
  const char* program() const { return program_; }
  // One run: the seconds the script measured itself, or -1 when the peer failed or is missing.
  double Run(long long& result) const { return RunLuaCommand(command_, result); }

 private:
  char path_[28] = "/tmp/varne_bench_XXXXXX.lua";
  const char* program_;
  std::string command_;
  bool ok_ = false;
};

const char* LuaJitText(const Workload* w) { return w->luajit == kSame ? w->lua : w->luajit; }

void RunLua(benchmark::State& state, const Workload* w, const char* text, const char* program) {
  const long long expected = MachineResult(w);
  LuaScript script(text, program);
  if (!script.ok()) {
    state.SkipWithError("no temporary file");
    return;
  }
  long long result = 0;
  for (auto _ : state) {
    double seconds = script.Run(result);
    if (seconds < 0) {
      state.SkipWithError((std::string(program) + " is not installed or failed").c_str());
      break;
    }
    if (result != expected) {
      state.SkipWithError((std::string(program) + " computed another result than the machine").c_str());
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["result"] = double(result);
}
void Lua(benchmark::State& state, const Workload* w) { RunLua(state, w, w->lua, "lua5.4"); }
void LuaJitInterpreter(benchmark::State& state, const Workload* w) {
  RunLua(state, w, LuaJitText(w), "luajit -joff");
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The machine and its peers in turn: each round runs every side once, the first side turning
// from round to round, and the ratios are taken within each round. A slow phase of the CPU (on a
// shared machine they last seconds to minutes) then falls on the sides of a round alike, where
// the medians of separate runs can each land in a different phase. Counters: each side's
// min/median/max in ms, the median of the rounds' ratios, and the load when the rounds ended.
void Paired(benchmark::State& state, const Workload* w) {
  DebugLog_setEnabled(false);
  const int rounds = int(state.range(0));
  const long long expected = MachineResult(w);
  ScenarioProcessor* p = CompileInto(w->script);
  if (!p) {
    state.SkipWithError("compile failed");
    return;
  }
  std::vector<std::unique_ptr<LuaScript>> peers;
  peers.push_back(std::make_unique<LuaScript>(w->lua, "lua5.4"));
  if (w->luajit) peers.push_back(std::make_unique<LuaScript>(LuaJitText(w), "luajit -joff"));
  const int sides = 1 + int(peers.size());
  std::vector<std::vector<double>> ms(sides), ratios(sides);
  for (auto _ : state) {
    for (int r = 0; r < rounds && !state.error_occurred(); r++) {
      std::vector<double> t(sides);
      for (int k = 0; k < sides; k++) {
        int side = (r + k) % sides;
        if (side == 0) {
          double t0 = ThreadSeconds();
          long long result = RunOnce(p);
          t[0] = ThreadSeconds() - t0;
          if (result != expected) state.SkipWithError("the machine's result changed from run to run");
          continue;
        }
        const LuaScript& peer = *peers[side - 1];
        long long result = 0;
        t[side] = peer.ok() ? peer.Run(result) : -1;
        if (t[side] < 0 || result != expected) {
          state.SkipWithError((std::string(peer.program()) + (t[side] < 0 ? " is not installed or failed"
                                                                          : " computed another result than the machine")).c_str());
          break;
        }
      }
      if (state.error_occurred()) break;
      for (int side = 0; side < sides; side++) {
        ms[side].push_back(t[side] * 1e3);
        ratios[side].push_back(t[0] / t[side]);
      }
    }
  }
  ScenarioProcessor_Free(p);
  if (state.error_occurred() || ms[0].empty()) return;
  const char* names[] = {"ours", "lua", "jit"};
  for (int side = 0; side < sides; side++) {
    std::string n = names[side];
    state.counters[n + "_min_ms"] = *std::min_element(ms[side].begin(), ms[side].end());
    state.counters[n + "_med_ms"] = Median(ms[side]);
    state.counters[n + "_max_ms"] = *std::max_element(ms[side].begin(), ms[side].end());
    if (side > 0) state.counters["x_" + n] = Median(ratios[side]);
  }
  double load[1] = {0};
  if (getloadavg(load, 1) == 1) state.counters["load1"] = load[0];
}

// A generated source of about 20,000 lines: functions with loops, conditions and calls.
std::u16string GeneratedSource() {
  std::u16string s = u"extern int print(int v);\nint total; int table[256];\n";
  for (int f = 0; f < 1000; ++f) {
    s += Fmt_String(u"int f%d(int a, int b) {\n  int i;\n  int t;\n  t = a * %d + b;\n", f, f + 1);
    s += u"  for (i = 0; i < 8; i++) {\n    t = t + table[i] * 3 - (t >> 2);\n";
    s += Fmt_String(u"    if (t > %d) t = t - %d;\n    else t = t + 1;\n  }\n", f * 7, f);
    s += u"  while (t > 1000)\n    t = t / 2;\n";
    if (f > 0) s += Fmt_String(u"  t = t + f%d(t, a);\n", f - 1);
    s += u"  table[t & 255] = t;\n  print(t);\n  total += t;\n  return t;\n}\n";
  }
  s += u"start:\n  total = f999(1, 2);\n";
  return s;
}

void Compile20000Lines(benchmark::State& state) {
  DebugLog_setEnabled(false);
  std::u16string source = GeneratedSource();
  int lines = 0;
  for (char16_t c : source) lines += c == u'\n';
  for (auto _ : state) {
    CompileOptions options;
    options.globalScope = Compiler_NewGlobalScope();
    options.functions = FunctionTable_New();
    Program* program = Compiler_CompileText(u"gen.vx", source, &options);
    if (!program) state.SkipWithError("compile failed");
    else state.counters["codeBytes"] = program->codeSize;
    Program_Free(program);
    Scope_Free(options.globalScope);
    FunctionTable_Free(options.functions);
  }
  state.counters["lines"] = lines;
  state.SetItemsProcessed(int64_t(state.iterations()) * lines);
}

int Register() {
  for (const Workload& w : kWorkloads) {
    benchmark::RegisterBenchmark((std::string("Machine/") + w.name).c_str(), Machine, &w)
        ->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark((std::string("Lua54/") + w.name).c_str(), Lua, &w)
        ->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
    if (w.luajit)
      benchmark::RegisterBenchmark((std::string("LuaJitOff/") + w.name).c_str(), LuaJitInterpreter, &w)
          ->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
    benchmark::RegisterBenchmark((std::string("Paired/") + w.name).c_str(), Paired, &w)
        ->Unit(benchmark::kMillisecond)->Arg(15)->Iterations(1);
  }
  benchmark::RegisterBenchmark("Compile20000Lines", Compile20000Lines)->Unit(benchmark::kMillisecond);
  return 0;
}
const int registered = Register();

}  // namespace
