// The skill page and the battle status. Sections: tables; the skill page; the battle status.
#include "screens/skill_battle.h"

#include <string>

#include "adv/tag/tag_parser.h"
#include "format/xml.h"
#include "platform/format.h"
#include "scene/frame_layer.h"
#include "screens/config_screen.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Tables

const char16_t* const kTrees[4] = {u"nan", u"kei", u"rin", u"sou"};
// The position in this table is also the button's offset from kCategoryFirst and the middle part
// of the page's picture key, so reordering it changes all three together.
const char16_t* const kCategories[5] = {u"ss", u"ac", u"sg", u"bf", u"br"};
// One row per tree, in kTrees order. Only the first `count` entries of `enabled` count: the rest
// are zero-filled, and reading them would enable category 0 by mistake. `shown` is the category
// opened when the tree is chosen, and in each row it is one of the enabled ones.
const struct {
  int enabled[5];
  int count;
  int shown;
} kTreeCategories[4] = {{{0, 1, 4}, 3, 0}, {{1}, 1, 1}, {{0, 2}, 2, 0}, {{3}, 1, 3}};

// The character keys of the name plates: 30 keys at 0..12, 15..24 and 31..37.
const char16_t* const kCharaKeys[38] = {
    u"nan", u"kei", u"rin", u"sou", u"aki", u"tom", u"yuk", u"mio", u"ren", u"kai", u"hin", u"sak", u"tak",
    u"",    u"",    u"haru", u"nat", u"fuy", u"kan", u"mor", u"shi", u"tsu", u"ume", u"yam", u"kaz",
    u"",    u"",    u"",     u"",    u"",    u"",    u"aoi", u"ich", u"jun", u"ken", u"mai", u"nao", u"ryo"};

// Indexed by the value of "sa0" or "sb0". Entry 0 is the empty reference and also stands in for
// values outside 0..5.
const char16_t* const kStateIcons[6] = {u"", u"#stun", u"#knock_back", u"#blow_off", u"#part_dest", u"#broken"};
// Indexed by the value of "am". These are file names, not "#" fragments, because "am" is a
// `ui:include` element while the icons and the name plate are `use` elements.
const char16_t* const kSkillNames[8] = {u"",           u"ac_name.svg", u"sa_name.svg", u"ss_name.svg",
                                        u"bf_name.svg", u"sg_name.svg", u"br_name.svg", u"aw_name.svg"};

constexpr int kPage = 200, kTreeFirst = 300, kCategoryFirst = 400;
// The battle status's elements in the message frame document, bound to numbers of their own.
constexpr int kHp = 9300, kSp = 9301, kNa = 9302, kSa = 9303, kSb = 9304, kAm = 9305;

// The choice on the skill page. `stage` is a copy of "st" taken by SkillPage_build, so a later
// change of the variable shows only after the next build. Tree 0 starts available and the build
// leaves it so.
struct SkillState {
  int stage = 0;
  int tree = 0;
  int category = 0;
  bool available[4] = {true, false, false, false};
};

// The -1 entries of `last` mean that nothing has been written yet. `present` is set only once
// "status_base" is found, so `frame` alone does not prove that there is a status to update.
struct BattleState {
  FrameLayer* frame = nullptr;  // the message frame document (child 1 of the message layer)
  float hp[4] = {}, sp[4] = {};  // left, top, right, bottom of "status_hp" and "status_skill"
  int last[6] = {-1, -1, -1, -1, -1, -1};  // hp0, sp0, na0, sa0, sb0, am
  bool present = false;
};

SkillState& sk() {
  static SkillState s;  // main thread
  return s;
}

BattleState& bs() {
  static BattleState s;  // main thread
  return s;
}

// Asked for at each use instead of being kept, so the page follows the configuration screen's
// current document.
FrameLayer* Doc() { return ConfigScreen_state().document; }

