// Two small views of the battle system, both driven by script variables.
//
// The skill page (tab 10 of the configuration screen, "./skill.svg"): tree buttons
// "skill#KEY_btn" (300..303, trees "nan", "kei", "rin", "sou"; trees 1..3 only when the variable
// "tree_KEY" is nonzero), category buttons "skill#CAT_btn" (400..404: "ss", "ac", "sg", "bf",
// "br") and the page "skill#page" (200), whose "xlink:href" names the picture group shown; for
// tree 0 the group also depends on the story stage "st" (0..11).
//
// The battle status: in a message frame document that holds "status_base", every frame mirrors
// "hp0" and "sp0" into the widths of the gauges "status_hp" and "status_skill" (cropped through
// "m:srcrect", never scaled), "na0" into the name plate "na", "sa0" and "sb0" into the state
// icons "sa" and "sb", and "am" into the animated skill-name picture "am". Only changed values
// touch the document.
//
// Main thread only.
#pragma once
#include <cstdint>

struct FrameLayer;

void SkillPage_build(FrameLayer* screen);
intptr_t SkillPage_onCommand(FrameLayer* screen, int number, int code, intptr_t data);
void SkillPage_updateTree(FrameLayer* screen, int category);
void SkillPage_chooseTree(FrameLayer* screen, int tree);
const char16_t* SkillPage_charaKey(int index);  // "" outside the table
int SkillPage_tree();
int SkillPage_category();

void BattleStatus_build(FrameLayer* messageLayer);
int BattleStatus_update();
// The message frame document the status was built in; null when its frame has no status.
FrameLayer* BattleStatus_frame();

void SkillBattle_resetForTests();
