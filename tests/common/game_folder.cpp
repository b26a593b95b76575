/*
 * Gives each test a fresh directory under /tmp as the game's base. SetUp points the path resolver
 * there before it sets up the streams, and TearDown deletes the directory last.
 */
#include "game_folder.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "platform/paths.h"
#include "stream/archive.h"
#include "stream/stream_io.h"

void GameFolderTest::SetUp() {
  char pattern[] = "/tmp/varne_game_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = std::filesystem::canonical(pattern);
  PathResolver_Reset();
  PathResolver_SetBase(dir_);
  log_ = std::make_unique<LogCapture>();
  StreamIOMan_Setup();
  DataArchives_closeAll();
  // Drops what the setup itself logged, so a test sees only its own lines.
  log_->clear();
}

void GameFolderTest::TearDown() {
  StreamIOMan_Release();
  DataArchives_closeAll();
  log_.reset();
  PathResolver_Reset();
  // With an error code, a failed removal does not throw out of the teardown.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void GameFolderTest::writeFile(const std::string& rel, const std::string& bytes) {
  std::filesystem::path p = dir_ / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string GameFolderTest::readFile(const std::string& rel) const {
  std::ifstream in(dir_ / rel, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
