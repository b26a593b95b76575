#include "movie/movie_threads.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "movie/movie_internal.h"
#include "movie/movie_waits.h"
#include "platform/debug_log.h"

namespace {

struct Job {
  int32_t kind;
  Movie* movie;
};

struct Worker {
  std::thread thread;
  bool done = false;  // under the pool lock
};

struct Pool {
  std::mutex lock;  // the job lock: the queue, the workers' done flags, the live movies
  // Idle workers wait for a job or the stop; a queued job wakes one of them (the last to come
  // idle), the stop all. The stop waits here for each worker's end.
  MovieWaitList waits;
  std::deque<Job> jobs;
  std::vector<std::unique_ptr<Worker>> workers;
  // Workers a stop gave up waiting for: detached, their records kept until they have ended.
  std::vector<std::unique_ptr<Worker>> strays;
  std::vector<Movie*> live;
  std::atomic<bool> stop{false};
  bool started = false;
  std::atomic<int> running{0};
};

// Never destroyed: workers may still run while the process exits.
Pool& pool() {
  static Pool* p = new Pool;
  return *p;
}

void runJob(const Job& job) {
  switch (job.kind) {
    case MOVIE_JOB_DEMUX: Movie_DemuxWorker(job.movie); break;
    case MOVIE_JOB_VIDEO: Movie_VideoWorker(job.movie); break;
    case MOVIE_JOB_AUDIO: Movie_AudioWorker(job.movie); break;
    case MOVIE_JOB_READ_AHEAD: Movie_ReadAheadWorker(job.movie); break;
    default: break;
  }
}

void workerProc(Worker* self, int number) {
  char name[16];
  snprintf(name, sizeof name, "vpxThread:%d", number);
  pthread_setname_np(pthread_self(), name);
  Pool& p = pool();
  for (;;) {
    Job job{};
    {
      std::unique_lock<std::mutex> guard(p.lock);
      p.waits.wait(guard, [&p] { return p.stop.load() || !p.jobs.empty(); });
      if (p.stop.load()) break;
      job = p.jobs.front();
      p.jobs.pop_front();
      p.running++;
    }
    runJob(job);
    Movie_Release(job.movie);
    p.running--;
  }
  std::lock_guard<std::mutex> guard(p.lock);
  self->done = true;
  p.waits.wakeReady();
}

}  // namespace

void MovieThreads_Start() {
  Pool& p = pool();
  std::lock_guard<std::mutex> guard(p.lock);
  if (p.started) return;
  p.stop = false;
  p.started = true;
  for (int i = 0; i < kMovieWorkers; i++) {
    auto w = std::make_unique<Worker>();
    w->thread = std::thread(workerProc, w.get(), i + 1);
    p.workers.push_back(std::move(w));
  }
}

void MovieThreads_Stop() {
  Pool& p = pool();
  std::vector<std::unique_ptr<Worker>> workers;
  std::deque<Job> dropped;
  {
    std::lock_guard<std::mutex> guard(p.lock);
    if (!p.started) return;
    p.stop = true;
    p.waits.wakeAll();
    // Running jobs wait on their movies: wake them (job lock, then movie lock).
    for (Movie* m : p.live) m->wakeAll();
    dropped.swap(p.jobs);
  }
  for (const Job& job : dropped) Movie_Release(job.movie);
  dropped.clear();
  bool all = true;
  for (auto& w : p.workers) {
    std::unique_lock<std::mutex> guard(p.lock);
    bool done = p.waits.waitUntil(guard, [&w] { return w->done; },
                                  std::chrono::steady_clock::now() + std::chrono::milliseconds(1000));
    guard.unlock();
    if (done) {
      w->thread.join();
    } else {
      DebugLog(u"! MovieThreads_Stop: a movie worker did not end\n");
      w->thread.detach();
      std::lock_guard<std::mutex> keep(p.lock);
      p.strays.push_back(std::move(w));  // the detached thread still writes its record
      all = false;
    }
  }
  {
    std::lock_guard<std::mutex> guard(p.lock);
    p.workers.clear();
    // A stray that has set its flag under this lock touches its record no more.
    std::erase_if(p.strays, [](const std::unique_ptr<Worker>& w) { return w->done; });
    dropped.swap(p.jobs);  // queued by the jobs that were ending
    if (all) {
      p.started = false;
      p.stop = false;
    }
  }
  for (const Job& job : dropped) Movie_Release(job.movie);
}

void MovieThreads_Enqueue(int32_t kind, Movie* movie) {
  if (!movie) return;
  Pool& p = pool();
  std::lock_guard<std::mutex> guard(p.lock);
  Movie_addRef(movie);
  p.jobs.push_back({kind, movie});
  p.waits.wakeReady(1);
}

bool MovieThreads_isStopping() { return pool().stop.load(); }
int MovieThreads_running() { return pool().running.load(); }

int MovieThreads_queued() {
  std::lock_guard<std::mutex> guard(pool().lock);
  return static_cast<int>(pool().jobs.size());
}

int MovieThreads_liveMovies() {
  std::lock_guard<std::mutex> guard(pool().lock);
  return static_cast<int>(pool().live.size());
}

void MovieThreads_addMovie(Movie* movie) {
  std::lock_guard<std::mutex> guard(pool().lock);
  pool().live.push_back(movie);
}

void MovieThreads_wakeMovies() {
  std::lock_guard<std::mutex> guard(pool().lock);  // the job lock, then the movie lock
  for (Movie* m : pool().live) m->wakeReady();
}

bool MovieThreads_waitCaughtUp(uint32_t timeoutMs) {
  // Held while waited for: a movie is freed only once it has left the list, which takes the job
  // lock held here, so each one found is still there to be held.
  std::vector<Movie*> movies;
  {
    std::lock_guard<std::mutex> guard(pool().lock);  // the job lock, then the movie lock
    for (Movie* m : pool().live)
      if (Movie_addRefIfHeld(m)) movies.push_back(m);
  }
  bool all = true;
  for (Movie* m : movies) all = Movie_waitCaughtUp(m, timeoutMs) && all;
  for (Movie* m : movies) Movie_Release(m);
  return all;
}

void MovieThreads_removeMovie(Movie* movie) {
  std::lock_guard<std::mutex> guard(pool().lock);
  auto& live = pool().live;
  live.erase(std::remove(live.begin(), live.end(), movie), live.end());
}
