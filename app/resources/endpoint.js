// Endpoints of the page framework: every read and write of the pages and the
// phase scripts goes through one of them. App.EndPoint keeps the callbacks of
// the one waiting request, wires the bridge's result signals to them and
// decides whether an arriving reply belongs to that request; device loss and
// lost web access go straight to the error dialog. App.LocalEndpoint reaches
// device and offline files through JSObject, App.RemoteEndpoint web addresses
// through jQuery or the bridge's binary transfers.
//
// Everything runs on the page's one script thread. Every operation returns at
// once; its answer comes later through a callback.

// Largest size in bytes of the device record files that the phase scripts
// ask about (getFileSize).
var tcFileArray = [
  { name: "ID.BPB", maxSize: 51 },
  { name: "USERID.BPB", maxSize: 99 },
  { name: "DGOAL.BPB", maxSize: 99 }
];

App.EndPoint = class {
  constructor(path) {
    console.log("-D EndPoint: $Revision$ path: " + path);
    this.path = path;
    this.successFunc = "";
    this.errorFunc = "";
    this.showErrorDialog = true;
    this.callerName = "";
    this.waitForResponse = 0;
  }

  setReqProps(successReturnFunction, errorReturnFunction, showErrorDialog, cName) {
    this.successFunc = successReturnFunction;
    this.errorFunc = errorReturnFunction;
    this.showErrorDialog = showErrorDialog === undefined ? true : showErrorDialog;
    this.callerName = cName;
  }

  read(p, syncObj, success, error, contentType, acceptType, showErrorDialog) {
    this.beginRequest(syncObj, success, error, showErrorDialog);
  }

  readOfflineFile(p, syncObj, success, error, contentType, acceptType, showErrorDialog) {
    this.beginRequest(syncObj, success, error, showErrorDialog);
  }

  write(p, syncObj, success, error, contentType, content, acceptType, showErrorDialog) {
    this.beginRequest(syncObj, success, error, showErrorDialog);
  }

  writeOfflineFile(p, syncObj, success, error, contentType, content, acceptType, showErrorDialog) {
    this.beginRequest(syncObj, success, error, showErrorDialog);
  }

  writeOfflineFileToTC(p, syncObj, success, error, contentType, content, acceptType, showErrorDialog) {
    this.beginRequest(syncObj, success, error, showErrorDialog);
  }

  beginRequest(syncObj, success, error, showErrorDialog) {
    this.waitForResponse = this instanceof App.LocalEndpoint ? 0 : 1;
    this.setReqProps(success, error, showErrorDialog, syncObj ? syncObj.name : "");
  }

  connectReadSignals(syncObj) {
    this.connectReplySignals(syncObj, JSObject.SIGNAL_fileRead, "readReady");
  }

  connectWriteSignals(syncObj) {
    this.connectReplySignals(syncObj, JSObject.SIGNAL_fileWritten, "writeReady");
  }

  // The callback is looked up when the signal arrives, not when it is connected.
  // The handlers are released once the reply is handled: the bridge's own
  // disconnection leaves the engine's end of each connection behind.
  connectReplySignals(syncObj, successSignal, ready) {
    const self = this;
    this.replyHandlers = (this.replyHandlers || []).concat([
      App.EndPoint.connect(successSignal, syncObj, function (data, status, obj) {
        App.EndPoint.matchReplyToRequest();
        self[ready](data, status, obj, self.successFunc);
      }),
      App.EndPoint.connect(JSObject.SIGNAL_fail, syncObj, function (data, status, obj) {
        self[ready](data, status, obj, self.errorFunc);
      })
    ]);
  }

  releaseReplyHandlers() {
    (this.replyHandlers || []).forEach(App.EndPoint.disconnect);
    this.replyHandlers = [];
  }

  readReady(data, status, obj, contFunc) {
    this.replyReady("-D ReadReady", "SLOT_disconnectReadSignals", data, status, obj, contFunc);
  }

  writeReady(data, status, obj, contFunc) {
    this.replyReady("-D WriteReady", "SLOT_disconnectWriteSignals", data, status, obj, contFunc);
  }

  replyReady(logPrefix, disconnectSlot, data, status, obj, contFunc) {
    console.log(logPrefix + ", status: " + status + ", callerName: " + this.callerName);
    if (obj && typeof obj === "object") {
      console.log("-D status: " + obj.status + ", " + obj.statusText);
    }
    const request = App.EndPoint.withoutQuery(App.Common.getSessionVariable(CONFIG_TAGNAME_REQUESTURL));
    const reply = App.EndPoint.withoutQuery(App.Common.getSessionVariable(CONFIG_TAGNAME_REPLYURL));
    if (!this.letThrough(request, reply)) {
      console.log("-D > " + App.Common.parseRemoteResource(request));
      console.log("-D < " + App.Common.parseRemoteResource(reply));
      console.log("-D Request and response urls do not mach. Forget response..");
      return;
    }
    this.successFunc = "";
    this.errorFunc = "";
    this.releaseReplyHandlers();
    JSObject[disconnectSlot]();
    App.Common.setRequestUrl("");
    this.routeReply(data, status, obj, contFunc);
  }

  // Device loss, and lost web access outside the login, end the sync in the
  // error dialog; every other reply goes to the caller.
  routeReply(data, status, obj, contFunc) {
    if (App.EndPoint.isDeviceLoss(status)) {
      App.EndPoint.deviceLost(status);
    } else if (App.EndPoint.isAccessLoss(status) && !this.isAuthenticationCaller()) {
      App.Common.parseRemoteReply(status, obj);
      App.syncMain.errorCase(obj, status, status);
    } else if (contFunc === App.syncMain.errorCase) {
      App.Common.parseRemoteReply(status, obj);
      App.syncMain.errorCase(obj, status, status);
    } else if (typeof contFunc === "function") {
      contFunc(data, status, obj);
    } else {
      console.log("-D No callback for the reply of " + this.callerName);
    }
  }

  isAuthenticationCaller() {
    const authenticate = App.syncMain.authenticateObj;
    return Boolean(authenticate) && this.callerName === authenticate.name;
  }

  // Whether a reply with address resp may be handled as the reply of req.
  // Replies of the content server always pass: pages, images and texts are
  // fetched from it all the time and would otherwise mask the awaited reply.
  letThrough(req, resp) {
    const contentBase = App.EndPoint.contentBase();
    if ((contentBase && resp.indexOf(contentBase) >= 0) || !req || !resp) {
      return true;
    }
    if (resp.indexOf("http") !== 0) {
      return true;
    }
    if (this.waitForResponse === 1 && resp === req) {
      return true;
    }
    App.Common.setRequestUrl(req);
    return false;
  }

  setDataType(contentType) {
    const type = String(contentType);
    if (type.indexOf("application/x-") >= 0) {
      return "text";
    }
    return App.EndPoint.dataTypes[type] || "text";
  }

  static connect(signal, receiver, handler) {
    const target = receiver && typeof receiver === "object" ? [receiver, handler] : [handler];
    signal.connect.apply(signal, target);
    return { signal: signal, target: target };
  }

  // A connection that the bridge already removed on its side (a shared
  // failure signal) is no longer known to the engine, which then throws.
  static disconnect(connection) {
    try {
      connection.signal.disconnect.apply(connection.signal, connection.target);
    } catch (gone) {
      console.log("-D Handler already disconnected: " + gone);
    }
  }

  // A success reported by the bridge always belongs to its request.
  static matchReplyToRequest() {
    App.Common.setSessionVariable(CONFIG_TAGNAME_REPLYURL,
      App.Common.getSessionVariable(CONFIG_TAGNAME_REQUESTURL));
  }

  static withoutQuery(address) {
    return String(address || "").split("?")[0];
  }

  static contentBase() {
    const content = App.syncMain && App.syncMain.eContent;
    return content && content.path ? String(content.path) : "";
  }

  static isDeviceLoss(status) {
    const text = String(status);
    return App.EndPoint.deviceLossFlags.some(function (flag) { return text.indexOf(flag) >= 0; });
  }

  // No answer, not authorised or bad gateway, as a number or as its text.
  static isAccessLoss(status) {
    return ["0", "401", "502"].indexOf(String(status).trim()) >= 0;
  }

  static deviceLost(flags) {
    App.Common.parseLocalReply(String(flags));
    App.syncMain.errorCase("", flags);
  }

  // Sends a request for the full path or address that resolve makes of
  // target. One that cannot be sent is logged after failLine and opens the
  // error dialog with the texts of a server error.
  sendGuarded(failLine, target, resolve, send) {
    let full = target;
    try {
      full = resolve(target);
      send(full);
    } catch (e) {
      console.log(failLine + full + ",<br>returned: " + e);
      App.Common.parseRemoteReply(500);
      App.syncMain.errorCase();
    }
  }
};

