// Index: the registry and the shown list; record accessors; motion variables; pictures; the
// char and charclear tags; the character layer class and its moves; save and load.
#include "adv/stage/chara.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "adv/tag/chara_commands.h"
#include "adv/stage/chara_record.h"
#include "adv/stage/emotion.h"
#include "adv/stage/layer_camera.h"
#include "adv/stage/layer_tags.h"
#include "adv/stage/media_path.h"
#include "adv/tag/scenario_tag.h"
#include "adv/stage/scene_layer.h"
#include "adv/message/scene_root.h"
#include "adv/tag/tag_parser.h"
#include "adv/stage/tween3.h"
#include "adv/message/word_balloon.h"
#include "base/files.h"
#include "format/bin_io.h"
#include "format/format_io.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "resource/font_list.h"
#include "scene/frame_layer.h"
#include "stream/stream_forms.h"
#include "svg/color_value.h"
#include "svg/value_parse.h"
#include "system/config.h"
#include "system/setup.h"
#include "system/varne_system.h"

namespace {

// Compared with the camera number of a tag's container in Chara_parsePosition; only a container on
// this camera takes a camera-relative position.
constexpr int kSceneCamera = 3;
constexpr int kPictureKind = 3;  // the character-picture media kind of the folder sets
// The distance of the slide on entering and leaving, in the units of a layer position.
// Chara_emitLayer adds it against the direction of travel and Chara_emitClear passes it negated to
// add it along that direction.
constexpr float kEnterShift = 100;
constexpr const char16_t* kCharaFolder = u"data\\picture\\chara\\";

// One stage place. The index in kPlaces is the slot number that records keep in place and that
// CHARA_CMD_MOVE_PLACE passes, so reordering the table changes what a stored or sent number means.
// The table needs CHARA_PLACE_COUNT filled entries, because Chara_findPlace reads the name of each
// one.
struct Place {
  const char16_t* name;
  int x, y, z;
  double scale;
};

// The stage places; y is the logical screen height (placeHeight) added to the y here.
constexpr Place kPlaces[CHARA_PLACE_COUNT] = {
    {u"LO", -400, 0, 6, 1},  {u"L", 200, 0, 2, 1},     {u"C", 400, 0, 0, 1},     {u"R", 600, 0, 4, 1},
    {u"RO", 1200, 0, 8, 1},  {u"LBO", -400, 0, 16, 1}, {u"LB", 200, 0, 12, 1},   {u"CB", 400, 0, 10, 1},
    {u"RB", 600, 0, 14, 1},  {u"RBO", 1200, 0, 18, 1}, {u"LFO", -400, 0, -4, 1}, {u"LF", 200, 0, -8, 1},
    {u"CF", 400, 0, -10, 1}, {u"RF", 600, 0, -6, 1},   {u"RFO", 1200, 0, -2, 1}};

// The state shared by all functions here. The shown list, the pending move and the callers refer
// to a character by its index in records, which holds until the whole registry is cleared, since
// no record is removed alone.
struct CharaState {
  std::vector<std::unique_ptr<CharaRecord>> records;  // creation order; the index is the position
  // Indexes into records, with no duplicates when filled through Chara_touch, which also keeps it
  // within CHARA_SHOWN_MAX.
  std::vector<int> shown;                              // oldest first
  std::u16string balloonChara;
  // The pending move: commands fill these one at a time and CHARA_CMD_MOVE_GO uses them together.
  // They keep their values afterwards, so a later move reuses whatever is not set again. The time
  // is in milliseconds.
  int moveChara = -1, movePlace = 0, moveAccel = 0, moveTime = 0;
  int placeHeight = 0;  // the logical screen height, added to every place's y
  bool placesReady = false;
  bool registered = false;
};

// A function-local static is built at the first call, so the state exists for whichever caller
// comes first.
CharaState& state() {
  static CharaState s;
  return s;
}

// Gives null for any index outside the registry, which lets the accessors below take the -1 of a
// failed lookup and answer with a default or do nothing.
CharaRecord* rec(int index) { return Chara_get(index); }

const char16_t* attr(const XmlNode* node, const char16_t* name) { return XmlNode_getAttr(node, name); }
// Reads an attribute that has two spellings: a wins when it has text, otherwise b is returned,
// even if empty. Callers test the first character, so they count on attr giving an empty string
// rather than null.
const char16_t* either(const XmlNode* node, const char16_t* a, const char16_t* b) {
  const char16_t* text = attr(node, a);
  return *text ? text : attr(node, b);
}
bool blank(const char16_t* text) { return !text || !*text; }
// Compares without regard to case and takes null as an empty string.
bool is(const char16_t* a, const char16_t* b) { return U16_IEquals(a ? a : u"", b); }

void copy3(float out[3], const float in[3]) { std::memcpy(out, in, 3 * sizeof(float)); }

// The place table's y values take the logical screen height once.
void preparePlaces() {
  // The height is kept apart from the constant table, so every reader of a place's y must call
  // this first and add placeHeight itself. With a height of 720, a table y of 0 becomes 720.
  CharaState& s = state();
  if (s.placesReady) return;
  int width = 0, height = 0;
  Screen_getLogicalSize(&width, &height);
  s.placeHeight = height;
  s.placesReady = true;
}

// The running additional story's character roots that hold the name: its folder
// "data\picture\chara\", then its archive "data\picture.lib|chara|".
std::vector<std::u16string> storyRoots(const char16_t* name) {
  std::vector<std::u16string> roots;
  std::u16string folder;
  // The folder root needs a directory of that name, while the archive root below also accepts a
  // plain file. The order of the pushes is the order of the search.
  if (MediaPath_storyFolder(kCharaFolder, &folder) && Dir_Exists((folder + name).c_str())) roots.push_back(folder);
  if (MediaPath_storyFolder(u"data\\picture.lib|chara|", &folder) &&
      (Dir_Exists((folder + name).c_str()) || File_Exists((folder + name).c_str())))
    roots.push_back(folder);
  return roots;
}

bool storyHolds(const char16_t* name) { return !storyRoots(name).empty(); }

// Whether the character-picture folders of a product hold the name.
bool productHolds(const char16_t* product, const char16_t* name) {
  std::u16string folder;
  // A product whose folder can't be had, or is empty, counts as not holding the name; without the
  // empty test the name would be looked up relative to the working directory.
  if (!Setup_productFolder(product, kPictureKind, &folder) || folder.empty()) return false;
  return Dir_Exists((folder + name).c_str());
}

// Chooses the source that a new record is bound to. Outside another story it is the current
// folder. Inside one, the story's own pictures come first as "AS", then the current product if it
// holds the name, then the other products from the last to the first.
std::u16string sourceFor(const char16_t* name) {
  if (!VarneSystem_inAnotherStory()) return Setup_currentFolder() ? Setup_currentFolder() : u"";
  if (storyHolds(name)) return u"AS";
  std::u16string product = Setup_currentFolder() ? Setup_currentFolder() : u"";
  // The search runs only when the current folder is a known product that lacks the name. If no
  // other product has it either, the current folder is still returned, so the record always gets a
  // source to start from.
  if (Setup_findProduct(product.c_str()) >= 0 && !productHolds(product.c_str(), name))
    for (int i = Setup_getProductCount() - 1; i >= 0; --i)
      if (productHolds(Setup_getProductName(i), name)) return Setup_getProductName(i);
  return product;
}

// The roots of a source's character pictures: its default folder, then its linked installation's.
void addRoots(const char16_t* source, std::vector<std::u16string>* roots) {
  std::u16string folder;
  Setup_defaultFolder(source, kPictureKind, &folder);
  if (!folder.empty()) roots->push_back(folder);
  // Emptied so that the default folder found above can't be pushed a second time if the next call
  // succeeds without writing a folder.
  folder.clear();
  if (Setup_productFolder(source, kPictureKind, &folder) && !folder.empty()) roots->push_back(folder);
}

// Formats with six decimals, so 0.5 becomes "0.500000"; layer properties and motion strings take
// their numbers in this form.
std::u16string fmtF(float v) { return Fmt_String(u"%f", double(v)); }

// A wipe-src wins over a mask-src. A mask alone is rewritten as a wipe: mask-src='a.png' gives
// "mask?src=a.png".
std::u16string wipeOf(const XmlNode* node) {
  const char16_t* mask = attr(node, u"mask-src");
  const char16_t* wipe = attr(node, u"wipe-src");
  if (*mask && !*wipe) return Fmt_String(u"mask?src=%s", mask);
  return wipe;
}

// Shifts a position opposite to a direction numbered as in Chara_parseDirection: 0 left, 1 right,
// 2 up, 3 down. For left and 100, x grows by 100, which is the starting point of a leftward slide;
// a negative amount gives the end point of one. Any other value, such as -1, leaves the position
// alone.
void moveAgainst(float position[3], int direction, float amount) {
  switch (direction) {
    case 0: position[0] += amount; break;
    case 1: position[0] -= amount; break;
    case 2: position[1] += amount; break;
    case 3: position[1] -= amount; break;
    default: break;
  }
}

// Closes what VarneSystem_markCharaEffect opened in a tag handler. The marks stay while effects
// are being skipped. The handlers call it last, after all their layer tags are out.
void finishEffect() {
  if (!VarneSystem_isEffectSkip()) VarneSystem_clearEffectMarks();
}

// ---- the character layer class ----

struct CharaSystemData {
  FrameLayer* container = nullptr;  // the creator's reference stays with the tree
};

// Passes the class name along with the layer, so the name must match the one in registerClass.
CharaSystemData* systemData(FrameLayer* layer) {
  return static_cast<CharaSystemData*>(FrameLayer_classData(layer, u"VARNESYSTEM_CHARA"));
}

// Gives the layer its private data and the one container in which the character layers live. The
// container starts visible and enabled; if it can't be created the layer still succeeds and
// CharaSystem_container answers null.
int onCreate(FrameLayer* layer) {
  auto* data = new CharaSystemData;
  layer->data = data;
  data->container = LayerContainer_create(layer, 0);
  if (data->container) {
    FrameLayer_SetVisible(data->container, 1);
    FrameLayer_SetEnable(data->container, 1);
  }
  return 1;
}

// Frees only the private data, because the container belongs to the layer tree. The pointer is
// nulled so that nothing later reads the freed block.
void onDestroy(FrameLayer* layer) {
  delete systemData(layer);
  layer->data = nullptr;
}

// Carries out the pending move: it frees the target place, updates the record and then emits the
// layer tag. With place 1, a height of 720, acceleration 2 and a time of 1500, the tag gets
// position '200 720 2', accel -1 and time 1.5.
void emitMove(FrameLayer* layer) {
  CharaState& s = state();
  int index = s.moveChara;
  CharaRecord* r = rec(index);
  // An unset or stale character index, or a place outside the table, makes the move do nothing;
  // the range test must come before kPlaces is indexed.
  if (!r || s.movePlace < 0 || s.movePlace >= CHARA_PLACE_COUNT) return;
  preparePlaces();
  int holder = Chara_atPlace(s.movePlace);
  // Another character standing there is cleared first. The moving one may itself be the holder and
  // must not be cleared.
  if (holder >= 0 && holder != index) {
    // Chara_emitClear reads its time from a node, so a temporary one carries the 0.35 seconds;
    // without it the default of 0.5 would apply. This function owns the node and deletes it after
    // the call.
    XmlNode* timing = Tag_format(u"<layer time='0.35'>");
    Chara_emitClear(layer, holder, -1, timing);
    XmlNode_delete(timing);
  }
  const Place& p = kPlaces[s.movePlace];
  int y = p.y + s.placeHeight;
  // The record is updated together with the tag, so that Chara_atPlace and the next char tag start
  // from the new place and not from the old one.
  r->place = s.movePlace;
  r->position[0] = float(p.x), r->position[1] = float(y), r->position[2] = float(p.z);
  // Command values 2 and 3 become -1 and 1, the values that entering and leaving characters use;
  // everything else is 0.
  int accel = s.moveAccel == 2 ? -1 : s.moveAccel == 3 ? 1 : 0;
  tag(u"<layer parent='chara' id='%s' position='%d %d %d' scale='%f' accel='%d' time='%f'>", r->name.c_str(), p.x, y,
      p.z, p.scale, accel, double(s.moveTime) / 1000.0);
  // Names no id, so it addresses the character container as a whole and not just the layer that
  // moved.
  tag(u"<layerwait parent='chara'>");
}

// The move commands only store their value and can come in any order, but CHARA_CMD_MOVE_GO must
// come last because it acts on what is stored at that moment. Unknown commands are ignored.
intptr_t onCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM) {
  CharaState& s = state();
  int value = static_cast<int>(wparam);
  switch (command) {
    case CHARA_CMD_SCRIPT_104:
      // What this command should clear is open: it names a character but clears nothing.
      DebugLog(u"VARNESYSTEM_CHARA: command 104 (%d) clears nothing\n", value);
      return 0;
    case CHARA_CMD_MOVE_CHARA: s.moveChara = value; return 0;
    case CHARA_CMD_MOVE_PLACE: s.movePlace = value; return 0;
    case CHARA_CMD_MOVE_ACCEL: s.moveAccel = value; return 0;
    case CHARA_CMD_MOVE_TIME: s.moveTime = value; return 0;
    case CHARA_CMD_MOVE_GO: emitMove(layer); return 0;
    default: return 0;
  }
}

