// Scenario tags: the one door through which tag strings enter the presentation (`tag`), the
// supersede step and the choice between queueing and dispatching at once, the dispatcher that
// hands a due tag to its handler by name, and the handlers that stand in this module (most turn
// a scenario-level tag into layer, effect and message-frame tags issued through `tag`, or set a
// value of the game-wide state or of the text state). The handlers of the later parts of the
// presentation are only called from here (adv/stage/chara.h, adv/message/scene_root.h, adv/stage/layer_tags.h,
// adv/message/text_state.h, adv/message/message_window.h, ...), the sound tags go to the sound group and the
// effects to the effects group.
//
// Names compare without regard to letter case; a name no row lists is ignored without a
// message, and so are attribute values outside the lists. Handlers never fail the script.
// Main thread (the queue alone has a lock; tags are parsed on any thread).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct XmlNode;

// The entry of tag strings: formats into 512 units, writes the text and a line feed to the
// debug log (also when it does not parse), parses it and hands the node to ScenarioTag_submit.
// 1 when the text parsed, else 0 (a formatted text over 511 units is dropped, logged).
int32_t tag(const char16_t* format, ...);
// The same for a text that is already formatted (the script's native formats it): the text is
// not formatted again.
int32_t ScenarioTag_issue(const char16_t* text);

// The supersede step, then either the delayed-tag queue (a positive "delay") or the dispatcher.
// A null node does nothing; the node stays the caller's.
void ScenarioTag_submit(const XmlNode* node);
// Hands the node to the handler of the first row whose names hold its name; no supersede step,
// no delay. The node stays the caller's.
void ScenarioTag_dispatch(const XmlNode* node);
// The handler's name of the row a tag name reaches ("ScenarioTag_cg", ...), null for none.
const char16_t* ScenarioTag_handlerName(const char16_t* tagName);

// The record of where tags went, in order: each tag the tag entry parsed (noted when issued, so
// a tag with a positive delay is noted before it waits) with the handler its name reaches, and
// each layer tag a layer container was handed, with "Layer_dispatchTag". The last
// TAG_ROUTES_KEPT routes are kept; serials count on from 1 and never repeat. Read by tests and
// the tag tool; ScenarioTag_resetForTests empties it. Any thread.
struct TagRoute {
  uint64_t serial = 0;
  bool layerContainer = false;        // handed to a layer container, not issued
  const char16_t* handler = nullptr;  // static text; null: no row holds the tag's name
  std::u16string tag;                 // as TagParser_write writes it
};
inline constexpr size_t TAG_ROUTES_KEPT = 4096;
void ScenarioTag_noteRoute(const XmlNode* node, bool layerContainer);
std::vector<TagRoute> ScenarioTag_routesAfter(uint64_t serial);  // oldest first
uint64_t ScenarioTag_lastRouteSerial();                          // 0 before the first

// The background transition of the "cg", "cg_h" and "screen" tags and of the image block:
// waits for the character pictures, then starts the effect that the tag's "wipe", "mask" and
// "time" describe (Effect_start, capturing the screen as it is); its result (nonzero: started).
int ScenarioTag_transition(const XmlNode* node);
void ScenarioTag_waitTransition();  // plays the started transition to its end

// Tests: the URL opener of "openurl" (default Shell_OpenUrl, which opens only http and https).
void ScenarioTag_setUrlOpenerForTests(bool (*open)(std::u16string_view url));
// Tests: the URL opener back to Shell_OpenUrl, the record of routes emptied.
void ScenarioTag_resetForTests();

// Handlers (each takes the tag; the dispatcher calls them by row).
void ScenarioTag_wait(const XmlNode* node);
void ScenarioTag_cg(const XmlNode* node);
void ScenarioTag_cgH(const XmlNode* node);
void ScenarioTag_cutin(const XmlNode* node);
void ScenarioTag_cutinclear(const XmlNode* node);
void ScenarioTag_ef(const XmlNode* node);
void ScenarioTag_msgframe(const XmlNode* node);
void ScenarioTag_char(const XmlNode* node);
void ScenarioTag_movie(const XmlNode* node);
void ScenarioTag_se(const XmlNode* node);
void ScenarioTag_sestop(const XmlNode* node);
void ScenarioTag_shake(const XmlNode* node);
void ScenarioTag_openurl(const XmlNode* node);
void ScenarioTag_screen(const XmlNode* node);
void ScenarioTag_imgblk(const XmlNode* node);
void ScenarioTag_voice(const XmlNode* node);
void ScenarioTag_voicewait(const XmlNode* node);
void ScenarioTag_save(const XmlNode* node);
void ScenarioTag_autosave(const XmlNode* node);
void ScenarioTag_message(const XmlNode* node);
void ScenarioTag_wbchar(const XmlNode* node);
void ScenarioTag_wbclear(const XmlNode* node);
void ScenarioTag_wbblk(const XmlNode* node);
void ScenarioTag_systemvoice(const XmlNode* node);
void ScenarioTag_systemse(const XmlNode* node);
void ScenarioTag_systembgm(const XmlNode* node);
void ScenarioTag_automode(const XmlNode* node);
void ScenarioTag_textmode(const XmlNode* node);
void ScenarioTag_novel(const XmlNode* node);
void ScenarioTag_chapter(const XmlNode* node);
void ScenarioTag_cgfilter(const XmlNode* node);
void ScenarioTag_charfilter(const XmlNode* node);
void ScenarioTag_clear(const XmlNode* node);
void ScenarioTag_scene(const XmlNode* node);
void ScenarioTag_label(const XmlNode* node);
void ScenarioTag_await(const XmlNode* node);
void ScenarioTag_textspeed(const XmlNode* node);
void ScenarioTag_varnesystem(const XmlNode* node);
void ScenarioTag_bgv(const XmlNode* node);
void ScenarioTag_event(const XmlNode* node);
// The face picture of the message window in the front container: face places the speaker's
// face picture in the frame's "face" box, faceclear issues its layer-clear tag; both keep the
// face flag. A name that is no character, or a character without that face picture, shows no
// face (a "face error" or "face image error" debug line).
void ScenarioTag_face(const XmlNode* node);
void ScenarioTag_faceclear(const XmlNode* node);

// The picture size of a cut-in or a tall CG by its resolved path, read without decoding (a save
// file's thumbnail, a deep-zoom descriptor, a difference-image table, an SVG document, a blank
// "$bits,w,h" name); false when none gives a size.
bool ScenarioTag_pictureSize(const char16_t* path, int* width, int* height);
