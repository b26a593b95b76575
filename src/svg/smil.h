// SMIL animation: the records of the animate, animateTransform, animateMotion and a:audio
// elements, the timing that turns a local time into a progress in [0, 1], the samplers that turn
// a progress into a number, pair, triple, colour or keyword, the transform and motion steps the
// node evaluation calls every frame, and the write-back of the parsed settings into the
// element's attributes.
//
// Texts are pooled strings, lists are the attribute split at ';'. by, accumulate, attributeName
// and attributeType of animateTransform, and volume and pan of a:audio are kept for the
// write-back only: there is no by-animation and no accumulation, and an animateTransform always
// acts on its parent's transform.
//
// Two rules keep the values sound: a dur of 0 or below counts as one second (a negative dur
// would run the progress below 0), and the position q within a segment is clamped to [0, 1],
// a zero-width segment giving its end value (equal key times would divide by zero, and key
// times that do not start at 0 would run q below 0, which the colour weights cannot take).
//
// Sections: records; timing; value samplers; element samplers; transform and motion; write-back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "svg/transform.h"

struct PooledString;
struct PathPoint;
struct SVGPathData;
struct TimeValue;
struct XmlNode;

// --- Records --------------------------------------------------------------------------------------

struct SmilTiming {
  TimeValue* begin = nullptr;
  TimeValue* dur = nullptr;
  PooledString* repeatCount = nullptr;
  PooledString* repeatDur = nullptr;
  PooledString* fill = nullptr;
};

struct SmilValues {
  PooledString* calcMode = nullptr;
  std::vector<std::u16string> values;
  std::vector<std::u16string> keyTimes;
  std::vector<std::u16string> keySplines;
  PooledString* from = nullptr;
  PooledString* to = nullptr;
  PooledString* by = nullptr;
};

struct SmilAdditive {
  PooledString* additive = nullptr;
  PooledString* accumulate = nullptr;
};

struct SmilAnimate {
  PooledString* attributeName = nullptr;
  SmilTiming timing;
  SmilValues values;
};

struct SmilTransform {
  PooledString* type = nullptr;
  PooledString* attributeName = nullptr;
  PooledString* attributeType = nullptr;
  SmilTiming timing;
  SmilValues values;
  SmilAdditive additive;
};

struct SmilMotion {
  XmlNode* mpath = nullptr;      // the first mpath child, or null
  SVGPathData* path = nullptr;   // of the "path" attribute; null when it is empty
  SmilTiming timing;
};

struct SmilAudio {
  PooledString* href = nullptr;     // xlink:href
  PooledString* volume = nullptr;
  PooledString* pan = nullptr;
  PooledString* volumeKind = nullptr;  // m:volume: "bgm", "se", "voice" or another text
  SmilTiming timing;
};

// Fill a record part from the element (false when memory runs out; the part is then freed).
bool SmilTiming_read(SmilTiming* timing, const XmlNode* element);
void SmilTiming_free(SmilTiming* timing);
bool SmilValues_read(SmilValues* values, const XmlNode* element);
void SmilValues_free(SmilValues* values);
bool SmilAdditive_read(SmilAdditive* additive, const XmlNode* element);
void SmilAdditive_free(SmilAdditive* additive);

// New records (null when memory runs out) and their release (null accepted).
SmilAnimate* SmilAnimate_read(const XmlNode* element);
SmilTransform* SmilTransform_read(const XmlNode* element);
SmilMotion* SmilMotion_read(const XmlNode* element);
SmilAudio* SmilAudio_read(const XmlNode* element);
void SmilAnimate_free(SmilAnimate* record);
void SmilTransform_free(SmilTransform* record);
void SmilMotion_free(SmilMotion* record);
void SmilAudio_free(SmilAudio* record);

// --- Timing -----------------------------------------------------------------------------------------

// False while the animation is not active at the local time t (before its begin, or ended
// without fill "freeze"); otherwise true with the progress in [0, 1].
bool SmilTiming_progress(const SmilTiming* timing, float t, float* progress);
// True when the progress at every local time from t on is the one at t: the animation has
// begun and ended (its repetitions done) and stays frozen or removed.
bool SmilTiming_settled(const SmilTiming* timing, float t);
// begin + dur in seconds (the dur as written, 0 when missing): the animation's end for the
// duration walkers.
float SmilTiming_end(const SmilTiming* timing);

// --- Value samplers (progress p in [0, 1]) --------------------------------------------------------

// The segment of p: the index of the key time interval holding p, or N (the number of values)
// past the last key time.
int SmilValues_segment(const SmilValues* values, float p);
void SmilValues_numberAt(const SmilValues* values, float p, float* out);
void SmilValues_vec2At(const SmilValues* values, float p, float* x, float* y);
void SmilValues_scaleAt(const SmilValues* values, float p, float* sx, float* sy);
void SmilValues_vec3At(const SmilValues* values, float p, float* x, float* y, float* z);
void SmilValues_colorAt(const SmilValues* values, float p, uint32_t* argb);
// The text of value s (not interpolated), "" past the last key time; the from text without
// values.
void SmilValues_keywordAt(const SmilValues* values, float p, std::u16string* out);

// A colour keyword (any case) as opaque ARGB; every other text is opaque black.
uint32_t SmilColor_parseKeyword(const char16_t* text);

// --- Element samplers (t: the local time, document time minus the node's begin offset) -----------

bool SmilAnimate_sampleNumber(const SmilAnimate* record, float t, float* out);
bool SmilColor_sample(const SmilAnimate* record, float t, uint32_t* argb);
// out is emptied first; by attributeName (any case): "opacity", "x", "y", "width", "height"
// give the number as SVG_formatFloat writes it, "visibility" the keyword, any other name
// nothing (still true). At most 255 characters.
bool SmilAnimate_sample(const SmilAnimate* record, float t, std::u16string* out);

// --- Transform and motion -------------------------------------------------------------------------

// The transform of the type at t: with additive "sum" m := X then m, otherwise m := X. False
// (m unchanged) while inactive.
bool SmilTransform_apply(const SmilTransform* record, float t, Affine* m);
void SmilTransform_translate(Affine* out, float tx, float ty);
void SmilTransform_scale(Affine* out, float sx, float sy);
void SmilTransform_rotate(Affine* out, float degrees, float cx, float cy);
void SmilTransform_skewX(Affine* out, float degrees);
void SmilTransform_skewY(Affine* out, float degrees);
// The point at the progress along the mpath's path element, or the record's own path; (0, 0)
// without a path. False while inactive.
bool SmilMotion_sample(const SmilMotion* record, float t, PathPoint* point);
// m := translation(point) then m when the sample is true.
bool SmilMotion_apply(const SmilMotion* record, float t, Affine* m);

// --- Write-back --------------------------------------------------------------------------------------

// The record's texts back into the element's attributes (an attribute is created only for a
// non-empty value): the timing always; animate adds attributeName, calcMode, values and
// keyTimes; animateTransform type, attributeName, attributeType, the values and additive,
// accumulate; a:audio xlink:href, volume, pan and m:volume. keySplines, from, to and by are not
// written.
void SmilAnimate_writeBack(const SmilAnimate* record, XmlNode* element);
void SmilTransform_writeBack(const SmilTransform* record, XmlNode* element);
void SmilMotion_writeBack(const SmilMotion* record, XmlNode* element);
void SmilAudio_writeBack(const SmilAudio* record, XmlNode* element);