void registerClass() {
  CharaState& s = state();
  // The flag alone isn't enough: the class is looked up as well, so it is registered again if the
  // class table no longer has it.
  if (s.registered && FrameLayer_findClass(u"VARNESYSTEM_CHARA")) return;
  LayerContainer_registerClass();
  FrameLayerClass cls{};
  // sizeof counts bytes and includes the terminating null of the literal, so the whole name is
  // copied with its end.
  std::memcpy(cls.name, u"VARNESYSTEM_CHARA", sizeof(u"VARNESYSTEM_CHARA"));
  cls.onCreate = onCreate;
  cls.onDestroy = onDestroy;
  cls.onCommand = onCommand;
  FrameLayer_registerClass(&cls);
  s.registered = true;
  preparePlaces();
}

}  // namespace

// ---- the registry ----

void Chara_init() { Chara_clearAll(); }
// Leaves an empty registry, the same state as Chara_init, so the registry can be used again
// afterwards.
void Chara_free() { Chara_clearAll(); }

// Both lists must go together, since the shown list holds indexes into the records. Every
// CharaRecord pointer and index held by a caller is dead after this. The balloon character, the
// pending move and the screen height are kept.
void Chara_clearAll() {
  CharaState& s = state();
  s.records.clear();
  s.shown.clear();
}

