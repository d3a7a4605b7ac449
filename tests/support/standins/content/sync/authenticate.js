// Logs in: with the stored user name and password when the session has them,
// otherwise by the long poll, which the stand-in answers once a test signs
// the user in. After the device clock is set the phase list runs.
function Authenticate(local, remote, userSync) {
  standinPhases.init(this, "Authenticate");
  this.local = local;
  this.remote = remote;
  this.userEndpoint = userSync;
  this.secretToken = standinPhases.token();
  this.publicToken = standinPhases.token();
  this.firstTimeUse = false;
  // Called as a plain function by the page.
  this.getUserId = function () {
    App.syncMain.runSyncPhases();
  };
}

Authenticate.prototype.runSyncPhase = function () {
  if (App.Common.getUsername() && App.Common.getPassword()) {
    App.syncMain.runSyncWithLogin();
  } else {
    App.syncMain.startLoginSso();
  }
};
