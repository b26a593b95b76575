// Characters: the registry of character records by name (adv/stage/chara_record.h) with the list of
// the characters now shown, the fifteen stage places, the lookup of character pictures and of
// word-balloon art, the tags "char", "char-setup" and "charclear", and the layer class
// "VARNESYSTEM_CHARA" that owns the "chara" container and takes the move commands of the system
// layer. Nothing here draws: character tags become layer and layer-clear tags for the parent
// "chara", issued through `tag`.
//
// Main thread.
#pragma once
#include <cstdint>
#include <string>

struct CharaRecord;
struct FrameLayer;
struct StreamIO;
struct XmlNode;
struct tagVariables;
class BinSource;

inline constexpr int CHARA_SHOWN_MAX = 16;
inline constexpr int CHARA_PLACE_COUNT = 15;

// ---- the registry ------------------------------------------------------------------------------

void Chara_init();
void Chara_free();
void Chara_clearAll();  // every record and the shown list gone (new game, load)
// The index of a name, a new record for a new name; -1 for a null or empty name.
int Chara_find(const char16_t* name);
int Chara_findExisting(const char16_t* name);  // -1 when not registered
int Chara_count();
CharaRecord* Chara_get(int index);  // null outside the registry
void Chara_touch(int index);        // to the end of the shown list (the oldest dropped when full)
int Chara_shownIndex(int index);    // its position in the shown list, -1 when not shown
int Chara_shownCount();
void Chara_unshow(int index);       // out of the shown list; -1 empties it
int Chara_atPlace(int slot);        // the shown character holding the place, -1 none
// The first registered, shown character whose word-balloon name is name (any case); -1 none.
int Chara_findByBalloonName(const char16_t* name);

// ---- the record's fields (getters: empty or 0 without a record; string setters ignore blanks) --

std::u16string Chara_getName(int index);
std::u16string Chara_getDress(int index);
void Chara_setDress(int index, const char16_t* dress);
std::u16string Chara_getExpression(int index);
void Chara_setExpression(int index, const char16_t* expression);  // a trailing "_f" dropped
int Chara_getPlace(int index);
void Chara_setPlace(int index, int place);
void Chara_getPosition(int index, float out[3]);
void Chara_setPosition(int index, const float position[3]);
void Chara_getBalloonOffset(int index, float out[3]);
// Also moves the character's newest balloon.
void Chara_setBalloonOffset(int index, const float offset[3]);
void Chara_getEmotionOffset(int index, float out[3]);
void Chara_setEmotionOffset(int index, const float offset[3]);
std::u16string Chara_getEmotionSrc(int index);
void Chara_setEmotionSrc(int index, const char16_t* src);
int Chara_getEmotionType(int index);
void Chara_setEmotionType(int index, int type);  // -1 ignored
float Chara_getOpacity(int index);
void Chara_setOpacity(int index, float opacity);
std::u16string Chara_getBalloonSrc(int index);
void Chara_setBalloonSrc(int index, const char16_t* src);
std::u16string Chara_getBalloonTextColorName(int index);
void Chara_setBalloonTextColor(int index, const char16_t* name);  // "normal" stores ""
// The colour the name parses to, else the user's word-balloon text colour.
uint32_t Chara_getBalloonTextColor(int index);
void Chara_setBalloonName(int index, const char16_t* name);
void Chara_setBalloonCamera(int index, const char16_t* cameraName);  // 0 when it names none
int Chara_getBalloonCamera(int index);
void Chara_setBalloonArt(int index, const char16_t* art);
std::u16string Chara_getBalloonArt(int index);
void Chara_setMessageType(int index, int type);
int Chara_getMessageType(int index);
void Chara_setMessageDir(int index, int direction);
int Chara_getMessageDir(int index);
// The message font face for the character's text direction.
std::u16string Chara_getBalloonFace(int index);
void Chara_setFilter(int index, const char16_t* filter);  // "none" stores ""
std::u16string Chara_getFilter(int index);
// The setter, then the character's balloon text shown in full.
void Chara_setBalloonArtAndShow(int index, const char16_t* art);
void Chara_setBalloonSrcAndShow(int index, const char16_t* src);
// A "msg-type" value's message type: 1 (the message window) for "normal", else 0 (balloons).
int Chara_textModeOf(const char16_t* value);
// A "msg-dir" value's text direction: "h"/"horizontal" 0, "v"/"vertical" 1, else -1.
int Chara_textDirOf(const char16_t* value);
// The character's emotion icon hidden, and made again from its record unless its source is
// blank or "none".
void Chara_refreshEmotion(int index);
// A character property of its layer, stored as the char tag's attribute of that name stores it:
// "em-src" and "em-type" (the icon made again), "em-pos" (the newest icon moved too), "wb-pos"
// (the newest balloon moved too), "wb-name", "wb-char", "wb-src" and "wb-camera" (the last three
// show the balloons again), "wb-textcolor", "msg-type" (unless blank), "msg-dir". The two
// offsets read x and y from the value (a number left out is 0) and keep z. False for any other
// name.
bool Chara_setLayerProperty(int index, const char16_t* name, const char16_t* value);