App.EndPoint.deviceLossFlags = ["TC_NOT_FOUND", "TC_CONNECT_FAILED", "TC_CONNECTION_LOST", "TC_BUSY",
  "SYSTEM_BUSY", "WAIT_FOR_IDLING"];

App.EndPoint.dataTypes = { "text/html": "html", "application/json": "json", "application/xml": "xml" };

// Device and offline files, through the bridge. Relative paths are joined to
// the base (the user's folder on the device, or the built-in pages' folder).
App.LocalEndpoint = class extends App.EndPoint {
  constructor(path) {
    super(path);
  }

  fullPath(p) {
    return String(p).charAt(0) === "/" ? p : App.Common.combinePath(this.path, p);
  }

  read(p, syncObj, success, error, contentType, showErrorDialog) {
    this.sendGuarded("-D Local.Read fail: ", p, (x) => this.fullPath(x), (full) => {
      super.read(p, syncObj, success, error, contentType, contentType, showErrorDialog);
      App.Common.setRequestUrl(full);
      console.log("-D Local.Read, path: " + full);
      this.connectReadSignals(syncObj);
      if (JSObject.SLOT_readFromLocal) {
        JSObject.SLOT_readFromLocal(full, this.flagText());
      } else {
        JSObject.SLOT_read(full, this.flagText());
      }
    });
  }

  // A file of the application folder when there is one, else the built-in copy.
  readOfflineFile(p, syncObj, success, error, contentType, showErrorDialog) {
    const resolve = (x) => (String(x).indexOf(":/") >= 0 ? x : this.fullPath(x));
    this.sendGuarded("-D Local.ReadOffline, path: ", p, resolve, (fullPath) => {
      console.log("-D Local.readOfflineFile, path: " + fullPath);
      super.readOfflineFile(p, syncObj, success, error, contentType, contentType, showErrorDialog);
      if (JSObject.SLOT_hasOfflineFile(fullPath)) {
        this.connectReadSignals(syncObj);
        JSObject.SLOT_readOfflineFile(fullPath, this.flagText());
      } else {
        this.readBuiltInCopy(fullPath, success, contentType);
      }
    });
  }

  // The resource scheme answers status 0 also for a file it found, so a
  // failure with a text is the file.
  readBuiltInCopy(full, success, contentType) {
    $.ajax({
      url: "qrc:/" + full,
      dataType: this.setDataType(contentType),
      success: function (data, status, request) {
        success(data, status, request);
      },
      error: function (request, status, thrown) {
        if (request.status === 0 && request.responseText) {
          success(request.responseText, "success", request);
        } else {
          App.syncMain.errorCase(request, status, thrown);
        }
      }
    });
  }

  // Protobuf records come as the page's Base64 text; every other type writes
  // the native buffer (the body of the last buffered download).
  write(p, syncObj, success, error, contentType, content, showErrorDialog) {
    this.sendGuarded("-D Local.Write fail, path: ", p, (x) => this.fullPath(x), (full) => {
      super.write(p, syncObj, success, error, contentType, content, contentType, showErrorDialog);
      App.Common.setRequestUrl(full);
      console.log("-D Local.Write, path: " + full);
      this.connectWriteSignals(syncObj);
      const data = content === undefined || content === null ? "" : content;
      if (JSObject.SLOT_writeToLocal) {
        const useLocalBuffer = String(contentType).indexOf("application/x-protobuf") < 0;
        JSObject.SLOT_writeToLocal(full, data, this.flagText(), useLocalBuffer);
      } else {
        JSObject.SLOT_write(full, data, this.flagText());
      }
    });
  }

  writeOfflineFile(p, syncObj, success, error, contentType, content, showErrorDialog) {
    this.sendGuarded("-D Local.WriteOffline fail, path: ", p, (x) => this.fullPath(x), (full) => {
      console.log("-D Local.WriteOffline, path: " + full);
      super.writeOfflineFile(p, syncObj, success, error, contentType, content, contentType, showErrorDialog);
      this.connectWriteSignals(syncObj);
      JSObject.SLOT_writeOfflineFile(full, content, this.flagText());
    });
  }

  // Copies the stored map download to the device. The bridge does nothing
  // and never answers for another type, so such a call is refused here.
  writeOfflineFileToTC(p, syncObj, success, error, contentType, content, showErrorDialog) {
    this.sendGuarded("-D Local.WriteOfflineToTC fail, path: ", p, (x) => this.fullPath(x), (full) => {
      console.log("-D Local.WriteOfflineToTC, path: " + full);
      if (contentType !== App.LocalEndpoint.mapType) {
        console.log("-D Local.WriteOfflineToTC: only " + App.LocalEndpoint.mapType + " can be copied, not " +
          contentType);
        App.LocalEndpoint.answerLater(error, ["", App.LocalEndpoint.invalidParameter, ""]);
        return;
      }
      super.writeOfflineFileToTC(p, syncObj, success, error, contentType, content, contentType, showErrorDialog);
      this.connectWriteSignals(syncObj);
      JSObject.SLOT_writeOfflineFileToTC(full, content, this.flagText(), contentType);
    });
  }

  flagText() {
    return String(this.showErrorDialog);
  }

  getSubdirs(syncObj, returnFunction, p) {
    this.listing(syncObj, returnFunction, "SIGNAL_returnSubdirs", "getSubdirsReady",
      "SLOT_getSubdirs", [this.fullPath(p)]);
  }

  getSubdirsWithoutFile(syncObj, returnFunction, p, filename) {
    this.listing(syncObj, returnFunction, "SIGNAL_returnSubdirs", "getSubdirsReady",
      "SLOT_getSubdirsWithoutFile", [this.fullPath(p), filename]);
  }

  getDailySubdirsWithoutFile(syncObj, returnFunction, p, filename) {
    const dailyPath = this.dailyPath(p, returnFunction);
    if (dailyPath) {
      this.listing(syncObj, returnFunction, "SIGNAL_returnSubdirs", "getSubdirsReady",
        "SLOT_getDailySubdirsWithoutFile", [dailyPath, filename]);
    }
  }

  getSubdirsReady(list, flags, callback) {
    this.listingReady("SLOT_disconnectGetSubdirsSignals", list, flags, callback);
  }

  getDailyEntries(syncObj, returnFunction, p) {
    const dailyPath = this.dailyPath(p, returnFunction);
    if (dailyPath) {
      this.listing(syncObj, returnFunction, "SIGNAL_returnDailyEntries", "getDailyEntriesReady",
        "SLOT_getDailyEntries", [dailyPath]);
    }
  }

  getDailyEntriesReady(list, flags, callback) {
    this.listingReady("SLOT_disconnectGetDailyEntriesSignals", list, flags, callback);
  }

  getCalendarEntries(syncObj, returnFunction, p, dateTypes, subFolderPattern) {
    if (!JSObject.SLOT_getCalendarEntries) {
      console.log("Local.getCalendarEntries error: SLOT_getCalendarEntries is not implemented!");
      return;
    }
    this.listing(syncObj, returnFunction, "SIGNAL_returnCalendarEntries", "getCalendarEntriesReady",
      "SLOT_getCalendarEntries", [p, dateTypes, subFolderPattern]);
  }

  getCalendarEntriesReady(list, flags, callback) {
    this.listingReady("SLOT_disconnectGetCalendarEntriesSignals", list, flags, callback);
  }

  // The list arrives on the listing's signal alone; handler gets it with the
  // return function.
  listing(syncObj, returnFunction, signal, handler, slot, args) {
    const self = this;
    this.successFunc = returnFunction;
    App.EndPoint.connect(JSObject[signal], syncObj, function (list, flags) {
      self[handler](list, flags, returnFunction);
    });
    JSObject[slot].apply(JSObject, args);
  }

  // The daily listings' path, always joined to the base; "" when it lacks the
  // date marker, in which case the return function gets an empty list.
  dailyPath(p, returnFunction) {
    if (String(p).indexOf(App.LocalEndpoint.dailyMarker) < 0) {
      console.log("Local.getDaily fail, Could not find " + App.LocalEndpoint.dailyMarker + " in " + p);
      App.LocalEndpoint.answerLater(returnFunction, [[]]);
      return "";
    }
    return App.Common.combinePath(this.path, p);
  }

  // A failed listing reaches the callback as its (empty) list; only device
  // loss is reported.
  listingReady(disconnectSlot, list, flags, callback) {
    this.successFunc = "";
    JSObject[disconnectSlot]();
    if (App.EndPoint.isDeviceLoss(flags)) {
      App.EndPoint.deviceLost(flags);
    } else {
      callback(list);
    }
  }

  createDir(syncObj, success, error, dir) {
    this.entryOperation(syncObj, success, error, "SIGNAL_dirCreated", "createDirReady",
      "SLOT_createDir", [this.fullPath(dir)]);
  }

  createDirReady(value, flags, callback) {
    this.entryAnswer("SLOT_disconnectDirSignals", value, flags, callback);
  }

  // Never removes the base folder or a folder above it, however the entry
  // names it ("." or "E/../.." too: paths are judged normalised, and sent as
  // judged), and refuses entries with ",": the bridge splits the list there.
  removeEntries(syncObj, success, error, entryList) {
    const entries = [].concat(entryList === undefined || entryList === null ? [] : entryList);
    const paths = entries.map(function (entry) { return App.LocalEndpoint.normalPath(this.fullPath(entry)); }, this);
    if (paths.length === 0 || paths.some(this.holdsBase, this)) {
      console.log("removeEntries: entryList is empty!");
      this.entriesRemoved("", App.LocalEndpoint.invalidParameter, error);
    } else if (paths.some(function (path) { return String(path).indexOf(",") >= 0; })) {
      console.log("removeEntries: an entry holds a comma: " + paths.join(" | "));
      this.entriesRemoved("", App.LocalEndpoint.invalidParameter, error);
    } else {
      this.entryOperation(syncObj, success, error, "SIGNAL_entriesRemoved", "entriesRemoved",
        "SLOT_removeEntries", [paths]);
    }
  }

  // The path is the base, a folder above it, or climbs out of where it starts.
  // The device's names are compared without regard to case.
  holdsBase(path) {
    const base = App.LocalEndpoint.normalPath(this.path).toLowerCase();
    const target = String(path).toLowerCase();
    return target === base || target === "/" || target === "" || target.split("/").indexOf("..") >= 0 ||
      base.indexOf(target + "/") === 0;
  }

  entriesRemoved(value, flags, callback) {
    this.entryAnswer("SLOT_disconnectRemoveSignals", value, flags, callback);
  }

  getEntries(syncObj, success, error, path) {
    this.entryOperation(syncObj, success, error, "SIGNAL_entriesReceived", "entriesReceived",
      "SLOT_getEntries", [this.fullPath(path)]);
  }

  entriesReceived(value, flags, callback) {
    this.entryAnswer("SLOT_disconnectEntriesSignal", value, flags, callback);
  }

  // The bridge remembers the answer: a map download larger than it is cancelled.
  getFreeSpace(syncObj, successFunction) {
    this.entryOperation(syncObj, successFunction, successFunction, "SIGNAL_returnFreeSpace",
      "freeSpaceReceived", "SLOT_getFreeSpace", []);
  }

  freeSpaceReceived(value, flags, callback) {
    this.entryAnswer("SLOT_disconnectDirSignals", value, flags, callback);
  }

  cleanupDisk(syncObj, success, error, requiredSpace) {
    this.entryOperation(syncObj, success, error, "SIGNAL_cleanupDone", "cleanupDiskReady",
      "SLOT_cleanupDisk", [requiredSpace]);
  }

  cleanupDiskReady(value, flags, callback) {
    this.entryAnswer("SLOT_disconnectDirSignals", value, flags, callback);
  }

  // The answer comes on the operation's own signal, failures on SIGNAL_fail;
  // both go to the operation's handler with their callback. A bridge without
  // the slot answers INVALID_PARAMETER at once.
  entryOperation(syncObj, success, error, signal, handler, slot, args) {
    const self = this;
    if (!JSObject[slot]) {
      this[handler]("", App.LocalEndpoint.invalidParameter, error);
      return;
    }
    this.successFunc = success;
    this.errorFunc = error;
    App.EndPoint.connect(JSObject[signal], syncObj, function (value, flags) {
      self[handler](value, flags, success);
    });
    App.EndPoint.connect(JSObject.SIGNAL_fail, syncObj, function (value, flags) {
      self[handler](value, flags, error);
    });
    JSObject[slot].apply(JSObject, args);
  }

  entryAnswer(disconnectSlot, value, flags, callback) {
    this.successFunc = "";
    this.errorFunc = "";
    JSObject[disconnectSlot]();
    if (App.EndPoint.isDeviceLoss(flags)) {
      App.EndPoint.deviceLost(flags);
    } else {
      callback(value, flags);
    }
  }

  // No answer comes at once: the device resets and disconnects; when it comes
  // back and was marked with SLOT_dontAutosyncDevice the bridge raises
  // SIGNAL_continueWithDevice instead of starting a sync.
  doFactoryReset(syncObj, success, error, sleep) {
    const self = this;
    this.successFunc = success;
    this.errorFunc = error;
    App.EndPoint.connect(JSObject.SIGNAL_continueWithDevice, syncObj, function (deviceId, flags) {
      self.doFactoryResetDone(deviceId, flags, success);
    });
    App.EndPoint.connect(JSObject.SIGNAL_fail, syncObj, function (data, flags) {
      self.factoryResetFailed(data, flags, error);
    });
    console.log("Local.doFactoryReset");
    JSObject.SLOT_doFactoryReset(sleep);
  }

  doFactoryResetDone(deviceId, flags, callback) {
    this.successFunc = "";
    this.errorFunc = "";
    if (App.Common.getTCDeviceId() === deviceId) {
      JSObject.SLOT_disconnectFWUpdateSignals();
    }
    if (App.EndPoint.isDeviceLoss(flags)) {
      App.EndPoint.deviceLost(flags);
    } else {
      callback(deviceId, flags);
    }
  }

  // A failure while the reset waits ends the wait: the reset's handlers go too.
  factoryResetFailed(data, flags, callback) {
    this.entryAnswer("SLOT_disconnectFWUpdateSignals", data, flags, callback);
  }

  getFileSize(file) {
    const entry = tcFileArray.filter(function (item) { return item.name === file; })[0];
    const size = entry ? entry.maxSize : undefined;
    console.log("item: " + file + " maxSize: " + size);
    return size;
  }

  // Answers a callback after the caller's call has returned, as the bridge would.
  static answerLater(callback, args) {
    setTimeout(function () {
      if (typeof callback === "function") {
        callback.apply(null, args);
      }
    }, 0);
  }
};

