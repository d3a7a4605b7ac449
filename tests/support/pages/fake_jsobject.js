"use strict";
// A stand-in for the bridge object JSObject as the pages see it: slots record
// their calls and answer canned values; signals connect and disconnect like
// the web view's (connect(fn) or connect(thisObject, fn)) and are raised by
// the test with emit(). Each SLOT_disconnect* slot drops every connection of
// its signals, the page's included.

const SIGNALS = [
  "SIGNAL_announceDorvik", "SIGNAL_batteryStatusReceived", "SIGNAL_challengeTokenReceived",
  "SIGNAL_cleanupDone", "SIGNAL_continueWithDevice", "SIGNAL_dirCreated", "SIGNAL_entriesReceived",
  "SIGNAL_entriesRemoved", "SIGNAL_fail", "SIGNAL_fileRead", "SIGNAL_fileWritten",
  "SIGNAL_firmwareDataCopied", "SIGNAL_fwUpdateDone", "SIGNAL_backupDone", "SIGNAL_backupRevertDone",
  "SIGNAL_hideQuickDialog", "SIGNAL_installBonjour", "SIGNAL_removedDorvik",
  "SIGNAL_returnCalendarEntries", "SIGNAL_returnDailyEntries", "SIGNAL_returnFreeSpace",
  "SIGNAL_returnSubdirs", "SIGNAL_tcAppeared", "SIGNAL_tcBatteryStatus", "SIGNAL_tcDisappeared",
  "SIGNAL_tcIdling", "SIGNAL_tcTimesGet", "SIGNAL_tcTimesSet",
];

// Which signals each disconnect slot empties.
const DISCONNECTS = {
  SLOT_disconnectBatterySignals: ["SIGNAL_batteryStatusReceived"],
  SLOT_disconnectDirSignals: ["SIGNAL_dirCreated", "SIGNAL_fail", "SIGNAL_returnFreeSpace", "SIGNAL_cleanupDone"],
  SLOT_disconnectEntriesSignal: ["SIGNAL_entriesReceived", "SIGNAL_fail"],
  SLOT_disconnectFWUpdateSignals: ["SIGNAL_fwUpdateDone", "SIGNAL_fail", "SIGNAL_firmwareDataCopied",
    "SIGNAL_backupDone", "SIGNAL_backupRevertDone", "SIGNAL_continueWithDevice"],
  SLOT_disconnectGetCalendarEntriesSignals: ["SIGNAL_returnCalendarEntries"],
  SLOT_disconnectGetDailyEntriesSignals: ["SIGNAL_returnDailyEntries"],
  SLOT_disconnectGetSubdirsSignals: ["SIGNAL_returnSubdirs"],
  SLOT_disconnectReadSignals: ["SIGNAL_challengeTokenReceived", "SIGNAL_fileRead", "SIGNAL_fail"],
  SLOT_disconnectRemoveSignals: ["SIGNAL_entriesRemoved", "SIGNAL_fail"],
  SLOT_disconnectTimesetSignals: ["SIGNAL_tcTimesSet", "SIGNAL_tcTimesGet", "SIGNAL_fail"],
  SLOT_disconnectWriteSignals: ["SIGNAL_fileWritten", "SIGNAL_fail"],
  SLOT_releaseTCevents: ["SIGNAL_tcAppeared", "SIGNAL_tcDisappeared", "SIGNAL_tcIdling",
    "SIGNAL_tcBatteryStatus", "SIGNAL_announceDorvik", "SIGNAL_removedDorvik", "SIGNAL_installBonjour"],
};

// Slots with the value they answer when the test gave none.
const SLOTS = {
  SLOT_Announce_Dorvik: undefined, SLOT_changeSyncState: undefined, SLOT_cleanupDisk: undefined,
  SLOT_close: undefined, SLOT_contentTextIds: [], SLOT_continueWithDevice: undefined,
  SLOT_copyLangsToLocal: undefined, SLOT_copyToClipboard: undefined, SLOT_createDir: undefined,
  SLOT_deleteFwUpdFiles: true, SLOT_dialogButtons: "", SLOT_doFactoryReset: undefined,
  SLOT_dontAutosyncDevice: "", SLOT_downloadFile: true, SLOT_executeScript: "",
  SLOT_getCalendarEntries: undefined, SLOT_getDailyEntries: undefined,
  SLOT_getDailySubdirsWithoutFile: undefined, SLOT_getEntries: undefined, SLOT_getFreeSpace: undefined,
  SLOT_getOSVersion: "mac0", SLOT_getSubdirs: undefined, SLOT_getSubdirsWithoutFile: undefined,
  SLOT_getTimezoneMinutes: 0, SLOT_getVariable: "", SLOT_hasOfflineFile: false, SLOT_initConfigs: undefined,
  SLOT_initSyncStatesJson: undefined, SLOT_installBonjour: undefined, SLOT_isBonjourInstalled: false,
  SLOT_isDeviceListDialog: false, SLOT_isDorvikConnected: false, SLOT_isOfflineDialog: false,
  SLOT_loadAppSetting: "", SLOT_offlineFileName: "", SLOT_openExternalLink: true, SLOT_putOnTop: undefined,
  SLOT_read: undefined, SLOT_readBatteryStatus: undefined, SLOT_readBinaryFromRemote: undefined,
  SLOT_readFromLocal: undefined, SLOT_readOfflineFile: undefined, SLOT_reannounceTCs: undefined,
  SLOT_removeEntries: undefined, SLOT_resizeme: undefined, SLOT_resync: undefined,
  SLOT_saveAppSetting: undefined, SLOT_saveVariable: undefined, SLOT_setApplicationToStartAtLogin: undefined,
  SLOT_setDialogStateOffline: undefined, SLOT_setTCTimes: undefined, SLOT_showDialog: undefined,
  SLOT_showQuickDialog: undefined, SLOT_startSync: undefined, SLOT_startSyncWithDevice: undefined,
  SLOT_stopReqTimer: undefined, SLOT_stopSync: undefined, SLOT_stopWaitingAnim: undefined,
  SLOT_syncIsReady: undefined, SLOT_write: undefined, SLOT_writeBinary: undefined,
  SLOT_writeBinaryToRemote: undefined, SLOT_writeOfflineFile: undefined, SLOT_writeOfflineFileToTC: undefined,
  SLOT_writeToLocal: undefined,
};

