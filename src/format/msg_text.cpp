// Message-text walker, copies and saved form.
//
// Every routine reads through a Reader that knows an optional bound: the public queries walk
// unbounded (their strings are trusted), MsgText_Validate walks the same code with the bound and
// so proves that the unbounded walks stay inside the buffer.
#include "format/msg_text.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "format/bin_io.h"
#include "format/format_io.h"
#include "platform/debug_log.h"

namespace {

constexpr int kMaxDepth = 256;
constexpr size_t kUnbounded = SIZE_MAX;

// Reading at the bound yields 0 and sets bad for good. As 0 also ends strings and groups, the
// loops built on Get finish by themselves once the bound is hit.
struct Reader {
  const char16_t* t;
  size_t pos = 0;
  size_t limit = kUnbounded;
  bool bad = false;  // read past the bound or nested too deep

  char16_t Get() {
    if (pos >= limit) {
      bad = true;
      return 0;
    }
    return t[pos++];
  }
  void Skip(int n) {
    while (n-- > 0) Get();
  }
  void SkipString() {  // units up to and including a zero
    while (!bad && Get() != 0) {
    }
  }
};

enum Mode { kPlain, kSegment, kMark, kVoice };

// One pass over message text that counts visible units and, depending on mode, looks for the
// target-th segment, mark or voice. Targets count from 0; -1 matches nothing, so the walk runs to
// the end and the totals are complete. Once stop is set the reader stands somewhere inside the
// text, so its position measures the length only for walks without a target.
struct Walker {
  Reader r;
  Mode mode = kPlain;
  // Starts at -1 so that the outermost level is 0, the level at which CloseSegment acts.
  int depth = -1;
  int target = -1;
  bool stop = false;
  int visible = 0;
  // segments
  int segContent = 0, segFirst = 0, segCount = 0;
  // results
  int first = -1, last = -1, position = -1;
  // marks
  int markCount = 0, lastMark = 0;
  // voices
  bool pendingStart = false;
  int startCount = -1, startIndex = -1, voiceCount = 0;

  bool Done() const { return stop || r.bad; }

  void CloseSegment() {
    if (mode != kSegment || depth != 0) return;
    // A segment without content is not numbered, but the next one still starts after it. For "ab",
    // 10, 10, "c", segment 0 covers visible units 0 to 2 and segment 1 covers 2 to 3, the end
    // being exclusive.
    if (segContent > 0) {
      segContent = 0;
      if (segCount == target) {
        first = segFirst;
        last = visible;
        stop = true;
      }
      segCount++;
    }
    segFirst = visible;
  }

  void Group() {
    if (++depth > kMaxDepth) {
      r.bad = true;
      return;
    }
    while (!Done()) {
      // Unit returns false at the zero that closes this level, so a nested group consumes its own
      // zero and the outer level goes on.
      if (!Unit(r.Get())) break;
    }
    depth--;
  }

  // Handles one unit; false when it ends the current level.
  bool Unit(char16_t u) {
    switch (u) {
      case 0:
        CloseSegment();
        return false;
      // The units skipped are arguments of the code. They must not be examined, because an
      // argument of 0 would otherwise look like a terminator.
      case 1: r.Skip(3); return true;
      case 2: case 4: return true;
      case 3: r.Skip(1); return true;
      case 6:
        r.Skip(1);
        // Counts once, although the code and its argument take two units.
        visible++;
        if (mode == kSegment) segContent++;
        return true;
      case 10: CloseSegment(); return true;
      case 7: return Sub(r.Get());
      default:
        visible++;
        // An ideographic space is visible but is not content, so a segment made up of such spaces
        // is passed over.
        if (mode == kSegment && u != 0x3000) segContent++;
        return true;
    }
  }

