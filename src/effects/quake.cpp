/*
 * Turns a text command into tweens on the "x" and "y" of a value map, which is read back as a
 * translation. Quake_set parses the command and startMode picks the steps; an endless mode
 * attaches a completion callback that runs the same steps again with the parameters kept in a
 * value list. The state holds the map until the next command or its deletion, and both remove the
 * tweens before releasing it. Only command text is saved, so a load starts the motion afresh.
 */
#include "effects/quake.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "anim/tweener.h"
#include "effects/effects_internal.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/gfx/gfx_math.h"
#include "platform/random.h"
#include "platform/text.h"
#include "stream/stream_forms.h"
#include "svg/svg_template.h"
#include "svg/value_parse.h"

namespace {

// The longest mode text compared, in UTF-16 units; it also bounds a command without "?", where the
// search gives npos.
constexpr size_t kModeMax = 259;

// A missing list or entry reads as 0, so a callback cannot index past the end of its list.
float number(const ValueArray* list, size_t i) {
  return list && i < list->items.size() ? Value_toNumber(list->items[i]) : 0.0f;
}

// A callback's parameter list of numbers; the caller drops its reference after the tween.
ValueArray* listOf(std::initializer_list<float> values) {
  ValueArray* list = ValueArray_new();
  for (float v : values) ValueArray_pushNumber(list, v);
  return list;
}

// rand() / 32767 x 2A - A: within [-A, A].
float randomOffset(float amp) { return float(Random_Next()) / float(RANDOM_MAX) * 2 * amp - amp; }

// The tween with the callback of an endless chain, or without one.
void addLast(SharedValueMap* target, std::initializer_list<EffectTweenKey> keys, float time, float delay,
             const char16_t* curve, ValueCallback onComplete, std::initializer_list<float> params) {
  if (!onComplete) {
    Effects_addTween(target, keys, time, delay, curve);
    return;
  }
  ValueArray* list = listOf(params);
  Effects_addTween(target, keys, time, delay, curve, onComplete, list);
  ValueArray_release(list);
}

// Declared ahead because steps and callbacks refer to each other: a step hands its callback to the
// last tween, and the callback calls the step.
void boundSteps(SharedValueMap* target, float amp, float time, ValueCallback again);
void shakeSteps(SharedValueMap* target, float dx, float dy, float time, ValueCallback again);
void randomSteps(SharedValueMap* target, float amp, float time, bool endless);

// Reads the entries in the order boundSteps lists them, amplitude then time; the two must change
// together.
void onBoundComplete(SharedValueMap* target, ValueArray* list) {
  boundSteps(target, number(list, 0), number(list, 1), onBoundComplete);
}
void onShakeComplete(SharedValueMap* target, ValueArray* list) {
  shakeSteps(target, number(list, 0), number(list, 1), number(list, 2), onShakeComplete);
}
void onRandomComplete(SharedValueMap* target, ValueArray* list) {
  randomSteps(target, number(list, 0), number(list, 1), true);
}

// The dip to -amp and back (again: the callback that repeats it, or null).
void boundSteps(SharedValueMap* target, float amp, float time, ValueCallback again) {
  // Both tweens are added at once. The second waits time / 2 so that it takes over where the first
  // ends, and being the last it carries the callback, which makes one round last time.
  Effects_addTween(target, {{u"y", -amp}}, time / 2, 0, u"easeOutSine");
  addLast(target, {{u"y", 0}}, time / 2, time / 2, u"easeInSine", again, {amp, time});
}

void shakeSteps(SharedValueMap* target, float dx, float dy, float time, ValueCallback again) {
  // With dy 20 and time 0.2, y reaches -20 at 0.05, 20 at 0.15 and 0 at 0.2.
  Effects_addTween(target, {{u"x", -dx}, {u"y", -dy}}, time / 4, 0, u"easeOutSine");
  Effects_addTween(target, {{u"x", dx}, {u"y", dy}}, time / 2, time / 4, u"easeInOutSine");
  addLast(target, {{u"x", 0}, {u"y", 0}}, time / 4, time * 3 / 4, u"easeInSine", again, {dx, dy, time});
}

void randomSteps(SharedValueMap* target, float amp, float time, bool endless) {
  float x = randomOffset(amp), y = randomOffset(amp);
  Effects_addTween(target, {{u"x", x}, {u"y", y}}, time / 2, 0, nullptr);
  if (!endless) {
    Effects_addTween(target, {{u"x", 0}, {u"y", 0}}, time / 2, time / 2, nullptr);
    return;
  }
  // An endless round ends at a second random point instead of 0, and the next round moves on from
  // there.
  float x2 = randomOffset(amp), y2 = randomOffset(amp);
  addLast(target, {{u"x", x2}, {u"y", y2}}, time / 2, time / 2, nullptr, onRandomComplete, {amp, time});
}

// The chain of a mode, started on a new target; null for a mode that is not one.
SharedValueMap* startMode(std::u16string_view mode, float amp, float time, bool* endless) {
  struct Mode {
    const char16_t* name;
    int kind;  // 0 bound, 1 vertical shake, 2 horizontal shake, 3 random
    bool endless;
  };
  static const Mode kModes[] = {{u"bound", 0, false},  {u"boundloop", 0, true},  {u"shake", 1, false},
                                {u"shakeloop", 1, true}, {u"hshake", 2, false},    {u"hshakeloop", 2, true},
                                {u"random", 3, false},   {u"randomloop", 3, true}};
  for (const Mode& m : kModes) {
    // Whole names are compared, so "shake" cannot pick "shakeloop" or the other way round.
    if (!U16_IEquals(mode, m.name)) continue;
    SharedValueMap* target = SharedValueMap_new();
    *endless = m.endless;
    if (m.kind == 0) {
      // The map is new and holds no values, so y is first put at 0 for the dip to start from.
      Effects_addTween(target, {{u"y", 0}}, 0, 0, nullptr);
      boundSteps(target, amp, time, m.endless ? onBoundComplete : nullptr);
    } else if (m.kind == 3) {
      randomSteps(target, amp, time, m.endless);
    } else {
      float dx = m.kind == 2 ? amp : 0, dy = m.kind == 1 ? amp : 0;
      Effects_addTween(target, {{u"x", 0}}, 0, 0, nullptr);
      Effects_addTween(target, {{u"y", 0}}, 0, 0, nullptr);
      shakeSteps(target, dx, dy, time, m.endless ? onShakeComplete : nullptr);
    }
    return target;
  }
  return nullptr;
}

}  // namespace