// Looks a name up without regard to case and never creates a record, which makes it the right call
// for queries and clearing; Chara_find adds the character when it is missing.
int Chara_findExisting(const char16_t* name) {
  if (blank(name)) return -1;
  CharaState& s = state();
  std::u16string_view want(name);  // measured once: every balloon and icon asks on every frame
  for (size_t i = 0; i < s.records.size(); ++i)
    if (const CharaRecord* r = s.records[i].get(); r && U16_IEquals(r->name, want)) return int(i);
  return -1;
}

// Finds or creates. The source is chosen once, when the record is made, so a later change of the
// current folder doesn't move an existing character. Gives -1 for a blank name or when the record
// can't be made.
int Chara_find(const char16_t* name) {
  if (blank(name)) return -1;
  int found = Chara_findExisting(name);
  if (found >= 0) return found;
  CharaRecord* record = CharaRecord_new(sourceFor(name).c_str(), name);
  if (!record) return -1;
  CharaState& s = state();
  // Taken before the record is added, so it equals the position the record is about to get.
  record->index = int(s.records.size());
  s.records.emplace_back(record);
  return record->index;
}

int Chara_count() { return int(state().records.size()); }

// The registry owns the record, so the pointer is only borrowed: it ends with Chara_clearAll or
// Chara_load.
CharaRecord* Chara_get(int index) {
  CharaState& s = state();
  return index >= 0 && index < int(s.records.size()) ? s.records[size_t(index)].get() : nullptr;
}

// Makes the character the newest one shown. Touching 0 in the list 0, 1, 2 gives 1, 2, 0. A new
// index in a full list pushes out the oldest entry, while moving one already present never does.
void Chara_touch(int index) {
  if (!rec(index)) return;
  std::vector<int>& shown = state().shown;
  auto at = std::find(shown.begin(), shown.end(), index);
  if (at != shown.end()) shown.erase(at);
  else if (shown.size() >= CHARA_SHOWN_MAX) shown.erase(shown.begin());
  shown.push_back(index);
}

// The position in the shown list, 0 for the oldest; -1 doubles as the test for a character that is
// not shown.
int Chara_shownIndex(int index) {
  std::vector<int>& shown = state().shown;
  auto at = std::find(shown.begin(), shown.end(), index);
  return at == shown.end() ? -1 : int(at - shown.begin());
}

int Chara_shownCount() { return int(state().shown.size()); }

// Takes -1 as the order to empty the whole list. The record stays, with its place, dress and
// offsets, for the character's next entrance.
void Chara_unshow(int index) {
  std::vector<int>& shown = state().shown;
  if (index == -1) shown.clear();
  else shown.erase(std::remove(shown.begin(), shown.end(), index), shown.end());
}

// Looks only through shown characters, since a record keeps its place after the character has
// left. Such a leftover place doesn't count as occupied. If several share a slot, the one shown
// longest is returned.
int Chara_atPlace(int slot) {
  if (slot < 0) return -1;
  for (int index : state().shown)
    if (CharaRecord* r = rec(index); r && r->place == slot) return index;
  return -1;
}

// Several records may share a balloon name, so only a shown character matches; among those the
// lowest index wins.
int Chara_findByBalloonName(const char16_t* name) {
  if (blank(name)) return -1;
  CharaState& s = state();
  for (size_t i = 0; i < s.records.size(); ++i)
    if (U16_IEquals(s.records[i]->balloonName, name) && Chara_shownIndex(int(i)) >= 0) return int(i);
  return -1;
}

// ---- fields ----

std::u16string Chara_getName(int index) { return rec(index) ? rec(index)->name : u""; }
std::u16string Chara_getDress(int index) { return rec(index) ? rec(index)->dress : u""; }
std::u16string Chara_getExpression(int index) { return rec(index) ? rec(index)->expression : u""; }

// A blank value is ignored here and in the other text setters below. The char tag relies on this:
// it passes every attribute on, and one that is missing leaves the earlier setting in place.
void Chara_setDress(int index, const char16_t* dress) {
  if (CharaRecord* r = rec(index); r && !blank(dress)) r->dress = dress;
}

void Chara_setExpression(int index, const char16_t* expression) {
  CharaRecord* r = rec(index);
  if (!r || blank(expression)) return;
  std::u16string e = expression;
  // A trailing "_f" is dropped before storing, so "smile_f" is kept as "smile". The test is
  // case-sensitive, and the size check keeps the subtraction from wrapping on shorter text.
  if (e.size() >= 2 && e.compare(e.size() - 2, 2, u"_f") == 0) e.resize(e.size() - 2);
  r->expression = e;
}

int Chara_getPlace(int index) { return rec(index) ? rec(index)->place : -1; }
void Chara_setPlace(int index, int place) {
  if (CharaRecord* r = rec(index)) r->place = place;
}

void Chara_getPosition(int index, float out[3]) {
  if (CharaRecord* r = rec(index)) copy3(out, r->position);
  else out[0] = out[1] = out[2] = 0;
}
void Chara_setPosition(int index, const float position[3]) {
  if (CharaRecord* r = rec(index)) copy3(r->position, position);
}

void Chara_getBalloonOffset(int index, float out[3]) {
  if (CharaRecord* r = rec(index)) copy3(out, r->balloonOffset);
  else out[0] = out[1] = out[2] = 0;
}
// Besides storing the offset, hands x and y on to the character's word balloons, so those already
// on display follow; z is kept in the record only.
void Chara_setBalloonOffset(int index, const float offset[3]) {
  CharaRecord* r = rec(index);
  if (!r) return;
  copy3(r->balloonOffset, offset);
  WordBalloonList_forward(index, offset[0], offset[1]);
}

void Chara_getEmotionOffset(int index, float out[3]) {
  if (CharaRecord* r = rec(index)) copy3(out, r->emotionOffset);
  else out[0] = out[1] = out[2] = 0;
}
void Chara_setEmotionOffset(int index, const float offset[3]) {
  if (CharaRecord* r = rec(index)) copy3(r->emotionOffset, offset);
}