class FakeSignal {
  constructor(name) {
    this.name = name;
    this.connections = [];
  }

  connect(receiver, fn) {
    if (fn === undefined) [receiver, fn] = [null, receiver];
    if (typeof fn !== "function") throw new TypeError(this.name + ".connect: not a function");
    this.connections.push({ receiver, fn });
  }

  disconnect(receiver, fn) {
    if (fn === undefined) [receiver, fn] = [null, receiver];
    const index = this.connections.findIndex((c) => c.fn === fn && (receiver === null || c.receiver === receiver));
    if (index < 0) throw new Error(this.name + ".disconnect: function was not connected");
    this.connections.splice(index, 1);
  }

  // Raised by the test; every handler sees the arguments connected at the time of the call.
  emit(...args) {
    for (const { receiver, fn } of this.connections.slice()) fn.apply(receiver, args);
  }
}

// A signal as the page sees it: the FakeSignal's members, and callable, as
// the web view's signals are, to emit it from the page (recorded in calls).
function pageSignal(name, calls) {
  const signal = new FakeSignal(name);
  const emitFromPage = function (...args) {
    calls.push({ slot: name, args });
    signal.emit(...args);
  };
  for (const member of ["connect", "disconnect", "emit"]) emitFromPage[member] = signal[member].bind(signal);
  Object.defineProperty(emitFromPage, "name", { value: name });
  Object.defineProperty(emitFromPage, "connections", {
    get: () => signal.connections,
    set: (list) => { signal.connections = list; },
  });
  return emitFromPage;
}

// Builds a fake bridge. options.answers: slot -> value or function(...args);
// options.variables / options.settings: initial session variables and settings;
// options.without: slots and signals the bridge lacks.
function createFakeJSObject(options = {}) {
  const bridge = { calls: [], variables: Object.assign({}, options.variables), settings: Object.assign({}, options.settings) };
  const without = new Set(options.without || []);
  const answers = Object.assign({
    SLOT_getVariable: (key) => (key in bridge.variables ? String(bridge.variables[key]) : ""),
    SLOT_saveVariable: (key, value) => { bridge.variables[key] = String(value); },
    SLOT_loadAppSetting: (key) => (key in bridge.settings ? String(bridge.settings[key]) : ""),
    SLOT_saveAppSetting: (key, value) => { bridge.settings[key] = String(value); },
  }, options.answers);

  for (const name of SIGNALS) if (!without.has(name)) bridge[name] = pageSignal(name, bridge.calls);
  for (const [name, fallback] of Object.entries(SLOTS)) {
    if (without.has(name)) continue;
    bridge[name] = function (...args) {
      bridge.calls.push({ slot: name, args });
      for (const signal of DISCONNECTS[name] || []) if (bridge[signal]) bridge[signal].connections = [];
      const answer = answers[name];
      if (typeof answer === "function") return answer(...args);
      if (answer !== undefined) return answer;
      return name === "SLOT_releaseTCevents" ? true : fallback;
    };
  }
  for (const name of Object.keys(DISCONNECTS)) {
    if (without.has(name) || bridge[name]) continue;
    bridge[name] = function () {
      bridge.calls.push({ slot: name, args: [] });
      for (const signal of DISCONNECTS[name]) if (bridge[signal]) bridge[signal].connections = [];
      return name === "SLOT_releaseTCevents" ? true : undefined;
    };
  }
  bridge.callsOf = (slot) => bridge.calls.filter((c) => c.slot === slot).map((c) => c.args);
  return bridge;
}

module.exports = { createFakeJSObject, FakeSignal, SIGNALS, DISCONNECTS };
