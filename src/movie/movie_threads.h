// The pool of movie workers: 24 threads ("vpxThread:1" .. "vpxThread:24") taking the jobs of
// every movie from one queue in order. A playing movie holds four of them (its demux job until
// the movie is closed), so six movies can play at once; a seventh waits for a worker.
//
// Idle workers wait on the queue without polling, each on a wake of its own: a queued job wakes
// one idle worker. Stopping the pool ends the running jobs as a close would, drops the queued ones
// and waits up to 1000 ms for each worker; the pool can be started again afterwards.
#pragma once
#include <cstdint>

struct Movie;

inline constexpr int kMovieWorkers = 24;

void MovieThreads_Start();  // once; later calls do nothing while it runs
void MovieThreads_Stop();   // shut-down (a row of the start-up table)
// Queues a job of that kind (movie_internal.h) holding a reference to the movie; null is ignored.
void MovieThreads_Enqueue(int32_t kind, Movie* movie);
bool MovieThreads_isStopping();
int MovieThreads_running();  // jobs running now
int MovieThreads_queued();   // jobs waiting for a worker
int MovieThreads_liveMovies();  // movies not yet freed
// Movies register while they live, so a stop can wake their waits.
void MovieThreads_addMovie(Movie* movie);
void MovieThreads_removeMovie(Movie* movie);
// Wakes the waits of every live movie that are ready now: after a move of the clock that nothing
// else announces (Movie_clockMoved).
void MovieThreads_wakeMovies();
// For frame loops on a fake clock: waits (at most timeoutMs of real time for each) until every
// live movie has caught up with the clock (Movie_hasCaughtUp). False when a wait ran out.
bool MovieThreads_waitCaughtUp(uint32_t timeoutMs);
