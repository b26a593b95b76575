// Reference-counted objects (`NSObject` and its kinds) and the process-wide notification
// centre through which layers and screens observe named events ("changeResolution",
// "leaveCache" and names of their own).
//
// A record matches a post when its object is the posted one (the same pointer, so a record
// without object matches only posts without object) or equal to it, and its name equals the
// posted name without regard to letter case. A post walks a snapshot of the records: an
// observer removed by a callback during the post gets no further calls, one added is not
// called by this post.
#pragma once
#include <string>
#include <string_view>

struct FrameLayer;

struct NSObject {
  int32_t refCount = 1;
  NSObject() = default;
  NSObject(const NSObject&) = delete;
  NSObject& operator=(const NSObject&) = delete;
  virtual ~NSObject() = default;          // destroy
  virtual bool isEqual(const NSObject* other) const { return other == this; }
};

NSObject* NSObject_retain(NSObject* object);  // null allowed; gives the object
void NSObject_release(NSObject* object);      // the last release destroys it
bool NSObject_isEqual(const NSObject* object, const NSObject* other);

struct NSString : NSObject, std::u16string {
  explicit NSString(std::u16string_view text) : std::u16string(text) {}
  bool isEqual(const NSObject* other) const override;  // same text, any letter case
};

struct NSLayer : NSObject {
  explicit NSLayer(FrameLayer* layer);  // holds a reference on the layer
  ~NSLayer() override;
  bool isEqual(const NSObject* other) const override;  // an NSLayer of the same layer
  FrameLayer* layer;
};

struct NSNotification : NSObject {
  NSNotification(NSString* name, NSObject* object);  // both retained
  ~NSNotification() override;
  bool isEqual(const NSObject*) const override { return true; }
  NSString* name;
  NSObject* object;
};

NSString* NSString_new(std::u16string_view text);
NSLayer* NSLayer_new(FrameLayer* layer);

using NotificationCallback = void (*)(NSObject* observer, NSNotification* notification);

struct NotificationCenter;
NotificationCenter* NotificationCenter_default();
// Retains observer, name and object (each when not null).
void NotificationCenter_addObserver(NSObject* observer, NotificationCallback callback,
                                    NSString* name, NSObject* object);
// Removes every record of that very observer (pointer identity).
void NotificationCenter_removeObserver(NSObject* observer);
void NotificationCenter_post(NSString* name, NSObject* object);
void NotificationCenter_destroy();
int NotificationCenter_count();  // records (diagnostics and tests)
