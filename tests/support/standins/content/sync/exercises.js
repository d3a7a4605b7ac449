// Uploads every file of every exercise: <date>/E/<time>/<file>.
function Exercises(local, userSync) {
  standinPhases.uploadingPhase(this, local, userSync, "Exercises");
}

Exercises.prototype.runSyncPhase = function () {
  var phase = this;
  standinPhases.dailyFiles(phase, /^\d{8}\/E\/\d{6}\/[^\/]+\.BPB$/, "E", "exercises", function (files) {
    standinPhases.uploadFiles(phase, files, standinPhases.finishUploads(phase, "progress_info_exercises"));
  });
};
