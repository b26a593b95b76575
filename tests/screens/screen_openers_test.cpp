// The screens' openers by name: the configuration screen's names open it on their tabs and the
// gallery pages' names open the extra screen in their modes. The screens they run are tested
// through the dispatcher in their own suites; the wiring check holds every name registered.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "adv/flow/screen_openers.h"
#include "platform/text.h"
#include "screens/config_screen.h"
#include "screens/screens_fill.h"

namespace {

TEST(ScreenOpeners, TheConfigurationNamesOpenTheirTabsAndTheGalleryNamesTheirModes) {
  Screens_registerOpeners();
  ScreenOpener config{}, gallery{}, opener{};
  ASSERT_TRUE(ScreenOpeners_find(u"config", &config));
  ASSERT_TRUE(ScreenOpeners_find(u"cg", &gallery));
  ASSERT_NE(config.open, gallery.open);
  const struct {
    const char16_t* name;
    int tab;
  } tabs[] = {{u"config", CONFIG_TAB_GAME},    {u"textconfig", CONFIG_TAB_TEXT}, {u"soundconfig", CONFIG_TAB_SOUND},
              {u"voiceconfig", CONFIG_TAB_VOICE}, {u"shortcut", CONFIG_TAB_SHORTCUT}, {u"keyconfig", CONFIG_TAB_KEY},
              {u"wiki", CONFIG_TAB_WIKI},       {u"skill", CONFIG_TAB_SKILL}};
  for (const auto& t : tabs) {
    std::string name = Text_ToUtf8(t.name);
    ASSERT_TRUE(ScreenOpeners_find(t.name, &opener)) << name;
    EXPECT_EQ(opener.open, config.open) << name;
    EXPECT_EQ(reinterpret_cast<intptr_t>(opener.user), t.tab) << name;
  }
  for (const char16_t* mode : {u"cg", u"movie", u"scene", u"scenerestore", u"music"}) {
    ASSERT_TRUE(ScreenOpeners_find(mode, &opener)) << Text_ToUtf8(mode);
    EXPECT_EQ(opener.open, gallery.open) << Text_ToUtf8(mode);
    ASSERT_NE(opener.user, nullptr) << Text_ToUtf8(mode);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(opener.user)), mode);
  }
}

}  // namespace
