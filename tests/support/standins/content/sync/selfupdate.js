// The application is always up to date against the stand-in.
function SelfUpdate(offline, content) {
  standinPhases.init(this, "SelfUpdate");
  this.offline = offline;
  this.content = content;
}

SelfUpdate.prototype.runSyncPhase = function () {
  App.syncMain.cvVersionCheckDone();
};