std::u16string Chara_getEmotionSrc(int index) { return rec(index) ? rec(index)->emotionSrc : u""; }
void Chara_setEmotionSrc(int index, const char16_t* src) {
  if (CharaRecord* r = rec(index); r && !blank(src)) r->emotionSrc = src;
}
int Chara_getEmotionType(int index) { return rec(index) ? rec(index)->emotionMode : 0; }
void Chara_setEmotionType(int index, int type) {
  // The value -1 stands for no choice and keeps the present mode.
  if (CharaRecord* r = rec(index); r && type != -1) r->emotionMode = type;
}
float Chara_getOpacity(int index) { return rec(index) ? rec(index)->opacity : 0; }
void Chara_setOpacity(int index, float opacity) {
  if (CharaRecord* r = rec(index)) r->opacity = opacity;
}
std::u16string Chara_getBalloonSrc(int index) { return rec(index) ? rec(index)->balloonSrc : u""; }
void Chara_setBalloonSrc(int index, const char16_t* src) {
  if (CharaRecord* r = rec(index); r && !blank(src)) r->balloonSrc = src;
}
std::u16string Chara_getBalloonTextColorName(int index) { return rec(index) ? rec(index)->balloonTextColor : u""; }
void Chara_setBalloonTextColor(int index, const char16_t* name) {
  CharaRecord* r = rec(index);
  if (!r || blank(name)) return;
  // The word "normal" clears the colour, which brings back the configured text colour in
  // Chara_getBalloonTextColor. An empty value can't do that, because blanks are ignored.
  r->balloonTextColor = is(name, u"normal") ? u"" : name;
}
// Resolved at each call and not when set. An empty colour, or a name that doesn't parse to a plain
// colour value, falls back to the configuration, so a change of the configured colour shows up for
// those characters.
uint32_t Chara_getBalloonTextColor(int index) {
  CharaRecord* r = rec(index);
  uint32_t argb = 0;
  if (r && !r->balloonTextColor.empty() && Color_parse(r->balloonTextColor.c_str(), &argb) == COLOR_VALUE) return argb;
  return Config_getWbTextColor();
}
void Chara_setBalloonName(int index, const char16_t* name) {
  if (CharaRecord* r = rec(index); r && !blank(name)) r->balloonName = name;
}
void Chara_setBalloonCamera(int index, const char16_t* cameraName) {
  CharaRecord* r = rec(index);
  if (!r || blank(cameraName)) return;
  int camera = CameraList_find(cameraName);
  // An unknown camera name selects camera 0 and does not keep the previous one.
  r->balloonCamera = camera < 0 ? 0 : camera;
}
int Chara_getBalloonCamera(int index) { return rec(index) ? rec(index)->balloonCamera : 0; }
void Chara_setBalloonArt(int index, const char16_t* art) {
  if (CharaRecord* r = rec(index); r && !blank(art)) r->balloonArt = art;
}
std::u16string Chara_getBalloonArt(int index) { return rec(index) ? rec(index)->balloonArt : u""; }
void Chara_setMessageType(int index, int type) {
  if (CharaRecord* r = rec(index)) r->messageType = type;
}
int Chara_getMessageType(int index) { return rec(index) ? rec(index)->messageType : 0; }
void Chara_setMessageDir(int index, int direction) {
  if (CharaRecord* r = rec(index)) r->messageDir = direction;
}
int Chara_getMessageDir(int index) { return rec(index) ? rec(index)->messageDir : 0; }

std::u16string Chara_getBalloonFace(int index) {
  const char16_t* face = FontList_variantFace(Chara_getMessageDir(index) == 1 ? 1 : 0);
  return face ? face : u"";
}

void Chara_setFilter(int index, const char16_t* filter) {
  CharaRecord* r = rec(index);
  if (!r || blank(filter)) return;
  // As with the colour, a word is needed to clear the setting: "none" empties the filter, while a
  // blank value leaves it.
  r->filter = is(filter, u"none") ? u"" : filter;
}
std::u16string Chara_getFilter(int index) { return rec(index) ? rec(index)->filter : u""; }

// Only "normal" gives 1; any other text, even empty, gives 0. Callers therefore check for an empty
// attribute first, or a missing one would reset the type.
int Chara_textModeOf(const char16_t* value) { return is(value, u"normal") ? 1 : 0; }

// Gives 0 for horizontal, 1 for vertical and -1 for anything else, which callers take as the sign
// to keep the present direction.
int Chara_textDirOf(const char16_t* value) {
  if (is(value, u"h") || is(value, u"horizontal")) return 0;
  if (is(value, u"v") || is(value, u"vertical")) return 1;
  return -1;
}

// Hides the icon before showing it again, so that a new picture or mode replaces the one on
// display. With an empty source or "none" it stays hidden.
void Chara_refreshEmotion(int index) {
  CharaRecord* r = rec(index);
  if (!r) return;
  std::u16string name = r->name;
  Emotion_hide(name.c_str());
  if (!r->emotionSrc.empty() && !is(r->emotionSrc.c_str(), u"none")) Emotion_show(name.c_str());
}

// Sets one record property by its layer property name and refreshes the balloon or icon that
// depends on it. True means that the name was recognised, even if a blank or unknown value changed
// nothing; false lets the caller treat the name as something else.
bool Chara_setLayerProperty(int index, const char16_t* name, const char16_t* value) {
  CharaRecord* r = rec(index);
  if (!r || !name) return false;
  if (!value) value = u"";
  // An offset's x and y from the value (numbers left out are 0), its z kept.
  auto offset2 = [&](const float current[3], float out[3]) {
    copy3(out, current);
    ValueParse_vec2(value, &out[0], &out[1]);
  };
  float offset[3];
  if (is(name, u"em-src")) {
    Chara_setEmotionSrc(index, value);
    Chara_refreshEmotion(index);
  } else if (is(name, u"em-pos")) {
    // The value goes through the record's offset to keep z: with a stored offset of 5, 6, 7, the
    // value "10 20" gives 10, 20, 7. The icon on display is then told separately, as the setter
    // only stores.
    offset2(r->emotionOffset, offset);
    Chara_setEmotionOffset(index, offset);
    Emotion_setOffset(index, offset);
  } else if (is(name, u"em-type")) {
    Chara_setEmotionType(index, Emotion_modeFromName(value));
    Chara_refreshEmotion(index);
  } else if (is(name, u"wb-pos")) {
    offset2(r->balloonOffset, offset);
    Chara_setBalloonOffset(index, offset);
  } else if (is(name, u"wb-name")) {
    Chara_setBalloonName(index, value);
  } else if (is(name, u"wb-char")) {
    Chara_setBalloonArtAndShow(index, value);
  } else if (is(name, u"wb-src")) {
    Chara_setBalloonSrcAndShow(index, value);
  } else if (is(name, u"wb-textcolor")) {
    Chara_setBalloonTextColor(index, value);
  } else if (is(name, u"wb-camera")) {
    Chara_setBalloonCamera(index, value);
    WordBalloonList_showAll(index);
  } else if (is(name, u"msg-type")) {
    if (*value) Chara_setMessageType(index, Chara_textModeOf(value));
  } else if (is(name, u"msg-dir")) {
    if (int dir = Chara_textDirOf(value); dir >= 0) Chara_setMessageDir(index, dir);
  } else {
    return false;
  }
  return true;
}

void Chara_setBalloonArtAndShow(int index, const char16_t* art) {
  Chara_setBalloonArt(index, art);
  WordBalloonList_showAll(index);
}
void Chara_setBalloonSrcAndShow(int index, const char16_t* src) {
  Chara_setBalloonSrc(index, src);
  WordBalloonList_showAll(index);
}

