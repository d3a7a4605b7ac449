// Uploads every file of every exercise: <date>/E/<time>/<file>. Its summary
// counts the training sessions, one per exercise folder, not their files.
function Exercises(local, userSync) {
  standinPhases.uploadingPhase(this, local, userSync, "Exercises");
}

Exercises.prototype.runSyncPhase = function () {
  var phase = this;
  standinPhases.dailyFiles(phase, /^\d{8}\/E\/\d{6}\/[^\/]+\.BPB$/, "E", "exercises", function (files) {
    var finish = standinPhases.finishUploads(phase, "progress_info_exercises");
    standinPhases.uploadFiles(phase, files, function () {
      finish(exerciseFolderCount(files));
    });
  });
};

function exerciseFolderCount(files) {
  var folders = {};
  files.forEach(function (file) {
    folders[file.device.slice(0, file.device.lastIndexOf("/"))] = true;
  });
  return Object.keys(folders).length;
}
