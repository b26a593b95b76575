// Named layers: a screen's layer tree kept alive under a name between uses. Deleting a named
// layer only detaches it (hidden, event 105, "leaveCache" posted, unparented); attaching it by
// name puts it under a parent again and broadcasts event 104. Resolution observers get
// "changeResolution" and refresh their document.
//
// Names compare case-sensitively; a taken name keeps its first layer (the second is flagged
// FL_NAMED all the same). The registry holds one reference on each registered layer;
// `NamedLayer_shutdown` (called by the tree's shut-down) deletes them for good.
#pragma once
#include <string_view>

#include "scene/notification.h"

struct FrameLayer;

void NamedLayer_register(std::u16string_view name, FrameLayer* layer, NotificationCallback callback);
void NamedLayer_postLeaveCache(FrameLayer* layer);
void NamedLayer_observeResolution(FrameLayer* layer);
void NamedLayer_unobserveResolution(FrameLayer* layer);
int NamedLayer_observerIndex(FrameLayer* layer);  // -1 when not observed
void NamedLayer_postChangeResolution();
FrameLayer* NamedLayer_find(std::u16string_view name);
FrameLayer* NamedLayer_attach(std::u16string_view name, FrameLayer* parent);
void NamedLayer_detach(FrameLayer* layer);
void NamedLayer_onChangeResolution(NSObject* observer, NSNotification* notification);
void NamedLayer_shutdown();
