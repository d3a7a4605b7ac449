// Sync page controller of the sync window: the one SyncMain of the start page
// (index.html creates it on document ready as App.syncMain, and it also
// stands as the page global smain). It creates the endpoints, takes over the
// bridge's device events, loads the translations and the phase scripts,
// checks the device, logs the user in, sets the device clock, runs the sync
// phases and ends a sync in the summary (syncReady) or the error dialog
// (errorCase).
//
// Everything runs on the page's one script thread, as callbacks of page
// events, bridge signals, web replies and timers; nothing is locked. The
// native side reloads the page for every sync, so an instance lives for one
// page load; the bridge (JSObject) lives as long as the window. Every
// operation is bound to its instance, because the endpoints, the bridge and
// the phase scripts call them as plain functions.
//
// The quick dialog's page loads this script too, without endpoints and
// without a controller: nothing here runs by itself.
//
// Sections: the controller's data; start-up, translations and device events;
// showing pages and the error dialog; starting, checking and ending a sync;
// login and server time; sync phases; network devices (last).

var smain = null;
// Set while a long-poll login is waiting; of the results that arrive only the
// first one while it is set is handled.
var loginPollPending = false;

class SyncMain {
  constructor() {
    this.name = "SyncMain";
    this.url_login = "login/user/associateToApp";
    this.url_loginsso = "login/sso/associateToApp";
    this.url_logout = "logout";
    this.url_logindialog = "ui/login.html";
    this.url_syncprogress = "ui/progress.html";
    this.url_devicelist = "ui/devicelist.html";
    this.url_translations = "tr/translations.json";
    this.url_time = "time";
    this.jsonCVVerInfo = "../ver/cv_ver.json";
    this.phases = SyncMain.PHASES.map(function (row, index) {
      return { p_name: row[0], p_index: index, obj_name: row[1] };
    });
    this.eLocal = undefined;
    this.eOffline = undefined;
    this.eRemote = undefined;
    this.eContent = undefined;
    this.eUserSync = undefined;
    this.username = "";
    this.password = "";
    this.syncIndex = 0;
    this.syncOngoing = false;
    this.fwUpdCheckStatus = fwCheckStatusEnum.notchecked;
    this.runPostSyncProcess = false;
    this.postFWsyncOnGoing = false;
    this.resetSyncOngoing = false;
    this.errorShown = false;
    this.postFWUpdSummaryTexts = "";
    this.selfUpdObj = undefined;
    this.authenticateObj = undefined;
    this.firstTimeUseObj = undefined;
    this.deviceInfoObj = undefined;
    this.resetSyncObj = undefined;
    this.syncPhaseObjs = [];
    this.i18n = undefined;
    this.firstTimeUseResync = false;
    // The more-information markup of the last summary (showMoreInfo).
    this.moreInfoMarkup = "";
    // What the last summary was drawn from: its phases and overall state.
    this.summaryDrawn = undefined;
    // The phases of the first run, whose summary the second run shows.
    this.postFWUpdSummaryPhases = [];
    // The phase scripts of this page load are all present and the page started.
    this.phaseScriptsReady = false;
    // Long polls on their way, and the timer of the next one.
    this.loginPolls = [];
    this.nextLoginPoll = undefined;
    // Timer of the first-time-use link; whether the setup is still awaited.
    this.firstTimeUseHelpTimer = undefined;
    this.awaitingFirstTimeUse = false;
    SyncMain.bindOperations(this);
    smain = this;
  }

  static bindOperations(instance) {
    Object.getOwnPropertyNames(SyncMain.prototype).forEach(function (name) {
      const member = SyncMain.prototype[name];
      if (name !== "constructor" && typeof member === "function") {
        instance[name] = member.bind(instance);
      }
    });
  }

  // Why a login reply's user address cannot be taken (the log line), or an
  // empty text when it can: the user's data and the application key go
  // there, so it must be https (http only on this computer).
  static baseUrlRefusal(data) {
    if (!data || typeof data !== "object" || typeof data.baseUrl !== "string" || data.baseUrl === "") {
      return "-D The login reply has no baseUrl.";
    }
    if (!App.RemoteEndpoint.isSecureAddress(data.baseUrl)) {
      return "-D The login reply's baseUrl is not an https address, refused: " +
        App.RemoteEndpoint.shownAddress(data.baseUrl);
    }
    return "";
  }
}

// The phases in p_index order: p_name, obj_name and the endpoints that the
// constructor gets, in argument order.
SyncMain.PHASES = [
  ["authenticate", "Authenticate", ["eLocal", "eRemote", "eUserSync"]],
  ["selfupdate", "SelfUpdate", ["eOffline", "eContent"]],
  ["device_info", "DeviceInfo", ["eContent"]],
  ["user_settings", "UserSettings", ["eLocal", "eUserSync"]],
  ["exercises", "Exercises", ["eLocal", "eUserSync"]],
  ["activities", "Activities", ["eLocal", "eUserSync"]],
  ["sensors", "Sensors", ["eLocal", "eUserSync"]],
  ["sport_profiles", "SportProfiles", ["eLocal", "eUserSync"]],
  ["training_targets", "TrainingTargets", ["eLocal", "eUserSync"]],
  ["routes", "Routes", ["eLocal", "eUserSync"]],
  ["totals", "Totals", ["eLocal", "eUserSync"]],
  ["fwupdate", "Fwupdate", ["eLocal", "eUserSync", "eContent"]],
  ["first_time_use", "FirstTimeUse", ["eLocal", "eRemote"]],
  ["sports", "Sports", ["eLocal", "eUserSync"]],
  ["tests", "Tests", ["eLocal", "eUserSync"]],
  ["histories", "Histories", ["eLocal", "eUserSync"]],
  ["agps", "Agps", ["eLocal", "eUserSync", "eContent"]],
  ["languages", "Languages", ["eLocal", "eUserSync", "eContent"]],
  ["apkupdate", "Apkupdate", ["eLocal", "eUserSync", "eContent"]],
  ["maps", "Maps", ["eLocal", "eUserSync", "eOffline"]],
  ["downloads", "Downloads", ["eLocal", "eUserSync", "eOffline"]],
  ["resetsync", "ResetSync", ["eLocal"]],
  ["physical_info", "PhysicalInfo", ["eLocal", "eUserSync", "eOffline"]],
  ["awards", "Awards", ["eLocal", "eUserSync", "eOffline"]]
];