// ---- motion variables ----

void Chara_copyMotionParams(int index, tagVariables* out) {
  // Adds clones to the target, replacing entries of the same name and leaving its others. Both
  // sets are locked in one step, which avoids a deadlock with a thread that takes them in the
  // other order.
  CharaRecord* r = rec(index);
  if (!r || !r->motion || !out) return;
  std::scoped_lock guard(r->motion->lock, out->lock);
  for (const auto& [name, value] : r->motion->members) out->members[name].reset(value->clone());
}

// Gives a number as text with six decimals, so 1 reads "1.000000". A missing variable and one of
// another type both give an empty string.
std::u16string Chara_getMotionString(int index, const char16_t* name) {
  CharaRecord* r = rec(index);
  if (!r || !r->motion || blank(name)) return u"";
  std::lock_guard<std::recursive_mutex> guard(r->motion->lock);
  const json::Value* v = r->motion->find(name);
  if (v && v->type == json::kString) return static_cast<const json::StringValue*>(v)->value;
  if (v && v->type == json::kNumber) return fmtF(static_cast<const json::NumberValue*>(v)->value);
  return u"";
}

// Changes only a variable that the motion already has; an unknown name is dropped, not added. The
// value object is replaced, so a variable may change from string to number.
void Chara_setMotionNumber(int index, const char16_t* name, float value) {
  CharaRecord* r = rec(index);
  if (!r || !r->motion || blank(name)) return;
  std::lock_guard<std::recursive_mutex> guard(r->motion->lock);
  auto at = r->motion->members.find(std::u16string_view(name));
  if (at != r->motion->members.end()) at->second.reset(new json::NumberValue(value));
}

void Chara_setMotionString(int index, const char16_t* name, const char16_t* value) {
  CharaRecord* r = rec(index);
  if (!r || !r->motion || blank(name)) return;
  std::lock_guard<std::recursive_mutex> guard(r->motion->lock);
  auto at = r->motion->members.find(std::u16string_view(name));
  if (at != r->motion->members.end()) at->second.reset(new json::StringValue(value ? value : u""));
}

// Copies the values under their own lock and releases it before the setters take the record's
// lock, so this function doesn't hold both at once. Values that are neither number nor string are
// passed over.
void Chara_applyMotion(int index, const tagVariables* variables) {
  if (!variables) return;
  std::vector<std::pair<std::u16string, std::unique_ptr<json::Value>>> values;
  {
    std::lock_guard<std::recursive_mutex> guard(const_cast<tagVariables*>(variables)->lock);
    for (const auto& [name, value] : variables->members) values.emplace_back(name, value->clone());
  }
  for (auto& [name, value] : values) {
    if (value->type == json::kNumber)
      Chara_setMotionNumber(index, name.c_str(), static_cast<json::NumberValue*>(value.get())->value);
    else if (value->type == json::kString)
      Chara_setMotionString(index, name.c_str(), static_cast<json::StringValue*>(value.get())->value.c_str());
  }
}

// Stores the values in the record first, so that they are kept even when the character has no
// layer; only with a layer are the numbers also set as layer properties. Strings reach the record
// alone.
void Chara_applyTimeline(int index, const tagVariables* variables) {
  CharaRecord* r = rec(index);
  if (!r || !variables) return;
  Chara_applyMotion(index, variables);
  FrameLayer* container = CharaSystem_get();
  int at = container ? LayerContainer_findLayer(container, r->name.c_str()) : -1;
  if (at < 0) return;
  std::lock_guard<std::recursive_mutex> guard(const_cast<tagVariables*>(variables)->lock);
  for (const auto& [name, value] : variables->members)
    if (value->type == json::kNumber) {
      float number = static_cast<const json::NumberValue*>(value.get())->value;
      DebugLog(u"%s : %f\r\n", name.c_str(), double(number));
      SceneLayer_setPropertyAt(container, at, name.c_str(), fmtF(number).c_str());
    }
}

std::u16string Chara_getWordBalloonChara() { return state().balloonChara; }
void Chara_setWordBalloonChara(const char16_t* name) { state().balloonChara = name ? name : u""; }

// ---- pictures ----

bool Chara_probePicture(const char16_t* root, const char16_t* name, const char16_t* dress,
                        const char16_t* expression, std::u16string* out) {
  // The order is the priority: with both an svg and a png of the same expression, the svg is
  // taken.
  static constexpr const char16_t* kExtensions[] = {u"svg", u"png", u"csv", u"mgf", u"jpg", u"bmp"};
  // Lays the path out as root, name, dress and expression, for instance
  // "root\name\dress\smile.svg". The root must end with its own separator, as none is added after
  // it.
  std::u16string base = Fmt_String(u"%s%s\\%s\\%s.", root, name, dress, expression);
  for (const char16_t* ext : kExtensions) {
    std::u16string path = base + ext;
    if (File_Exists(path.c_str())) {
      *out = path;
      return true;
    }
  }
  return false;
}

// Searches root by root and, within each, extension by extension. On failure out still receives a
// template address built from the three words, so the return value, not an empty out, tells
// whether a file was found.
bool Chara_resolvePicture(const char16_t* source, const char16_t* name, const char16_t* dress,
                          const char16_t* expression, std::u16string* out) {
  if (!name) name = u"";
  if (!dress) dress = u"";
  if (!expression) expression = u"";
  std::u16string own;
  if (!source) {
    // Without a source, the character's own record decides; if it has none, the current folder
    // does. Chara_findExisting is used so that a mere query doesn't register a character.
    CharaRecord* r = rec(Chara_findExisting(name));
    own = r ? r->folder : (Setup_currentFolder() ? Setup_currentFolder() : u"");
    source = own.c_str();
  }
  // Story pictures come first, then the given source, then all products from the last to the
  // first. The source may be among the products too; its roots are then only probed again.
  std::vector<std::u16string> roots = storyRoots(name);
  addRoots(source, &roots);
  for (int i = Setup_getProductCount() - 1; i >= 0; --i) addRoots(Setup_getProductName(i), &roots);
  for (const std::u16string& root : roots)
    if (Chara_probePicture(root.c_str(), name, dress, expression, out)) return true;
  *out = Fmt_String(u"varne:///data/picture/chara/%s/template.svg?dress=%s&exp=%s", name, dress, expression);
  return false;
}

bool Chara_resolveOwnPicture(int index, std::u16string* out) {
  CharaRecord* r = rec(index);
  if (!r) return false;
  return Chara_resolvePicture(r->folder.c_str(), r->name.c_str(), r->dress.c_str(), r->expression.c_str(), out);
}

