// The sample title's script: the logo on the first opening of a run only, and the entries the
// title class leaves to its document: Start plays the story, 終わる asks the end question (yes
// ends the game), the others open their screens. The class itself answers the prologue, the
// greeting, the extra stories, "story", "movie" and "return".
local logo = document.getElementById("logo")

function onLoad() {}
function showLogo() { logo.setAttribute("hidden", false) }
function showTitle() { logo.setAttribute("hidden", true) }
// Back from an additional story: the title as it stands (it comes without a transition).
function restoreAS() { showTitle() }
// Back from a scene replay: the scene list again; it ends the transition the title started.
function restoreScene() {
  showTitle()
  VarneSystem.openDialog("scenerestore")
}
function cancel() {}

function opens(name) { return { onClick = function() { VarneSystem.openDialog(name) } } }

start_btn <- { onClick = function() { VarneSystem.playLabel("varnescenario") } }
load_btn <- opens("load")
config_btn <- opens("config")
extra_btn <- opens("extra")
cg_btn <- opens("cg")
music_btn <- opens("music")
scene_btn <- opens("scene")
as_btn <- opens("as")
award_btn <- opens("award")
// The dialog "end" closes the window, which asks the end question.
end_btn <- opens("end")
exit_btn <- opens("end")