// Phases that a user can postpone: they move to the end of the list.
SyncMain.POSTPONABLE = ["Fwupdate", "Apkupdate"];

// The status line of each phase of a list by its p_name; the others show
// "progress_syncing_general".
SyncMain.PHASE_MESSAGES = {
  user_settings: "progress_syncing_user",
  exercises: "progress_syncing_exercise",
  activities: "progress_syncing_activities",
  sensors: "progress_syncing_sensors",
  sport_profiles: "progress_syncing_sportprofiles",
  training_targets: "progress_syncing_programs",
  routes: "progress_syncing_routes",
  fwupdate: "progress_syncing_fwupdate",
  sports: "progress_syncing_sports",
  tests: "progress_syncing_tests",
  agps: "progress_syncing_agps",
  maps: "progress_syncing_maps",
  downloads: "progress_syncing_downloads",
  physical_info: "progress_syncing_physicalinfo"
};

// "-D ErrorCase: " with the status text and the error that came with the
// failure; the chosen text id when neither came (native code and timers).
SyncMain.errorCaseLine = function (status, thrown) {
  const given = [status, thrown].filter(function (value) { return value !== undefined && value !== null; });
  return "-D ErrorCase: " + (given.length > 0 ? given.join(", ") : "text " + (errorDlgValues.text_id || "none"));
};

SyncMain.PHASE_SCRIPT_TIMEOUT_MS = 30000;
// A long poll is sent again no sooner than this after the previous one was
// sent, so that a service that answers at once is not asked in a tight loop.
SyncMain.LOGIN_POLL_INTERVAL_MS = 1000;
SyncMain.FIRST_TIME_USE_FADE_DELAY_MS = 6000;

// ---------------------------------------------------------------------------
// Start-up, translations and device events.

Object.assign(SyncMain.prototype, {
  runsync() {
    console.log("-D Start... Version: " + App.Common.getContentServerVersion() + " $Revision$");
    this.errorShown = false;
    if (this.syncOngoing) {
      this.continueSync();
      return;
    }
    this.eLocal = new App.LocalEndpoint(App.Common.getSessionVariable(CONFIG_TAGNAME_CURRENTUSERDIR));
    this.eOffline = new App.LocalEndpoint(App.Common.loadAppSetting(CONFIG_TAGNAME_OFFLINEFILEDIR));
    this.eRemote = new App.RemoteEndpoint(App.Common.loadAppSetting(CONFIG_TAGNAME_REMOTEURL));
    this.eContent = new App.RemoteEndpoint(App.Common.loadAppSetting(CONFIG_TAGNAME_CONTENTURL));
    JSObject.SLOT_initSyncStatesJson();
    this.takeDeviceEvents();
    App.Common.loadTranslationFile(this, App.Common.loadAppSetting(CONFIG_TAGNAME_LANGUAGE), this.url_translations,
      this.translationsLoad);
  },

  // Drops what an earlier page of the window connected to the device signals.
  takeDeviceEvents() {
    JSObject.SLOT_releaseTCevents();
    JSObject.SIGNAL_tcAppeared.connect(this, this.tcAppeared);
    JSObject.SIGNAL_tcDisappeared.connect(this, this.tcDisappeared);
    const optional = [
      ["SIGNAL_announceDorvik", "dorvikAppeared"],
      ["SIGNAL_removedDorvik", "dorvikRemoved"],
      ["SIGNAL_installBonjour", "bonjourRequired"]
    ];
    optional.forEach((pair) => {
      if (App.Common.bridgeHas(pair[0]) && typeof this[pair[1]] === "function") {
        JSObject[pair[0]].connect(this, this[pair[1]]);
      }
    });
  },

  tcAppeared(id, hex, model) {
    $("#wspage").trigger("tcOnline", [id, hex, model]);
  },

  tcDisappeared(id, hex, model) {
    $("#wspage").trigger("tcOffline", [id, hex, model]);
  },

  translationsLoad(data, status, request) {
    console.log("-D translationLoad: " + status);
    if (request && typeof request === "object") {
      console.log("-D status: " + request.status);
    }
    if (data) {
      this.setTr(data);
    } else {
      console.log("-D data is empty! " + data);
    }
    if (App.Common.isOfflineDialog()) {
      this.showOfflineDialog();
    } else {
      App.Common.byId("pageSettings").load("../ui/settings.html", function (response, loadStatus) {
        console.log("-D Settings page load: " + loadStatus);
      });
      this.loadSyncPhases();
    }
  },

  // The built-in settings page, then the content page that native code named.
  showOfflineDialog() {
    this.eOffline.readOfflineFile("ui/settings.html", this, (settings) => {
      App.Common.byId("pageSettings").html(settings);
      this.eOffline.readOfflineFile(JSObject.SLOT_offlineFileName(), this, this.showDialog, this.errorCase,
        "text/html");
    }, this.errorCase, "text/html");
  },

  setTr(data) {
    this.i18n = App.Common.createLocObject(data);
    this.changeLanguage(this.i18n ? this.i18n.LANG_CODE : "");
  },

  changeLanguage(code) {
    App.Common.dropFonts(code);
    this.indexSetTexts();
    if (typeof settingsSetTexts === "function") {
      settingsSetTexts();
    }
    this.redrawSummary();
    // Each text again, with the values it was set with.
    $(".i18n").each(function () {
      const element = $(this);
      const target = element.attr("id") || element.parent().attr("id");
      const textId = element.attr("textid");
      if (target && textId) {
        App.Common.setText(target, textId, App.Common.textValuesOf(element));
      }
    });
  },

  indexSetTexts() {
    App.Common.byId("globalhelp").attr("title", App.Common.getText("button_help_tooltip"));
    App.Common.setText("button_synchronize", "button_synchronize");
    App.Common.setText("button_settings", "button_save");
    App.Common.byId("settings_button_img").attr("title", App.Common.getText("button_settings_show_tooltip"));
    // The settings button's tooltip says what a click does: open or save and close.
    const settings = App.Common.byId("pbSettings");
    if (settings.attr("title") !== undefined) {
      settings.attr("title", App.Common.getText(settings.attr("type") === "off" ? "button_settings_hide_tooltip" :
        "button_settings_show_tooltip"));
    }
  },

  // A summary still on screen is drawn again: its lines are the phases'
  // texts, which follow the language when a phase makes them of its texts.
  redrawSummary() {
    const shown = App.Common.byId("pageInstrText");
    if (this.summaryDrawn && shown.find("#progress_info_summary").length > 0) {
      shown.html(this.gatherSummaryText(this.summaryDrawn.overall, this.summaryDrawn.phases));
    }
  },

  // The device name rule, applied to the current translation object.
  applyDeviceName() {
    if (this.i18n) {
      App.Common.createLocObject(this.i18n);
    }
  }
});