// Motion variables: only declared names take a value.
void Chara_copyMotionParams(int index, tagVariables* out);
std::u16string Chara_getMotionString(int index, const char16_t* name);
void Chara_setMotionNumber(int index, const char16_t* name, float value);
void Chara_setMotionString(int index, const char16_t* name, const char16_t* value);
// Every declared variable of the table set on the character's motion variables.
void Chara_applyMotion(int index, const tagVariables* variables);
// A timeline's values on the character: its motion variables, and each number as a property of
// its layer in the "chara" container.
void Chara_applyTimeline(int index, const tagVariables* variables);
// A motion property of the character's layer, whose picture is the "OL3D" layer picture: a
// motion variable (CharaRecord_motionProperty) is stored as a number and set on the picture's
// model; "emote-neutral" changes the neutral timeline and is stored; "voice" moves the lips to
// that voice ("skip" stops them). False for any other name (adv/stage/chara_motion.cpp).
bool Chara_setMotionProperty(int index, FrameLayer* picture, const char16_t* name, const char16_t* value);

// The word-balloon character: the speaker whose balloons are in use.
std::u16string Chara_getWordBalloonChara();
void Chara_setWordBalloonChara(const char16_t* name);

// ---- pictures ----------------------------------------------------------------------------------

// The picture of (name, dress, expression) looked up in the character folders of a source (null:
// the registered character's own, else the selected product): true with its path; false with the
// generated template page "varne:///data/picture/chara/NAME/template.svg?dress=D&exp=E".
bool Chara_resolvePicture(const char16_t* source, const char16_t* name, const char16_t* dress,
                          const char16_t* expression, std::u16string* out);
bool Chara_resolveOwnPicture(int index, std::u16string* out);
// root + name\dress\expression with the first extension that exists (svg, png, csv, mgf, jpg, bmp).
bool Chara_probePicture(const char16_t* root, const char16_t* name, const char16_t* dress,
                        const char16_t* expression, std::u16string* out);
// The character's word-balloon art: true with an empty path for none, true with the file
// ".\data\picture\wbchar\KEY\ART" (.svg, else .png); false for no character or no file.
bool Chara_resolveWordBalloonArt(int index, std::u16string* out);
bool Chara_hasTextFile(const char16_t* name, const char16_t* file, std::u16string* out);
bool Chara_hasSvgFile(const char16_t* name, const char16_t* file, std::u16string* out);

// ---- tags ----------------------------------------------------------------------------------------

void Chara_dispatchTag(const XmlNode* node);  // "char", "char-setup", "charclear"
void Chara_applyCharTag(const XmlNode* node);
void Chara_applyCharClearTag(const XmlNode* node);
// The position attributes of a tag applied to position: "position" (or "pos") replaces the
// coordinates it gives, "relative-position" (or "r-pos") adds to them, "camera-position" (or
// "c-pos") is the current camera's target plus the numbers when the container the tag's
// "parent" names uses the scene camera. True when any applied.
bool Chara_parsePosition(const XmlNode* node, float position[3]);
int Chara_parseDirection(const char16_t* text);  // l/left 0, r/right 1, u/up 2, d/down 3, else -1
float Chara_getTime(const XmlNode* node);         // "tm" in ms, else "time" (0.5 s)
// The layer tags that show a character (entering when it was not shown).
void Chara_emitLayer(int index, const XmlNode* tag, const char16_t* source);
// A shown character leaves: its layer-clear tag, and out of the shown list.
void Chara_emitClear(FrameLayer* layer, int index, int direction, const XmlNode* tag);
void Chara_clearByIndex(int index, int direction, const XmlNode* tag);
// Empties the shown list and issues "<layerclear parent='chara'>".
void Chara_emitClearAll();

// ---- the character layer class ---------------------------------------------------------------------

// A "VARNESYSTEM_CHARA" layer holding the "chara" container as its child.
FrameLayer* CharaSystem_create(int id, FrameLayer* parent);
FrameLayer* CharaSystem_container(FrameLayer* system);  // its "chara" container
FrameLayer* CharaSystem_get();  // the "chara" container of the scene root
void CharaSystem_pause(FrameLayer* layer, int paused);
// The stage place of a name (any case), -1 for none; its position.
int Chara_findPlace(const char16_t* name);
void Chara_getPlacePosition(int slot, float out[3]);

// ---- save ----------------------------------------------------------------------------------------

void Chara_save(StreamIO* stream);
// False when the record is damaged (the registry is left empty then).
bool Chara_load(StreamIO* stream);

void Chara_resetForTests();

// ---- anchors of icons and balloons -----------------------------------------------------------------

// The character layer's "position" and "scale" (one number for both, default 1) as the layer
// query of "<layer parent='chara' id=NAME>" gives them; false when the layer does not exist.
bool Chara_queryLayerAnchor(const char16_t* name, float position[3], float scale[2]);
// A point of the character's camera (a scenario camera index) mapped into a layer camera slot:
// through the scenario camera's view-projection, then back through the slot's inverse.
void Chara_mapCamera(const float in[3], int charaCamera, int layerSlot, float out[3]);