  bool Sub(char16_t s) {
    switch (s) {
      case 1: Group(); return true;
      case 2: case 13: r.Skip(1); return true;
      case 14: case 15: case 16: return true;
      case 6:
        if (mode == kMark) {
          // Recorded for each mark passed, so asking for a mark beyond the last gives the last
          // one's position, or 0 when there are none.
          lastMark = visible;
          if (markCount++ == target) stop = true;
        }
        return true;
      case 7:
        // Two parts follow: a nested group up to its zero, then a plain string up to another zero.
        Group();
        if (!Done()) r.SkipString();
        return true;
      case 8:
        CloseSegment();
        if (mode == kVoice) {
          pendingStart = true;
          startCount = visible;
          // Taken before the string is skipped, so it is the offset of the string's first unit.
          startIndex = int(r.pos);
        }
        r.SkipString();
        return true;
      case 9:
        // An end without a start is ignored, and a second start before the end replaces the first.
        // Only completed pairs are counted.
        if (mode == kVoice && pendingStart) {
          pendingStart = false;
          if (voiceCount++ == target) {
            first = startCount;
            last = visible;
            position = startIndex;
            stop = true;
          }
        }
        return true;
      case 12: case 60: r.SkipString(); return true;
      // An unrecognised second unit is handled as if the 7 had not been there, so 7 followed by 0
      // still ends the level. A second 7 is caught above, so this cannot bounce between the two
      // methods.
      default: return Unit(s);
    }
  }

  void Run() { Group(); }
};

Walker Walk(const char16_t* text, Mode mode, int target, size_t limit = kUnbounded) {
  Walker w;
  w.r.t = text;
  w.r.limit = limit;
  w.mode = mode;
  w.target = target;
  // A null text leaves the walker at its initial values, so counts come out as 0.
  if (text) w.Run();
  return w;
}

enum StopKind { kStopEmpty, kStopEnd, kStopMark, kStopTag };

// The reveal-stop walk. Returns the stop position, or -1 when the bound was crossed.
int NextStop(Reader& r, int* count, StopKind* kind) {
  int passed = 0;
  auto result = [&](size_t at, StopKind k) {
    if (count) *count = passed;
    if (kind) *kind = k;
    return r.bad ? -1 : int(at);
  };
  // Standing on the terminator is reported without moving, which tells "nothing left" apart from
  // reaching the end during this walk.
  if (r.pos < r.limit && r.t[r.pos] == 0) return result(r.pos, kStopEmpty);
  for (;;) {
    if (r.bad) return result(0, kStopEnd);
    char16_t u = r.Get();
    bool again = true;
    while (again) {
      again = false;
      switch (u) {
        case 0: return result(r.pos, kStopEnd);
        case 1: r.Skip(3); break;
        case 2: case 4: case 10: break;
        case 3: r.Skip(1); break;
        case 6: r.Skip(1); passed++; break;
        case 7: {
          char16_t s = r.Get();
          switch (s) {
            case 1:  // ruby: every unit but the separator counts; a picture code once
              // Groups are read flat here, up to the first zero, whereas the Walker follows nested
              // ones.
              for (char16_t g; !r.bad && (g = r.Get()) != 0;) {
                if (g == 10) continue;
                if (g == 6) r.Skip(1);
                passed++;
              }
              break;
            case 7:  // annotated text: its text counts like ruby, the attached string is skipped
              for (char16_t g; !r.bad && (g = r.Get()) != 0;) {
                if (g == 6) r.Skip(1);
                passed++;
              }
              r.SkipString();
              break;
            case 2: case 13: r.Skip(1); break;
            case 9: case 14: case 15: case 16: break;
            case 6: return result(r.pos, kStopMark);
            case 8: case 12: r.SkipString(); break;
            case 60:
              // The stop is placed on the 7 that begins the tag. For "ab" followed by a tag it is
              // 2; a walk resumed from 2 has passed nothing yet, skips the tag and moves on.
              // Without the test on passed, it would stop at 2 again.
              if (passed > 0) return result(r.pos - 2, kStopTag);
              r.SkipString();
              break;
            default:
              // The second unit is run through the switch again as an ordinary one.
              u = s;
              again = true;
          }
          break;
        }
        default: passed++;
      }
    }
  }
}

// Copy with substitutions (expand) or without them and soft breaks (normalise).
struct Copier {
  Reader r;
  char16_t* out;  // null: measure only
  size_t n = 0;
  bool normalise;
  MsgTextSubst subst;
  int depth = 0;