// ---------------------------------------------------------------------------
// Showing pages and the error dialog.

Object.assign(SyncMain.prototype, {
  showDialog(page) {
    if (!page) {
      return;
    }
    const text = String(page);
    if (/^https?:\/\//.test(text)) {
      this.eContent.read(text, this, this.showDialog, this.errorCase, "text/html");
      return;
    }
    if (text.indexOf("login_header") > 0) {
      App.Common.byId("pageLogin").html(text);
      App.Common.chgSettings("pageSettings", "down");
      App.Common.chgSettings("pageLogin", "up");
    } else if (text.indexOf("networksettings_header") >= 0) {
      App.Common.byId("pageSettings").html(text);
      App.Common.chgSettings("pageSettings", "up");
    } else {
      App.Common.byId("pageContent").html(text);
      App.Common.chgSettings("pageSettings", "down");
      App.Common.chgSettings("pageLogin", "down");
    }
    JSObject.SLOT_showDialog(true);
    if (App.Common.isOfflineDialog()) {
      const script = JSObject.SLOT_executeScript();
      if (script) {
        $.globalEval(String(script));
      }
    }
  },

  hideDialog() {
    JSObject.SLOT_showDialog(false);
  },

  errorCase(request, status, thrown) {
    console.log(SyncMain.errorCaseLine(status, thrown));
    if (thrown && typeof thrown === "object") {
      console.log("-D response: " + thrown.responseText);
    }
    if (request && typeof request === "object") {
      console.log("-D jqXHR: " + request.status + ", " + request.statusText);
    }
    this.syncOngoing = false;
    this.postFWsyncOnGoing = false;
    this.stopLoginPoll();
    this.stopFirstTimeUseHelp();
    JSObject.SLOT_changeSyncState(syncStates.SyncError);
    this.showError(request);
    JSObject.SLOT_stopSync(false);
    this.errorShown = true;
    this.enableButtons();
  },

  showError(request) {
    if (App.Common.isOfflineDialog()) {
      errorDlgValues.text_id = JSObject.SLOT_contentTextIds();
      const buttons = JSObject.SLOT_dialogButtons();
      if (buttons) {
        $.globalEval(String(buttons));
      }
    }
    App.Common.setText("index_header", "error_header");
    this.showErrorText(errorDlgValues.text_id);
    App.Common.showPageInstruction();
    App.Common.showButtons();
  },

  // A text id, or native code's list of them (the texts one below the other).
  showErrorText(textIds) {
    const ids = Array.isArray(textIds) ? textIds : [textIds];
    const present = ids.filter(function (id) { return id !== undefined && id !== null && String(id) !== ""; });
    if (present.length === 0) {
      App.Common.byId("pageInstrText").text("No error message found. ");
    } else if (present.length === 1) {
      App.Common.setText("pageInstrText", String(present[0]));
    } else {
      App.Common.byId("pageInstrText").html(present.map(function (id) {
        return App.Common.getTrText(String(id));
      }).join("<br>"));
    }
  },

  // The sync and settings buttons, and the settings page's sync reset. A
  // window without a device has nothing to sync: its sync button stays off.
  enableButtons() {
    if (App.Common.getTCDeviceId() === "") {
      App.Common.disableSyncButton();
    } else {
      App.Common.enableSyncButton();
    }
    App.Common.enableSettingsButton();
    if (typeof enableSyncResetButton === "function") {
      enableSyncResetButton();
    }
  }
});

// ---------------------------------------------------------------------------
// Starting, checking and ending a sync.

