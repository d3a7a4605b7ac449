// Uploads the daily activity records: <date>/ACT/<file>.
function Activities(local, userSync) {
  standinPhases.uploadingPhase(this, local, userSync, "Activities");
}

Activities.prototype.runSyncPhase = function () {
  var phase = this;
  standinPhases.dailyFiles(phase, /^\d{8}\/ACT\/[^\/]+\.BPB$/, "ACT", "activities", function (files) {
    standinPhases.uploadFiles(phase, files, standinPhases.finishUploads(phase, "progress_info_activities"));
  });
};
