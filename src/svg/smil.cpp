// SMIL animation records, timing, samplers, transform and motion steps, and write-back.
//
// Sections: records; timing; segments and interpolation; value samplers; element samplers;
// transform and motion; write-back.
#include "svg/smil.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>

#include "base/color.h"
#include "base/str_pool.h"
#include "base/wstr.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "svg/color_value.h"
#include "svg/lex_chars.h"
#include "svg/spline.h"
#include "svg/svg_float.h"
#include "svg/svg_node.h"
#include "svg/svg_records.h"
#include "svg/value_parse.h"

// --- Records ------------------------------------------------------------------------------------------

namespace {

// Returns a pooled string that the record then holds; the record's free function must release it.
PooledString* textOf(const XmlNode* element, const char16_t* name) {
  return StrPool_intern(XmlNode_getAttr(element, name));
}

bool equalsNoCase(const PooledString* s, const char16_t* text) { return U16_ICmp(StrPool_text(s), text) == 0; }

// Takes the addresses of the fields so that each can be set to null after its release and no
// released pointer stays in the record.
void releaseAll(std::initializer_list<PooledString**> fields) {
  for (PooledString** f : fields) {
    StrPool_release(*f);
    *f = nullptr;
  }
}

// Runs read (which may throw when memory runs out) into a new record; null, with the record
// freed, on failure.
template <class R, class Read, class Free>
R* readRecord(const XmlNode* element, Read read, Free freeFn) {
  // The new record must start with null pointers: when reading stops halfway, the free function
  // runs over the fields that were never filled.
  R* record = new (std::nothrow) R;
  if (!record) return nullptr;
  try {
    // A read that returns false and one that throws bad_alloc both go on to the log line and the
    // free below, so a caller gets a complete record or null.
    if (read(record, element)) return record;
  } catch (const std::bad_alloc&) {
  }
  DebugLog(u"! smil : out of memory reading %s\n", XmlNode_name(element));
  freeFn(record);
  return nullptr;
}

}  // namespace

// All five fields are filled before the result is decided, so SmilTiming_free can run on the
// timing even when this returns false. A failure means that one of the two time values could not
// be made.
bool SmilTiming_read(SmilTiming* timing, const XmlNode* element) {
  timing->begin = TimeValue_new(XmlNode_getAttr(element, u"begin"));
  timing->dur = TimeValue_new(XmlNode_getAttr(element, u"dur"));
  timing->repeatCount = textOf(element, u"repeatCount");
  timing->repeatDur = textOf(element, u"repeatDur");
  timing->fill = textOf(element, u"fill");
  return timing->begin && timing->dur;
}

void SmilTiming_free(SmilTiming* timing) {
  TimeValue_free(timing->begin);
  TimeValue_free(timing->dur);
  timing->begin = timing->dur = nullptr;
  releaseAll({&timing->repeatCount, &timing->repeatDur, &timing->fill});
}

// Returns true so that it can be chained with the other readers. Running out of memory while the
// lists are split shows up as an exception, which readRecord catches.
bool SmilValues_read(SmilValues* values, const XmlNode* element) {
  values->calcMode = textOf(element, u"calcMode");
  values->values = XmlValue_splitList(XmlNode_getAttr(element, u"values"));
  values->keyTimes = XmlValue_splitList(XmlNode_getAttr(element, u"keyTimes"));
  values->keySplines = XmlValue_splitList(XmlNode_getAttr(element, u"keySplines"));
  values->from = textOf(element, u"from");
  values->to = textOf(element, u"to");
  values->by = textOf(element, u"by");
  return true;
}

void SmilValues_free(SmilValues* values) {
  releaseAll({&values->calcMode, &values->from, &values->to, &values->by});
  values->values.clear();
  values->keyTimes.clear();
  values->keySplines.clear();
}

bool SmilAdditive_read(SmilAdditive* additive, const XmlNode* element) {
  additive->additive = textOf(element, u"additive");
  additive->accumulate = textOf(element, u"accumulate");
  return true;
}

void SmilAdditive_free(SmilAdditive* additive) { releaseAll({&additive->additive, &additive->accumulate}); }