Object.assign(SyncMain.prototype, {
  // All phase scripts are present: the device list, or a sync of the window's device.
  phasesReady() {
    this.enableButtons();
    if (JSObject.SLOT_isDeviceListDialog()) {
      this.showDeviceList();
    } else {
      this.startSyncProcess();
    }
  },

  // The page that asks the user to connect a device.
  showDeviceList() {
    this.eContent.read(this.url_devicelist, this, this.showDialog, this.errorCase, "text/html");
  },

  // The sync button stays off until the sync ends (summary, error dialog or
  // busy instruction): a click meanwhile would start a second sync.
  startSyncProcess() {
    this.errorShown = false;
    this.stopFirstTimeUseHelp();
    App.Common.disableSyncButton();
    this.eContent.read(this.url_syncprogress, this, this.progressDialogReceived, this.errorCase, "text/html");
    if (typeof disableSyncResetButton === "function") {
      disableSyncResetButton();
    }
  },

  progressDialogReceived(data) {
    this.showDialog(data);
    this.checkCVversion();
  },

  checkCVversion() {
    this.selfUpdObj = this.createSyncPhase("selfupdate");
    this.runPhase(this.selfUpdObj);
  },

  // Without a device the window asks for one: nothing was lost, there was
  // nothing to sync.
  cvVersionCheckDone() {
    if (App.Common.getTCDeviceId() === "") {
      console.log("-D No device to sync. Show the device list.");
      this.showDeviceList();
      return;
    }
    App.Common.setText("index_header", "progress_syncongoingheader");
    App.Common.setText("progress_syncmessage", "progress_connecting");
    const status = App.Common.getSessionVariable(CONFIG_TAGNAME_CURRENTTCSTATUS);
    const userDir = App.Common.getSessionVariable(CONFIG_TAGNAME_CURRENTUSERDIR);
    if (App.Common.holdsFlag(status, ["OK"]) && userDir !== "") {
      this.startDeviceSync();
    } else if (App.Common.holdsFlag(status, ["TC_BUSY", "SYSTEM_BUSY", "WAIT_FOR_IDLING"]) || userDir === "") {
      this.showBusyInstruction(userDir === "" ? syncStates.TCBusy : App.Common.VantorClientLibCPFlagToSyncState(status));
    } else {
      this.showFactoryResetPrompt();
    }
  },

  // The device's sync mode and SyncOn come before the authentication phase
  // runs: a phase that ends or fails at once must not have them follow its end.
  startDeviceSync() {
    JSObject.SLOT_startSync();
    JSObject.SLOT_changeSyncState(syncStates.SyncOn);
    App.Common.setTC(App.Common.getTCModel());
    this.applyDeviceName();
    this.authenticateObj = this.createSyncPhase("authenticate");
    this.runPhase(this.authenticateObj);
  },

  showBusyInstruction(state) {
    JSObject.SLOT_changeSyncState(state);
    console.log("-D *** Device is busy. Try again with unplug plug. ***");
    App.Common.showPageInstruction();
    App.Common.setText("index_header", "error_header");
    App.Common.setText("pageInstrText", App.Common.busyTextId());
    App.Common.stopBlink();
    App.Common.byId("progress_syncmessage").empty();
    this.enableButtons();
  },

  showFactoryResetPrompt() {
    console.log("-D *** Problems identifying product. Factory reset needed to make everyting ok again. ***");
    App.Common.showPageInstruction();
    App.Common.setText("index_header", "error_message_libcancel");
    App.Common.setText("pageInstrText", "error_message_corrupteddevice");
    App.Common.showButtons("yes", "close");
    App.Common.byId("button_yes").off("click").one("click", () => {
      JSObject.SLOT_doFactoryReset(true);
      App.Common.loadQuickDialog(this.eOffline, this.eContent, "ui/quickhelp.html", dialogTypes.PromptDialog,
        "generalsettings_factoryreset_unplug", "App.Common.showButtons(\"ok\");");
    });
  },

  reSync() {
    if (this.authenticateObj && this.authenticateObj.firstTimeUse) {
      this.firstTimeUseResync = true;
    }
    if (App.Common.isOfflineDialog()) {
      JSObject.SLOT_resync();
    } else {
      this.startSyncProcess();
    }
  },

  resetSync() {
    this.resetSyncObj = this.createSyncPhase("resetsync");
    this.runPhase(this.resetSyncObj);
  },

  syncReady(openZemra) {
    console.log("-D --- SyncReady ---");
    this.stopFirstTimeUseHelp();
    App.Common.setText("index_header", "progress_synccompleted");
    App.Common.setUsername("");
    App.Common.setPassword("");
    const overall = this.getOverallSyncStatus();
    JSObject.SLOT_changeSyncState(overall);
    const kept = this.postFWsyncOnGoing && this.postFWUpdSummaryTexts !== "";
    App.Common.byId("pageInstrText").html(kept ? this.postFWUpdSummaryTexts : this.gatherSummaryText(overall));
    this.summaryDrawn = kept ? { phases: this.postFWUpdSummaryPhases, overall: undefined } :
      { phases: this.syncPhaseObjs, overall: overall };
    if (App.Common.getTCDeviceId() !== "") {
      App.Common.setText("progress_syncmessage", "progress_charging", [""]);
    }
    App.Common.chgProgressbar("down");
    App.Common.showPageInstruction();
    JSObject.SLOT_syncIsReady();
    JSObject.SLOT_stopSync(true);
    const firstTimeUse = !!(this.authenticateObj && this.authenticateObj.firstTimeUse);
    this.syncOngoing = false;
    this.postFWsyncOnGoing = false;
    this.fwUpdCheckStatus = fwCheckStatusEnum.notchecked;
    if (this.authenticateObj) {
      this.authenticateObj.firstTimeUse = false;
    }
    this.openDiary(openZemra, firstTimeUse);
    JSObject.SLOT_resizeme();
    this.enableButtons();
  },

  // The diary at the web service, when the user asked for it after a sync.
  openDiary(openZemra, firstTimeUse) {
    let open = true;
    if (openZemra) {
      console.log("-D Open Zemra");
      open = openZemra;
    }
    if (open == true && App.Common.loadAppSetting(CONFIG_TAGNAME_OPENWEBAFTERSYNC) === "true" && // eslint-disable-line eqeqeq
        !firstTimeUse) {
      JSObject.SLOT_openExternalLink(App.Common.combineUrl(App.Common.loadAppSetting(CONFIG_TAGNAME_ZEMRAURL), "diary"));
    }
  }
});