// The path without empty parts, "." and the parts that ".." takes back; a
// leading "/" stays, and so does a ".." that climbs above the start.
App.LocalEndpoint.normalPath = function (path) {
  const text = String(path);
  const parts = [];
  text.split("/").forEach(function (part) {
    if (part === "" || part === ".") {
      return;
    }
    if (part === ".." && parts.length > 0 && parts[parts.length - 1] !== "..") {
      parts.pop();
    } else if (part !== ".." || text.charAt(0) !== "/") {
      parts.push(part);
    }
  });
  return (text.charAt(0) === "/" ? "/" : "") + parts.join("/");
};

App.LocalEndpoint.dailyMarker = "[YYYYMMDD]/";
App.LocalEndpoint.mapType = "application/x-kelvo-map";
App.LocalEndpoint.invalidParameter = "INVALID_PARAMETER";

// Web addresses: text resources through jQuery, every type containing
// "application/x-" through the bridge's binary transfers. Reads and writes go
// only to https addresses (http only on this computer); the application key
// and the cookies go only to the origins of the web service, the content
// server and the user's own address at the web service.
App.RemoteEndpoint = class extends App.EndPoint {
  constructor(url) {
    super(url);
  }

  address(u) {
    return /^https?:\/\//.test(String(u)) ? u : App.Common.combineUrl(this.path, u);
  }

  read(u, syncObj, success, error, contentType, acceptType, showErrorDialog, majorPhase, majorPhases) {
    this.sendGuarded("-D Remote.Read fail, url: ", u, (x) => this.address(x), (address) => {
      App.RemoteEndpoint.refuseInsecure(address);
      console.log("-D Remote.Read, url: " + address);
      super.read(u, syncObj, success, error, contentType, acceptType, true);
      App.Common.setRequestUrl(address);
      App.RemoteEndpoint.noteMajorPhase(majorPhase, majorPhases);
      const accept = acceptType || contentType;
      if (App.RemoteEndpoint.isBinary(contentType)) {
        this.connectReadSignals(syncObj);
        App.RemoteEndpoint.readThroughBridge(address, contentType, accept, App.RemoteEndpoint.flagText(showErrorDialog));
      } else {
        this.doRequest("GET", address, App.RemoteEndpoint.authorization(),
          (data, status, request) => this.readReady(data, status, request, this.successFunc),
          (request, status) => this.readReady(status, request.status, request, this.errorFunc),
          this.setDataType(contentType), accept, "", "", "");
      }
    });
  }

  write(u, syncObj, success, error, contentType, acceptType, content, httpMethod, content_encoding) {
    this.sendGuarded("-D Remote.Write fail, url: ", u, (x) => this.address(x), (address) => {
      App.RemoteEndpoint.refuseInsecure(address);
      console.log("-D Remote.Write, url: " + address);
      super.write(u, syncObj, success, error, contentType, content, acceptType, true);
      App.Common.setRequestUrl(address);
      const accept = acceptType || contentType;
      const method = httpMethod || "POST";
      if (method !== "POST" && method !== "PUT") {
        throw "http method not found: \"" + method + "\"";
      }
      const encoding = content_encoding || "";
      if (App.RemoteEndpoint.isBinary(contentType)) {
        this.connectWriteSignals(syncObj);
        const send = JSObject.SLOT_writeBinaryToRemote || JSObject.SLOT_writeBinary;
        send.call(JSObject, address, method, content, contentType, accept, encoding);
      } else {
        this.doRequest(method, address, App.RemoteEndpoint.authorization(),
          (data, status, request) => this.writeReady(data, status, request, this.successFunc),
          (request, status) => this.writeReady(status, request.status, request, this.errorFunc),
          this.setDataType(contentType), accept, content, contentType, encoding);
      }
    });
  }

  // The page's own request. A binary transfer still running loses its native
  // time-out here (the bridge's timers are stopped). An empty content encoding
  // sends no header, so that a read of another origin needs no preflight.
  doRequest(method, url, basica, succfunc, errfunc, datatype, accepttype, content, conttype, content_encoding) {
    const language = App.Common.loadAppSetting(CONFIG_TAGNAME_LANGUAGE);
    if (JSObject.SLOT_stopReqTimer) {
      JSObject.SLOT_stopReqTimer();
    }
    const trusted = App.RemoteEndpoint.isTrustedAddress(url);
    const headers = { "Accept-Language": language };
    if (accepttype) {
      headers.Accept = accepttype;
    }
    if (content_encoding) {
      headers["Content-Encoding"] = content_encoding;
    }
    if (trusted) {
      headers.authorization = basica;
    } else {
      console.log("-D Remote: no application key or cookies for " + App.RemoteEndpoint.originOf(url));
    }
    $.ajax({
      type: method,
      url: url,
      xhrFields: { withCredentials: trusted },
      dataType: datatype,
      processData: false,
      data: content,
      contentType: conttype,
      timeout: App.RemoteEndpoint.timeoutMs,
      headers: headers,
      success: succfunc,
      error: errfunc
    });
  }

  // GET of a resource under the base with jQuery, trying shorter paths on
  // failure: n path elements give n + 1 tries, the name alone last.
  findResource(pathArray, resourceName, contFunc, contentType) {
    const self = this;
    const list = (pathArray || []).slice();
    const dataType = contentType || "json";
    const attempt = function () {
      $.ajax({
        url: self.buildUrl(self.path, list, resourceName),
        dataType: dataType,
        cache: false,
        timeout: App.RemoteEndpoint.timeoutMs,
        success: function (data, status, request) { contFunc(data, status, request); },
        error: function (request, status, thrown) {
          if (list.length > 0) {
            list.pop();
            attempt();
          } else {
            App.RemoteEndpoint.resourceNotFound(request, status, thrown, contFunc);
          }
        }
      });
    };
    attempt();
  }

  // The same search under another base address, through read: binary types
  // go through the bridge, with its offline error dialog kept away.
  findExternalResource(cloudfronturl, syncObj, pathArray, resourceName, contFunc, contentType) {
    const self = this;
    const list = (pathArray || []).slice();
    const type = contentType || "application/x-json";
    this.cfurl = cloudfronturl;
    const attempt = function () {
      self.read(self.buildUrl(self.cfurl, list, resourceName), syncObj, contFunc, failed, type, type, false);
    };
    const failed = function (data, status) {
      if (list.length > 0) {
        list.pop();
        attempt();
      } else {
        console.log("Could not find resources. Return empty.");
        contFunc("", status, data);
      }
    };
    attempt();
  }

  buildUrl(beginurl, arr, resname) {
    const base = (arr || []).reduce(function (url, part) { return App.Common.combineUrl(url, part); }, beginurl);
    return App.Common.combineUrl(base, resname);
  }

  static resourceNotFound(request, textStatus, thrown, contFunc) {
    let status = textStatus;
    console.log("Could not find resources. Return empty. st: " + status);
    if (request) {
      console.log("status: " + request.status + ", " + request.statusText);
      if (status == 0 || status === "error") {
        status = request.status;
      }
    }
    if (status == 0 || status == 502) {
      App.Common.parseRemoteReply(status, request);
      App.syncMain.errorCase(request, status, thrown);
    } else {
      contFunc("", status, request);
    }
  }

  static readThroughBridge(address, contentType, accept, flag) {
    const type = String(contentType);
    if (type.indexOf(App.LocalEndpoint.mapType) >= 0 && JSObject.SLOT_downloadFile) {
      JSObject.SLOT_downloadFile(address, "GET", contentType, accept, flag);
    } else {
      const buffered = App.RemoteEndpoint.bufferedTypes.some(function (t) { return type.indexOf(t) >= 0; });
      JSObject.SLOT_readBinaryFromRemote(address, "GET", accept, buffered, flag);
    }
  }

  static isBinary(contentType) {
    return String(contentType).indexOf("application/x-") >= 0;
  }

  static noteMajorPhase(majorPhase, majorPhases) {
    const given = majorPhase !== undefined && majorPhase !== null && majorPhases !== undefined &&
      majorPhases !== null;
    if (given && 0 <= majorPhase && majorPhase <= majorPhases) {
      App.Common.setProgressInfo(majorPhase, majorPhases);
    }
  }

  static flagText(showErrorDialog) {
    return String(showErrorDialog === undefined ? true : showErrorDialog);
  }

  static authorization() {
    return "Basic " + App.Common.getSessionVariable(CONFIG_TAGNAME_APPLOGINKEYNAME);
  }

  // Scheme, host and port of an address, relative ones taken against the page.
  static originOf(address) {
    const link = document.createElement("a");
    link.href = String(address);
    return link.protocol && link.host ? (link.protocol + "//" + link.host).toLowerCase() : "";
  }

  static trustedOrigins() {
    const bases = [App.Common.loadAppSetting(CONFIG_TAGNAME_REMOTEURL),
      App.Common.loadAppSetting(CONFIG_TAGNAME_CONTENTURL),
      App.Common.getSessionVariable(CONFIG_TAGNAME_SYNCURL)];
    return bases.filter(App.RemoteEndpoint.isSecureAddress).map(App.RemoteEndpoint.originOf);
  }

  // Whether an address may carry the user's data or the application key: an
  // absolute https address, or http to this computer (a loopback address or
  // "localhost"), where nothing crosses the network; either with a plain
  // host (plainHost). The native side keeps the same rule for every request
  // (isHttpsOrLoopback).
  static isSecureAddress(address) {
    const host = App.RemoteEndpoint.plainHost(address);
    if (host === "") {
      return false;
    }
    if (/^https:/i.test(String(address))) {
      return true;
    }
    return App.RemoteEndpoint.loopbackHosts.some(function (pattern) { return pattern.test(host); });
  }

  // The host of an absolute http or https address whose authority is plain,
  // as written there (lower case); empty for any other address. Plain: a
  // host and a port, nothing more. The host is an IPv6 address in brackets,
  // an IPv4 address in its one form (four decimal numbers up to 255 without
  // leading zeros), or a name of ASCII letters, digits and hyphens whose last
  // label begins with a letter and no label with "xn--" (a name from outside
  // ASCII). An authority that holds more (a backslash, a user name, a
  // character outside ASCII, a percent sign, white space, another form of a
  // number) may be read with another host by one reader than by another.
  static plainHost(address) {
    const authority = /^https?:\/\/([^\/?#]*)/i.exec(String(address));
    const parts = authority && /^(\[[0-9a-f:.]+\]|[a-z0-9.-]+)(:[0-9]*)?$/i.exec(authority[1]);
    const host = parts ? parts[1].toLowerCase() : "";
    return App.RemoteEndpoint.plainHostForms.some(function (form) { return form.test(host); }) ? host : "";
  }

  // An address for the log: scheme, host, port and path, without a user
  // name, password or query.
  static shownAddress(address) {
    const link = document.createElement("a");
    link.href = String(address);
    return link.host ? link.protocol + "//" + link.host + link.pathname : String(link.protocol);
  }

  static refuseInsecure(address) {
    if (!App.RemoteEndpoint.isSecureAddress(address)) {
      throw "refused, not an https address: " + App.RemoteEndpoint.shownAddress(address);
    }
  }

  static isTrustedAddress(address) {
    const origin = App.RemoteEndpoint.originOf(address);
    return origin !== "" && App.RemoteEndpoint.trustedOrigins().indexOf(origin) >= 0;
  }
};

App.RemoteEndpoint.timeoutMs = 30000;
App.RemoteEndpoint.loopbackHosts = [/^localhost$/, /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/, /^\[?::1\]?$/];
App.RemoteEndpoint.plainHostForms = [
  /^\[[0-9a-f:.]+\]$/,
  /^(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3}$/,
  /^((?!xn--)[a-z0-9-]+\.)*(?!xn--)[a-z][a-z0-9-]*$/,
];
App.RemoteEndpoint.bufferedTypes = ["application/x-kelvo-image", "application/x-zip-file", "application/x-ublox-alp"];