// An empty or "none" art is a success with an empty path, so callers must tell "nothing to draw"
// from a missing file by the return value.
bool Chara_resolveWordBalloonArt(int index, std::u16string* out) {
  out->clear();
  CharaRecord* r = rec(index);
  if (!r) return false;
  if (r->balloonArt.empty() || is(r->balloonArt.c_str(), u"none")) return true;
  std::u16string key;
  for (char16_t c : r->name) {
    // The folder key is the leading run of ASCII letters in the name, at most 63 of them: "abc2"
    // gives "abc", and a name that starts with any other character gives an empty key.
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) || key.size() >= 63) break;
    key += c;
  }
  for (const char16_t* ext : {u".svg", u".png"}) {
    std::u16string path = Fmt_String(u".\\data\\picture\\wbchar\\%s\\%s", key.c_str(), r->balloonArt.c_str()) + ext;
    if (File_Exists(path.c_str())) {
      *out = path;
      return true;
    }
  }
  DebugLog(u"WBCHAR error: %s %s\r\n", key.c_str(), r->balloonArt.c_str());
  return false;
}

// Writes the path to out whether or not the file exists; only the return value tells.
static bool hasCharaFile(const char16_t* name, const char16_t* file, const char16_t* ext, std::u16string* out) {
  *out = Fmt_String(u".\\data\\picture\\chara\\%s\\%s%s", name ? name : u"", file ? file : u"", ext);
  return File_Exists(out->c_str());
}
bool Chara_hasTextFile(const char16_t* name, const char16_t* file, std::u16string* out) {
  return hasCharaFile(name, file, u".txt", out);
}
bool Chara_hasSvgFile(const char16_t* name, const char16_t* file, std::u16string* out) {
  return hasCharaFile(name, file, u".svg", out);
}

// ---- tags ----

void Chara_dispatchTag(const XmlNode* node) {
  const char16_t* name = XmlNode_name(node);
  if (is(name, u"char") || is(name, u"char-setup")) Chara_applyCharTag(node);
  else if (is(name, u"charclear")) Chara_applyCharClearTag(node);
}

// The numbers match the cases of moveAgainst. With -1, for missing or unknown text, characters
// enter and leave without a slide.
int Chara_parseDirection(const char16_t* text) {
  if (is(text, u"l") || is(text, u"left")) return 0;
  if (is(text, u"r") || is(text, u"right")) return 1;
  if (is(text, u"u") || is(text, u"up")) return 2;
  if (is(text, u"d") || is(text, u"down")) return 3;
  return -1;
}

// Gives seconds. The attribute tm is in milliseconds and wins over time, so tm='250' gives 0.25;
// with neither, the default is half a second.
float Chara_getTime(const XmlNode* node) {
  const char16_t* tm = attr(node, u"tm");
  if (*tm) {
    int ms = 0;
    Fmt_ScanS(tm, u"%d", &ms);
    return float(ms) / 1000.0f;
  }
  return Tag_getFloat(node, u"time", 0.5f);
}

int Chara_findPlace(const char16_t* name) {
  if (blank(name)) return -1;
  for (int i = 0; i < CHARA_PLACE_COUNT; ++i)
    if (is(name, kPlaces[i].name)) return i;
  return -1;
}

// Sets out to zero before the range test, so a bad slot gives the origin and never leaves the
// caller's array unset.
void Chara_getPlacePosition(int slot, float out[3]) {
  preparePlaces();
  out[0] = out[1] = out[2] = 0;
  if (slot < 0 || slot >= CHARA_PLACE_COUNT) return;
  const Place& p = kPlaces[slot];
  out[0] = float(p.x), out[1] = float(p.y + state().placeHeight), out[2] = float(p.z);
}

// Brings the record up to date with the tag and then has Chara_emitLayer turn it into layer tags.
// The order matters, since Chara_emitLayer reads position, dress, expression and opacity from the
// record and not from local values.
void Chara_applyCharTag(const XmlNode* node) {
  // 1. The source text and the record.
  std::u16string source = attr(node, u"src");
  char16_t name[TAG_WORD_UNITS], expression[TAG_WORD_UNITS], dress[TAG_WORD_UNITS];
  // Without a src the separate attributes are joined in the order that the splitter reads: name,
  // expression, dress. So na='A' ex='B' dr='C' is handled as src='A B C'.
  if (source.empty()) {
    for (const char16_t* word : {either(node, u"na", u"name"), either(node, u"ex", u"exp"), either(node, u"dr", u"dress")})
      if (*word) source += (source.empty() ? u"" : u" ") + std::u16string(word);
  }
  if (!TagParser_splitWordsW(source.c_str(), name, expression, dress) || !*name) return;
  int index = Chara_find(name);
  CharaRecord* r = rec(index);
  if (!r) return;
  // Comes after the last early return, so each mark set here is matched by the finishEffect at the
  // end.
  VarneSystem_markCharaEffect();
  // 2. to 6. The balloon, text and look settings.
  if (const char16_t* pos = either(node, u"wordballoon-pos", u"wb-pos"); *pos) {
    float offset[3];
    // Scanning starts from the stored offset, so numbers left out keep their old values: "10 20"
    // changes x and y but not z.
    copy3(offset, r->balloonOffset);
    Fmt_ScanS(pos, u"%f %f %f", &offset[0], &offset[1], &offset[2]);
    Chara_setBalloonOffset(index, offset);
  }
  Chara_setBalloonSrc(index, either(node, u"wordballoon-src", u"wb-src"));
  Chara_setBalloonTextColor(index, either(node, u"wordballoon-textcolor", u"wb-textcolor"));
  Chara_setBalloonCamera(index, either(node, u"wordballoon-camera", u"wb-camera"));
  Chara_setBalloonName(index, either(node, u"wordballoon-name", u"wb-name"));
  Chara_setBalloonArt(index, attr(node, u"wb-char"));
  if (const char16_t* type = attr(node, u"msg-type"); *type) Chara_setMessageType(index, Chara_textModeOf(type));
  if (int dir = Chara_textDirOf(attr(node, u"msg-dir")); dir >= 0) Chara_setMessageDir(index, dir);
  // Compared with the stored text first, so that repeating the same value doesn't hand it to the
  // model again.
  if (const char16_t* neutral = attr(node, u"emote-neutral"); *neutral && Chara_getMotionString(index, u"emote-neutral") != neutral) {
    // The layer's property setter hands it to the model (against the previous value) and
    // stores it; stored here too for a character without a layer.
    if (FrameLayer* container = CharaSystem_get())
      if (int at = LayerContainer_findLayer(container, name); at >= 0)
        SceneLayer_setPropertyAt(container, at, u"emote-neutral", neutral);
    // Must follow the layer's setter, which compares with the previous value; storing first would
    // make the two look equal.
    Chara_setMotionString(index, u"emote-neutral", neutral);
  }
  if (const char16_t* opacity = attr(node, u"opacity"); *opacity) {
    float value = r->opacity;
    Fmt_ScanS(opacity, u"%f", &value);
    r->opacity = value;
  }
  Chara_setFilter(index, attr(node, u"filter"));
  // 7. The position or the place.
  float position[3];
  copy3(position, r->position);
  // An explicit position wins over a place. Only without one is the place looked up, and a tag
  // that names neither falls back to the place already in the record.
  if (!Chara_parsePosition(node, position)) {
    const char16_t* placeName = either(node, u"pl", u"place");
    int place = *placeName ? Chara_findPlace(placeName) : r->place;
    if (place >= 0 && place < CHARA_PLACE_COUNT) {
      int holder = Chara_atPlace(place);
      // The place is freed before the character takes it. The wait lasts as long as the clear, so
      // the holder has time to leave before the newcomer's tags.
      if (holder >= 0 && holder != index) {
        float time = Chara_getTime(node);
        tag(u"<charclear src='%s' time='%f'>", Chara_getName(holder).c_str(), double(time));
        tag(u"<wait time='%f'>", double(time));
      }
      r->place = place;
      Chara_getPlacePosition(place, position);
    }
  }
  // 8. and 9.
  Chara_setWordBalloonChara(name);
  copy3(r->position, position);
  Chara_setDress(index, dress);
  Chara_setExpression(index, expression);
  Chara_emitLayer(index, node, source.c_str());
  // 10. The emotion icon.
  if (const char16_t* type = attr(node, u"em-type"); *type) Chara_setEmotionType(index, Emotion_modeFromName(type));
  if (const char16_t* pos = attr(node, u"em-pos"); *pos) {
    float offset[3];
    copy3(offset, r->emotionOffset);
    Fmt_ScanS(pos, u"%f %f %f", &offset[0], &offset[1], &offset[2]);
    Chara_setEmotionOffset(index, offset);
  }
  if (const char16_t* src = attr(node, u"em-src"); *src) {
    Chara_setEmotionSrc(index, src);
    Chara_refreshEmotion(index);
  }
  finishEffect();
}

