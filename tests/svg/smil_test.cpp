// SMIL timing, the value samplers, transform and motion steps, and the write-back of each
// record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "format/xml.h"
#include "platform/text.h"
#include "svg/color_value.h"
#include "svg/smil.h"
#include "svg/spline.h"
#include "svg_fixture.h"

namespace svgtest {
namespace {

// Turns UTF-16 test data into UTF-8, so that failure messages can show the markup and names of the
// failing case.
std::string SmilU8(const std::u16string& s) { return Text_ToUtf8(s); }

// The first element of a one-element document.
class SmilElement {
public:
  // The parsed document's root is a holder above the markup, so the element under test is the
  // root's child 0, as get() returns it. The node belongs to the document and dies with this
  // object, so a test keeps the SmilElement alive for as long as it reads from the node.
  explicit SmilElement(const std::u16string& markup) : doc_(XmlDocument_parseText(markup, u"a.svg")) {}
  ~SmilElement() { XmlDocument_free(doc_); }
  XmlNode* get() const { return XmlNode_child(doc_->root, 0); }

private:
  XmlDocument* doc_;
};

// progress counts only in rows where active is true. The 0 in the inactive rows is a filler that
// is not compared.
struct ProgressCase {
  const char16_t* attributes;
  float t;
  bool active;
  float progress;
};

// Progress is the time since begin, divided by dur, within the current repetition: begin 1, dur 2
// at t = 2 gives (2 - 1) / 2 = 0.5. The end is exclusive unless fill is freeze, so the same
// animation is already inactive at 3. With both repeat attributes the shorter span wins: 3 x 4 s
// is cut to 5 s, hence inactive at 5.
TEST(SmilTiming, ProgressTable) {
  const ProgressCase cases[] = {
      {u"begin='1s' dur='2s'", 0.5f, false, 0},
      {u"begin='1s' dur='2s'", 1, true, 0},
      {u"begin='1s' dur='2s'", 2, true, 0.5f},
      {u"begin='1s' dur='2s'", 3, false, 0},  // ended after one simple duration
      {u"begin='1s' dur='2s' fill='freeze'", 3, true, 1},
      {u"begin='1s' dur='2s' fill='FREEZE'", 9, true, 1},
      {u"dur='1s' repeatCount='indefinite'", 2, true, 1},  // the end of a repetition
      {u"dur='1s' repeatCount='indefinite'", 2.25f, true, 0.25f},
      {u"dur='1s' repeatDur='indefinite'", 7.5f, true, 0.5f},
      {u"dur='1s' repeatCount='2.5' fill='freeze'", 2.4f, true, 0.4f},
      {u"dur='1s' repeatCount='2.5' fill='freeze'", 2.6f, true, 1},  // frozen at the end, not at 0.5
      {u"dur='1s' repeatCount='2'", 1.5f, true, 0.5f},
      {u"dur='1s' repeatDur='3s'", 1.5f, false, 0},  // repeatDur alone does not lengthen
      {u"dur='4s' repeatCount='3' repeatDur='5s'", 5, false, 0},
      {u"dur='1s' repeatDur='abc'", 0, false, 0},  // no clock value: 0, ended at once
      {u"dur='0'", 0.5f, true, 0.5f},              // dur 0 counts as one second
      {u"", 0.25f, true, 0.25f},                   // so does a missing one
      {u"dur='indefinite'", 0.75f, true, 0.75f},
      {u"dur='-2s'", 0.5f, true, 0.5f},  // a negative dur as well, not a negative progress
      {u"dur='-2s'", 1.5f, false, 0},
      {u"begin='-1s' dur='2s'", 0, true, 0.5f},
  };
  for (const ProgressCase& c : cases) {
    SmilElement e(u"<animate " + std::u16string(c.attributes) + u"/>");
    SmilTiming timing;
    ASSERT_TRUE(SmilTiming_read(&timing, e.get()));
    // No row expects a negative progress, so an active case that leaves p unwritten fails the
    // comparison.
    float p = -1;
    EXPECT_EQ(SmilTiming_progress(&timing, c.t, &p), c.active) << SmilU8(c.attributes) << " at " << c.t;
    if (c.active) { EXPECT_FLOAT_EQ(p, c.progress) << SmilU8(c.attributes) << " at " << c.t; }
    SmilTiming_free(&timing);
  }
}

// p is a progress handed straight to the sampler, so these rows depend on no timing attribute.
struct NumberCase {
  const char16_t* attributes;
  float p;
  float expected;
};

// The sampler finds the segment that holds p, then moves q from 0 to 1 within it. Without keyTimes
// the segments are of equal width: for '0;10;20' at 0.75 the segment is 0.5 to 1, q is 0.5 and the
// result 10 + (20 - 10) x 0.5 = 15. A discrete list holds the start value of the segment instead,
// which is why 0.99 still gives 0.
TEST(SmilValues, NumberSamplerTable) {
  const NumberCase cases[] = {
      {u"values='0;1' calcMode='discrete'", 0.5f, 0},
      {u"values='0;1' calcMode='discrete'", 0.99f, 0},
      {u"values='0;1' calcMode='discrete'", 1, 1},  // the last value only from progress 1 on
      {u"values='0;10;20'", 0.75f, 15},
      {u"values='0;10;20' calcMode='paced'", 0.25f, 5},  // other modes act as linear
      {u"values='0;10' calcMode='spline' keySplines=''", 0.25f, 2.5f},  // empty entry: linear
      {u"values='0;10;20' calcMode='spline' keySplines='0 0 1 1;'", 0.75f, 15},
      {u"values='7'", 0, 7},
      {u"values='7'", 0.6f, 7},
      {u"values='7'", 1, 7},
      {u"from='10' to='20'", 0.5f, 15},
      {u"from='10' to='20' calcMode='discrete'", 0.5f, 15},  // from/to always interpolates
      {u"values='0;10;20' keyTimes='0;1;1'", 1, 20},        // zero-width last segment: its end value
      {u"values='0;10;20' keyTimes='0;0.5;1'", 0.25f, 5},
      {u"values='10;20' keyTimes='0.5;1'", 0.25f, 10},  // before the first key time: q clamped to 0
      {u"values='0;10' keyTimes='0;0.5'", 0.75f, 10},   // past the last key time: the last value
      {u"values='a;4'", 0.5f, 2},                       // unparsable items read as 0
  };
  for (const NumberCase& c : cases) {
    SmilElement e(u"<animate " + std::u16string(c.attributes) + u"/>");
    SmilValues values;
    ASSERT_TRUE(SmilValues_read(&values, e.get()));
    // No row expects -1, so an output that is not written shows as a failure.
    float out = -1;
    SmilValues_numberAt(&values, c.p, &out);
    EXPECT_FLOAT_EQ(out, c.expected) << SmilU8(c.attributes) << " at " << c.p;
    SmilValues_free(&values);
  }
}

// With a single segment from 0 to 10 the result is ten times the eased progress, so KeySpline_eval
// with the same control points serves as the reference. The mode is in capitals to show that its
// case does not matter. The second check catches an easing that falls back to a straight line,
// which would give 5.
TEST(SmilValues, SplineEasesTheSegment) {
  SmilElement e(u"<animate values='0;10' calcMode='SPLINE' keySplines='0.42 0 1 1'/>");
  SmilValues values;
  SmilValues_read(&values, e.get());
  float out = 0;
  SmilValues_numberAt(&values, 0.5f, &out);
  EXPECT_NEAR(out, 10 * KeySpline_eval(0.42f, 0, 1, 1, 0.5f), 1e-5);
  EXPECT_LT(out, 5);  // ease-in: behind the straight line
  SmilValues_free(&values);
}

// Components are interpolated independently of one another. The same SmilValues is used for three
// elements in turn, and is freed before it is read into again.
TEST(SmilValues, VectorSamplers) {
  SmilElement e(u"<animateTransform values='0 0;10 20' />");
  SmilValues values;
  SmilValues_read(&values, e.get());
  float x, y, z;
  SmilValues_vec2At(&values, 0.5f, &x, &y);
  EXPECT_FLOAT_EQ(x, 5);
  EXPECT_FLOAT_EQ(y, 10);
  SmilValues_free(&values);

  SmilElement scale(u"<animateTransform values='2;4 6' />");
  SmilValues_read(&values, scale.get());
  SmilValues_scaleAt(&values, 0, &x, &y);  // one number stands for both
  EXPECT_FLOAT_EQ(x, 2);
  EXPECT_FLOAT_EQ(y, 2);
  // The single 2 is widened to the pair 2 2 before interpolation, so halfway to 4 6 lies 3 4.
  SmilValues_scaleAt(&values, 0.5f, &x, &y);
  EXPECT_FLOAT_EQ(x, 3);
  EXPECT_FLOAT_EQ(y, 4);
  SmilValues_free(&values);

  // An angle followed by a centre: the angle goes halfway from 0 to 90, and the centre, equal at
  // both ends, stays at 50 50.
  SmilElement rotate(u"<animateTransform values='0 50 50;90 50 50' />");
  SmilValues_read(&values, rotate.get());
  SmilValues_vec3At(&values, 0.5f, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 45);
  EXPECT_FLOAT_EQ(y, 50);
  EXPECT_FLOAT_EQ(z, 50);
  SmilValues_free(&values);
}

// expected is 0xAARRGGBB, opaque in every row.
struct SmilColorCase {
  const char16_t* attributes;
  float p;
  uint32_t expected;
};

// Channels are mixed with an integer weight, which is why halfway from black to white is 0x7F and
// not 0x80: 0 + 255 x 127 / 255 = 127. In the overshoot row the spline gives about 1.475 at 0.5,
// which would push the weight past 255 and the channels out of their byte if it were not held in
// range.
TEST(SmilValues, ColourSamplerTable) {
  const SmilColorCase cases[] = {
      // weight trunc(0.5 x 255) = 127: red 255 + (0 - 255) x 127 / 255 = 128, blue 127.
      {u"values='red;blue'", 0.5f, 0xFF80007F},
      {u"values='red;blue'", 1, 0xFF0000FF},  // exactly blue
      {u"values='red;blue'", 0, 0xFFFF0000},
      {u"values='RED;Blue'", 1, 0xFF0000FF},  // keywords in any case
      {u"values='#fff;blue'", 0, 0xFF000000},  // keywords only: other forms are black
      {u"values='red;lime;blue' keyTimes='0;1;1'", 1, 0xFF0000FF},  // zero-width: no NaN weight
      {u"values='red;blue' keyTimes='0.5;1'", 0.25f, 0xFFFF0000},   // q clamped to 0
      {u"values='red;blue' calcMode='discrete'", 0.5f, 0xFFFF0000},
      {u"from='black' to='white'", 0.5f, 0xFF7F7F7F},
      {u"values='black;white' calcMode='spline' keySplines='0 1.8 1 1.8'", 0.5f, 0xFFFFFFFF},  // overshoot stays in range
  };
  for (const SmilColorCase& c : cases) {
    SmilElement e(u"<animate " + std::u16string(c.attributes) + u"/>");
    SmilValues values;
    SmilValues_read(&values, e.get());
    // An alpha of 0 matches no expected colour, so an unwritten output fails.
    uint32_t out = 0;
    SmilValues_colorAt(&values, c.p, &out);
    EXPECT_EQ(out, c.expected) << SmilU8(c.attributes) << " at " << c.p << std::hex << " got " << out;
    SmilValues_free(&values);
  }
}

// Three values make two segments, not three: the border lies at 0.5, so 0.4 is still in segment 0
// and 0.6 in segment 1. Divided into thirds, 0.4 would already give hidden.
TEST(SmilValues, KeywordSamplerAndSegments) {
  SmilElement e(u"<animate values='visible;hidden;collapse'/>");
  SmilValues values;
  SmilValues_read(&values, e.get());
  std::u16string out;
  SmilValues_keywordAt(&values, 0.4f, &out);
  EXPECT_EQ(out, u"visible");  // not interpolated: the text of segment 0
  SmilValues_keywordAt(&values, 0.6f, &out);
  EXPECT_EQ(out, u"hidden");
  // Progress 1 belongs to the last segment, index 1, and does not open a further one for the third
  // value.
  EXPECT_EQ(SmilValues_segment(&values, 1), 1);
  SmilValues_free(&values);

  SmilElement fromOnly(u"<animate from='hidden' to='visible'/>");
  SmilValues_read(&values, fromOnly.get());
  SmilValues_keywordAt(&values, 1, &out);
  EXPECT_EQ(out, u"hidden");  // without values the from text, whatever the progress
  SmilValues_free(&values);

  SmilElement single(u"<animate values='hidden'/>");
  SmilValues_read(&values, single.get());
  SmilValues_keywordAt(&values, 0.5f, &out);
  EXPECT_EQ(out, u"hidden");  // a single value holds for every progress
  SmilValues_free(&values);

  SmilElement past(u"<animate values='a;b' keyTimes='0;0.5'/>");
  SmilValues_read(&values, past.get());
  // With two values, index 2 is past both of them, so the keyword sampler has no text to give. The
  // number sampler answers the same situation with its last value.
  EXPECT_EQ(SmilValues_segment(&values, 0.75f), 2);  // past the last key time: N
  SmilValues_keywordAt(&values, 0.75f, &out);
  EXPECT_EQ(out, u"");
  SmilValues_free(&values);
}

// The attribute name, in any case, selects the sampler: numbers for x and opacity, keywords for
// visibility. A true result says that the animation is active at t, not that a text came out: the
// fill row returns true with an empty text.
TEST(SmilAnimate, SampleAsTextByAttributeName) {
  struct Case {
    const char16_t* markup;
    float t;
    const char16_t* text;
  } cases[] = {
      {u"<animate attributeName='x' from='10' to='15' dur='1s'/>", 0.5f, u"12.5"},
      {u"<animate attributeName='X' values='3' dur='1s'/>", 0.5f, u"3"},
      {u"<animate attributeName='opacity' from='0' to='1' dur='4s'/>", 1, u"0.25"},
      {u"<animate attributeName='visibility' values='hidden;visible' dur='1s'/>", 0.2f, u"hidden"},
      {u"<animate attributeName='fill' values='red;blue' dur='1s'/>", 0.5f, u""},  // unknown name
  };
  for (const Case& c : cases) {
    SmilElement e(c.markup);
    SmilAnimate* record = SmilAnimate_read(e.get());
    ASSERT_NE(record, nullptr);
    // The old content proves that the sampler replaces the text, also where the result is empty.
    std::u16string text = u"stale";
    EXPECT_TRUE(SmilAnimate_sample(record, c.t, &text)) << SmilU8(c.markup);
    EXPECT_EQ(text, c.text) << SmilU8(c.markup);
    // No case has a begin, so they start at 0 and -1 is before the start of each.
    EXPECT_FALSE(SmilAnimate_sample(record, -1, &text));
    EXPECT_EQ(text, u"");  // emptied first
    SmilAnimate_free(record);
  }
}

// Point (x, y) through a 2x3 matrix.
PathPoint SmilMap(const Affine& m, float x, float y) {
  PathPoint p;
  Affine_apply(&m, x, y, &p.x, &p.y);
  return p;
}

// The tests below need a loaded document, because they reach the records through the nodes and
// some elements refer to others by id.
class SmilNodes : public SvgTest {};

// Two routes to the same colour are compared: sampling the record directly, and going through the
// element as AnimColor does. The times cover both one-second segments, the shared key at 1.0, and
// 1.99 just before the end at 2, where the animation stops being active.
TEST_F(SmilNodes, AnimColorInterpolateFollowsTheColourSampler) {
  Load(Doc(u"<rect id='r' fill='red'><animate id='a' attributeName='fill' values='red;blue;lime' dur='2s'/></rect>"));
  // The cast is unchecked, so the id must name an element whose record really is of this type. The
  // same holds for the casts in the tests further down.
  auto* record = static_cast<SmilAnimate*>(Node(u"a")->attributes);
  AnimColor* colour = AnimColor_new(u"red");
  for (float t : {0.0f, 0.3f, 0.5f, 1.0f, 1.7f, 1.99f}) {
    uint32_t expected = 0;
    ASSERT_TRUE(SmilColor_sample(record, t, &expected));
    EXPECT_TRUE(AnimColor_interpolate(colour, Element(u"a"), t));
    EXPECT_EQ(colour->current, expected) << t;
  }
  // A colour that none of the samples can produce, so that any write by the two failing calls
  // would show.
  colour->current = 0x12345678;
  EXPECT_FALSE(AnimColor_interpolate(colour, Element(u"a"), 5));  // ended: the colour stays
  EXPECT_EQ(colour->current, 0x12345678u);
  EXPECT_FALSE(AnimColor_interpolate(colour, Element(u"r"), 0.5f));  // not an animate element
  AnimColor_free(colour);
}

// The steps inside a group build up the group's transform.anim, and the tests map a point through
// it instead of comparing matrix entries. A step with one value holds it for its whole duration.
TEST_F(SmilNodes, TransformSteps) {
  Load(Doc(u"<g id='rot'><animateTransform type='rotate' values='0 50 50;90 50 50' dur='1s' fill='freeze'/></g>"
           u"<g id='two'><animateTransform type='translate' values='5 0' dur='1s'/>"
           u"<animateTransform type='scale' values='2' dur='1s'/></g>"
           u"<g id='sum'><animateTransform type='translate' values='5 0' dur='1s'/>"
           u"<animateTransform type='scale' values='2' dur='1s' additive='sum'/></g>"
           u"<g id='skew'><animateTransform type='skewX' values='45' dur='1s'/></g>"
           u"<g id='odd'><animateTransform type='wobble' values='45' dur='1s'/></g>"));
  // At 1 s only the rotation is still active, through its freeze, and it stands at its full 90
  // degrees: (100, 50) lies 50 to the right of the centre and turns to 50 below it, (50, 100). The
  // other groups have ended by then and are read after the second Eval, at 0.5.
  Eval(1);
  // Returns a copy of the matrix as it is now, so it has to be called after the Eval whose result
  // is wanted.
  auto animated = [&](const char16_t* id) { return static_cast<SVGGroupRecord*>(Node(id)->attributes)->transform.anim; };
  PathPoint p = SmilMap(animated(u"rot"), 100, 50);  // rotated about (50, 50)
  EXPECT_NEAR(p.x, 50, 1e-3);
  EXPECT_NEAR(p.y, 100, 1e-3);
  Eval(0.5f);
  p = SmilMap(animated(u"two"), 1, 1);  // the later replaces the earlier: scale only
  EXPECT_NEAR(p.x, 2, 1e-5);
  EXPECT_NEAR(p.y, 2, 1e-5);
  // (1, 1) doubles to (2, 2) and moves to (7, 2). The opposite order would give (12, 2).
  p = SmilMap(animated(u"sum"), 1, 1);  // scale first, then the translation it was summed onto
  EXPECT_NEAR(p.x, 7, 1e-5);
  EXPECT_NEAR(p.y, 2, 1e-5);
  // A skew of 45 degrees adds y x tan 45 to x, so (0, 10) lands on (10, 10).
  p = SmilMap(animated(u"skew"), 0, 10);
  EXPECT_NEAR(p.x, 10, 1e-3);
  EXPECT_NEAR(p.y, 10, 1e-3);
  p = SmilMap(animated(u"odd"), 3, 4);  // an unknown type gives identity
  EXPECT_FLOAT_EQ(p.x, 3);
  EXPECT_FLOAT_EQ(p.y, 4);
}

// The point lies at progress times path length, here 0.5 x 100 = 50 along the path. A referenced
// path wins over the element's own, so 'ref' goes down and not right. A reference to something
// that is not a path, or no path at all, gives the origin, and the sample still reports an active
// motion.
TEST_F(SmilNodes, MotionByPathByMpathAndWithoutPath) {
  Load(Doc(u"<defs><path id='down' d='M0 0 L0 100'/></defs>"
           u"<animateMotion id='own' path='M0 0 L100 0' dur='1s'/>"
           u"<animateMotion id='ref' path='M0 0 L100 0' dur='1s'><mpath xlink:href='#down'/></animateMotion>"
           u"<animateMotion id='none' dur='1s'/>"
           u"<animateMotion id='bad' dur='1s'><mpath xlink:href='#own'/></animateMotion>"));
  struct Case {
    const char16_t* id;
    float x, y;
  } cases[] = {{u"own", 50, 0}, {u"ref", 0, 50}, {u"none", 0, 0}, {u"bad", 0, 0}};
  for (const Case& c : cases) {
    auto* record = static_cast<SmilMotion*>(Node(c.id)->attributes);
    // Starting away from the origin proves that the (0, 0) rows are really written.
    PathPoint point{9, 9};
    EXPECT_TRUE(SmilMotion_sample(record, 0.5f, &point)) << SmilU8(c.id);
    EXPECT_FLOAT_EQ(point.x, c.x) << SmilU8(c.id);
    EXPECT_FLOAT_EQ(point.y, c.y) << SmilU8(c.id);
    EXPECT_FALSE(SmilMotion_sample(record, -0.5f, &point));
  }
  // (1, 1) first moves by (50, 0) to (51, 1), then the scale doubles it to (102, 2). A motion
  // applied after the scale would give x = 52.
  Affine m;
  Affine_scale(&m, 2, 2);
  EXPECT_TRUE(SmilMotion_apply(static_cast<SmilMotion*>(Node(u"own")->attributes), 0.5f, &m));
  PathPoint p = SmilMap(m, 1, 1);  // the motion applies before what the matrix held
  EXPECT_FLOAT_EQ(p.x, 102);
  EXPECT_FLOAT_EQ(p.y, 2);
}

// Every attribute of the element emptied, then event 1: the record writes its texts back.
TEST_F(SmilNodes, WriteBackOfEachRecord) {
  // Both lists are attribute names separated by spaces.
  struct Case {
    const char16_t* element;
    const char16_t* written;   // attributes that come back
    const char16_t* skipped;   // attributes that stay empty
  } cases[] = {
      {u"<animate id='e' attributeName='x' begin='1s' dur='2s' repeatCount='3' repeatDur='9s' fill='freeze' "
       u"calcMode='spline' values='0;5' keyTimes='0;1' keySplines='0 0 1 1' from='1' to='2' by='3'/>",
       u"attributeName begin dur repeatCount repeatDur fill calcMode values keyTimes", u"keySplines from to by"},
      {u"<animateTransform id='e' type='scale' attributeName='transform' attributeType='XML' begin='1' dur='2' "
       u"values='1;2' keyTimes='0;1' additive='sum' accumulate='none' from='1' by='2'/>",
       u"type attributeName attributeType begin dur values keyTimes additive accumulate", u"from by"},
      {u"<animateMotion id='e' begin='2s' dur='3s' fill='freeze' path='M0 0 L1 1'/>", u"begin dur fill", u"path"},
      {u"<a:audio id='e' xlink:href='x.ogg' volume='80' pan='0' m:volume='se' begin='1s'/>",
       u"xlink:href volume pan m:volume begin", u""},
  };
  // The texts are copied before they are emptied, as they are the expected values later. The id is
  // emptied too, so the element is looked up before that and only its pointer is used afterwards.
  for (const Case& c : cases) {
    XmlDocument* doc = Load(Doc(c.element));
    XmlNode* e = Element(u"e");
    std::vector<std::pair<std::u16string, std::u16string>> before;
    for (int i = 0; i < XmlNode_attrCount(e); ++i) before.emplace_back(XmlNode_attrName(e, i), XmlNode_attrValue(e, i));
    for (auto& [name, value] : before) XmlNode_setAttr(e, name.c_str(), u"");
    Notify(SVG_EVENT_WRITE_BACK);
    // The end of the string is handled like a space, so that the last word is also stored, before
    // the loop stops. An empty list yields no words, which is how a case says that nothing is
    // skipped.
    auto words = [](const char16_t* list) {
      std::vector<std::u16string> out;
      std::u16string w;
      for (const char16_t* s = list;; ++s) {
        if (*s == u' ' || !*s) {
          if (!w.empty()) out.push_back(w);
          w.clear();
          if (!*s) break;
        } else {
          w += *s;
        }
      }
      return out;
    };
    // The comparison is with the text as it was typed: begin='1s' must return as 1s and begin='1'
    // as 1, not as a reformatted number.
    for (const std::u16string& name : words(c.written)) {
      std::u16string original;
      for (auto& [n, v] : before)
        if (n == name) original = v;
      EXPECT_EQ(std::u16string(XmlNode_getAttr(e, name.c_str())), original) << SmilU8(name) << " of " << SmilU8(c.element);
    }
    for (const std::u16string& name : words(c.skipped))
      EXPECT_EQ(std::u16string(XmlNode_getAttr(e, name.c_str())), u"") << SmilU8(name) << " of " << SmilU8(c.element);
    (void)doc;
  }
}

// On an element that already has its attributes, an empty text written back looks the same as none
// written. A new node without attributes tells them apart, so the record of one element is written
// to another here.
TEST_F(SmilNodes, EmptyValuesCreateNoAttribute) {
  Load(Doc(u"<animate id='e' attributeName='x' dur='1s'/>"));
  XmlNode* fresh = XmlNode_appendNew(state_->document->root, u"animate");
  SmilAnimate_writeBack(static_cast<SmilAnimate*>(Node(u"e")->attributes), fresh);
  EXPECT_EQ(XmlNode_attrCount(fresh), 2);  // attributeName and dur
  EXPECT_GE(XmlNode_attrIndex(fresh, u"dur"), 0);
  // A negative index means that the node has no attribute of that name.
  for (const char16_t* absent : {u"begin", u"repeatCount", u"repeatDur", u"fill", u"calcMode", u"values", u"keyTimes"})
    EXPECT_LT(XmlNode_attrIndex(fresh, absent), 0) << SmilU8(absent);
}

}  // namespace
}  // namespace svgtest
