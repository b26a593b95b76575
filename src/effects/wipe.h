// Wipe drawers: small objects made from a text description that draw a picture over the
// render target so that, as a progress goes from 0 to 1, the picture is taken away (direction
// 1: the outgoing picture, whole at 0 and gone at 1) or brought in (direction 0: the incoming
// picture, absent at 0 and whole at 1) in a pattern. EFFECT_wipe takes the captured frame away
// with one; the scenario's picture layers bring a new picture in with one.
//
// Description: a name, optionally followed by "?" and key=value pairs joined by "&", read as
// template variables. Names (any letter case): "type1" the stripe wipe, "mask" the mask
// dissolve, anything else (the empty name included) the cross-fade.
// - "mask?src=NAME": the mask picture of the scenario (Setup_loadScenarioImage); the new
//   picture's weight at a point of grey m is clamp(m + 2 progress - 1, 0, 1), so bright parts
//   change first and each point changes over half the run. Without a loaded mask: a cross-fade.
// - "type1?count=N&rotate=DEG&time=T&src=EDGE": N stripes (16 by default, clamped to 1..32;
//   text that is no number gives 1), turned by DEG degrees about the screen centre and enlarged
//   to still cover the screen, slide away one after another in a random order (stripe k of the
//   order starts at k x 0.8 / N / 1.8 of the run and moves for 1 / 1.8 of it, easing in and
//   out), each with the picture ".\data\picture\effect\wipe\EDGE.png" riding on its edge and
//   bobbing with the system clock. Its "time" (seconds) is its own duration, which EFFECT_wipe
//   does not use. It always covers the whole screen.
//
// Wipes may be made on any thread (the query's variables are read under the template lock);
// drawing is for the main thread.
#pragma once
#include <vector>

#include "base/rect.h"
#include "render/draw.h"

struct Resource;

struct tagWipe {
  virtual ~tagWipe() = default;
  // image: a texture resource; rect in back-buffer pixels; direction 1 outgoing, 0 incoming.
  virtual void draw(Resource* image, const RectF* rect, float progress, int direction) = 0;
  virtual float duration() const { return 0.0f; }
  virtual bool fullScreen() const { return false; }  // draws over the whole screen, whatever rect says
};

// The stripe wipe, open for tests of its schedule and geometry.
struct WipeType1 : tagWipe {
  Resource* edge = nullptr;  // the edge picture, or null
  float time = 1.0f;         // seconds
  int count = 16;            // stripes, 1..32
  float rotate = 0.0f;       // degrees
  std::vector<int> order;    // stripe i's slot in the vertex array: a permutation of 0..count-1
  std::vector<VertexColourTex> vertices;  // count x 6: two triangles a stripe, at its slot
  std::vector<float> edgePoints;  // count x (x, y) of the last draw

  explicit WipeType1(const char16_t* description);
  ~WipeType1() override;
  void draw(Resource* image, const RectF* rect, float progress, int direction) override;
  float duration() const override { return time; }
  bool fullScreen() const override { return true; }
  // The fraction of the run at which stripe i of the order starts and ends moving.
  float start(int i) const;
  float end(int i) const;
  // The cover scales of the rotation over a width x height screen (both at least 0).
  void coverScale(float width, float height, float* sx, float* sy) const;
};

// A new wipe of the description (null: the cross-fade); null only when memory runs out.
tagWipe* Wipe_create(const char16_t* description);
void Wipe_draw(tagWipe* wipe, Resource* image, const RectF* rect, float progress, int direction);
// The full-screen query as 1.0 or 0.0; 0.0 for null.
float Wipe_hasOwnTime(const tagWipe* wipe);
void Wipe_delete(tagWipe* wipe);
