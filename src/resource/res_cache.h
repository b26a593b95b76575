// The resource loader threads: eight threads take requests from one first-in, first-out queue
// and run the ordinary Resource_load on them, so screens can ask for many pictures without
// stalling the frame loop.
//
// Loading is throttled per drawn frame (Render_frameCount): a load starts only while 15
// milliseconds or less of loading have been counted in the current frame, or at any count while
// an off-screen render runs. The deep-zoom and SVG loaders share the same budget through
// ResourceCache_throttle and ResourceCache_addFrameTime.
//
// Threads: idle loaders block on a condition variable (a request or a stop wakes them); a
// loader held back by the throttle waits for the next frame in steps of one frame (16 ms).
// One lock, the queue lock, guards the queue, the counts, the frame accounting, the threads and
// the quit flag; it is taken before a type's lock. Loaders never touch the layer tree.
#pragma once

struct Resource;

// Starts the threads and registers the stop and restart around device resets. Called by
// ResMan_init.
void ResourceCache_init();
void ResourceCache_startThreads();
// 1 when queued (flag 0x20 set, one reference taken for the queue). Refuses (0) null, failed,
// loaded, loading and already queued objects.
int ResourceCache_request(Resource* object);
// Withdraws a queued request: clears flag 0x20 and, when the object is still in the queue,
// removes its first occurrence and releases the queue's reference. A load already taken by a
// thread completes.
void ResourceCache_cancel(Resource* object);
// Drops every queued request (the objects keep flag 0x20 until a load of them completes).
void ResourceCache_releaseQueued();
void ResourceCache_releaseDone();  // finished requests are never kept: nothing to release
int ResourceCache_isBusy();        // queued plus in-progress requests above 0
// Returns once no request is queued or in progress, running frames through the wait loop.
void ResourceCache_wait();
// 1 when a loader may start a load now.
int ResourceCache_throttle();
void ResourceCache_addFrameTime(int milliseconds);
// Sets the quit flag, joins the threads, then drops the queued requests.
void ResourceCache_stop();
void ResourceCache_shutdown();  // stop, and no restart around device resets
int ResourceCache_queueLength();
int ResourceCache_threadCount();
void ResourceCache_resetForTests();