// ---------------------------------------------------------------------------
// Login and server time.

Object.assign(SyncMain.prototype, {
  startLoginSso() {
    const address = App.Common.combineUrl(this.eRemote.path, this.url_loginsso);
    if (this.firstTimeUseResync) {
      if (App.Common.bridgeHas("SLOT_putOnTop")) {
        JSObject.SLOT_putOnTop(false);
      }
      this.firstTimeUseResync = false;
    }
    loginPollPending = true;
    const sentAt = Date.now();
    const poll = $.ajax({
      type: "POST",
      url: address,
      xhrFields: { withCredentials: true },
      headers: {
        Accept: "application/json",
        authorization: "Basic " + App.Common.getSessionVariable(CONFIG_TAGNAME_APPLOGINKEYNAME),
        "Accept-Language": App.Common.loadAppSetting(CONFIG_TAGNAME_LANGUAGE)
      },
      contentType: "application/json",
      dataType: "json",
      processData: false,
      data: JSON.stringify({ secretToken: this.authenticateObj.secretToken, publicToken: this.authenticateObj.publicToken }),
      success: (data, status, request) => {
        console.log("-D Success");
        if (loginPollPending) {
          loginPollPending = false;
          this.userLoginDone(data, status, request);
        }
      },
      error: (request, status, thrown) => {
        console.log("-D Error");
        if (loginPollPending) {
          loginPollPending = false;
          this.loginPollFailed(request, status, thrown, sentAt);
        }
      },
      complete: () => {
        this.loginPolls = this.loginPolls.filter(function (other) { return other !== poll; });
        console.log("-D complete");
        JSObject.SIGNAL_hideQuickDialog();
        JSObject.SLOT_showDialog(true);
        if (App.Common.bridgeHas("SLOT_putOnTop")) {
          JSObject.SLOT_putOnTop(true);
        }
      }
    });
    this.loginPolls.push(poll);
  },

  // The error dialog ends the wait for a login: a poll waiting or due is
  // dropped, so that a later answer cannot resume the sync behind the dialog.
  stopLoginPoll() {
    loginPollPending = false;
    clearTimeout(this.nextLoginPoll);
    this.nextLoginPoll = undefined;
    this.loginPolls.slice().forEach(function (poll) { poll.abort(); });
  },

  // A time-out, 504 or a status the parser accepts means: not signed in yet.
  loginPollFailed(request, status, thrown, sentAt) {
    if (status !== "timeout" && request.status != 504 && !App.Common.parseRemoteReply(request.status, request)) { // eslint-disable-line eqeqeq
      this.errorCase(request, status, thrown);
      return;
    }
    const wait = Math.max(0, SyncMain.LOGIN_POLL_INTERVAL_MS - (Date.now() - sentAt));
    this.nextLoginPoll = setTimeout(this.startLoginSso, wait);
  },

  runSyncWithLogin() {
    const user = App.Common.getUsername();
    const password = App.Common.getPassword();
    if (user !== "" && password !== "") {
      this.sendLoginData(user, password);
    } else {
      this.eContent.read(this.url_logindialog, this, this.showDialog, this.errorCase, "text/html");
    }
  },

  sendLoginData(user, password) {
    const body = JSON.stringify({ username: user, password: password });
    this.eRemote.write(this.url_login, this, (data, status, request) => {
      this.userLoginDone(data, status, request, user, password);
    }, function () {
      App.Common.chgSettings("pageLogin", "up");
      App.Common.setText("login_header", "error_loginfailed");
    }, "application/json", "application/json", body, "POST");
  },

  userLoginDone(data, status, request, user, password) {
    this.stopFirstTimeUseHelp();
    if (this.syncOngoing) {
      console.log("-D There is already a sync ongoing..");
      return;
    }
    JSObject.SIGNAL_hideQuickDialog();
    App.Common.setText("index_header", "progress_syncongoingheader");
    App.Common.setText("progress_syncmessage", "progress_connecting");
    if (user !== undefined) {
      App.Common.setUsername(user);
      App.Common.setPassword(password);
    }
    const refusal = SyncMain.baseUrlRefusal(data);
    if (refusal) {
      console.log(refusal);
      App.Common.parseRemoteReply("");
      this.errorCase(request, status, "no usable baseUrl");
      return;
    }
    this.preserveUserBaseUrl(data);
    this.authenticateObj.userEndpoint = this.eUserSync;
    this.getServerTimes(this.authenticateObj.getUserId);
  },

  preserveUserBaseUrl(data) {
    if (data.trainingComputerDeviceId !== undefined && data.trainingComputerDeviceId !== null) {
      App.Common.setSessionVariable(CONFIG_TAGNAME_CURRENTTCDBDEVID, data.trainingComputerDeviceId);
    }
    if (data.id !== undefined && data.id !== null) {
      App.Common.setSessionVariable(CONFIG_TAGNAME_CURRENTMASTERID, data.id);
    }
    App.Common.setSessionVariable(CONFIG_TAGNAME_SYNCURL, data.baseUrl);
    this.eUserSync = new App.RemoteEndpoint(data.baseUrl);
  },

  dbaLoginDone() {
    App.Common.chgSettings("pageLogin", "down");
    this.getServerTimes(this.runSyncPhases);
  },

  getServerTimes(continuation) {
    const address = App.Common.combineUrl(App.Common.loadAppSetting(CONFIG_TAGNAME_REMOTEURL), this.url_time,
      JSObject.SLOT_getTimezoneMinutes() + "?timeUnit=minute");
    if (this.syncOngoing) {
      console.log("-D There is already a sync ongoing.");
      return;
    }
    this.syncOngoing = true;
    JSObject.SLOT_changeSyncState(syncStates.SyncOn);
    App.Common.setTC(App.Common.getTCModel());
    this.applyDeviceName();
    const failed = function () {
      console.log("-D Could not set times to training computer. Continue syncphase...");
      JSObject.SLOT_disconnectTimesetSignals();
      continuation();
    };
    this.eRemote.read(address, this, (data, status, request) => {
      this.setDeviceClock(data, status, request, continuation, failed);
    }, failed, "application/json", "application/json");
  },

  // The service's time when it gave one, else the computer's (not trusted).
  setDeviceClock(data, status, request, continuation, failed) {
    const offset = JSObject.SLOT_getTimezoneMinutes();
    JSObject.SIGNAL_tcTimesSet.connect(function () {
      console.log("-D Times set successfully to training computer.");
      JSObject.SLOT_disconnectTimesetSignals();
      continuation();
    });
    JSObject.SIGNAL_fail.connect(failed);
    const utc = data && typeof data === "object" ? data.utc : undefined;
    if (App.Common.parseRemoteReply(status, request) && typeof utc === "string" && utc !== "") {
      JSObject.SLOT_setTCTimes(utc, true, typeof data.local === "string" ? data.local : "", offset);
    } else {
      console.log("-D Could not get times from server. Settings time from local computer...");
      JSObject.SLOT_setTCTimes("", false, "", offset);
    }
  },

  deviceRegistered() {
    this.firstTimeUseObj = this.createSyncPhase("first_time_use");
    this.runPhase(this.firstTimeUseObj, this.authenticateObj.publicToken);
  },

  firstTimeDataDone() {
    this.showFirstTimeUseDialog();
  },

  showFirstTimeUseDialog() {
    this.showFirstTimeUseTexts();
    JSObject.SLOT_resizeme();
    const address = this.firstTimeUseAddress(this.authenticateObj.publicToken);
    console.log("-D First time use Zemra address: " + this.firstTimeUseAddress("(hidden)"));
    this.startLoginSso();
    if (JSObject.SLOT_openExternalLink(address)) {
      this.awaitingFirstTimeUse = true;
      this.firstTimeUseHelpTimer = setTimeout(() => this.offerFirstTimeUseHelp(address),
        SyncMain.FIRST_TIME_USE_FADE_DELAY_MS);
    } else {
      this.offerOpeningAgain(address);
    }
  },

  showFirstTimeUseTexts() {
    App.Common.setText("index_header", "progress_firsttimeuseheader");
    App.Common.setText("progress_syncmessage", "progress_firsttimeuse");
  },

  firstTimeUseAddress(token) {
    return App.Common.combineUrl(App.Common.loadAppSetting(CONFIG_TAGNAME_ZEMRAURL),
      "settings/device/firstTime?token=" + encodeURIComponent(token) + "&deviceid=" +
      encodeURIComponent(App.Common.getTCDeviceId()));
  },

  // The bar gives way to a link that repeats the address in the quick dialog,
  // unless the setup ended meanwhile.
  offerFirstTimeUseHelp(address) {
    this.firstTimeUseHelpTimer = undefined;
    App.Common.byId("progbord").fadeOut("slow", () => {
      if (!this.awaitingFirstTimeUse) {
        return;
      }
      App.Common.setSessionVariable("ftu_url", address);
      App.Common.stopBlink();
      App.Common.byId("progress_syncmessage").html(App.Common.getTrText("progress_firsttimeuse") + "<br>" +
        "<span class=\"link\" style=\"font-size: 14px\" onclick=\"App.Common.openFTUhelp()\">" +
        App.Common.getTrText("generalsettings_quickhelp_tooltip") + "</span>");
    });
  },

  // The login came, the sync ended or a new one started: the first-time-use
  // link must not replace what the window shows now, and a bar on its way
  // out stays.
  stopFirstTimeUseHelp() {
    if (!this.awaitingFirstTimeUse) {
      return;
    }
    this.awaitingFirstTimeUse = false;
    clearTimeout(this.firstTimeUseHelpTimer);
    this.firstTimeUseHelpTimer = undefined;
    App.Common.byId("progbord").stop(true).css("opacity", "");
  },

  // The browser did not open: one more try, then the address to copy.
  offerOpeningAgain(address) {
    App.Common.setText("pageInstrText", "error_message_openbrowser");
    App.Common.showPageInstruction();
    App.Common.showButtons("yes");
    App.Common.setText("button_yes", "button_openweb");
    App.Common.byId("button_yes").attr("title", address).off("click").one("click", () => {
      if (JSObject.SLOT_openExternalLink(address)) {
        this.showFirstTimeUseTexts();
        App.Common.hidePageInstruction();
        hideButtons();
      } else {
        this.offerCopying(address);
      }
    });
  },

  offerCopying(address) {
    App.Common.setText("pageInstrText", "error_message_copyaddress");
    App.Common.stopBlink();
    App.Common.showButtons("save");
    App.Common.setText("button_save", "button_copy");
    App.Common.byId("button_save").attr("title", address).off("click").one("click", function () {
      JSObject.SLOT_copyToClipboard(address);
    });
  }
});