  void Put(char16_t c) {
    // Counting goes on without a buffer, so a first run with a null out gives the number of units
    // to allocate for a second run.
    if (out) out[n] = c;
    n++;
  }
  void CopyN(int k) {
    while (k-- > 0) Put(r.Get());
  }
  void CopyString() {
    for (char16_t c; !r.bad;) {
      Put(c = r.Get());
      if (c == 0) break;
    }
  }
  // Copies one level up to and including its zero.
  void Level() {
    if (++depth > kMaxDepth) {
      r.bad = true;
      return;
    }
    while (!r.bad) {
      char16_t u = r.Get();
      if (!Unit(u)) break;
    }
    depth--;
  }
  bool Unit(char16_t u) {
    switch (u) {
      case 0: Put(0); return false;
      case 1: Put(u); CopyN(3); return true;
      case 3: case 6: Put(u); CopyN(1); return true;
      case 7: {
        char16_t s = r.Get();
        if (s == 12) {
          // The reference is replaced by the text subst returns, which is copied as it is and not
          // scanned for codes. With no callback, or when normalising, it disappears: 7, 12, "N", 0
          // takes four units and leaves none.
          std::u16string name;
          for (char16_t c; !r.bad && (c = r.Get()) != 0;) name.push_back(c);
          if (!normalise && subst) {
            const char16_t* text = subst(name.c_str());
            for (; text && *text; text++) Put(*text);
          }
          return true;
        }
        // Dropped only as the pair 7, 4; a 4 standing alone is copied in both modes.
        if (s == 4 && normalise) return true;
        switch (s) {
          case 1: Put(7); Put(s); Level(); return true;
          case 7: Put(7); Put(s); Level(); if (!r.bad) CopyString(); return true;
          case 2: case 13: Put(7); Put(s); CopyN(1); return true;
          case 8: case 60: Put(7); Put(s); CopyString(); return true;
          case 6: case 9: case 14: case 15: case 16: Put(7); Put(s); return true;
          // Both units are kept, and the second is handled as an ordinary code so that its
          // arguments are copied along with it.
          default: Put(7); return Unit(s);
        }
      }
      default: Put(u); return true;
    }
  }
};

int Copy(char16_t* dest, const char16_t* src, bool normalise, MsgTextSubst subst,
         size_t limit = kUnbounded, bool* ok = nullptr) {
  Copier c;
  c.r.t = src;
  c.r.limit = limit;
  c.out = dest;
  c.normalise = normalise;
  c.subst = subst;
  // Overrides the member's 0 so that nesting is counted as in the Walker; otherwise the two would
  // differ by one on the deepest text accepted.
  c.depth = -1;
  if (src) c.Level();
  else c.Put(0);
  if (ok) *ok = !c.r.bad;
  // The count includes the final zero, so a null source gives 1.
  return int(c.n);
}

struct Locks {
  // Recursive, so a thread holding it through MsgText_Lock can still call the copying functions,
  // which lock it themselves.
  std::recursive_mutex text;
};
Locks& locks() {
  static Locks* l = new Locks;
  return *l;
}

}  // namespace

int MsgText_VisibleLength(const char16_t* text) { return Walk(text, kPlain, -1).visible; }

int MsgText_ByteLength(const char16_t* text) {
  if (!text) return 0;
  Walker w = Walk(text, kPlain, -1);
  // The walk ends just past the terminator, so one unit is taken off: "ab" ends at position 3 and
  // gives 4 bytes. Zeros that close inner groups and strings are part of the length.
  return int(w.r.pos - 1) * 2;
}