SmilAnimate* SmilAnimate_read(const XmlNode* element) {
  return readRecord<SmilAnimate>(element, [](SmilAnimate* r, const XmlNode* e) {
    r->attributeName = textOf(e, u"attributeName");
    // The readers run in order and stop at the first failure; SmilAnimate_free then cleans up
    // whatever has been read.
    return SmilTiming_read(&r->timing, e) && SmilValues_read(&r->values, e);
  }, SmilAnimate_free);
}

SmilTransform* SmilTransform_read(const XmlNode* element) {
  return readRecord<SmilTransform>(element, [](SmilTransform* r, const XmlNode* e) {
    r->type = textOf(e, u"type");
    r->attributeName = textOf(e, u"attributeName");
    r->attributeType = textOf(e, u"attributeType");
    return SmilTiming_read(&r->timing, e) && SmilValues_read(&r->values, e) && SmilAdditive_read(&r->additive, e);
  }, SmilTransform_free);
}

SmilMotion* SmilMotion_read(const XmlNode* element) {
  return readRecord<SmilMotion>(element, [](SmilMotion* r, const XmlNode* e) {
    // The mpath child is borrowed from the element tree and is not freed with the record, so the
    // element must outlive the record. The path data parsed from the "path" attribute belongs to
    // the record.
    int index = XmlNode_findChild(e, u"mpath");
    r->mpath = index < 0 ? nullptr : XmlNode_child(e, index);
    r->path = SVGPathData_read(XmlNode_getAttr(e, u"path"));
    return SmilTiming_read(&r->timing, e);
  }, SmilMotion_free);
}

SmilAudio* SmilAudio_read(const XmlNode* element) {
  return readRecord<SmilAudio>(element, [](SmilAudio* r, const XmlNode* e) {
    r->href = textOf(e, u"xlink:href");
    r->volume = textOf(e, u"volume");
    r->pan = textOf(e, u"pan");
    r->volumeKind = textOf(e, u"m:volume");
    return SmilTiming_read(&r->timing, e);
  }, SmilAudio_free);
}

void SmilAnimate_free(SmilAnimate* record) {
  if (!record) return;
  StrPool_release(record->attributeName);
  SmilTiming_free(&record->timing);
  SmilValues_free(&record->values);
  delete record;
}

void SmilTransform_free(SmilTransform* record) {
  if (!record) return;
  releaseAll({&record->type, &record->attributeName, &record->attributeType});
  SmilTiming_free(&record->timing);
  SmilValues_free(&record->values);
  SmilAdditive_free(&record->additive);
  delete record;
}

void SmilMotion_free(SmilMotion* record) {
  if (!record) return;
  // Frees the record's own path data; mpath points into the element tree and is left alone.
  SVGPathData_free(record->path);
  SmilTiming_free(&record->timing);
  delete record;
}

void SmilAudio_free(SmilAudio* record) {
  if (!record) return;
  releaseAll({&record->href, &record->volume, &record->pan, &record->volumeKind});
  SmilTiming_free(&record->timing);
  delete record;
}

// --- Timing ---------------------------------------------------------------------------------------------

namespace {

float durationOf(const SmilTiming* timing) {
  float d = timing->dur ? timing->dur->seconds : 0;
  // The test also catches zero and NaN, so callers can divide by the result.
  return d > 0 ? d : 1;  // missing, unparsable, "indefinite" and negative durations: one second
}

// Whether the repetitions are over at x seconds after the begin (never for indefinite ones).
bool repetitionsOver(const SmilTiming* timing, float x) {
  // Either attribute being "indefinite" keeps the animation running, whatever the other one says.
  if (equalsNoCase(timing->repeatCount, u"indefinite") || equalsNoCase(timing->repeatDur, u"indefinite")) return false;
  float rc = WStr_ToFloat(StrPool_text(timing->repeatCount));
  // A missing, unreadable or zero count means one run.
  if (rc == 0) rc = 1;
  bool hasRepeatDur = !StrPool_isEmpty(timing->repeatDur);
  float rd = 0;
  if (hasRepeatDur) ValueParse_time(StrPool_text(timing->repeatDur), &rd);
  // Whichever limit comes first ends the animation. With dur 2 and repeatCount 3 it is over at x =
  // 6 (6 / 2 >= 3); a repeatDur of 5 seconds ends it at x = 5 already.
  return (hasRepeatDur && x >= rd) || x / durationOf(timing) >= rc;
}

}  // namespace

