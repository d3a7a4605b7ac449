// Nothing to register at the stand-in: go on to the setup page at once.
function FirstTimeUse(local, remote) {
  standinPhases.init(this, "FirstTimeUse");
  this.local = local;
  this.remote = remote;
}

FirstTimeUse.prototype.runSyncPhase = function (publicToken) {
  this.publicToken = publicToken;
  App.syncMain.firstTimeDataDone();
};