// ---------------------------------------------------------------------------
// Sync phases.

Object.assign(SyncMain.prototype, {
  loadSyncPhases() {
    const flags = this.phases.map(function () { return false; });
    this.phaseScriptsReady = false;
    this.phases.forEach((row) => {
      if (typeof window[row.obj_name] === "function") {
        flags[row.p_index] = this.probePhase(row);
      } else {
        this.fetchPhaseScript(row, flags);
      }
    });
    this.syncPhasesLoad(flags);
  },

  // Constructs a phase once and throws it away; whether that worked.
  probePhase(row) {
    try {
      this.createSyncPhase(row.p_name);
      return true;
    } catch (e) {
      console.log("-D Could not create the phase " + row.obj_name + ". e: " + e);
      return false;
    }
  },

  // Fetched from the page's own origin only, and run as a script.
  fetchPhaseScript(row, flags) {
    const address = "../sync/" + row.p_name + ".js";
    if (App.RemoteEndpoint.originOf(address) !== App.RemoteEndpoint.originOf(location.href)) {
      console.log("-D Phase scripts come from the page's own server only: " + address);
      this.errorCase(null, "error", "phase script from another origin");
      return;
    }
    $.ajax({
      type: "GET",
      url: address,
      dataType: "script",
      crossDomain: false,
      cache: true,
      timeout: SyncMain.PHASE_SCRIPT_TIMEOUT_MS,
      success: (text, status, request) => {
        if (request.status === 200) {
          this.creditPhaseScript(String(text), flags);
        }
        this.syncPhasesLoad(flags);
      },
      error: (request, status, thrown) => {
        console.log("-D Get phases error st: " + status + ", jqXHR: " + request.status + ", " + request.statusText +
          ", e: " + thrown);
        this.errorCase(request, status, thrown);
      }
    });
  },

  // A script belongs to the first row whose "function <obj_name>" it holds.
  creditPhaseScript(text, flags) {
    const row = this.phases.filter(function (candidate) {
      return text.indexOf("function " + candidate.obj_name) >= 0;
    })[0];
    if (row) {
      flags[row.p_index] = this.probePhase(row);
    }
  },

  syncPhasesLoad(flags) {
    const missing = this.phases.filter(function (row) { return !flags[row.p_index]; });
    if (missing.length > 0) {
      console.log("Phase scripts missing: " + missing.length + " (" +
        missing.map(function (row) { return row.p_name; }).join(", ") + ")");
    } else if (!this.phaseScriptsReady) {
      this.phaseScriptsReady = true;
      this.phasesReady();
    }
  },

  createSyncPhase(name) {
    const row = this.phases.filter(function (candidate) { return candidate.p_name === name; })[0];
    if (!row) {
      return undefined;
    }
    const Phase = window[row.obj_name];
    const endpoints = SyncMain.PHASES[row.p_index][2].map((member) => this[member]);
    return new Phase(...endpoints);
  },

  runSyncPhases() {
    console.log("-D *** Run syncphases ***");
    this.errorShown = false;
    this.syncIndex = 0;
    this.syncPhaseObjs = [];
    this.fwUpdCheckStatus = fwCheckStatusEnum.notchecked;
    this.deviceInfoObj = this.createSyncPhase("device_info");
    this.runPhase(this.deviceInfoObj);
  },

  processSynclogic(data) {
    if (!data || typeof data !== "object") {
      console.log("-D Error in processSynclogic. Not an object.");
      return;
    }
    try {
      const files = data.files;
      const names = Array.isArray(files) ? files : Object.keys(files).map(function (key) { return files[key]; });
      names.forEach((name) => {
        console.log("-D Sync Phase: " + name);
        this.syncPhaseObjs.push(this.createSyncPhase(name));
      });
    } catch (e) {
      console.log("-D Error in processSynclogic. e: " + e);
      return;
    }
    App.Common.chgProgressbar("up");
    this.continueSync();
  },

  // SyncOn is reported before the phase runs: a phase that ends at once must
  // not report it after the end state of the sync.
  continueSync() {
    const phase = this.syncPhaseObjs[this.syncIndex];
    if (phase) {
      JSObject.SLOT_changeSyncState(syncStates.SyncOn);
      App.Common.setText("progress_syncmessage", SyncMain.phaseMessage(phase));
      this.runPhase(phase);
    } else if (this.runPostSyncProcess) {
      this.runPostSyncProcess = false;
      JSObject.SLOT_startSync();
      this.startPostSyncProcess();
    } else {
      this.syncReady();
    }
  },

  // A phase that throws before it hands control back ends the sync like a
  // phase that failed: the error dialog, SyncError, the device's sync mode off.
  runPhase(phase, argument) {
    try {
      phase.runSyncPhase(argument);
    } catch (e) {
      console.log("-D The sync phase " + SyncMain.phaseRow(phase).obj_name + " failed to run. e: " + e);
      App.Common.parseLocalReply("GENERAL_ERROR");
      this.errorCase(null, "error", String(e));
    }
  },

  syncPhaseReady() {
    JSObject.SLOT_resizeme();
    this.updateSyncStatus("", 100);
    const running = this.syncPhaseObjs[this.syncIndex];
    if (this.fwUpdCheckStatus == fwCheckStatusEnum.optional && SyncMain.isPostponable(running)) { // eslint-disable-line eqeqeq
      this.syncPhaseObjs.splice(this.syncIndex, 1);
      this.syncPhaseObjs.push(running);
      App.Common.hidePageInstruction();
    } else {
      this.syncIndex++;
    }
    this.continueSync();
  },

  updateSyncStatus(name, percent) {
    if (typeof updateProgressbarStatus === "function") {
      updateProgressbarStatus(name, this.syncIndex, this.syncPhaseObjs.length, percent, 50);
    }
  },

  getSyncIndex() {
    return this.syncIndex;
  },

  getOverallSyncStatus() {
    const failed = this.syncPhaseObjs.some(function (phase) {
      return phase && (phase.syncStatus < 0 || phase.syncFailStatus > 0);
    });
    return failed ? syncStates.SyncError : syncStates.SyncDone;
  },

  // The summary heading, the phases' lines, and the closing paragraphs of
  // the overall state; an unsuccessful sync offers more information.
  gatherSummaryText(overall, phases = this.syncPhaseObjs) {
    const contributing = phases.filter(function (phase) {
      return phase && phase.showInSummary === true && !!phase.finishText;
    });
    let html = App.Common.getTrText("progress_info_summary");
    if (contributing.length > 0) {
      html += "<ul class=\"summarylist\">" + contributing.map(function (phase) {
        return "<li>" + phase.finishText + "</li>";
      }).join("") + "</ul>";
    }
    if (overall !== undefined && overall == syncStates.SyncDone) { // eslint-disable-line eqeqeq
      html += "<p>" + App.Common.getTrText("progress_info_readytogo") + "</p>";
    } else if (overall !== undefined && (overall == syncStates.SyncError || overall == syncStates.FwUpdateError)) { // eslint-disable-line eqeqeq
      html += "<p>" + App.Common.getTrText("progress_info_syncproblems") + "</p>" +
        "<p><span class=\"link\" style=\"font-size: 12px\" onclick=\"smain.showMoreInfo()\">" +
        App.Common.getTrText("generalsettings_quickhelp_tooltip") + "</span></p>";
      this.moreInfoMarkup = App.Common.getTrText("app_menu_state_syncerror") + contributing.filter(function (phase) {
        return !!phase.moreInfoText;
      }).map(function (phase) { return "<p>" + phase.moreInfoText + "</p>"; }).join("");
    }
    return html;
  },

  showMoreInfo() {
    App.Common.loadQuickDialog(this.eOffline, this.eContent, "ui/quickhelp.html", dialogTypes.QuickHelpDialog,
      this.moreInfoMarkup, "");
  },

  startPostSyncProcess() {
    this.postFWsyncOnGoing = true;
    this.syncOngoing = true;
    this.postFWUpdSummaryTexts = this.gatherSummaryText();
    this.postFWUpdSummaryPhases = this.syncPhaseObjs;
    this.runSyncPhases();
  }
});