// Maps a document time to the position 0..1 within the current repetition; false means that the
// animation has no effect at t. With begin 1, dur 2 and repeatCount 2: t = 2 gives x = 1 and
// progress 0.5; t = 3 gives x = 2, the end of the first run, and progress 1; at t = 5 the runs are
// over, so "freeze" gives 1 and any other fill gives false.
bool SmilTiming_progress(const SmilTiming* timing, float t, float* progress) {
  *progress = 0;
  if (!timing) return false;
  float x = t - (timing->begin ? timing->begin->seconds : 0);
  // Negated so that a NaN time counts as not yet begun.
  if (!(x >= 0)) return false;
  float d = durationOf(timing);
  float n = x / d;
  if (repetitionsOver(timing, x)) {
    if (!equalsNoCase(timing->fill, u"freeze")) return false;
    *progress = 1;
    return true;
  }
  float p = static_cast<float>(std::fmod(static_cast<double>(x), static_cast<double>(d)) / d);
  // At the exact end of a run fmod gives 0, which would show the start value. n >= 1 tells this
  // case from the very beginning, where 0 is right.
  if (p == 0 && n >= 1) p = 1;  // the end of a repetition shows the end value
  *progress = p;
  return true;
}

// True once later times can no longer change what SmilTiming_progress answers: from then on it is
// the frozen end or no effect. An animation that has not begun is not settled, and an indefinite
// one never settles.
bool SmilTiming_settled(const SmilTiming* timing, float t) {
  if (!timing) return true;
  float x = t - (timing->begin ? timing->begin->seconds : 0);
  return x >= 0 && repetitionsOver(timing, x);
}

float SmilTiming_end(const SmilTiming* timing) {
  if (!timing) return 0;
  // Counts a single run, without repetitions, and adds the stored duration as it is, not the
  // one-second substitute of durationOf.
  return (timing->begin ? timing->begin->seconds : 0) + (timing->dur ? timing->dur->seconds : 0);
}

// --- Segments and interpolation ----------------------------------------------------------------------------

