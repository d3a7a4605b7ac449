// Uploads the user's settings records: every file of the folder S.
function UserSettings(local, userSync) {
  standinPhases.uploadingPhase(this, local, userSync, "UserSettings");
}

UserSettings.prototype.runSyncPhase = function () {
  var phase = this;
  var upload = function (paths) {
    var files = (paths || []).map(function (path) {
      return { device: path, remote: "settings/" + path.split("/").pop() };
    });
    standinPhases.uploadFiles(phase, files, standinPhases.finishUploads(phase, "progress_info_user"));
  };
  phase.local.getEntries(phase, upload, function (data, flags) {
    // A user without a settings folder has nothing to upload.
    if (String(flags).indexOf("FILE_OR_DIR_NOT_FOUND") >= 0) {
      upload([]);
    } else {
      standinPhases.deviceFailed(phase)(data, flags, "");
    }
  }, "S");
};