// The table row of a phase object, found by its constructor; a row without
// names for an object of no phase.
SyncMain.phaseRow = function (phase) {
  const row = SyncMain.PHASES.filter(function (candidate) {
    return typeof window[candidate[1]] === "function" && phase instanceof window[candidate[1]];
  })[0];
  return row ? { p_name: row[0], obj_name: row[1] } : { p_name: "", obj_name: "" };
};

SyncMain.isPostponable = function (phase) {
  return !!phase && SyncMain.POSTPONABLE.indexOf(SyncMain.phaseRow(phase).obj_name) >= 0;
};

// The status line while a phase of the list runs (the phase may set its own).
SyncMain.phaseMessage = function (phase) {
  const name = SyncMain.phaseRow(phase).p_name;
  return Object.prototype.hasOwnProperty.call(SyncMain.PHASE_MESSAGES, name) ? SyncMain.PHASE_MESSAGES[name] :
    "progress_syncing_general";
};

// ---------------------------------------------------------------------------
// Network devices: the announcement and removal of a Dorvik device become
// page events for the device list page; a computer without the discovery
// service is asked to install it (the prompt uses the start page's cancel
// and install buttons, which lie outside the content area).

Object.assign(SyncMain.prototype, {
  dorvikAppeared() {
    console.log("-D dorvikAppeared");
    $("#wspage").trigger("dorvikOnline");
  },

  dorvikRemoved() {
    $("#wspage").trigger("dorvikOffline");
  },

  bonjourRequired() {
    console.log("-D bonjourRequired");
    App.Common.showPageInstruction();
    App.Common.setTC("Corvane");
    App.Common.setText("index_header", "bonjour_headerinstall");
    App.Common.setText("pageInstrText", "bonjour_info_mustinstall");
    App.Common.showButtons("cancel", "install");
    const buttons = SyncMain.bonjourButtons();
    buttons.cancel.off("click").removeClass("buttonDefaultAction");
    App.Common.setText("button_cancel", "button_cancel");
    App.Common.setText("button_install", "button_install");
    // A prompt raised again keeps one handler per button.
    buttons.cancel.one("click", this.cancelInstallBonjour);
    buttons.install.off("click").one("click", this.installBonjour);
    JSObject.SLOT_resizeme();
  },

  installBonjour() {
    console.log("-D installBonjour");
    App.Common.setText("index_header", "bonjour_headerinstall");
    App.Common.setText("progress_syncmessage", "bonjour_info_mustinstalling");
    SyncMain.greyOutBonjourButtons();
    if (typeof hideButtons === "function") {
      hideButtons();
    }
    JSObject.SLOT_resizeme();
    JSObject.SIGNAL_fail.connect(this, function (xmlObj, flags, message) {
      JSObject.SLOT_disconnectReadSignals();
      App.Common.parseRemoteReply(flags);
      this.errorCase(message, flags, xmlObj);
    });
    if (App.Common.bridgeHas("SLOT_installBonjour")) {
      JSObject.SLOT_installBonjour();
    }
  },

  cancelInstallBonjour() {
    console.log("-D cancelInstallBonjour");
    const buttons = SyncMain.greyOutBonjourButtons();
    buttons.cancel.hide();
    buttons.install.hide();
    JSObject.SLOT_resync();
  }
});

SyncMain.bonjourButtons = function () {
  return { cancel: App.Common.byId("button_cancel"), install: App.Common.byId("button_install") };
};

// The first click on either button ends the prompt: neither answers again.
SyncMain.greyOutBonjourButtons = function () {
  const buttons = SyncMain.bonjourButtons();
  [buttons.cancel, buttons.install].forEach(function (button) {
    button.off("click").addClass("buttonDisabled").removeClass("buttonDefaultAction");
  });
  return buttons;
};
