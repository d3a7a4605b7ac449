// Asks the content server which phases this device runs ("synclogic.json",
// looked up for its model and firmware with shorter paths on failure).
function DeviceInfo(content) {
  standinPhases.init(this, "DeviceInfo");
  this.content = content;
}

DeviceInfo.prototype.runSyncPhase = function () {
  var phase = this;
  App.Common.findSyncResource("synclogic.json", function (data, status, request) {
    if (data && typeof data === "object" && data.files) {
      App.syncMain.processSynclogic(data);
    } else {
      App.Common.parseRemoteReply(status || 404, request);
      standinPhases.fail(phase, request, status, "no sync logic for this device");
    }
  });
};