// Emits one tag for a character on stage and two for one that enters: the first creates the layer
// at its starting point, the second carries picture, wipe and movement to the final position. The
// source text is split again to see which words this tag itself gave.
void Chara_emitLayer(int index, const XmlNode* node, const char16_t* source) {
  CharaRecord* r = rec(index);
  if (!r) return;
  int direction = Chara_parseDirection(attr(node, u"dir"));
  int accel = 0;
  Fmt_ScanS(attr(node, u"accel"), u"%d", &accel);
  float time = Chara_getTime(node);
  std::u16string wipe = wipeOf(node);
  const char16_t* fliph = attr(node, u"fliph");
  // A layer cleared by a bare layer-clear tag (a movie, a new game) leaves its character in the
  // shown list: the character enters again rather than keep a layer that is gone.
  if (FrameLayer* container = CharaSystem_get(); container && LayerContainer_findLayer(container, r->name.c_str()) < 0)
    Chara_unshow(index);
  if (Chara_shownIndex(index) < 0) {
    Chara_touch(index);
    int width = 0, height = 0;
    std::u16string picture;
    // The picture's size sets the layer's centre; without a readable picture the screen size
    // stands in. The centre is half the width and the full height, so a picture of 600 by 900 is
    // held at 300, 900, its bottom middle.
    if (!Chara_resolveOwnPicture(index, &picture) || !Layer_getImageSize(picture.c_str(), &width, &height))
      Screen_getLogicalSize(&width, &height);
    float start[3];
    copy3(start, r->position);
    // A character with x 400 entering leftwards starts at 500 and the second tag brings it to 400.
    // With no direction, the start and the end are the same.
    moveAgainst(start, direction, kEnterShift);
    // An entrance with a direction overrides the tag's own accel.
    if (direction >= 0) accel = -1;
    tag(u"<layer parent='chara' id='%s' position='%f %f %f' center='%f %f' fliph='%s' opacity='%f'>", r->name.c_str(),
        double(start[0]), double(start[1]), double(start[2]), width * 0.5, double(height), fliph, double(r->opacity));
  }
  char16_t name[TAG_WORD_UNITS], expression[TAG_WORD_UNITS], dress[TAG_WORD_UNITS];
  TagParser_splitWordsW(source ? source : u"", name, expression, dress);
  std::u16string picturePart;
  // A new picture is requested only if the tag named an expression; otherwise char-src is left out
  // and the tag carries only the other settings. A missing dress is filled from the record.
  if (*expression)
    picturePart = Fmt_String(u" char-src='%s %s %s'", name, expression, *dress ? dress : r->dress.c_str());
  tag(u"<layer parent='chara' type='char' id='%s'%s wipe-src='%s' shake-src='%s' position='%f %f %f' fliph='%s' "
      u"opacity='%f' time='%fs' accel='%d' transition-style='%s'>",
      r->name.c_str(), picturePart.c_str(), wipe.c_str(), attr(node, u"shake-src"), double(r->position[0]),
      double(r->position[1]), double(r->position[2]), fliph, double(r->opacity), double(time), accel,
      attr(node, u"transition-style"));
}

// Emits the clear for one shown character and drops it from the list; for one not shown it does
// nothing, so clearing twice is harmless. The layer argument is unused.
void Chara_emitClear(FrameLayer*, int index, int direction, const XmlNode* node) {
  CharaRecord* r = rec(index);
  if (!r || Chara_shownIndex(index) < 0) return;
  float position[3];
  // Works on a copy, so the exit point doesn't change the record: the character's next entrance
  // still starts from its real position.
  copy3(position, r->position);
  Chara_parsePosition(node, position);
  // The negative amount moves along the direction: leaving leftwards from x 400 ends at 300.
  // Without a direction it stays where it is.
  moveAgainst(position, direction, -kEnterShift);
  int accel = direction >= 0 ? 1 : 0;
  tag(u"<layerclear parent='chara' id='%s' wipe-src='%s' position='%f %f %f' time='%fs' accel='%d' "
      u"transition-style='%s'>",
      r->name.c_str(), wipeOf(node).c_str(), double(position[0]), double(position[1]), double(position[2]),
      double(Chara_getTime(node)), accel, attr(node, u"transition-style"));
  Chara_unshow(index);
  Emotion_hide(r->name.c_str());  // its icon leaves the stage with it
}

void Chara_clearByIndex(int index, int direction, const XmlNode* node) {
  Chara_emitClear(CharaSystem_get(), index, direction, node);
}

void Chara_applyCharClearTag(const XmlNode* node) {
  int direction = Chara_parseDirection(attr(node, u"dir"));
  char16_t name[TAG_WORD_UNITS];
  // Only the name matters when clearing, so the expression and dress are not asked for.
  TagParser_splitWords(attr(node, u"src"), name, nullptr, nullptr);
  const char16_t* who = *name ? name : either(node, u"na", u"name");
  VarneSystem_markCharaEffect();
  int index = Chara_findExisting(who);
  if (index >= 0) Chara_clearByIndex(index, direction, node);
  else
    for (int i = 0; i < Chara_count(); ++i) Chara_clearByIndex(i, direction, node);
  finishEffect();
}

// The icons are hidden while the shown list still tells whose they are; only then is it emptied.
// One tag without an id covers the whole container.
void Chara_emitClearAll() {
  for (int index : state().shown)
    if (CharaRecord* r = rec(index)) Emotion_hide(r->name.c_str());
  Chara_unshow(-1);
  tag(u"<layerclear parent='chara'>");
}