int MsgText_SegmentRange(const char16_t* text, int n, int* first, int* last) {
  Walker w = Walk(text, kSegment, n);
  // When the text has no n-th segment, first is where the last one ended and last is -1. Callers
  // must test last, as the return value is 1 either way.
  if (first) *first = w.stop ? w.first : w.segFirst;
  if (last) *last = w.stop ? w.last : -1;
  return 1;
}

int MsgText_SegmentCount(const char16_t* text) { return Walk(text, kSegment, -1).segCount; }

int MsgText_MarkPosition(const char16_t* text, int n) { return Walk(text, kMark, n).lastMark; }

int MsgText_VoiceSpan(const char16_t* text, int n, int* first, int* last) {
  Walker w = Walk(text, kVoice, n);
  int f = -1, l = -1, index = -1;
  if (w.stop) {
    f = w.first;
    l = w.last;
    index = w.position;
  } else if (w.pendingStart && w.voiceCount == n) {  // started, never ended
    // An unfinished voice still gives its start and index; only last stays -1.
    f = w.startCount;
    index = w.startIndex;
  }
  if (first) *first = f;
  if (last) *last = l;
  return index;
}

int MsgText_VoiceCount(const char16_t* text) { return Walk(text, kVoice, -1).voiceCount; }

int MsgText_VoiceOfSegment(const char16_t* text, int n) {
  int segFirst, segLast;
  MsgText_SegmentRange(text, n, &segFirst, &segLast);
  if (segLast < 0) return -1;
  for (int k = 0;; k++) {
    int f, l;
    int index = MsgText_VoiceSpan(text, k, &f, &l);
    if (index < 0) return -1;
    // A voice start also closes the running segment, so a voiced segment begins at the same
    // visible count as its voice.
    if (f == segFirst) return index;
    // A voice without an end is the last one that can be found, so there is no point in looking
    // further.
    if (l < 0) return -1;
  }
}

int MsgText_NextStop(const char16_t* text, int start, int* count) {
  if (count) *count = 0;
  if (!text || start < 0) return start;
  // The reveal walk reads groups differently from the walker; it is kept inside the string as
  // the walker measures it, so it can never run past the terminator.
  size_t end = size_t(MsgText_ByteLength(text)) / 2 + 1;
  // For "ab", end is 3, so a start of 2, the terminator itself, is returned unchanged.
  if (size_t(start) + 1 >= end) return start;
  Reader r;
  r.t = text;
  r.pos = size_t(start);
  r.limit = end;
  int stop = NextStop(r, count, nullptr);
  return stop < 0 ? int(end) : stop;
}

bool MsgText_Validate(const char16_t* units, size_t count) {
  if (!units || count == 0) return false;
  // The terminator must lie within count units, or the walk hits the bound and the text is
  // refused. Units after the terminator are not examined.
  Walker w = Walk(units, kPlain, -1, count);
  if (w.r.bad) return false;
  for (Mode m : {kSegment, kMark, kVoice})
    if (Walk(units, m, -1, count).r.bad) return false;
  bool ok;
  // Measuring copies follow the Copier's own reading of the codes in both modes, without writing
  // anything.
  Copy(nullptr, units, false, nullptr, count, &ok);
  if (!ok) return false;
  Copy(nullptr, units, true, nullptr, count, &ok);
  if (!ok) return false;
  // Reveal stops from the start through to the end; each stop lies past the previous one.
  size_t pos = 0;
  for (;;) {
    Reader r;
    r.t = units;
    r.pos = pos;
    r.limit = count;
    StopKind kind;
    int stop = NextStop(r, nullptr, &kind);
    if (stop < 0) return false;
    if (kind == kStopEmpty || kind == kStopEnd) return true;
    pos = size_t(stop);
  }
}