// The status elements take no input. They are bound only to get numbers for SVGLayer2_getElement,
// and this handler answers whatever arrives with 0.
int32_t Quiet(FrameLayer*, int32_t, int32_t, intptr_t) { return 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The skill page

const char16_t* SkillPage_charaKey(int index) { return index >= 0 && index < 38 ? kCharaKeys[index] : u""; }
int SkillPage_tree() { return sk().tree; }
int SkillPage_category() { return sk().category; }

// Binds first, because enabling a button and setting the page's picture both go by bound number.
// Choosing tree 0 comes last, since the picture it selects depends on the stage read just before.
void SkillPage_build(FrameLayer* screen) {
  SkillState& s = sk();
  FrameLayer* doc = Doc();
  SVGLayer2_bind(doc, u"skill#page", kPage, ConfigScreen_handler);
  for (int t = 0; t < 4; ++t)
    SVGLayer2_bind(doc, Fmt_String(u"skill#%s_btn", kTrees[t]).c_str(), uint32_t(kTreeFirst + t), ConfigScreen_handler);
  for (int c = 0; c < 5; ++c)
    SVGLayer2_bind(doc, Fmt_String(u"skill#%s_btn", kCategories[c]).c_str(), uint32_t(kCategoryFirst + c), ConfigScreen_handler);
  s.stage = VarneSystem_getVar(u"st");
  // Starts at 1: tree 0 has no variable and needs no unlocking. Tree 2, for example, is governed
  // by "tree_rin" and button 302.
  for (int t = 1; t < 4; ++t) {
    s.available[t] = VarneSystem_getVar((std::u16string(u"tree_") + kTrees[t]).c_str()) != 0;
    SVGLayer2_setEnable(doc, uint32_t(kTreeFirst + t), s.available[t] ? 1 : 0);
  }
  SkillPage_chooseTree(screen, 0);
}

// Switches the category buttons to the tree's set and opens its default category. A tree outside
// 0..3 leaves everything as it was.
void SkillPage_chooseTree(FrameLayer* screen, int tree) {
  SkillState& s = sk();
  if (tree < 0 || tree > 3) return;
  s.tree = tree;
  // All five go off first because the sets differ: going from tree 0 (0, 1, 4) to tree 2 (0, 2)
  // would otherwise leave 1 and 4 enabled.
  for (int c = 0; c < 5; ++c) SVGLayer2_setEnable(Doc(), uint32_t(kCategoryFirst + c), 0);
  for (int i = 0; i < kTreeCategories[tree].count; ++i)
    SVGLayer2_setEnable(Doc(), uint32_t(kCategoryFirst + kTreeCategories[tree].enabled[i]), 1);
  SkillPage_updateTree(screen, kTreeCategories[tree].shown);
}

// Records the category and points the page at the picture for tree, category and, in tree 0,
// stage. Expects s.tree to be set already, so SkillPage_chooseTree stores it before calling here.
void SkillPage_updateTree(FrameLayer*, int category) {
  SkillState& s = sk();
  if (category < 0 || category > 4) return;
  s.category = category;
  const char16_t* cat = kCategories[category];
  std::u16string href;
  // Trees 1 to 3 ignore the stage: tree 2 with category 2 gives "#rinsg".
  if (s.tree > 0) {
    href = Fmt_String(u"#%s%s", kTrees[s.tree], cat);
  } else if (s.stage >= 0 && s.stage <= 7) {
    // Stages count from 0 but the picture names from 1: stage 0 with category 0 gives "#nanss1",
    // stage 7 gives "#nanss8".
    href = Fmt_String(u"#%s%s%d", kTrees[0], cat, s.stage + 1);
  } else if (s.stage >= 8 && s.stage <= 11) {
    // Stages 8 to 11 are named after a tree, the third one covering two stages: with category 0
    // they give "#nanss_kei", "#nanss_rin1", "#nanss_rin2" and "#nanss_sou". Any other stage
    // leaves the reference empty.
    const std::u16string suffixes[4] = {kTrees[1], std::u16string(kTrees[2]) + u"1", std::u16string(kTrees[2]) + u"2", kTrees[3]};
    href = u"#" + std::u16string(kTrees[0]) + cat + u"_" + suffixes[s.stage - 8];
  }
  SVGLayer2_setAttr(Doc(), kPage, u"xlink:href", href.c_str());
}

// Returns 0 in every case. Code 0 is the one that selects, and other codes only go to the
// interface sound. Number 302 becomes tree 2, 401 becomes category 1.
intptr_t SkillPage_onCommand(FrameLayer* screen, int number, int code, intptr_t) {
  bool tree = number >= kTreeFirst && number < kTreeFirst + 4;
  bool category = number >= kCategoryFirst && number < kCategoryFirst + 5;
  if (!tree && !category) return 0;
  if (code != 0) {
    VarneSystem_playUiSE2(code);
    return 0;
  }
  if (tree) SkillPage_chooseTree(screen, number - kTreeFirst);
  else SkillPage_updateTree(screen, number - kCategoryFirst);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The battle status

void BattleStatus_build(FrameLayer* messageLayer) {
  BattleState& s = bs();
  // Starting from a fresh state puts every `last` entry back to -1, so the first update fills the
  // new document even if the variables have not changed. It also drops the previous frame if this
  // one has no status.
  s = BattleState{};
  s.frame = FrameLayer_GetItem(messageLayer, 1);
  FrameLayer* frame = s.frame;
  if (!frame || !SVGLayer2_find(frame, u"status_base")) return;
  s.present = true;
  // The full rectangles are read once, before any update shortens the gauges. SetGauge works from
  // these copies, so repeated changes do not add up.
  XmlRect hp = XmlNode_getRect(SVGLayer2_find(frame, u"status_hp"));
  XmlRect sp = XmlNode_getRect(SVGLayer2_find(frame, u"status_skill"));
  s.hp[0] = hp.left, s.hp[1] = hp.top, s.hp[2] = hp.right, s.hp[3] = hp.bottom;
  s.sp[0] = sp.left, s.sp[1] = sp.top, s.sp[2] = sp.right, s.sp[3] = sp.bottom;
  // Adds the elements for icons, skill name and name plate, which must exist before the binding
  // loop below looks them up by id. One rebuild after the last insertion covers all four.
  if (XmlNode* hide = SVGLayer2_find(frame, u"hideframe")) {
    for (const char16_t* tag : {u"<use id='sa'>", u"<use id='sb' transform='translate(0 60)'>",
                                u"<ui:include id='am' transform='translate(1592 824) scale(1.875)'>", u"<use id='na'>"}) {
      XmlNode_insertChild(hide, -1, Tag_format(tag));
    }
    SVGLayer2_rebuildElement(frame, hide);
  }
  const struct {
    const char16_t* id;
    int number;
  } kBound[] = {{u"status_hp", kHp}, {u"status_skill", kSp}, {u"na", kNa}, {u"sa", kSa}, {u"sb", kSb}, {u"am", kAm}};
  for (const auto& b : kBound) SVGLayer2_bind(frame, b.id, uint32_t(b.number), Quiet);
}

namespace {

// Maps 0..100 to a width that keeps 90 units at zero: for a rectangle 490 wide, 0 gives 90, 50
// gives 400 * 50 / 100 + 90 = 290, and 100 gives 490. The value is not clamped, so the script has
// to keep it in range.
void SetGauge(int number, const float rect[4], int value) {
  FrameLayer* frame = bs().frame;
  XmlNode* element = SVGLayer2_getElement(frame, uint32_t(number));
  if (!element) return;
  float width = (rect[2] - rect[0] - 90.0f) * float(value) / 100.0f + 90.0f;
  XmlNode_setFloat(element, u"width", width);
  // The source rectangle gets the same width as the element and the full original height, which
  // keeps the picture at its own scale.
  XmlNode_setAttr(element, u"m:srcrect", Fmt_String(u"0 0 %f %f", double(width), double(rect[3] - rect[1])).c_str());
  SVGLayer2_rebuildElement(frame, element);
}

void SetHref(int number, const std::u16string& href) {
  FrameLayer* frame = bs().frame;
  XmlNode* element = SVGLayer2_getElement(frame, uint32_t(number));
  if (!element) return;
  XmlNode_setAttr(element, u"xlink:href", href.c_str());
  SVGLayer2_rebuildElement(frame, element);
}

}  // namespace

// Polls the six variables. `names`, `last` and the switch cases share one index, so they must be
// changed together. Returns 0 whether or not anything changed.
int BattleStatus_update() {
  BattleState& s = bs();
  if (!s.present || !s.frame) return 0;
  const char16_t* const names[6] = {u"hp0", u"sp0", u"na0", u"sa0", u"sb0", u"am"};
  for (int i = 0; i < 6; ++i) {
    int value = VarneSystem_getVar(names[i]);
    if (value == s.last[i]) continue;
    // Stored before the write, so an element missing from the document is not tried again until
    // its value changes.
    s.last[i] = value;
    switch (i) {
      case 0: SetGauge(kHp, s.hp, value); break;
      case 1: SetGauge(kSp, s.sp, value); break;
      // A value with no key in the table leaves just "#" as the reference.
      case 2: SetHref(kNa, std::u16string(u"#") + SkillPage_charaKey(value)); break;
      case 3:
      case 4: SetHref(i == 3 ? kSa : kSb, kStateIcons[value >= 0 && value <= 5 ? value : 0]); break;
      case 5:
        SetHref(kAm, kSkillNames[value >= 0 && value <= 7 ? value : 0]);
        // Takes the animation back to its start, so a newly chosen skill name plays from the
        // beginning.
        SVGLayer2_seekElement(s.frame, kAm, 0);
        break;
    }
  }
  return 0;
}

// The pointer is stored even for a document without a status, hence the test of `present`.
FrameLayer* BattleStatus_frame() { return bs().present ? bs().frame : nullptr; }

void SkillBattle_resetForTests() {
  sk() = SkillState{};
  bs() = BattleState{};
}
