/*
 * Implements intrusive reference counting and a process-wide list of observers that posts are
 * matched against. Adding an observer appends a record holding its own references, removing one
 * flags and unlinks its records, and a post calls the matching ones in order of addition. One
 * recursive lock guards the list itself, while callbacks run after it is released, so they may
 * add, remove or post again.
 */
#include "scene/notification.h"

#include <memory>
#include <vector>

#include "platform/sync.h"
#include "platform/text.h"
#include "scene/frame_layer.h"

NSObject* NSObject_retain(NSObject* object) {
  if (object) ++object->refCount;
  return object;
}

void NSObject_release(NSObject* object) {
  if (object && --object->refCount == 0) delete object;
}

bool NSObject_isEqual(const NSObject* object, const NSObject* other) {
  return object && object->isEqual(other);
}

bool NSString::isEqual(const NSObject* other) const {
  auto* text = dynamic_cast<const NSString*>(other);
  return text && U16_IEquals(*this, *text);
}

// The wrapper's reference keeps the layer alive for as long as a record or notification holds the
// wrapper.
NSLayer::NSLayer(FrameLayer* l) : layer(l) { FrameLayer_addRef(layer); }
NSLayer::~NSLayer() { FrameLayer_release(layer); }

// Compares the wrapped layers, so a post may use a fresh wrapper and still match a record made
// with another one.
bool NSLayer::isEqual(const NSObject* other) const {
  auto* l = dynamic_cast<const NSLayer*>(other);
  return l && l->layer == layer;
}

NSNotification::NSNotification(NSString* n, NSObject* o) : name(n), object(o) {
  NSObject_retain(name);
  NSObject_retain(object);
}

NSNotification::~NSNotification() {
  NSObject_release(name);
  NSObject_release(object);
}

// The caller owns the first reference. Count 1 here, 2 once an observer record retains it, 1 after
// the caller's release, and 0 when the record dies.
NSString* NSString_new(std::u16string_view text) { return new NSString(text); }
NSLayer* NSLayer_new(FrameLayer* layer) { return new NSLayer(layer); }

// ---------------------------------------------------------------------------------------------
// The centre

namespace {

struct ObserverRecord {
  NSObject* observer = nullptr;
  NotificationCallback callback = nullptr;
  NSString* name = nullptr;
  NSObject* object = nullptr;
  bool removed = false;  // set when the record leaves the centre (a post may still hold it)

  ~ObserverRecord() {
    NSObject_release(observer);
    NSObject_release(name);
    NSObject_release(object);
  }
};

using RecordPtr = std::shared_ptr<ObserverRecord>;

}  // namespace

struct NotificationCenter {
  std::vector<RecordPtr> records;  // in order of addition
};

namespace {
RecursiveLock& centreLock() {
  // Allocated once and never deleted, so the lock stays usable during static destruction.
  static RecursiveLock* lock = new RecursiveLock();
  return *lock;
}
NotificationCenter*& Centre() {
  static NotificationCenter* centre = nullptr;
  return centre;
}
}  // namespace

NotificationCenter* NotificationCenter_default() {
  LockGuard guard(centreLock());
  if (!Centre()) Centre() = new NotificationCenter();
  return Centre();
}

// Duplicates are not filtered: an observer added twice with the same name and object is called
// twice per post.
void NotificationCenter_addObserver(NSObject* observer, NotificationCallback callback,
                                    NSString* name, NSObject* object) {
  NotificationCenter* centre = NotificationCenter_default();
  LockGuard guard(centreLock());
  auto record = std::make_shared<ObserverRecord>();
  record->observer = NSObject_retain(observer);
  record->callback = callback;
  record->name = static_cast<NSString*>(NSObject_retain(name));
  record->object = NSObject_retain(object);
  centre->records.push_back(std::move(record));
}

void NotificationCenter_removeObserver(NSObject* observer) {
  std::vector<RecordPtr> removed;  // released after the lock
  {
    LockGuard guard(centreLock());
    NotificationCenter* centre = Centre();
    if (!centre) return;
    auto& records = centre->records;
    for (size_t i = 0; i < records.size();) {
      if (records[i]->observer == observer) {
        records[i]->removed = true;
        removed.push_back(std::move(records[i]));
        // The index stays put after an erase, since the next record has moved into slot i.
        // Removing A from A, A, B erases at 0 twice, then steps past B.
        records.erase(records.begin() + static_cast<ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
}

void NotificationCenter_post(NSString* name, NSObject* object) {
  std::vector<RecordPtr> snapshot;
  {
    LockGuard guard(centreLock());
    if (!Centre()) return;
    // Copying the shared pointers keeps each record and its references alive through the loop,
    // even if a callback removes it.
    snapshot = Centre()->records;
  }
  for (const RecordPtr& record : snapshot) {
    if (record->removed) continue;
    bool objectMatches = record->object == object || (record->object && record->object->isEqual(object));
    // A record without a name matches no post, because NSObject_isEqual is false for a null first
    // argument.
    if (!objectMatches || !NSObject_isEqual(record->name, name)) continue;
    auto* notification = new NSNotification(name, object);
    // Drops the creating reference even if the callback throws; a callback that retained the
    // notification keeps it.
    struct Release {
      NSNotification* n;
      ~Release() { NSObject_release(n); }
    } release{notification};
    if (record->callback) record->callback(record->observer, notification);
  }
}

void NotificationCenter_destroy() {
  NotificationCenter* centre;
  {
    LockGuard guard(centreLock());
    centre = Centre();
    Centre() = nullptr;
  }
  if (!centre) return;
  // A post still walking its snapshot skips these records, though its shared pointers outlive the
  // centre.
  for (RecordPtr& record : centre->records) record->removed = true;
  delete centre;
}

int NotificationCenter_count() {
  LockGuard guard(centreLock());
  return Centre() ? static_cast<int>(Centre()->records.size()) : 0;
}