void MsgText_Copy(char16_t* dest, const char16_t* src) {
  if (!dest || !src) return;
  // The two extra bytes carry the terminator. The destination must have room for them and must not
  // overlap the source.
  memcpy(dest, src, size_t(MsgText_ByteLength(src)) + 2);
}

char16_t* WStr_DupLocked(const char16_t* src) {
  if (!src) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(locks().text);
  size_t bytes = size_t(MsgText_ByteLength(src)) + 2;
  // The copy comes from malloc, so the caller releases it with free; null is returned when the
  // allocation fails.
  auto* out = static_cast<char16_t*>(malloc(bytes));
  if (out) memcpy(out, src, bytes);
  return out;
}

int MsgText_Expand(char16_t* dest, const char16_t* src, MsgTextSubst subst) {
  // The callback runs with the lock held, so it may use these functions on the same thread, but
  // other threads wait until it returns.
  std::lock_guard<std::recursive_mutex> guard(locks().text);
  return Copy(dest, src, false, subst);
}

int MsgText_Normalize(char16_t* dest, const char16_t* src) {
  std::lock_guard<std::recursive_mutex> guard(locks().text);
  return Copy(dest, src, true, nullptr);
}

int MsgText_Write(const char16_t* text, BinSink* sink) {
  // A null text is saved as length 0, which Stream_ReadBlob turns into an empty string, not back
  // into null.
  if (!text) return Bin_WriteU32(sink, 0) ? 1 : 0;
  uint32_t bytes = uint32_t(MsgText_ByteLength(text)) + 2;
  std::string body(bytes, '\0');
  // Units are stored low byte first whatever the machine's byte order. "ab" is written as length 6
  // followed by 61 00 62 00 00 00.
  for (uint32_t i = 0; i < bytes / 2; i++) {
    body[2 * i] = char(text[i] & 0xFF);
    body[2 * i + 1] = char(text[i] >> 8);
  }
  return Bin_WriteU32(sink, bytes) && sink->Write(body.data(), body.size()) ? 1 : 0;
}

char16_t* Stream_ReadBlob(BinSource* src) {
  uint32_t n;
  if (!Bin_ReadU32(src, &n)) return nullptr;
  if (n == 0) {
    auto* empty = static_cast<char16_t*>(malloc(sizeof(char16_t)));
    empty[0] = 0;
    return empty;
  }
  if (n & 1) {
    DebugLog(u"! msgtext : odd blob length %u\n", n);
    return nullptr;
  }
  std::string body;
  if (!Bin_ReadBytes(src, n, &body)) {
    DebugLog(u"! msgtext : blob of %u bytes past the end of the data\n", n);
    return nullptr;
  }
  size_t units = n / 2;
  auto* out = static_cast<char16_t*>(malloc(n));
  for (size_t i = 0; i < units; i++)
    out[i] = char16_t(uint8_t(body[2 * i]) | uint8_t(body[2 * i + 1]) << 8);
  // The other functions walk text without a bound, so a blob must pass here before it is handed
  // out.
  if (!MsgText_Validate(out, units)) {
    DebugLog(u"! msgtext : damaged message text in saved data\n");
    free(out);
    return nullptr;
  }
  return out;
}

void MsgText_Lock() { locks().text.lock(); }
void MsgText_Unlock() { locks().text.unlock(); }
// Creates the locks ahead of first use; they are also created on demand and are kept until the
// process ends, so the matching free has nothing to do.
void MsgText_InitLocks() { locks(); }
void MsgText_FreeLocks() {}

int MsgText_Write(const char16_t* text, StreamIO* stream) {
  if (!stream) return 0;
  StreamBinSink sink(stream);
  return MsgText_Write(text, &sink);
}

char16_t* Stream_ReadBlob(StreamIO* stream) {
  if (!stream) return nullptr;
  StreamBinSource src(stream);
  return Stream_ReadBlob(&src);
}
