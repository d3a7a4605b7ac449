// Page common library of the sync window and the quick dialog: the names of
// the session variables and settings, access to the bridge, addresses and
// paths, the device image, progress counting, reply parsing with the error
// dialog values, texts and translations, dialogs and buttons, and dates.
//
// Everything runs on the page's one script thread. The bridge object
// JSObject may lack a member (the quick dialog's window object has only a
// few), so every call tests the member first. Console lines that begin with
// "-D" go into the application log.

var App = window.App || {};

// ---------------------------------------------------------------------------
// Names of the session variables and settings (the native side and the phase
// scripts use the same texts).

var CONFIG_TAGNAME_QXVERSION = "qxversion";
var CONFIG_TAGNAME_USERNAME = "username";
var CONFIG_TAGNAME_PASSWORD = "password";
var CONFIG_TAGNAME_CONTENTURL = "contenturl";
var CONFIG_TAGNAME_REMOTEURL = "remoteurl";
var CONFIG_TAGNAME_ZEMRAURL = "zemraurl";
var CONFIG_TAGNAME_STARTWITHOS = "startwithos";
var CONFIG_TAGNAME_OPENWEBAFTERSYNC = "openwebaftersync";
var CONFIG_TAGNAME_APPLOGINKEYNAME = "login_api_encoded_key";
var CONFIG_TAGNAME_OFFLINEFILEDIR = "offlinefiledir";
var CONFIG_TAGNAME_CURRENTUSERDIR = "currentuserdir";
var CONFIG_TAGNAME_CURRENTUSERID = "currentuserid";
var CONFIG_TAGNAME_CURRENTMASTERID = "currentmasterid";
var CONFIG_TAGNAME_CURRENTTCMODEL = "tcmodel";
var CONFIG_TAGNAME_CURRENTTCFULLMODEL = "tcfullmodel";
var CONFIG_TAGNAME_CURRENTTCDEVID = "tcdeviceid";
var CONFIG_TAGNAME_CURRENTTCDBDEVID = "tcdbdeviceid";
var CONFIG_TAGNAME_CURRENTTCBOOTLOADER = "tcbootloader";
var CONFIG_TAGNAME_CURRENTTCFIRMWARE = "tcfirmware";
var CONFIG_TAGNAME_CURRENTTCTYPE = "tctype";
var CONFIG_TAGNAME_CURRENTTCCOLOR = "tccolor";
var CONFIG_TAGNAME_CURRENTTCDESIGN = "tcdesign";
var CONFIG_TAGNAME_CURRENTTCSTATUS = "tcstatus";
var CONFIG_TAGNAME_PROXYNAME = "proxyname";
var CONFIG_TAGNAME_PROXYPORT = "proxyport";
var CONFIG_TAGNAME_PROXYTYPE = "proxytype";
var CONFIG_TAGNAME_PROXYUSERNAME = "proxyusername";
var CONFIG_TAGNAME_PROXYPASSWORD = "proxypassword";
var CONFIG_TAGNAME_FWUPDATEIMGURL = "fwupdateimageurl";
var CONFIG_TAGNAME_LANGUAGE = "language";
var CONFIG_TAGNAME_AVAILABLELANGCODES = "avllangcodes";
var CONFIG_TAGNAME_SYNCURL = "syncUrl";
var CONFIG_TAGNAME_LOCATIONSYNCURL = "Location";
var CONFIG_TAGNAME_QXUPDATELASTASKED = "qxupdate_lastasked";
var CONFIG_TAGNAME_APPSECRET = "appsecret";
var FILEPATH_FWUPDATEZIPFILEPATH = "fwupdfilezippath";
var CONFIG_TAGNAME_LOGINWITHAPP = "loginwithapp";
var CONFIG_TAGNAME_REQUESTURL = "requesturl";
var CONFIG_TAGNAME_REPLYURL = "replyurl";
var CONFIG_TAGNAME_CFURL = "cfurl";
var CONFIG_TAGNAME_MAPDATAURL = "mapdata_url";
var CONFIG_TAGNAME_MAPINFOURL = "mapinfo_url";
var CONFIG_TAGNAME_MAJORPHASE = "major_phase";
var CONFIG_TAGNAME_MAJORPHASES = "major_phases";

// ---------------------------------------------------------------------------
// Further page globals.

// One 0/1 flag per dialog button and the text id of the message. The entry
// names are a contract with native code ("errorDlgValues.buttons.close=1;").
var errorDlgValues = {
  buttons: {
    ok: 0, close: 0, cancel: 0, save: 0, savenclose: 0, networksettings: 0, syncagain: 0,
    signin: 0, yes: 0, no: 0, later: 0, update: 0, install: 0
  },
  text_id: ""
};
var cvUpdateStatus = { noUpdate: 0, optional: 1, mandatory: 2 };
var fwCheckStatusEnum = { notchecked: 0, none: 1, optional: 2, mandatory: 3 };
// Replaced by the bridge (SLOT_initSyncStatesJson): the numbers as texts.
var syncStates = {};
var dialogTypes = {};
var firstDayOfWeek = "monday";
var weekDayNamesArray = ["sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"];
var contentServerVersion = "1.0.0.0";

// Every array can remove, in place, the elements loosely equal to a value
// (undefined also takes null and the holes of a sparse array). Not
// enumerable, so for...in and $.each over arrays do not see it.
Object.defineProperty(Array.prototype, "cleanArray", {
  value: function (deleteValue) {
    for (var i = this.length - 1; i >= 0; i--) {
      if (this[i] == deleteValue) this.splice(i, 1); // eslint-disable-line eqeqeq
    }
    return this;
  },
  writable: true,
  configurable: true,
  enumerable: false
});

// ---------------------------------------------------------------------------
// Dates: page-global reading of ISO 8601 texts and the ISO week of a date.

var ISO_DATE_PATTERN = new RegExp("^(\\d{4})" +
  "(?:(?:-(\\d+))?-(\\d+)|-?W(\\d+)(?:-?(\\d+)D?)?)" +          // calendar or week date
  "(?:[T ](\\d+):(\\d+)(?::(\\d+))?(?:\\.(\\d+))?)?" +         // time
  "(?:Z|([+-])(\\d+):(\\d+))?$");                              // zone

// [week, year, month, day, hour, minute, second, millisecond] plus
// [sign, offset hours, offset minutes] for a numeric offset; [-1] when the
// text is not an ISO 8601 date. Calendar values are taken as written.
function parseISODate(text) {
  var m = ISO_DATE_PATTERN.exec(String(text));
  if (!m) {
    console.log("Invalid Date");
    return [-1];
  }
  var number = function (group) { return group === undefined ? 0 : parseInt(group, 10); };
  var year = number(m[1]);
  var result = isoDateParts(year, m, number).concat([
    number(m[6]), number(m[7]), number(m[8]),
    m[9] === undefined ? 0 : parseInt((m[9] + "00").substring(0, 3), 10)
  ]);
  if (m[10] !== undefined) result.push(m[10], number(m[11]), number(m[12]));
  return result;
}

// [week, year, month, day] of the date part. A week date ("2013-W05-3")
// gives the week minus one and its day count, an ordinal date ("2013-200")
// its day of the year; both give month 0.
function isoDateParts(year, m, number) {
  if (m[4] !== undefined) {
    var week = number(m[4]);
    return [week - 1, year, 0, (week - 1) * 7 + number(m[5])];
  }
  var month = number(m[2]);
  var day = number(m[3]);
  var date = new Date(2000, 0, 1);
  date.setFullYear(year, m[2] === undefined ? 0 : month - 1, day);
  return [date.getWeek(undefined, date), year, month, day];
}

