// What the machine code (sq_bind.cpp) and the bindings (sq_bind_classes.cpp) share: the
// record of one machine and the checked links of SVGElement instances.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "squirrel/squirrel.h"

struct ScriptFunction;
struct SVGLayerState;
struct XmlNode;

// A hash for maps with u16string keys that are looked up by string_view.
struct SqNameHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view s) const {
    size_t h = 14695981039346656037u;  // FNV-1a: the names are short
    for (char16_t c : s) h = (h ^ c) * 1099511628211u;
    return h;
  }
};

struct SqMachine {
  HSQUIRRELVM vm = nullptr;
  SVGLayerState* state = nullptr;
  int depth = 0;         // calls into the machine in progress
  bool closed = false;   // SqBind_closeVM was called; freed when depth is back to 0
  std::vector<ScriptFunction*> functions;  // alive, holding objects of this machine
  std::vector<HSQOBJECT> listeners;        // addEventListener's closures (referenced)
  std::vector<XmlNode*> created;           // createElement's elements not inserted yet
  int madeElements = 0;                    // createElement calls so far
  // Script strings of the names the engine looks up often (element ids, event and global names),
  // made once and referenced; at most kSqMaxCachedNames.
  std::unordered_map<std::u16string, HSQOBJECT, SqNameHash, std::equal_to<>> names;
  // The names asked for last, by the address of the text they were asked with (an element's
  // attribute, a literal): a hit still compares the text, so a reused address finds nothing.
  struct RecentName {
    const char16_t* text = nullptr;
    const std::pair<const std::u16string, HSQOBJECT>* entry = nullptr;  // in names
  };
  RecentName recent[4];
  unsigned recentNext = 0;
  // SqBind_hasGlobal's last answer, good while the root table's key stamp is the one it was
  // found under (sq_getrootkeysstamp; 0: none).
  struct GlobalAnswer {
    std::u16string name;
    uint64_t stamp = 0;
    bool found = false;
  };
  GlobalAnswer lastGlobal;
};

inline constexpr size_t kSqMaxCachedNames = 512;
// Pushes the name (a text ending in 0) as a script string (from the machine's cache when it is
// there).
void SqMachine_pushName(SqMachine* m, const char16_t* name);

// The machine a native runs in; null once it is closed (the bindings then do nothing).
SqMachine* SqMachine_of(HSQUIRRELVM v);

// One call into a machine: closes requested meanwhile finish when the outermost call ends.
class SqMachineCall {
public:
  explicit SqMachineCall(SqMachine* m) : m_(m) { ++m_->depth; }
  ~SqMachineCall() {
    if (--m_->depth == 0 && m_->closed) delete m_;
  }
  SqMachineCall(const SqMachineCall&) = delete;
  SqMachineCall& operator=(const SqMachineCall&) = delete;

private:
  SqMachine* m_;
};

// The user data of an SVGElement instance.
struct SqElementLink {
  XmlNode* element = nullptr;  // null once the element's render node was freed
};
SqElementLink* SqElementLink_new(XmlNode* element);
void SqElementLink_free(SqElementLink* link);
void SqElementLink_point(SqElementLink* link, XmlNode* element);  // re-points (null: dead)
// Every link to an element of the subtree goes dead (before the subtree is rebuilt or freed).
void SqBind_forgetSubtree(XmlNode* element);

// Registration of the five bindings (sq_bind_classes.cpp), with the root table on top.
void SqBind_RegisterDate(HSQUIRRELVM v);
void SqBind_RegisterSVGDocument(HSQUIRRELVM v);
void SqBind_RegisterSVGElement(HSQUIRRELVM v);
void SqBind_RegisterTweener(HSQUIRRELVM v);
void SqBind_RegisterSystem(HSQUIRRELVM v);

// A line of the document scripts' diagnostics to the debug log.
void SqBind_log(const char16_t* format, ...);
