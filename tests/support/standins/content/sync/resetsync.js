// A sync reset has nothing to clear at the stand-in: it ends the reset.
function ResetSync(local) {
  standinPhases.init(this, "ResetSync");
  this.local = local;
}

ResetSync.prototype.runSyncPhase = function () {
  App.syncMain.resetSyncOngoing = false;
};
