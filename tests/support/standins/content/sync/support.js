// Helpers shared by the stand-in phase scripts (the content server puts them
// in front of every phase). Their names begin in lower case, so none of them
// holds the "function <Name>" marker by which the page credits a phase.
var standinPhases = {
  init: function (phase, name) {
    phase.name = name;
    phase.syncStatus = 0;
    phase.syncFailStatus = 0;
    phase.showInSummary = false;
    phase.finishText = "";
    phase.moreInfoText = "";
  },

  token: function () {
    var bytes = new Uint8Array(16);
    window.crypto.getRandomValues(bytes);
    return Array.prototype.map.call(bytes, function (b) { return (b + 256).toString(16).slice(1); }).join("");
  },

  done: function (phase) {
    App.syncMain.updateSyncStatus(phase.name, 100);
    App.syncMain.syncPhaseReady();
  },

  fail: function (phase, request, status, thrown) {
    phase.syncStatus = -1;
    phase.syncFailStatus = 1;
    phase.moreInfoText = phase.name + ": " + status;
    App.syncMain.errorCase(request, status, thrown);
  },

  deviceFailed: function (phase) {
    return function (data, flags, request) {
      App.Common.parseLocalReply(flags);
      standinPhases.fail(phase, request, flags, data);
    };
  },

  remoteFailed: function (phase) {
    return function (statusText, status, request) {
      App.Common.parseRemoteReply(status, request);
      standinPhases.fail(phase, request, status, statusText);
    };
  },

  // Reads each {device, remote} file from the device and puts it, as it is,
  // under the user's address at the web service; then finish(count).
  uploadFiles: function (phase, files, finish) {
    var index = 0;
    var next = function () {
      if (index >= files.length) {
        finish(files.length);
        return;
      }
      var file = files[index];
      App.syncMain.updateSyncStatus(phase.name, Math.floor(index * 100 / files.length));
      phase.local.read(file.device, phase, function (base64) {
        phase.user.write(file.remote, phase, function () {
          index += 1;
          next();
        }, standinPhases.remoteFailed(phase), "application/x-protobuf", "application/x-protobuf",
        base64, "PUT");
      }, standinPhases.deviceFailed(phase), "application/x-protobuf", true);
    };
    next();
  },

  // The files below the daily folders' folder `kind` that match pattern, each
  // to be put under `remote` at the web service.
  dailyFiles: function (phase, pattern, kind, remote, found) {
    phase.local.getDailyEntries(phase, function (entries) {
      var files = [];
      (entries || []).forEach(function (entry) {
        if (pattern.test(entry)) {
          files.push({ device: entry, remote: remote + "/" + entry });
        }
      });
      found(files);
    }, "[YYYYMMDD]/" + kind);
  },

  uploadingPhase: function (phase, local, userSync, label) {
    standinPhases.init(phase, label);
    phase.local = local;
    phase.user = userSync;
    phase.showInSummary = true;
  },

  // The phase's summary line is the page's text of textId, its "%0" the
  // count, made whenever the summary is drawn: it follows the page's language.
  finishUploads: function (phase, textId) {
    return function (count) {
      Object.defineProperty(phase, "finishText", {
        configurable: true,
        enumerable: true,
        get: function () { return String(App.Common.getText(textId)).replace("%0", count); }
      });
      standinPhases.done(phase);
    };
  }
};
