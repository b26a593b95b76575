// An additional story for a test: the screens' table gives its folder "as\walk\" (and nothing
// else), and its context is made current with enter(); the context before and an empty table
// are put back at the end.
#pragma once
#include <string>

#include "script/processor.h"
#include "shell/screens_services.h"
#include "system/varne_system.h"

struct StoryFolder {
  ScenarioProcessor story;
  ScenarioProcessor* before = VarneSystem_currentContext();

  StoryFolder() {
    ScreensServices screens{};
    screens.AnotherStory_getFolder = [](void*, std::u16string* out) { return *out = u"as\\walk\\", true; };
    ScreensServices_set(&screens);
    story.id = 2;  // an additional story's context
  }
  ~StoryFolder() {
    VarneSystem_setCurrentContext(before);
    ScreensServices_set(nullptr);
  }
  StoryFolder(const StoryFolder&) = delete;
  StoryFolder& operator=(const StoryFolder&) = delete;

  // In the story (true) or in no context at all.
  void enter(bool inStory) { VarneSystem_setCurrentContext(inStory ? &story : nullptr); }
};
