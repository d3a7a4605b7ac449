// Writes the sport profiles that the web service holds for the user onto the
// device: "sport-profiles.json" under the user's address maps each file name
// to its bytes in Base64 ({"files": {"PROFILE1.BPB": "..."}}); each is
// written to the user's folder SP on the device, which the device has. No such resource (404)
// means nothing to write. (The page's own request carries the application
// key; the bridge's binary reads of the user's files would not.)
function SportProfiles(local, userSync) {
  standinPhases.uploadingPhase(this, local, userSync, "SportProfiles");
}

SportProfiles.prototype.runSyncPhase = function () {
  var phase = this;
  var finish = standinPhases.finishUploads(phase, "progress_info_sportprofiles");
  var writeAll = function (files) {
    var names = Object.keys(files);
    var index = 0;
    var next = function () {
      if (index >= names.length) {
        finish(names.length);
        return;
      }
      var name = names[index];
      phase.local.write("SP/" + name, phase, function () {
        index += 1;
        next();
      }, standinPhases.deviceFailed(phase), "application/x-protobuf", String(files[name]));
    };
    next();
  };
  phase.user.read("sport-profiles.json", phase, function (held) {
    writeAll(held && typeof held.files === "object" && held.files ? held.files : {});
  }, function (statusText, status, request) {
    if (String(status) === "404") {
      writeAll({});
    } else {
      standinPhases.remoteFailed(phase)(statusText, status, request);
    }
  }, "application/json", "application/json");
};
