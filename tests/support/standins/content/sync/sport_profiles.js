// Writes the sport profiles that the web service holds for the user onto the
// device: the names listed in "sport-profiles/index.json" under the user's
// address, each read as "sport-profiles/<name>" and written to the user's
// folder SP on the device. No list (404) means nothing to write.
function SportProfiles(local, userSync) {
  standinPhases.uploadingPhase(this, local, userSync, "SportProfiles");
}

SportProfiles.prototype.runSyncPhase = function () {
  var phase = this;
  var finish = standinPhases.finishUploads(phase, "Sport profiles");
  var writeAll = function (names) {
    var index = 0;
    var next = function () {
      if (index >= names.length) {
        finish(names.length);
        return;
      }
      var name = String(names[index]);
      phase.user.read("sport-profiles/" + name, phase, function (base64) {
        phase.local.write("SP/" + name, phase, function () {
          index += 1;
          next();
        }, standinPhases.deviceFailed(phase), "application/x-protobuf", base64);
      }, standinPhases.remoteFailed(phase), "application/x-protobuf", "application/x-protobuf");
    };
    next();
  };
  phase.user.read("sport-profiles/index.json", phase, function (names) {
    writeAll(Array.isArray(names) ? names : []);
  }, function (statusText, status, request) {
    if (String(status) === "404") {
      writeAll([]);
    } else {
      standinPhases.remoteFailed(phase)(statusText, status, request);
    }
  }, "application/json", "application/json");
};
