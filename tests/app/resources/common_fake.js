// The few page common library functions the endpoints call, for the endpoint
// tests. Each is defined only where common.js has not defined it already, so
// against the real library this script changes nothing.
// Key names, as page globals (whatever way common.js declares them).
var commonFakeKeys = {
  CONFIG_TAGNAME_REMOTEURL: "remoteurl",
  CONFIG_TAGNAME_CONTENTURL: "contenturl",
  CONFIG_TAGNAME_APPLOGINKEYNAME: "login_api_encoded_key",
  CONFIG_TAGNAME_LANGUAGE: "language",
  CONFIG_TAGNAME_SYNCURL: "syncUrl",
  CONFIG_TAGNAME_REQUESTURL: "requesturl",
  CONFIG_TAGNAME_REPLYURL: "replyurl",
  CONFIG_TAGNAME_MAJORPHASE: "major_phase",
  CONFIG_TAGNAME_MAJORPHASES: "major_phases",
  CONFIG_TAGNAME_CURRENTTCDEVID: "tcdeviceid"
};
Object.keys(commonFakeKeys).forEach(function (name) {
  if (!(name in window)) {
    window[name] = commonFakeKeys[name];
  }
});

App.Common = App.Common || {};

(function (common) {
  var fallbacks = {
    getSessionVariable: function (key) {
      return JSObject.SLOT_getVariable(key);
    },
    setSessionVariable: function (key, value) {
      JSObject.SLOT_saveVariable(key, value);
    },
    loadAppSetting: function (key) {
      return JSObject.SLOT_loadAppSetting(key);
    },
    setRequestUrl: function (address) {
      App.Common.setSessionVariable(CONFIG_TAGNAME_REQUESTURL, address);
      App.Common.setSessionVariable(CONFIG_TAGNAME_REPLYURL, "");
    },
    setProgressInfo: function (majorPhase, majorPhases) {
      App.Common.setSessionVariable(CONFIG_TAGNAME_MAJORPHASE, majorPhase);
      App.Common.setSessionVariable(CONFIG_TAGNAME_MAJORPHASES, majorPhases);
    },
    getTCDeviceId: function () {
      return App.Common.getSessionVariable(CONFIG_TAGNAME_CURRENTTCDEVID);
    },
    combineUrl: function () {
      var text = Array.prototype.join.call(arguments, "/").trim().replace(/\\+/g, "/");
      var scheme = text.indexOf("://");
      if (scheme < 0) {
        text = text.replace(/\/{2,}/g, "/");
      } else {
        var name = text.slice(0, scheme);
        name = name === "http" || name === "https" ? name : "https";
        text = name + "://" + text.slice(scheme + 3).replace(/\/{2,}/g, "/");
      }
      return text.replace(/^\//, "").replace(/\s/g, "%20");
    },
    combinePath: function () {
      return Array.prototype.join.call(arguments, "/").trim().replace(/\\+/g, "/").replace(/\/{2,}/g, "/");
    },
    parseRemoteResource: function (address) {
      var text = String(address);
      var scheme = text.indexOf("://");
      var slash = text.indexOf("/", scheme < 0 ? 0 : scheme + 3);
      return slash < 0 ? "" : text.slice(slash);
    },
    parseLocalReply: function (flags) {
      return String(flags).split(", ").indexOf("OK") >= 0;
    },
    parseRemoteReply: function (status) {
      var code = parseInt(status, 10);
      return status === "success" || (code >= 200 && code < 400 && code !== 305);
    }
  };
  Object.keys(fallbacks).forEach(function (name) {
    if (typeof common[name] !== "function") {
      common[name] = fallbacks[name];
    }
  });
})(App.Common);