namespace {

bool isDiscrete(const SmilValues* v) { return equalsNoCase(v->calcMode, u"discrete"); }

// Key time i of n values.
float keyTime(const SmilValues* v, int i, int n) {
  // With a keyTimes list, an index past its end counts as 0. Without a list the values are evenly
  // spaced: of five values, number 1 is at 1 / 4 = 0.25.
  if (!v->keyTimes.empty())
    return static_cast<size_t>(i) < v->keyTimes.size() ? WStr_ToFloat(v->keyTimes[static_cast<size_t>(i)].c_str()) : 0;
  return n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0;
}

// Where p falls: between `start` and `end` at q (from/to, or a segment of the values), or on
// one value alone (start == end).
struct Span {
  // When set, start and end mean nothing, and the two ends are the "from" and "to" texts.
  bool fromTo = false;
  int start = 0, end = 0;
  float q = 0;
};

// Turns a progress into the two values to mix and their weight; the samplers build on it. For
// values "0;10;40" without key times and p = 0.75, the key times are 0, 0.5 and 1, the segment is
// 1 and q = (0.75 - 0.5) / 0.5 = 0.5, so a number sampler gives 10 + 30 x 0.5 = 25.
Span locate(const SmilValues* v, float p) {
  Span span;
  int n = static_cast<int>(v->values.size());
  // Without a values list, from and to are mixed by the plain progress; calcMode and the key times
  // play no part.
  if (n == 0) {
    span.fromTo = true;
    span.q = p;
    return span;
  }
  int s = SmilValues_segment(v, p);
  if (s >= n || n == 1) {
    // A segment number of n means that p is past the last key time, so the last value holds.
    span.start = span.end = s >= n ? n - 1 : 0;
    return span;
  }
  if (isDiscrete(v)) {
    span.start = span.end = s;
    return span;
  }
  // s + 1 is a valid index here: with two or more values and no discrete mode, SmilValues_segment
  // gives n, handled above, or at most n - 2.
  float k0 = keyTime(v, s, n), k1 = keyTime(v, s + 1, n);
  if (k1 == k0) {  // a zero-width segment shows its end value
    span.start = span.end = s + 1;
    return span;
  }
  // The clamp holds the first value while p is still before a first key time above 0. The next
  // line turns a NaN, which the clamp lets through, into the segment's start.
  float q = std::clamp((p - k0) / (k1 - k0), 0.0f, 1.0f);
  if (!(q == q)) q = 0;
  if (equalsNoCase(v->calcMode, u"spline")) {
    // These control points are the straight line, used when the segment has no spline text. When
    // there is text, the second point is set to 0 before the scan, so numbers missing from the
    // text count as 0.
    float x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    if (static_cast<size_t>(s) < v->keySplines.size() && !v->keySplines[static_cast<size_t>(s)].empty()) {
      x2 = y2 = 0;
      Fmt_ScanS(v->keySplines[static_cast<size_t>(s)].c_str(), u"%f %f %f %f", &x1, &y1, &x2, &y2);
    }
    // The eased weight may leave 0..1 when a control point overshoots. Number samplers use it as
    // it is; SmilValues_colorAt clamps it.
    q = KeySpline_eval(x1, y1, x2, y2, q);
    if (!(q == q)) q = 0;
  }
  span.start = s;
  span.end = s + 1;
  span.q = q;
  return span;
}

const char16_t* itemText(const SmilValues* v, int i) { return v->values[static_cast<size_t>(i)].c_str(); }

// Samples up to three components through parse (text -> values), interpolating linearly.
template <class Parse>
void sampleVector(const SmilValues* v, float p, float* out, int count, Parse parse) {
  Span span = locate(v, p);
  // Room for three components, so count must not exceed 3. Starting at zero makes a component that
  // the parser does not write count as 0.
  float a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
  if (span.fromTo) {
    parse(StrPool_text(v->from), a);
    parse(StrPool_text(v->to), b);
  } else {
    parse(itemText(v, span.start), a);
    if (span.end == span.start) {
      // A single value is copied without interpolation, so it comes out exactly as parsed.
      for (int i = 0; i < count; ++i) out[i] = a[i];
      return;
    }
    parse(itemText(v, span.end), b);
  }
  for (int i = 0; i < count; ++i) out[i] = a[i] + (b[i] - a[i]) * span.q;
}

}  // namespace

// Gives the index of the value at which the segment holding p starts, or n when p is past the last
// key time in a mode that is not discrete. Callers must handle n before they index the list.
int SmilValues_segment(const SmilValues* values, float p) {
  int n = static_cast<int>(values->values.size());
  if (n == 0) return 0;
  // A single value without key times holds for every progress (i / (N - 1) has no value there).
  if (n == 1 && values->keyTimes.empty()) return 0;
  if (isDiscrete(values)) {
    // Value i - 1 holds from its own key time up to, but not including, the next one. With key
    // times 0, 0.3 and 0.6, p = 0.4 gives index 1, and from 0.6 on the loop finds nothing and the
    // last value holds.
    for (int i = 1; i < n; ++i)
      if (keyTime(values, i - 1, n) <= p && p < keyTime(values, i, n)) return i - 1;
    return n - 1;
  }
  if (p > keyTime(values, n - 1, n)) return n;
  // A binary search that needs ascending key times. lo is 0 or a key time at or before p; hi is
  // the last index or a key time after p. For five evenly spaced values and p = 0.6, mid 2 (0.5)
  // moves lo to 2, mid 3 (0.75) moves hi to 3, and the result is 2. At p = 1 the result is 3, the
  // last segment, and locate gives it the weight 1.
  int lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (p - keyTime(values, mid, n) < 0) hi = mid;
    else lo = mid;
  }
  return lo;
}

// --- Value samplers ---------------------------------------------------------------------------------------

void SmilValues_numberAt(const SmilValues* values, float p, float* out) {
  // Text that is no finite number counts as 0, so a bad value cannot spread NaN into the result.
  sampleVector(values, p, out, 1, [](const char16_t* text, float* v) { v[0] = svglex::Finite(WStr_ToFloat(text)); });
}