QuakeState* Quake_create() { return new QuakeState(); }

void Quake_stop(SharedValueMap* target) { Tweener_removeAll(target); }

void Quake_set(QuakeState* state, const char16_t* command) {
  if (!state) return;
  if (state->target) {
    // The tweens go before the reference does: otherwise an endless chain would keep adding tweens
    // to a map the state has given up.
    Quake_stop(state->target);
    SharedValueMap_release(state->target);
    state->target = nullptr;
  }
  std::u16string_view text = command ? command : u"";
  if (text.empty() || U16_IEquals(text, u"stop")) {
    state->saved.clear();
    return;
  }
  float amp = 0, time = 0;
  size_t question = text.find(u'?');
  std::u16string_view mode = text.substr(0, std::min(question, kModeMax));
  if (question != std::u16string_view::npos) {
    // The query keeps its "?". If the session fails, or there is no query at all, both numbers
    // stay 0 and the check below starts nothing.
    std::u16string query(text.substr(question));
    SVGTemplateSession variables(query.c_str());
    if (variables.ok()) {
      ValueParse_time(variables.evaluate(u"$amp").c_str(), &amp);
      ValueParse_time(variables.evaluate(u"$time").c_str(), &time);
    }
  }
  // A negative amplitude passes and mirrors the motion. The saved command is left as it was here,
  // and also when the mode is unknown.
  if (amp == 0 || !(time > 0)) return;
  bool endless = false;
  SharedValueMap* target = startMode(mode, amp, time, &endless);
  if (!target) return;
  state->target = target;
  // A one-shot shake clears the saved command, so it also replaces an endless one for the next
  // load.
  state->saved = endless ? std::u16string(text) : std::u16string();
  if (U16_IEquals(mode, u"shake")) Effects_issueTag(Fmt_String(u"<wait time='%f'>", double(time)).c_str());
}

void Quake_delete(QuakeState* state) {
  if (!state) return;
  if (state->target) {
    Quake_stop(state->target);
    SharedValueMap_release(state->target);
  }
  delete state;
}

void Quake_getOffset(SharedValueMap* target, float* x, float* y) {
  {
    // One lock covers both reads, so x and y belong to the same moment of the animation; the log
    // line is written after it is released.
    TweenLock lock;
    *x = ValueMap_getNumber(target, u"x");
    *y = ValueMap_getNumber(target, u"y");
  }
  if (*x != 0 || *y != 0) DebugLog(u">>>>>>>>>>>>>>>> shakeUpdate : %f %f\n", double(*x), double(*y));
}

// A one-shot shake that has run out still has its target, with its values back at 0, so the result
// is then a translation by nothing.
void Quake_getMatrix(const QuakeState* state, D3DXMATRIX* out) {
  if (!state || !state->target) {
    D3DXMatrixIdentity(out);
    return;
  }
  float x = 0, y = 0;
  Quake_getOffset(state->target, &x, &y);
  D3DXMatrixTranslation(out, x, y, 0);
}

void Quake_writeState(const QuakeState* state, StreamIO* stream) {
  WStr_Write(state ? state->saved.c_str() : u"", stream);
}

void Quake_readState(QuakeState* state, StreamIO* stream) {
  // Without a string the running shake is left alone, whereas an empty string reaches Quake_set
  // and stops it.
  char16_t* command = WStr_Read(stream);
  if (!command) return;
  Quake_set(state, command);
  // The string read is owned here; Quake_set has copied what it keeps into saved, so it can go
  // now.
  std::free(command);
}