// Applies up to three attributes in turn to the position passed in, and reports whether any of
// them counted. The order matters: a relative position adds to an absolute one, and a camera
// position replaces both. From 400, 720, 0 an r-pos of "10 0 0" gives 410, 720, 0.
bool Chara_parsePosition(const XmlNode* node, float position[3]) {
  bool applied = false;
  if (const char16_t* text = either(node, u"position", u"pos"); *text) {
    ValueParse_vec3Keep(text, &position[0], &position[1], &position[2]);
    applied = true;
  }
  if (const char16_t* text = either(node, u"relative-position", u"r-pos"); *text) {
    float d[3] = {0, 0, 0};
    ValueParse_vec3(text, &d[0], &d[1], &d[2]);
    for (int i = 0; i < 3; ++i) position[i] += d[i];
    applied = true;
  }
  if (const char16_t* text = either(node, u"camera-position", u"c-pos"); *text) {
    // In a container on another camera the attribute is ignored and not reported, so the char tag
    // can still fall back to a place.
    if (Cutin2_getContainerCamera(attr(node, u"parent")) == kSceneCamera) {
      float base[3], d[3] = {0, 0, 0};
      Camera_getPosition(base);
      ValueParse_vec3(text, &d[0], &d[1], &d[2]);
      for (int i = 0; i < 3; ++i) position[i] = base[i] + d[i];
      applied = true;
    }
  }
  return applied;
}

// ---- the layer class ----

FrameLayer* CharaSystem_create(int id, FrameLayer* parent) {
  registerClass();
  return FrameLayer_create(u"VARNESYSTEM_CHARA", id, parent);
}

FrameLayer* CharaSystem_container(FrameLayer* system) {
  CharaSystemData* data = systemData(system);
  return data ? data->container : nullptr;
}

FrameLayer* CharaSystem_get() { return Cutin2_getChara(); }

// Accepts either a layer container or the character layer itself, for which the inner container is
// paused.
void CharaSystem_pause(FrameLayer* layer, int paused) {
  LayerContainer_pause(LayerContainer_is(layer) ? layer : CharaSystem_container(layer), paused);
}

// ---- save ----

void Chara_save(StreamIO* stream) {
  CharaState& s = state();
  StreamBinSink sink(stream);
  Bin_WriteU32(&sink, uint32_t(s.records.size()));
  for (const auto& record : s.records) CharaRecord_write(record.get(), &sink);
  Bin_WriteU32(&sink, uint32_t(s.shown.size()));
  for (int index : s.shown) Bin_WriteU32(&sink, uint32_t(index));
  Emotion_saveAll(stream);
}

// Replaces the whole registry. A failure while reading the records or the shown list leaves both
// empty, not half filled.
bool Chara_load(StreamIO* stream) {
  Chara_clearAll();
  CharaState& s = state();
  StreamBinSource source(stream);
  // A record takes at least its ten string lengths, its numbers and its variables' count.
  constexpr int64_t kSmallestRecord = 10 * 4 + 17 * 4 + 4;
  uint32_t count = 0;
  if (!Bin_ReadU32(&source, &count)) return false;
  int64_t left = source.Remaining();
  // A negative remainder skips the test. The product is formed in 64 bits, since a 32-bit one
  // could overflow and let a huge count pass.
  if (left >= 0 && int64_t(count) * kSmallestRecord > left) {
    DebugLog(u"! Chara_load: %u records do not fit the data\n", count);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    CharaRecord* record = CharaRecord_read(&source);
    if (!record) {
      Chara_clearAll();
      return false;
    }
    // The index isn't taken from the stream: it is the load order, which is why the saved shown
    // indexes still point to the same characters.
    record->index = int(s.records.size());
    s.records.emplace_back(record);
  }
  uint32_t shown = 0;
  // Holds the loaded list to the limit that Chara_touch keeps at run time.
  if (!Bin_ReadU32(&source, &shown) || shown > CHARA_SHOWN_MAX) {
    DebugLog(u"! Chara_load: a shown list of %u is refused\n", shown);
    Chara_clearAll();
    return false;
  }
  for (uint32_t i = 0; i < shown; ++i) {
    uint32_t index = 0;
    if (!Bin_ReadU32(&source, &index)) {
      Chara_clearAll();
      return false;
    }
    s.shown.push_back(int32_t(index));
  }
  return Emotion_loadAll(stream);
}

void Chara_resetForTests() {
  CharaState& s = state();
  s.records.clear();
  s.shown.clear();
  s.balloonChara.clear();
  s.moveChara = -1;
  s.movePlace = s.moveAccel = s.moveTime = 0;
  // Makes the next use of the places read the screen height again. The class registration is left
  // as it is.
  s.placesReady = false;
}

// ---- anchors ----

bool Chara_queryLayerAnchor(const char16_t* name, float position[3], float scale[2]) {
  FrameLayer* root = Cutin2_get();
  if (!root || blank(name)) return false;
  // Read from the layer itself, as its "layer" tag would give them: the position now, the scale
  // target (every frame for every balloon and icon: no tag is built).
  FrameLayer* container = Cutin2_getChara(root);
  // Taken before the lookup and held to the end of the function, so the layer can't change between
  // being found and being read. On failure position and scale are left untouched.
  SceneLayerLock lock;
  SceneLayer* layer = LayerContainer_getLayer(container, LayerContainer_findLayer(container, name));
  if (!layer) return false;
  Tween3_evaluate(&layer->tracks[TRACK_POSITION], Camera_now(), &position[0], &position[1], &position[2]);
  scale[0] = layer->tracks[TRACK_SCALE].to[0];
  scale[1] = layer->tracks[TRACK_SCALE].to[1];
  return true;
}

// Finds the point that the camera of layerSlot shows at the same screen spot where charaCamera
// shows the input point. If both cameras have the same matrices, the point comes back unchanged
// apart from rounding.
void Chara_mapCamera(const float in[3], int charaCamera, int layerSlot, float out[3]) {
  D3DXMATRIX view2, projection2, view1, projection1, vp2, vp1, inverse, m;
  if (!Camera_getMatrices(charaCamera, &view2, &projection2)) {
    copy3(out, in);
    return;
  }
  // Returns the projection first and then the view, the reverse of Camera_getMatrices above;
  // swapping the two would give a wrong result without any error.
  FrameLayer_getCameraMatrices(layerSlot, &projection1, &view1);
  D3DXMatrixMultiply(&vp2, &view2, &projection2);
  D3DXMatrixMultiply(&vp1, &view1, &projection1);
  // A matrix that can't be inverted has no way back from the screen, so the point is passed
  // through unmapped, as it is when the camera has no matrices.
  if (!D3DXMatrixInverse(&inverse, nullptr, &vp1)) {
    copy3(out, in);
    return;
  }
  // Vectors are rows in this library, so the left matrix applies first: forward through the
  // character's camera, then back through the layer's. D3DXVec3TransformCoord also divides by w,
  // which a perspective projection needs.
  D3DXMatrixMultiply(&m, &vp2, &inverse);
  D3DXVECTOR3 v{in[0], in[1], in[2]}, r;
  D3DXVec3TransformCoord(&r, &v, &m);
  out[0] = r.x, out[1] = r.y, out[2] = r.z;
}