void SmilValues_vec2At(const SmilValues* values, float p, float* x, float* y) {
  float out[2];
  sampleVector(values, p, out, 2, [](const char16_t* text, float* v) { ValueParse_vec2(text, &v[0], &v[1]); });
  *x = out[0], *y = out[1];
}

void SmilValues_scaleAt(const SmilValues* values, float p, float* sx, float* sy) {
  float out[2];
  // Separate from SmilValues_vec2At because the texts go through the scale parser instead of the
  // pair parser; the interpolation is the same.
  sampleVector(values, p, out, 2, [](const char16_t* text, float* v) { ValueParse_scale2(text, &v[0], &v[1]); });
  *sx = out[0], *sy = out[1];
}

void SmilValues_vec3At(const SmilValues* values, float p, float* x, float* y, float* z) {
  float out[3];
  sampleVector(values, p, out, 3,
               [](const char16_t* text, float* v) { ValueParse_vec3(text, &v[0], &v[1], &v[2]); });
  *x = out[0], *y = out[1], *z = out[2];
}

uint32_t SmilColor_parseKeyword(const char16_t* text) {
  int index = ColorName_Find(text);
  // A name that is not found gives opaque black, so a sampler always has a colour to mix.
  if (index < 0) return 0xFF000000u;
  uint32_t bgr = ColorName_Value(index);  // 0x00BBGGRR
  // Swaps red and blue and sets full alpha: the table value 0x000080FF (red FF, green 80) becomes
  // 0xFFFF8000.
  return 0xFF000000u | (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
}

// Mixes two colours with an integer weight out of 255: q = 0.5 becomes 127, the fraction being cut
// off. A span of one value skips the mixing.
void SmilValues_colorAt(const SmilValues* values, float p, uint32_t* argb) {
  Span span = locate(values, p);
  uint32_t a, b;
  if (span.fromTo) {
    a = SmilColor_parseKeyword(StrPool_text(values->from));
    b = SmilColor_parseKeyword(StrPool_text(values->to));
  } else {
    a = SmilColor_parseKeyword(itemText(values, span.start));
    if (span.end == span.start) {
      *argb = a;
      return;
    }
    b = SmilColor_parseKeyword(itemText(values, span.end));
  }
  // The weight stays within 0..255 even where a keySpline overshoots.
  float q = std::clamp(span.q, 0.0f, 1.0f);
  *argb = Color_lerp(a, b, static_cast<int>(q * 255.0f));
}

// Keywords cannot be mixed, so one text is picked whole. Without a values list this is the "from"
// text whatever the progress; past the last key time the result is empty.
void SmilValues_keywordAt(const SmilValues* values, float p, std::u16string* out) {
  int n = static_cast<int>(values->values.size());
  if (n == 0) {
    *out = StrPool_text(values->from);
    return;
  }
  int s = SmilValues_segment(values, p);
  *out = s >= n ? u"" : values->values[static_cast<size_t>(s)];
}

// --- Element samplers ---------------------------------------------------------------------------------------

bool SmilAnimate_sampleNumber(const SmilAnimate* record, float t, float* out) {
  float p = 0;
  // Before the begin, or after an end that is not frozen, out is left untouched, so the caller's
  // base value can stay in it.
  if (!record || !SmilTiming_progress(&record->timing, t, &p)) return false;
  SmilValues_numberAt(&record->values, p, out);
  return true;
}

bool SmilColor_sample(const SmilAnimate* record, float t, uint32_t* argb) {
  float p = 0;
  if (!record || !SmilTiming_progress(&record->timing, t, &p)) return false;
  SmilValues_colorAt(&record->values, p, argb);
  return true;
}

bool SmilAnimate_sample(const SmilAnimate* record, float t, std::u16string* out) {
  // Cleared first, so the text is empty on a false return and also for an attribute that is not
  // handled below. True says just that the animation is in effect, not that there is text.
  out->clear();
  float p = 0;
  if (!record || !SmilTiming_progress(&record->timing, t, &p)) return false;
  const char16_t* name = StrPool_text(record->attributeName);
  for (const char16_t* numeric : {u"opacity", u"x", u"y", u"width", u"height"}) {
    if (U16_ICmp(name, numeric) != 0) continue;
    float value = 0;
    SmilValues_numberAt(&record->values, p, &value);
    char16_t text[64];
    // If the number cannot be formatted, the text stays empty and the call still returns true.
    if (SVG_formatFloat(text, 64, value) > 0) *out = text;
    return true;
  }
  if (U16_ICmp(name, u"visibility") == 0) {
    SmilValues_keywordAt(&record->values, p, out);
    // Keeps the keyword to at most 255 characters.
    if (out->size() > 255) out->resize(255);
  }
  return true;
}

// --- Transform and motion ------------------------------------------------------------------------------------

void SmilTransform_translate(Affine* out, float tx, float ty) { Affine_translate(out, tx, ty); }
void SmilTransform_scale(Affine* out, float sx, float sy) { Affine_scale(out, sx, sy); }
void SmilTransform_skewX(Affine* out, float degrees) { Affine_skewX(out, degrees); }
void SmilTransform_skewY(Affine* out, float degrees) { Affine_skewY(out, degrees); }

// Rotates about (cx, cy) by moving the centre to the origin, turning, and moving back. For 180
// degrees about (10, 0), the point (0, 0) goes to (-10, 0), then (10, 0), then (20, 0).
void SmilTransform_rotate(Affine* out, float degrees, float cx, float cy) {
  Affine_rotate(out, degrees);
  if (cx == 0 && cy == 0) return;
  Affine to, back;
  Affine_translate(&to, -cx, -cy);
  Affine_translate(&back, cx, cy);
  // The left operand acts first, so the order of these two products matters. out is both operand
  // and destination, which Affine_multiply has to allow.
  Affine_multiply(out, &to, out);
  Affine_multiply(out, out, &back);
}

// Samples the values with the parser that fits the type, builds one matrix from them and puts it
// into m. m is untouched when the animation is not in effect.
bool SmilTransform_apply(const SmilTransform* record, float t, Affine* m) {
  float p = 0;
  if (!record || !SmilTiming_progress(&record->timing, t, &p)) return false;
  Affine x;
  // A type that matches none of the branches keeps this identity: with "sum" m stays as it is,
  // otherwise m becomes the identity.
  Affine_identity(&x);
  const SmilValues* v = &record->values;
  if (equalsNoCase(record->type, u"translate")) {
    float tx, ty;
    SmilValues_vec2At(v, p, &tx, &ty);
    SmilTransform_translate(&x, tx, ty);
  } else if (equalsNoCase(record->type, u"scale")) {
    float sx, sy;
    SmilValues_scaleAt(v, p, &sx, &sy);
    SmilTransform_scale(&x, sx, sy);
  } else if (equalsNoCase(record->type, u"rotate")) {
    float a, cx, cy;
    SmilValues_vec3At(v, p, &a, &cx, &cy);
    SmilTransform_rotate(&x, a, cx, cy);
  } else if (equalsNoCase(record->type, u"skewX")) {
    float a;
    SmilValues_numberAt(v, p, &a);
    SmilTransform_skewX(&x, a);
  } else if (equalsNoCase(record->type, u"skewY")) {
    float a;
    SmilValues_numberAt(v, p, &a);
    SmilTransform_skewY(&x, a);
  }
  // With "sum" the animated matrix acts before the one already in m, that is, in the element's own
  // coordinates. Any other text, or none, replaces m, which drops the transforms gathered so far.
  if (equalsNoCase(record->additive.additive, u"sum")) Affine_multiply(m, &x, m);
  else *m = x;
  return true;
}

namespace {

// The path data an mpath element references: the path element's parsed data, or null.
const SVGPathData* mpathData(const XmlNode* mpath) {
  // Takes two steps: from the mpath element to its node, whose record holds the referenced
  // element, and from there to the path node. Each node's type is checked before its attributes
  // are cast, because the type alone says which record they are. The data stays owned by the path
  // node.
  SVGNode* node = SVGNode_fromElement(mpath);
  if (!node || node->type != SVG_NODE_MPATH || !node->attributes) return nullptr;
  SVGNode* target = SVGNode_fromElement(static_cast<SVGHrefRecord*>(node->attributes)->element);
  if (!target || target->type != SVG_NODE_PATH || !target->attributes) return nullptr;
  return static_cast<SVGPathRecord*>(target->attributes)->data;
}

}  // namespace

bool SmilMotion_sample(const SmilMotion* record, float t, PathPoint* point) {
  *point = PathPoint{};
  float p = 0;
  if (!record || !SmilTiming_progress(&record->timing, t, &p)) return false;
  // An mpath child takes precedence over the "path" attribute, even when its reference leads to no
  // path.
  const SVGPathData* path = record->mpath ? mpathData(record->mpath) : record->path;
  // An animation in effect without a usable path still returns true, with the zeroed point, so
  // SmilMotion_apply moves by nothing.
  if (!path || !path->segments) return true;
  // Progress is measured along the path's length, not by segment: on a path of length 200, p =
  // 0.25 gives the point 50 units from its start.
  Spline_pointAt(path->segments, path->length * p, point);
  return true;
}

bool SmilMotion_apply(const SmilMotion* record, float t, Affine* m) {
  PathPoint point;
  if (!SmilMotion_sample(record, t, &point)) return false;
  Affine move;
  Affine_translate(&move, point.x, point.y);
  // The move is always combined with m and never replaces it; motion has no "additive" choice
  // here. It acts before m, like a "sum" transform, and uses just the point's position.
  Affine_multiply(m, &move, m);
  return true;
}

// --- Write-back ---------------------------------------------------------------------------------------------

namespace {

// Writes the attributes under the names that SmilTiming_read reads. The two times go back as the
// text of their TimeValue, the others as their pooled strings.
void writeTiming(const SmilTiming* timing, XmlNode* e) {
  XmlNode_setAttr(e, u"begin", TimeValue_text(timing->begin));
  XmlNode_setAttr(e, u"dur", TimeValue_text(timing->dur));
  XmlNode_setAttr(e, u"repeatCount", StrPool_text(timing->repeatCount));
  XmlNode_setAttr(e, u"repeatDur", StrPool_text(timing->repeatDur));
  XmlNode_setAttr(e, u"fill", StrPool_text(timing->fill));
}

// Writes the mode and the two lists; from, to, by and keySplines are not touched on the element.
void writeValues(const SmilValues* values, XmlNode* e) {
  XmlNode_setAttr(e, u"calcMode", StrPool_text(values->calcMode));
  XmlNode_setList(e, u"values", values->values);
  XmlNode_setList(e, u"keyTimes", values->keyTimes);
}

}  // namespace

void SmilAnimate_writeBack(const SmilAnimate* record, XmlNode* element) {
  if (!record || !element) return;
  XmlNode_setAttr(element, u"attributeName", StrPool_text(record->attributeName));
  writeTiming(&record->timing, element);
  writeValues(&record->values, element);
}

// Writes back into an element the caller supplies; a null record or element makes this a no-op.
void SmilTransform_writeBack(const SmilTransform* record, XmlNode* element) {
  if (!record || !element) return;
  XmlNode_setAttr(element, u"type", StrPool_text(record->type));
  XmlNode_setAttr(element, u"attributeName", StrPool_text(record->attributeName));
  XmlNode_setAttr(element, u"attributeType", StrPool_text(record->attributeType));
  writeTiming(&record->timing, element);
  writeValues(&record->values, element);
  XmlNode_setAttr(element, u"additive", StrPool_text(record->additive.additive));
  XmlNode_setAttr(element, u"accumulate", StrPool_text(record->additive.accumulate));
}

void SmilMotion_writeBack(const SmilMotion* record, XmlNode* element) {
  if (!record || !element) return;
  // Only the timing is written; the path and the mpath child stay as the element has them.
  writeTiming(&record->timing, element);
}

void SmilAudio_writeBack(const SmilAudio* record, XmlNode* element) {
  if (!record || !element) return;
  XmlNode_setAttr(element, u"xlink:href", StrPool_text(record->href));
  XmlNode_setAttr(element, u"volume", StrPool_text(record->volume));
  XmlNode_setAttr(element, u"pan", StrPool_text(record->pan));
  XmlNode_setAttr(element, u"m:volume", StrPool_text(record->volumeKind));
  writeTiming(&record->timing, element);
}