// ISO 8601 week of `date` (which is moved to the Thursday of its week). The
// receiving date stands in when no date is given.
Object.defineProperty(Date.prototype, "getWeek", {
  value: function (weekStart, date) {
    if (weekStart !== undefined && weekStart !== null &&
        !(weekStart === parseInt(weekStart, 10) && weekStart >= 0 && weekStart <= 6)) {
      throw new Error("Wrong argument. Must be an integer between 0 and 6.");
    }
    if (Object.prototype.toString.call(date) !== "[object Date]") date = new Date(this.getTime());
    date.setHours(0, 0, 0, 0);
    date.setDate(date.getDate() + 3 - (date.getDay() + 6) % 7);
    var week1 = new Date(date.getFullYear(), 0, 4);
    return 1 + Math.round(((date.getTime() - week1.getTime()) / 86400000 - 3 + (week1.getDay() + 6) % 7) / 7);
  },
  writable: true,
  configurable: true,
  enumerable: false
});

// ---------------------------------------------------------------------------
// App.Common

App.Common = App.Common || {};

(function (common) {
  "use strict";

  var IMAGE_FOLDER = "../img/";
  var NAME_PATTERN = /^[A-Za-z_$][\w$]*$/;
  // The attribute that keeps the values a text was set with, beside "textid".
  var TEXT_VALUES = "textvalues";
  var hasOwn = Object.prototype.hasOwnProperty;

  common.name = "Common";
  common.blinkId = null;
  // The running device image lookup: model, design, colour, name of the
  // current attempt and continuation. A new lookup replaces it.
  common.imageLookup = null;

  // ---- Bridge ----------------------------------------------------------------

  // Whether the bridge (or the quick dialog's window object) has the member.
  function bridgeHas(slot) {
    return typeof JSObject !== "undefined" && JSObject !== null && !!JSObject[slot];
  }

  common.bridgeHas = bridgeHas;

  function bridgeText(slot, argument) {
    if (!bridgeHas(slot)) return "";
    var value = JSObject[slot](argument);
    return value === undefined || value === null ? "" : String(value);
  }

  // The page is the built-in copy that native code shows for an error.
  function isOfflineDialog() {
    return bridgeHas("SLOT_isOfflineDialog") && !!JSObject.SLOT_isOfflineDialog();
  }

  common.isOfflineDialog = isOfflineDialog;

  // An element by its id, whatever characters the id holds.
  function byId(id) {
    return $(document.getElementById(id));
  }

  common.byId = byId;

  // The footer's sync button. The rows of the device list carry buttons of
  // the same id, and the content area comes before the footer.
  function syncButton() {
    return byId("pageFooter").find("#pbSynchronize");
  }

  function isObject(value) {
    return value !== null && typeof value === "object";
  }

  // Text safe to put into markup; brackets too, so that a value cannot add
  // tags of its own to a translated text.
  function escapeMarkup(text) {
    return String(text).replace(/[&<>"'\[\]]/g, function (c) {
      return "&#" + c.charCodeAt(0) + ";";
    });
  }

  // A script literal of a text, for scripts that another page runs.
  function scriptLiteral(text) {
    return JSON.stringify(String(text)).replace(/\u2028/g, "\\u2028").replace(/\u2029/g, "\\u2029");
  }

  // ---- Session variables, settings, user and device --------------------------

  common.getContentServerVersion = function () {
    console.log("-D Common: contentServerVersion: " + contentServerVersion);
    return contentServerVersion;
  };

  common.setSessionVariable = function (key, value) {
    if (bridgeHas("SLOT_saveVariable")) JSObject.SLOT_saveVariable(key, value);
  };

  common.getSessionVariable = function (key) {
    return bridgeText("SLOT_getVariable", key);
  };

  common.saveAppSetting = function (key, value) {
    if (bridgeHas("SLOT_saveAppSetting")) JSObject.SLOT_saveAppSetting(key, value);
  };

  common.loadAppSetting = function (key) {
    return bridgeText("SLOT_loadAppSetting", key);
  };

  function keepCredential(member, key, value) {
    if (App.syncMain) App.syncMain[member] = value;
    common.setSessionVariable(key, value);
  }

  common.setUsername = function (name) { keepCredential("username", CONFIG_TAGNAME_USERNAME, name); };
  common.setPassword = function (word) { keepCredential("password", CONFIG_TAGNAME_PASSWORD, word); };
  common.getUsername = function () { return common.getSessionVariable(CONFIG_TAGNAME_USERNAME); };
  common.getPassword = function () { return common.getSessionVariable(CONFIG_TAGNAME_PASSWORD); };

  common.getTCModel = function () {
    var model = common.getSessionVariable(CONFIG_TAGNAME_CURRENTTCMODEL) || "generic";
    console.log("-D Model: " + model);
    return model;
  };

  common.getTCDeviceId = function () {
    return common.getSessionVariable(CONFIG_TAGNAME_CURRENTTCDEVID);
  };

  common.getTCFirmware = function () {
    var firmware = common.getSessionVariable(CONFIG_TAGNAME_CURRENTTCFIRMWARE) || "0.0.0";
    console.log("-D Firmware: " + firmware);
    return firmware;
  };

  function lookName(key) {
    return common.getSessionVariable(key).toLowerCase().replace("/", "");
  }

  common.getModelWithColor = function () { return lookName(CONFIG_TAGNAME_CURRENTTCCOLOR); };
  common.getModelWithDesign = function () { return lookName(CONFIG_TAGNAME_CURRENTTCDESIGN); };

  common.setRequestUrl = function (address) {
    common.setSessionVariable(CONFIG_TAGNAME_REQUESTURL, address);
    common.setSessionVariable(CONFIG_TAGNAME_REPLYURL, "");
  };

  common.setProgressInfo = function (majorPhase, majorPhases) {
    common.setSessionVariable(CONFIG_TAGNAME_MAJORPHASE, majorPhase);
    common.setSessionVariable(CONFIG_TAGNAME_MAJORPHASES, majorPhases);
  };

  // ---- Addresses and paths ---------------------------------------------------

  function joinParts(parts) {
    return Array.prototype.join.call(parts, "/").trim().replace(/\\+/g, "/");
  }

  common.combineUrl = function () {
    var text = joinParts(arguments);
    var at = text.indexOf("://");
    if (at < 0) {
      text = text.replace(/\/{2,}/g, "/");
    } else {
      var scheme = text.substring(0, at);
      if (scheme !== "http" && scheme !== "https") scheme = "https";
      text = scheme + "://" + text.substring(at + 3).replace(/\/{2,}/g, "/");
    }
    return text.replace(/^\//, "").replace(/\s/g, "%20");
  };

  common.combinePath = function () {
    var text = joinParts(arguments);
    if (text.indexOf("://") >= 0) console.log("Application error: combinePath include network scheme=" + text);
    return text.replace(/\/{2,}/g, "/");
  };

  common.parseRemoteResource = function (address) {
    var text = String(address);
    var scheme = text.indexOf("://");
    var slash = scheme < 0 ? text.indexOf("/") : text.indexOf("/", scheme + 3);
    return slash < 0 ? "" : text.substring(slash);
  };

  // ---- Device image and connection status ------------------------------------

  // Loads an image and reports whether it could be shown.
  common.requestImage = function (address, loaded, failed) {
    var image = new Image();
    image.onload = loaded;
    image.onerror = failed;
    image.src = address;
  };

  function imageAddress(name) {
    return IMAGE_FOLDER + encodeURIComponent(name) + ".png";
  }

  // Name of the lookup's current attempt; drops the colour and the design
  // where they do not take part in it.
  function attemptName(lookup) {
    var model = lookup.model || "generic";
    var lowerModel = model.toLowerCase();
    var colour = String(lookup.colour || "");
    if (colour === "" || colour.toLowerCase() === "black" || lowerModel === "generic") {
      lookup.colour = "";
      lookup.design = "";
      return lowerModel;
    }
    if (lowerModel === "divivuraz2" && String(lookup.design).toLowerCase() === "velmora") {
      return [model, lookup.design, colour].join("_").toLowerCase();
    }
    lookup.design = "";
    return (model + "_" + colour).toLowerCase();
  }

  function tryImage(lookup) {
    lookup.name = attemptName(lookup);
    common.requestImage(imageAddress(lookup.name), function () {
      if (common.imageLookup === lookup) lookup.continuation(lookup.name);
    }, function () {
      if (common.imageLookup === lookup) nextImage(lookup);
    });
  }

  // model_colour, then the model, then "generic"; the lookup ends there.
  function nextImage(lookup) {
    if (lookup.name === "generic") {
      console.log("-D Could not load the device image: generic");
      common.imageLookup = null;
      lookup.continuation("generic");
    } else if (lookup.colour) {
      lookup.colour = "";
      tryImage(lookup);
    } else {
      lookup.model = "";
      tryImage(lookup);
    }
  }

  common.getImage = function (model, design, colour, continuation) {
    var lookup = { model: model, design: design, colour: colour, name: "", continuation: continuation };
    common.imageLookup = lookup;
    tryImage(lookup);
  };

  function showDeviceImage(name, opacity) {
    $(".devImg").css({ "background-image": "url(\"" + imageAddress(name) + "\")", opacity: opacity });
  }

  common.setTC = function (model) {
    common.getImage(model, common.getModelWithDesign(), common.getModelWithColor(), common.setTCreceived);
  };

  common.unsetTC = function (model) {
    common.getImage(model, common.getModelWithDesign(), common.getModelWithColor(), function (name) {
      showDeviceImage(name, 0.5);
      common.setText("settings_tcStatus", "sync_tcdisconnectedheader");
    });
  };

  common.setTCreceived = function (imageName) {
    showDeviceImage(imageName, 1);
    if (imageName === "generic" && common.getTCDeviceId() === "") showDisconnected();
    else showConnected();
  };

  function showConnected() {
    common.setText("settings_tcStatus", "sync_tcconnectedheader");
    $(".tcVerInfo").text(common.getSessionVariable(CONFIG_TAGNAME_CURRENTTCFIRMWARE));
    stopPlug(byId("connect_usb_comp")).animate({ left: 244 }, 2500, "swing", function () {
      $(this).attr("src", IMAGE_FOLDER + "usb2_plugged.png");
      byId("connect_usb_tc").removeClass("connect_usb_tc_unplugged").addClass("connect_usb_tc_plugged")
        .attr("src", IMAGE_FOLDER + "usb1_plugged.png");
    });
  }

  function showDisconnected() {
    common.setText("settings_tcStatus", "sync_tcdisconnectedheader");
    $(".tcVerInfo").empty();
    byId("connect_usb_tc").attr("src", IMAGE_FOLDER + "usb1_unplugged.png")
      .removeClass("connect_usb_tc_plugged").addClass("connect_usb_tc_unplugged");
    var plug = stopPlug(byId("connect_usb_comp").attr("src", IMAGE_FOLDER + "usb2_unplugged.png"));
    var moveOnce = function () {
      // With effects off every step would end at once and never yield.
      if ($.fx.off) return;
      glidePlug(plug, 240, 2500, function () {
        glidePlug(plug, 200, 2000, moveOnce);
      });
    };
    moveOnce();
  }

  // The waiting plug moves four pixels at a time, each step at its moment on
  // jQuery's "swing" curve: a window that waits for a device wakes for each
  // step (about four a second, under 1 % of a core), not for a frame every
  // 25 ms.
  var PLUG_STEP_PX = 4;
  var plugTimer = null;

  common.plugSchedule = function (from, to, ms) {
    var steps = Math.max(1, Math.round(Math.abs(to - from) / PLUG_STEP_PX));
    var schedule = [];
    for (var step = 1; step <= steps; step++) {
      schedule.push({
        at: Math.round(ms * Math.acos(1 - 2 * step / steps) / Math.PI),
        left: Math.round(from + (to - from) * step / steps)
      });
    }
    return schedule;
  };

  common.isPlugMoving = function () {
    return plugTimer !== null;
  };

  function glidePlug(plug, to, ms, done) {
    var schedule = common.plugSchedule(parseFloat(plug.css("left")) || 0, to, ms);
    var started = Date.now();
    var step = 0;
    function next() {
      plug.css("left", schedule[step].left + "px");
      step += 1;
      if (step === schedule.length) {
        plugTimer = null;
        done();
        return;
      }
      plugTimer = setTimeout(next, Math.max(0, started + schedule[step].at - Date.now()));
    }
    plugTimer = setTimeout(next, schedule[0].at);
  }

  function stopPlug(plug) {
    if (plugTimer !== null) clearTimeout(plugTimer);
    plugTimer = null;
    return plug.stop(true);
  }

  // ---- Progress and dots -----------------------------------------------------

  // Whole percent, 0 to 100, of major steps with up to two levels of minor steps.
  common.countMyProgress = function (totalMajor, currentMajor, totalMinor, currentMinor, totalMinor2, currentMinor2) {
    var share = 0;
    if (totalMajor > 0) share = currentMajor / totalMajor;
    if (totalMinor && currentMinor && totalMinor > 0) {
      share += (1 / totalMajor / totalMinor) * currentMinor;
    }
    if (totalMinor2 && currentMinor2 && totalMinor2 > 0) {
      share += (1 / totalMajor / totalMinor / totalMinor2) * currentMinor2;
    }
    var percent = Math.min(Math.round(share * 100), 100);
    return isNaN(percent) ? 0 : percent;
  };

  function stopBlink() {
    if (common.blinkId !== null) clearInterval(common.blinkId);
    common.blinkId = null;
  }

  common.stopBlink = stopBlink;

  common.blink = function (elementId) {
    stopBlink();
    var element = byId(elementId);
    if (!element.length) return;
    var base = element.html().replace("...", "");
    var dots = 0;
    element.html(base);
    common.blinkId = setInterval(function () {
      dots = (dots + 1) % 4;
      element.html(base + "...".substring(0, dots));
    }, 600);
  };

  // ---- Content-delivery address and sync resources ---------------------------

  common.getCfAddress = function (caller, success, failure) {
    common.setSessionVariable(CONFIG_TAGNAME_CFURL, "");
    var versionFile = App.syncMain && App.syncMain.jsonCVVerInfo ? App.syncMain.jsonCVVerInfo : "../ver/cv_ver.json";
    $.ajax({
      url: versionFile,
      dataType: "json",
      timeout: 30000,
      success: function (data, status, request) {
        var address = isObject(data) ? data.url : undefined;
        if (common.parseRemoteReply(status, request) && typeof address === "string" && address !== "") {
          console.log("-D Cf url found. " + address);
          common.setSessionVariable(CONFIG_TAGNAME_CFURL, address);
          success(address, status);
        } else {
          console.log("-D Could not load cf url. Return empty.");
          failure(data, status, request);
        }
      },
      error: function (request, statusText, error) {
        console.log("-D Could not load cf url. Return empty.");
        failure(request, statusText, error);
      }
    });
  };

  common.findSyncResource = function (resourceName, continuation) {
    var path = ["sync", common.getSessionVariable(CONFIG_TAGNAME_CURRENTTCMODEL).toLowerCase(),
      common.getSessionVariable(CONFIG_TAGNAME_CURRENTTCFIRMWARE)];
    App.syncMain.eContent.findResource(path, resourceName, continuation);
  };

  // ---- Indexes and lists -----------------------------------------------------

  common.getIndexString = function (index, width) {
    var text = String(index);
    while (text.length < width) text = "0" + text;
    return text;
  };

  // First of the candidates 0, 1, ... (99 wraps to 0), at most as many as the
  // list is long, that the list lacks; else the candidate after them.
  common.parseNextAvailableIndex = function (list) {
    var i = 0;
    for (; i < list.length; i++) {
      if (list.indexOf(i % 100) < 0) return i % 100;
    }
    return i % 100;
  };

  common.removeSameElements = function (first, second) {
    var i = 0;
    while (i < first.length) {
      var at = second.indexOf(first[i]);
      if (at < 0) {
        i++;
      } else {
        second.splice(at, 1);
        first.splice(i, 1);
      }
    }
  };

  common.findArrayIndex = function (list, property, value) {
    for (var i = 0; i < list.length; i++) {
      if (list[i][property] === value) return i;
    }
    return -1;
  };

  common.findArrayValue = function (list, property, value) {
    var at = common.findArrayIndex(list, property, value);
    return at < 0 ? null : list[at];
  };

  common.findArrayValues = function (list, property, values) {
    var found = [];
    list.forEach(function (element) {
      values.forEach(function (value) {
        if (element[property] === value) found.push(element);
      });
    });
    return found;
  };

  // ---- Reply parsing and error dialog values ---------------------------------

  var RETRY = ["syncagain", "close"];
  var BUSY_FLAGS = ["TC_BUSY", "SYSTEM_BUSY", "WAIT_FOR_IDLING"];

  // Flags of a result text, as whole names.
  function flagNames(flagText) {
    return String(flagText).split(",").map(function (flag) { return flag.trim(); });
  }

  function holdsAny(names, flags) {
    return flags.some(function (flag) { return names.indexOf(flag) >= 0; });
  }

  // Whether a flags text ("OK, TC_BUSY") holds one of the names, as a whole name.
  common.holdsFlag = function (flagText, names) {
    return holdsAny(names, flagNames(flagText));
  };

  function postFirmwareRun() {
    return !!(App.syncMain && App.syncMain.postFWsyncOnGoing);
  }

  // The busy instruction follows the device family.
  common.busyTextId = function () {
    var model = common.getSessionVariable(CONFIG_TAGNAME_CURRENTTCMODEL).toLowerCase();
    if (model === "kelvotarn" || model === "divivuraz2") return "error_message_libtcconnbusy_1";
    if (model === "kelvoz910") return "error_message_libtcconnbusy_2";
    return "error_message_libtcconnbusy_3";
  };

  // The first row whose flags are present decides; the order matters.
  var LOCAL_ROWS = [
    { flags: ["CANCELLED"], textId: "error_message_libcancel", buttons: RETRY, result: false },
    { flags: ["TC_NOT_FOUND"], textId: "error_message_libtcnotfound", buttons: RETRY, result: false },
    { flags: ["TC_CONNECT_FAILED"], textId: "error_message_libtcconnfail", buttons: RETRY, result: false },
    { flags: ["TC_CONNECTION_LOST"], textId: "error_message_libtcconnlost", buttons: RETRY, result: false },
    { flags: ["FILE_OR_DIR_NOT_FOUND"], textId: "error_message_libfileopfail", buttons: RETRY, result: false },
    { flags: ["FILE_OPERATION_FAILED"], textId: "error_message_libfileopfail", buttons: RETRY, result: false },
    { flags: BUSY_FLAGS, when: postFirmwareRun, textId: "fwupdate_waitingrestart", buttons: RETRY, result: false },
    { flags: BUSY_FLAGS, textId: common.busyTextId, buttons: RETRY, result: false },
    { flags: ["FACTORYRESET_FAILED"], textId: "error_message_libfactoryresetfail", buttons: ["ok"], result: false },
    { flags: ["OK", "FILE_EXISTS", "DIRECTORY_EXISTS"], textId: "", buttons: ["ok"], result: true }
  ];
  var LOCAL_OTHERWISE = { textId: "error_message_libgeneralerror", buttons: RETRY, result: false };

  var REMOTE_ACCEPTED = { textId: "", buttons: [], result: true };
  var REMOTE_OTHERWISE = { textId: "progress_info_syncproblems", buttons: RETRY, result: false };
  var REMOTE_TIMEOUT = { textId: "error_message_504", buttons: RETRY, result: false };
  var REMOTE_ROWS = (function () {
    var rows = { 305: { textId: "error_message_305", buttons: ["syncagain", "networksettings"], result: false } };
    var byText = {
      error_message_400: [400, 401, 404, 405, 500, 501],
      error_message_407: [407],
      error_message_408: [408, 402, 403, 406],
      error_nonetworkconnection: [0, 502],
      error_message_503: [503],
      error_message_504: [504]
    };
    Object.keys(byText).forEach(function (textId) {
      byText[textId].forEach(function (status) {
        rows[status] = { textId: textId, buttons: RETRY, result: false };
      });
    });
    return rows;
  }());

  // Writes a row's text id and buttons into errorDlgValues; its result.
  function applyRow(row) {
    common.initErrorDlgButtonValues();
    errorDlgValues.text_id = typeof row.textId === "function" ? row.textId() : row.textId;
    row.buttons.forEach(function (name) { errorDlgValues.buttons[name] = 1; });
    return row.result;
  }

  function localRow(flagText) {
    var flags = flagNames(flagText);
    for (var i = 0; i < LOCAL_ROWS.length; i++) {
      var row = LOCAL_ROWS[i];
      if (holdsAny(row.flags, flags) && (!row.when || row.when())) return row;
    }
    return LOCAL_OTHERWISE;
  }

  function remoteRow(status, request) {
    if (String(status) === "success") return REMOTE_ACCEPTED;
    var code = parseInt(status, 10);
    if (code === 0 && request) {
      var own = parseInt(request.status, 10);
      if (!isNaN(own)) code = own;
    }
    if (code >= 200 && code <= 399 && code !== 305) return REMOTE_ACCEPTED;
    if (hasOwn.call(REMOTE_ROWS, code)) return REMOTE_ROWS[code];
    return status === "timeout" ? REMOTE_TIMEOUT : REMOTE_OTHERWISE;
  }

  common.initErrorDlgButtonValues = function () {
    Object.keys(errorDlgValues.buttons).forEach(function (name) { errorDlgValues.buttons[name] = 0; });
  };

  common.parseLocalReply = function (flagText, showErrorDialog) {
    return applyRow(localRow(flagText));
  };

  common.parseRemoteReply = function (status, request) {
    return applyRow(remoteRow(status, request));
  };

  common.parseSuccessRatio = function (status) {
    if (status === "success") return true;
    return common.parseRemoteReply(status) || common.parseLocalReply(status);
  };

  common.VantorClientLibCPFlagToSyncState = function (flagText) {
    var flags = flagNames(flagText);
    if (flags.indexOf("TC_BUSY") >= 0) return syncStates.TCBusy;
    if (flags.indexOf("SYSTEM_BUSY") >= 0) return syncStates.SystemBusy;
    if (flags.indexOf("WAIT_FOR_IDLING") >= 0) return syncStates.WaitForIdling;
    return syncStates.SyncOn;
  };

  // ---- Texts and translations ------------------------------------------------

  function translation() {
    return App.syncMain ? App.syncMain.i18n : undefined;
  }

  // Only member names are looked up, and only the object's own members: a
  // key is never evaluated.
  function isName(text) {
    return typeof text === "string" && NAME_PATTERN.test(text);
  }

  function stripTextIdPrefixes(textId) {
    var key = String(textId);
    ["App.", "syncMain.", "i18n."].forEach(function (prefix) {
      if (key.indexOf(prefix) === 0) key = key.substring(prefix.length);
    });
    return key;
  }

  function argumentList(args) {
    if (args === undefined || args === null) return [];
    return Array.isArray(args) ? args : [args];
  }

  common.searchChar = function (character, text) {
    return String(text).split(character).length - 1;
  };

  common.replaceTags = function (translationObject, text, args) {
    if (typeof text !== "string") return text;
    var open = text.indexOf("[");
    if (open < 0 || text.indexOf("]", open) < 0) return text;
    var values = argumentList(args);
    var used = 0;
    var rounds = common.searchChar("[", text);
    for (var round = 0; round < rounds; round++) {
      var start = text.indexOf("[");
      var end = start < 0 ? -1 : text.indexOf("]", start);
      if (end < 0) break;
      var name = text.substring(start + 1, end);
      if (!isName(name)) throw new Error("Not a tag name: " + name);
      var value;
      if (isObject(translationObject) && hasOwn.call(translationObject, name) && translationObject[name] !== undefined) {
        value = translationObject[name];
      } else if (used < values.length) {
        value = values[used++];
      } else {
        continue; // the tag stays, and so does every tag after it
      }
      text = text.substring(0, start) + String(value) + text.substring(end + 1);
    }
    return text;
  };

  common.getText = function (textId, args) {
    var i18n = translation();
    if (!isName(textId) || !isObject(i18n)) return textId;
    if (!hasOwn.call(i18n, textId)) return undefined;
    try {
      return common.replaceTags(i18n, i18n[textId], args);
    } catch (e) {
      return textId;
    }
  };

  // The values a text was set with stay beside its text id, so that a
  // change of language sets the text again with them.
  function keepTextValues(element, args) {
    var values = argumentList(args);
    if (values.length > 0) $(element).attr(TEXT_VALUES, JSON.stringify(values));
    else $(element).removeAttr(TEXT_VALUES);
  }

  // The values that the element's text was set with (none: an empty list).
  common.textValuesOf = function (element) {
    var kept = $(element).attr(TEXT_VALUES);
    if (!kept) return [];
    try {
      var values = JSON.parse(kept);
      return Array.isArray(values) ? values : [];
    } catch (e) {
      return [];
    }
  };

  common.getTrText = function (textId, args) {
    var span = document.createElement("span");
    span.className = "i18n";
    span.id = textId;
    span.setAttribute("textid", textId);
    keepTextValues(span, args);
    span.innerHTML = String(common.getText(textId, args));
    return span.outerHTML;
  };

  // False only for a member name that the translation object lacks.
  function hasTextFor(key) {
    var i18n = translation();
    return !isName(key) || !isObject(i18n) || hasOwn.call(i18n, key);
  }

  function textTarget(element) {
    if (element.hasClass("button") && !element.hasClass("i18n")) return element.find(".i18n").first();
    return element;
  }

  function isProgressMessage(element) {
    return element.attr("id") === "progress_syncmessage" || element.parent().attr("id") === "progress_syncmessage";
  }

  common.setText = function (elementId, textId, args) {
    if (!textId) {
      console.log("Not a valid textid when setting text to element: " + elementId);
      return;
    }
    var key = stripTextIdPrefixes(textId);
    var element = textTarget(byId(elementId));
    var progressMessage = isProgressMessage(element);
    if (progressMessage) stopBlink();
    if (!hasTextFor(key)) {
      console.log("Could not change text to element: " + elementId + ", textid: " + key);
      return;
    }
    var text = common.getText(key, args);
    if (element.is("input")) {
      element.val(text).attr("textid", key).attr("title", "");
      keepTextValues(element, args);
    } else if (element.hasClass("i18n")) {
      element.empty().html(text).attr("textid", key);
      keepTextValues(element, args);
    } else {
      element.empty().append(common.getTrText(key, args));
    }
    if (progressMessage && String(text).indexOf("...") > 0) common.blink("progress_syncmessage");
  };

  common.createLangFileName = function (language, baseName) {
    var code = language || "en";
    return String(baseName).replace(".json", function () { return "_" + code + ".json"; });
  };

  common.loadTranslationFile = function (caller, language, baseName, success) {
    var fileName = common.createLangFileName(language, baseName);
    if (isOfflineDialog()) {
      App.syncMain.eOffline.readOfflineFile(fileName, caller, success, App.syncMain.errorCase, "application/json");
    } else {
      App.syncMain.eContent.read(fileName, caller, success, App.syncMain.errorCase, "application/json");
    }
  };

  // The name of the window's device as the texts show it ([DEVICENAME]).
  function deviceName(translationObject) {
    try {
      var fullModel = common.getSessionVariable(CONFIG_TAGNAME_CURRENTTCFULLMODEL);
      var glint = fullModel.toLowerCase() === "kelvo tarn 2" && common.getModelWithDesign() === "velmora" &&
        common.getModelWithColor() === "white";
      return escapeMarkup(glint ? "Kelvo Tarn Glint" : fullModel);
    } catch (e) {
      return translationObject.devicelist_kelvoproduct;
    }
  }

  common.createLocObject = function (data) {
    var object = data;
    if (!isObject(data)) {
      try {
        object = JSON.parse(String(data).replace(/^\uFEFF/, ""));
      } catch (e) {
        console.log("-D Could not load translations. e: " + e);
        return undefined;
      }
      if (!isObject(object)) {
        console.log("-D Could not load translations. e: not an object");
        return undefined;
      }
    }
    object.DEVICENAME = deviceName(object);
    return object;
  };

  common.translationLoadError = function (request, statusText, error) {
    console.log("-D translationLoadError: " + statusText + ", " + error);
    if (isObject(error)) console.log("-D response: " + error.responseText);
    if (request) console.log("-D status: " + request.status);
    var page = bridgeText("SLOT_offlineFileName");
    App.syncMain.eOffline.readOfflineFile(page, common, function (data) {
      App.syncMain.showDialog(data);
    }, App.syncMain.errorCase, "text/html");
  };

  // Liberation Sans, the metric twin of Helvetica and Arial, comes before
  // the generic family, which follows the system's locale, not the page's
  // language (see fonts.css).
  var BASE_FONTS = "Helvetica, Arial, \"Liberation Sans\", sans-serif";
  var SYSTEM_HEADER_FONTS = "\"Helvetica Neue\", Helvetica, Arial, \"Liberation Sans\", sans-serif";
  var WEB_HEADER_FONTS = "\"Corvane Header Cond\", Helvetica, Arial, \"Liberation Sans\", sans-serif";
  var HEADERS = "#pageHeader, .pageInfoTextHolderSmall";

  function setFontSheet(sheet) {
    byId("cv_fonts").attr("href", "../ui/css/" + sheet);
  }

  function setInlineFonts(bodySize, headerSize, headerFonts) {
    $("body").css("font-size", bodySize);
    $(HEADERS).css("font-size", headerSize);
    $(HEADERS + ", .tabheader").css("font-family", headerFonts);
  }

  // The page's language as the style sheets see it ('[lang|="zh"]' matches "zh_CN" as "zh-CN").
  function markLanguage(language) {
    if (language) document.documentElement.setAttribute("lang", String(language).replace(/_/g, "-"));
  }

  common.dropFonts = function (language) {
    var asian = /ja|zh/.test(String(language || ""));
    var offline = isOfflineDialog();
    var systemFonts = bridgeHas("SLOT_getOSVersion") && ["mac0", "mac11"].indexOf(JSObject.SLOT_getOSVersion()) >= 0;
    markLanguage(language);
    if (asian) {
      // The language's own faces (styles.css, by the page's lang) apply:
      // an earlier language's inline faces (and, online, its size) go.
      $("body").css("font-family", "");
      if (offline) {
        setInlineFonts("14px", "20px", "");
      } else {
        $("body").css("font-size", "");
        setFontSheet("fonts_asia.css");
      }
      return;
    }
    $("body").css({ "font-size": "15px", "font-family": BASE_FONTS });
    if (offline) setInlineFonts("15px", "23px", systemFonts ? SYSTEM_HEADER_FONTS : WEB_HEADER_FONTS);
    else setFontSheet(systemFonts ? "fonts_mav.css" : "fonts.css");
  };

  common.tweakLangCodesArray = function (codes) {
    var english = codes.indexOf("en");
    if (english >= 0) codes.splice(english, 1);
    for (var i = 0; i < codes.length; i++) {
      var cut = String(codes[i]).substring(1).search(/[_-]/);
      if (cut >= 0) codes[i] = String(codes[i]).substring(0, cut + 1);
    }
    return codes;
  };

  // ---- Buttons, panels and the instruction text -----------------------------

  var BUTTON_ELEMENTS = {
    ok: "button_ok", close: "button_close", cancel: "button_cancel", save: "button_save",
    savenclose: "button_saveandclose", networksettings: "button_networksettings",
    syncagain: "button_syncagain", signin: "button_signin", yes: "button_yes", no: "button_no",
    later: "button_later", update: "button_update", install: "button_install"
  };
  // Each later entry overrides the earlier as the default button.
  var DEFAULT_BUTTON_ORDER = ["install", "yes", "update", "later", "syncagain"];

  function closeWindow() {
    if (bridgeHas("SLOT_close")) JSObject.SLOT_close();
  }

  function reSync() {
    App.syncMain.reSync();
  }

  function openNetworkSettings() {
    common.showHideSettings();
    if (typeof showTabIndex === "function") showTabIndex(1);
  }

  var BUTTON_CLICKS = { ok: closeWindow, close: closeWindow, cancel: closeWindow, networksettings: openNetworkSettings };

  // One pending sync per button, however often the button is enabled again.
  function bindSyncOnce(element, namespace) {
    element.off("click." + namespace).one("click." + namespace, reSync);
  }

  function showButton(name) {
    var element = byId(BUTTON_ELEMENTS[name]).css("display", "inline-block");
    if (BUTTON_CLICKS[name]) element.off("click").on("click", BUTTON_CLICKS[name]);
    if (name === "syncagain") bindSyncOnce(element, "syncagain");
  }

  function chooseDefaultButton() {
    var chosen = null;
    DEFAULT_BUTTON_ORDER.forEach(function (name) {
      var element = byId(BUTTON_ELEMENTS[name]);
      if (errorDlgValues.buttons[name] == 1 && element.length) chosen = element; // eslint-disable-line eqeqeq
    });
    if (chosen) common.setDefaultActionButtonTo(chosen);
  }

  common.showButtons = function () {
    if (arguments.length === 1 && arguments[0] === "none") {
      if (typeof hideButtons === "function") hideButtons();
      return;
    }
    byId("progress_container").hide();
    byId("buttons").css("display", "block");
    byId("button_settings").hide();
    byId("button_synchronize").hide();
    if (arguments.length > 0) {
      common.initErrorDlgButtonValues();
      Array.prototype.slice.call(arguments, 0, 2).forEach(function (name) {
        if (hasOwn.call(errorDlgValues.buttons, name)) errorDlgValues.buttons[name] = 1;
      });
    }
    Object.keys(BUTTON_ELEMENTS).forEach(function (name) {
      if (errorDlgValues.buttons[name] == 1) showButton(name); // eslint-disable-line eqeqeq
      else byId(BUTTON_ELEMENTS[name]).hide();
    });
    chooseDefaultButton();
  };

  common.setDefaultActionButtonTo = function (element) {
    $(".buttonDefaultAction").removeClass("buttonDefaultAction");
    if (!element) return;
    (typeof element === "string" ? byId(element) : $(element)).addClass("buttonDefaultAction");
  };

  // The open settings panel covers the sync button; its Save button keeps
  // the one default mark then.
  function settingsPanelOpen() {
    return byId("pbSettings").attr("type") === "off";
  }

  common.enableSyncButton = function () {
    bindSyncOnce(syncButton(), "sync");
    var button = byId("button_synchronize").removeClass("buttonDisabled").css("display", "inline");
    if (!settingsPanelOpen()) common.setDefaultActionButtonTo(button);
  };

  common.disableSyncButton = function () {
    syncButton().off("click");
    byId("button_synchronize").addClass("buttonDisabled").removeClass("buttonDefaultAction");
  };

  common.enableSettingsButton = function () {
    if (settingsPanelOpen()) common.setDefaultActionButtonTo(byId("button_settings").css("display", "inline"));
    byId("pbSettings").attr("onclick", "App.Common.showHideSettings()");
    byId("button_settings").removeClass("buttonDisabled");
    byId("settings_button_img").removeClass("buttonDisabled settingsButtonImgDisabled").addClass("settingsButtonImg");
  };

  common.disableSettingsButton = function () {
    byId("pbSettings").off("click").removeAttr("onclick");
    byId("button_settings").addClass("buttonDisabled").removeClass("buttonDefaultAction");
    byId("settings_button_img").removeClass("settingsButtonImg").addClass("buttonDisabled settingsButtonImgDisabled");
  };

  common.showHideSettings = function () {
    if (byId("pbSettings").attr("type") === "on") {
      common.chgSettings("pageSettings", "up");
      if (typeof loadAllSettings === "function") loadAllSettings();
      common.setTC(common.getTCModel());
    } else {
      common.chgSettings("pageSettings", "down");
      if (typeof saveAllSettings === "function") saveAllSettings();
    }
  };

  // The button that had the default mark when the settings panel opened.
  var defaultBeforeSettings = $();

  function usableButton(element) {
    return element.length > 0 && !element.hasClass("buttonDisabled") && element.css("display") !== "none";
  }

  // Closing the panel gives the default mark back to the button that had
  // it, or else to the sync button when that is on: the window looks as
  // before the panel opened.
  function restoreDefaultButton() {
    var candidates = [defaultBeforeSettings, byId("button_synchronize")].filter(usableButton);
    defaultBeforeSettings = $();
    if (candidates.length > 0) common.setDefaultActionButtonTo(candidates[0]);
  }

  function settingsToggleOpened() {
    var marked = $(".buttonDefaultAction").not(byId("button_settings"));
    if (marked.length > 0) defaultBeforeSettings = marked.first();
    byId("pbSettings").attr("type", "off").removeClass("settings_off").addClass("settings_on")
      .attr("title", common.getText("button_settings_hide_tooltip"));
    syncButton().hide();
    byId("button_synchronize").hide();
    common.setDefaultActionButtonTo(byId("button_settings").css("display", "inline"));
  }

  function settingsToggleClosed() {
    byId("pbSettings").attr("type", "on").removeClass("settings_on").addClass("settings_off")
      .attr("title", common.getText("button_settings_show_tooltip"));
    syncButton().css("display", "block");
    byId("button_synchronize").css("display", "inline");
    byId("button_settings").removeClass("buttonDefaultAction").hide();
    restoreDefaultButton();
  }

  common.chgSettings = function (panel, action) {
    var element = typeof panel === "string" ? byId(panel) : $(panel);
    var isSettings = element.attr("id") === "pageSettings";
    element.finish();
    var openHeight = byId("mainpage").height() - byId("pageFooter").height();
    if (action === "up") {
      element.show().css("z-index", 10).animate({ top: 0, height: openHeight }, 400);
      if (isSettings) settingsToggleOpened();
    } else {
      element.animate({ top: openHeight, height: 0 }, 400, function () {
        element.hide().css("z-index", 0);
      });
      if (isSettings) settingsToggleClosed();
    }
  };

  common.chgProgressbar = function (action) {
    var container = byId("progress_container").finish();
    var frame = byId("progbord");
    if (action === "up") {
      frame.show();
      container.animate({ bottom: 0 }, 400).attr("type", "up");
    } else {
      container.animate({ bottom: -frame.height() }, 400, function () { frame.hide(); }).attr("type", "down");
    }
  };

  // Fades one of the instruction text and the cable picture out and the other in.
  function swapInstruction(outgoing, incoming) {
    byId("pageInstrText").finish();
    byId("instrImg").finish();
    byId(outgoing).fadeOut(200, function () {
      $(this).hide();
      byId(incoming).fadeIn(200);
    });
  }

  common.showPageInstruction = function () {
    $(".pageInfoTextHolder").css("vertical-align", "middle");
    swapInstruction("instrImg", "pageInstrText");
  };

  common.hidePageInstruction = function () {
    swapInstruction("pageInstrText", "instrImg");
  };

  // ---- More information, first-time use and the quick dialog ----------------

  function folderDate(part) {
    return part.substring(0, 4) + "-" + part.substring(4, 6) + "-" + part.substring(6, 8) + " ";
  }

  function folderTime(part) {
    return part.substring(0, 2) + ":" + part.substring(2, 4) + " ";
  }

  function cutAt(text, mark) {
    var at = text.indexOf(mark);
    return at > 0 ? text.substring(0, at) : text;
  }

  // One line per device path: "yyyy-MM-dd hh:mm name", the path shown as text.
  common.addToMoreInfo = function (current, textToAdd, dateIndex, timeIndex) {
    var path = textToAdd ? String(textToAdd) : "";
    if (!path || String(current).indexOf(path) >= 0) return current;
    var parts = path.split("/");
    var shift = path.charAt(0) === "/" ? 0 : 1;
    var line = "";
    if (typeof dateIndex === "number" && dateIndex - shift >= 0) line += folderDate(parts[dateIndex - shift] || "");
    if (typeof timeIndex === "number" && timeIndex - shift >= 0) line += folderTime(parts[timeIndex - shift] || "");
    line += parts[parts.length - 1];
    line = escapeMarkup(cutAt(cutAt(line, "."), "?").toLowerCase());
    var entry = "</br>- " + line;
    var text = current === undefined || current === null ? "" : String(current);
    return text.indexOf(entry) >= 0 ? current : text + entry;
  };

  function textOrEmpty(key) {
    var text = common.getText(key);
    return text === undefined ? "" : text;
  }

  // The prompt with the address where a new device is set up; the values are
  // written into the quick dialog's script as literals.
  common.openFTUhelp = function () {
    var script = [
      "(function () {",
      "  var address = " + scriptLiteral(common.getSessionVariable("ftu_url")) + ";",
      "  App.Common.showButtons(\"save\");",
      "  $(\"#mainpage\").empty()",
      "    .append($(\"<p>\").html(" + scriptLiteral(textOrEmpty("error_message_copyaddress")) + "))",
      "    .append($(\"<p>\").text(address));",
      "  $(\"#button_save .i18n\").html(" + scriptLiteral(textOrEmpty("button_copy")) + ");",
      "  $(\"#button_save\").one(\"click\", function () { JSObject.SLOT_copyToClipboard(address); });",
      "}());"
    ].join("\n");
    var promptType = dialogTypes.PromptDialog !== undefined ? dialogTypes.PromptDialog : 0;
    common.loadQuickDialog(App.syncMain.eOffline, App.syncMain.eContent, "ui/quickhelp.html", promptType, "", script);
  };

  common.loadQuickDialog = function (offlineEndpoint, onlineEndpoint, page, type, textId, script) {
    var text = common.getText(textId);
    var shown = function (pageText) { common.showQuickDialog(type, pageText, text, script); };
    if (isOfflineDialog()) {
      offlineEndpoint.readOfflineFile(page, common, shown, App.syncMain.errorCase, "text/html");
    } else {
      onlineEndpoint.read(page, common, shown, App.syncMain.errorCase, "text/html");
    }
  };

  function parsePage(text) {
    if (typeof DOMParser !== "undefined") {
      var parsed = new DOMParser().parseFromString(text, "text/html");
      if (parsed && parsed.documentElement) return parsed;
    }
    var doc = document.implementation.createHTMLDocument("");
    doc.documentElement.innerHTML = text;
    return doc;
  }

  // The page with its text and button labels; no script of it runs here.
  function quickDialogPage(pageText, text) {
    var doc = parsePage(String(pageText).replace("[TEXT]", function () { return String(text); }));
    Array.prototype.forEach.call(doc.querySelectorAll(".button"), function (button) {
      var label = button.querySelector(".i18n");
      var labelText = common.getText(button.id);
      if (label && labelText !== undefined) label.innerHTML = String(labelText);
    });
    return "<!DOCTYPE html>\n" + doc.documentElement.outerHTML;
  }

  common.showQuickDialog = function (type, pageText, text, script) {
    if (!bridgeHas("SLOT_showQuickDialog")) return;
    var typeNumber = Number(type);
    var page = quickDialogPage(pageText, text);
    JSObject.SLOT_showQuickDialog(typeNumber, page, (script || "") + "changeLayout(" + typeNumber + ");");
  };

  // ---- Dates, weeks and device paths -----------------------------------------

  function twoDigits(value) {
    return ("0" + value).slice(-2);
  }

  function threeDigits(value) {
    return ("00" + value).slice(-3);
  }

  function isDate(value) {
    return Object.prototype.toString.call(value) === "[object Date]";
  }

  function replaceFirst(text, marker, value) {
    var at = text.indexOf(marker);
    return at < 0 ? text : text.substring(0, at) + value + text.substring(at + marker.length);
  }

  function replaceMarkers(pattern, values, markers) {
    return markers.reduce(function (text, marker) {
      return values[marker] === undefined ? text : replaceFirst(text, marker, values[marker]);
    }, pattern);
  }

  function wantsTime(pattern) {
    return pattern.indexOf("hh") >= 0 || pattern.indexOf("Z") > 0 || pattern.indexOf("z") > 0;
  }

  // "z" after the first character becomes the sign; the next "hh" and "mm"
  // after it the offset's hours and minutes.
  function fillZone(pattern, zone) {
    var at = pattern.indexOf("z");
    if (at <= 0 || !zone) return pattern;
    var rest = replaceFirst(replaceFirst(pattern.substring(at + 1), "hh", zone.hours), "mm", zone.minutes);
    return pattern.substring(0, at) + zone.sign + rest;
  }

  function localZone(date) {
    var east = -date.getTimezoneOffset();
    var size = Math.abs(east);
    return { sign: east < 0 ? "-" : "+", hours: twoDigits(Math.floor(size / 60)), minutes: twoDigits(size % 60) };
  }

  function calendarValues(date, utc) {
    var get = function (name) { return date[(utc ? "getUTC" : "get") + name](); };
    return {
      yyyy: String(get("FullYear")), MM: twoDigits(get("Month") + 1), dd: twoDigits(get("Date")),
      hh: twoDigits(get("Hours")), mm: twoDigits(get("Minutes")), ss: twoDigits(get("Seconds")),
      SSS: threeDigits(get("Milliseconds"))
    };
  }

  // Written values of a parsed text, with its zone when it has one.
  function writtenValues(parts, text) {
    var values = {
      yyyy: String(parts[1]), WW: twoDigits(parts[0]), MM: twoDigits(parts[2]), dd: twoDigits(parts[3]),
      hh: twoDigits(parts[4]), mm: twoDigits(parts[5]), ss: twoDigits(parts[6]), SSS: threeDigits(parts[7]),
      zone: null
    };
    if (parts.length > 8) values.zone = { sign: parts[8], hours: twoDigits(parts[9]), minutes: twoDigits(parts[10]) };
    else if (/Z$/.test(text)) values.zone = { sign: "+", hours: "00", minutes: "00" };
    return values;
  }

  function fillWritten(pattern, values) {
    var text = replaceMarkers(pattern, values, ["yyyy", "WW", "MM", "dd"]);
    if (wantsTime(pattern)) text = replaceMarkers(text, values, ["hh", "mm", "ss", "SSS"]);
    return fillZone(text, values.zone);
  }

  common.datetimeToString = function (value, pattern) {
    if (isDate(value)) {
      var values = calendarValues(value, false);
      values.WW = twoDigits(value.getWeek(undefined, new Date(value.getTime())));
      values.zone = localZone(value);
      return fillWritten(pattern, values);
    }
    var parts = parseISODate(value);
    return parts.length === 1 ? pattern : fillWritten(pattern, writtenValues(parts, String(value)));
  };

  // Pattern filled from the instant that the platform's parser reads.
  function fillConverted(text, pattern, utc) {
    var date = isDate(text) ? text : new Date(text);
    if (isNaN(date.getTime())) return pattern;
    var values = calendarValues(date, utc);
    var result = pattern;
    if (pattern.indexOf("yyyy") >= 0) result = replaceMarkers(result, values, ["yyyy", "MM", "dd"]);
    if (wantsTime(pattern)) result = replaceMarkers(result, values, ["hh", "mm", "ss"]);
    return fillZone(result, localZone(date));
  }

  common.convertDatetimeToString = function (text, pattern) { return fillConverted(text, pattern, false); };
  common.convertDatetimeToUTCString = function (text, pattern) { return fillConverted(text, pattern, true); };

  function fillUTC(text, pattern, markers) {
    var date = isDate(text) ? text : new Date(text);
    return isNaN(date.getTime()) ? pattern : replaceMarkers(pattern, calendarValues(date, true), markers);
  }

  common.convertISOdateToString = function (text, pattern) { return fillUTC(text, pattern, ["yyyy", "MM", "dd"]); };
  common.convertISOtimeToString = function (text, pattern) { return fillUTC(text, pattern, ["hh", "mm", "ss"]); };

  function devicePath(day, subDir, time) {
    return subDir ? common.combinePath(day, subDir, time) : common.combinePath(day, time);
  }

  common.convertISOdateStringToDevicePath = function (text, subDir) {
    return devicePath(common.convertISOdateToString(text, "yyyyMMdd"), subDir, common.convertISOtimeToString(text, "hhmmss"));
  };

  common.convertDatetimeStringToDevicePath = function (text, subDir) {
    return devicePath(common.datetimeToString(text, "yyyyMMdd"), subDir, common.datetimeToString(text, "hhmmss"));
  };

  common.isEntryDateSubDirTimeFolder = function (entry, subDir) {
    var matches = false;
    try {
      matches = new RegExp("^\\d{8}/" + (subDir ? subDir + "/" : "") + "\\d{6}$").test(String(entry));
    } catch (e) {
      matches = false;
    }
    if (!matches) console.log("Not a entry what we are finding for");
    return matches;
  };

  common.isThisCurrentDayFolder = function (folderPath, text) {
    return String(folderPath).indexOf(common.datetimeToString(text, "yyyyMMdd")) >= 0;
  };

  common.getDayIndexOfWeek = function (dayName) {
    var index = weekDayNamesArray.indexOf(String(dayName).toLowerCase());
    return index < 0 ? 1 : index;
  };

  function weekBound(date, firstDayIndex, utc, toEnd) {
    var day = isDate(date) ? date : new Date(date);
    var first = firstDayIndex === undefined ? 1 : Number(firstDayIndex);
    var get = function (name) { return day[(utc ? "getUTC" : "get") + name](); };
    var weekday = get("Day");
    var move = toEnd ? (6 - weekday + first) % 7 : -((7 + weekday - first) % 7);
    var fields = [get("FullYear"), get("Month"), get("Date") + move, get("Hours"), get("Minutes"), get("Seconds")];
    if (utc) return new Date(Date.UTC.apply(null, fields));
    return new Date(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
  }

  common.firstDateOfWeek = function (date, firstDayIndex) { return weekBound(date, firstDayIndex, false, false); };
  common.lastDateOfWeek = function (date, firstDayIndex) { return weekBound(date, firstDayIndex, false, true); };
  common.firstUTCDateOfWeek = function (date, firstDayIndex) { return weekBound(date, firstDayIndex, true, false); };
  common.lastUTCDateOfWeek = function (date, firstDayIndex) { return weekBound(date, firstDayIndex, true, true); };

  common.sign = function (x) {
    if (typeof x !== "number" || isNaN(x)) return NaN;
    if (x === 0) return x;
    return x > 0 ? 1 : -1;
  };

  common.signMark = function (x) {
    if (typeof x !== "number" || isNaN(x)) return "NaN";
    if (x === 0) return x;
    return x > 0 ? "+" : "-";
  };
}(App.Common));
