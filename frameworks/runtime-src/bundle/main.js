// The start of the sample game; every version of a game whose scripts are updated keeps it as it is.
// The engine runs the bundle's main.js at every start, at launch and after __restartVM(). Its first
// run makes the update manager, which puts the installed update's folder in front of the search
// paths (completing a move that a kill cut short), and runs main.js again under its name: the
// installed version's main.js, or this one when no update holds one. That second run goes on with
// the game, so every script of the start is the installed version's. The game keeps `updates` to
// check for the next version (README.md, "Asset updates").
if (typeof updates === 'undefined') {
    var updates = new qf.AssetsManager('project.manifest', 'update');
    require('main.js');
} else {
    require('src/game.js');
}
