"use strict";
// The settings panel in jsdom, inside the start page: tabs and the native
// snippet that toggles the panel, the proxy and check box settings, the
// language list, the device buttons and the sync reset.
const test = require("node:test");
const assert = require("node:assert");
const { pagesWindow } = require("./pages_fixture");

const PASSWORD = "pa55\"w<rd";

function shownTab(page) {
  const on = page.window.jQuery("#tabheaders .tabheader_on").map(function () { return this.id; }).get();
  const shown = page.window.jQuery(".settingsTab").filter(function () { return page.window.jQuery(this).css("display") !== "none"; })
    .map(function () { return this.id; }).get();
  return on.join(",") + "/" + shown.join(",");
}

function panelOpen(page) {
  return page.element("pbSettings").attr("type") === "off";
}

test("showTabIndex shows General for 0, About for 2 and Network for anything else; a header click shows its tab", async (t) => {
  const page = await pagesWindow(t);
  assert.strictEqual(shownTab(page), "generaltab/generaltabdata", "General at first");
  const cases = [[1, "networktab"], [5, "networktab"], ["\"1\"", "networktab"], [0, "generaltab"], [2, "abouttab"],
    ["\"2\"", "networktab"]];
  for (const [index, tab] of cases) {
    page.evaluate("showTabIndex(" + index + ");");
    assert.strictEqual(shownTab(page), tab + "/" + tab + "data", "showTabIndex(" + index + ")");
  }
  for (const tab of ["abouttab", "generaltab", "networktab"]) {
    page.element(tab).click();
    assert.strictEqual(shownTab(page), tab + "/" + tab + "data", tab);
  }
});

test("the native snippet opens the closed panel on its tab with the settings read again, and closes an open one, saving every setting", async (t) => {
  const page = await pagesWindow(t);
  page.bridge.settings.openwebaftersync = "false";
  page.evaluate("App.Common.showHideSettings(); showTabIndex(0);");
  assert.ok(panelOpen(page));
  assert.strictEqual(shownTab(page), "generaltab/generaltabdata");
  assert.strictEqual(page.element("cbOpenService").prop("checked"), false, "read when the panel opens");

  page.element("cbOpenService").prop("checked", true);
  page.evaluate("App.Common.showHideSettings(); showTabIndex(2);");
  assert.ok(!panelOpen(page));
  assert.strictEqual(shownTab(page), "abouttab/abouttabdata", "About chosen in the closed panel");
  assert.ok(page.lines.includes("-D Saveall..."));
  assert.strictEqual(page.bridge.settings.openwebaftersync, "true");
  assert.strictEqual(page.bridge.callsOf("SLOT_initConfigs").length, 1);
});

test("proxy settings fill the fields by type; saving keeps a name, port and login only for the manual proxy; the password is never logged", async (t) => {
  const stored = { proxyname: "proxy.example", proxyport: "3128", proxyusername: "me", proxypassword: PASSWORD };
  // [stored type, radio selected, fields filled, fields enabled]
  const loading = [["", "rbNoProxy", false, false], ["0", "rbNoProxy", false, false],
    ["1", "rbAutoProxy", true, false], ["2", "rbManualProxy", true, true], ["x", "rbManualProxy", true, true]];
  for (const [type, radio, filled, enabled] of loading) {
    const page = await pagesWindow(t, { settings: Object.assign({ proxytype: type }, stored) });
    assert.ok(page.element(radio).prop("checked"), "type " + type);
    assert.strictEqual(page.element("txtProxyPass").val(), filled ? PASSWORD : "", "type " + type);
    assert.strictEqual(page.element("txtProxy").val(), filled ? "proxy.example" : "", "type " + type);
    for (const id of ["txtProxy", "txtProxyPort", "txtProxyUser", "txtProxyPass", "networksettings_username", "networksettings_password"]) {
      assert.strictEqual(page.element(id).attr("disabled") === undefined, enabled, id + ", type " + type);
    }
  }

  // [radio chosen, saved settings]
  const saving = [
    ["rbAutoProxy", { proxytype: "1", proxyname: "", proxyport: "", proxyusername: "", proxypassword: "" }],
    ["rbNoProxy", { proxytype: "0", proxyname: "", proxyport: "", proxyusername: "", proxypassword: "" }],
    ["rbManualProxy", Object.assign({ proxytype: "2" }, stored)],
  ];
  for (const [radio, saved] of saving) {
    const page = await pagesWindow(t, { settings: Object.assign({ proxytype: "2" }, stored) });
    page.element(radio)[0].click(); // as the user does: checked, then the handlers
    assert.strictEqual(page.element("txtProxyUser").attr("disabled") === undefined, radio === "rbManualProxy", radio);
    page.evaluate("saveAllSettings();");
    for (const key of Object.keys(saved)) assert.strictEqual(page.bridge.settings[key], saved[key], radio + ": " + key);
    assert.strictEqual(page.element("txtProxy").val(), saved.proxyname, radio);
    assert.strictEqual(page.element("txtProxyPort").val(), saved.proxyport, radio);
    assert.ok(!page.lines.some((line) => line.includes(PASSWORD)), "the password is not logged");
  }
});

test("check boxes follow their settings and are saved as true or false; start at login goes to the native side", async (t) => {
  for (const value of ["true", "false", ""]) {
    const page = await pagesWindow(t, { settings: { openwebaftersync: value, startwithos: value } });
    const checked = value === "true";
    assert.strictEqual(page.element("cbOpenService").prop("checked"), checked, value);
    assert.strictEqual(page.element("cbRunAutomatically").prop("checked"), checked, value);
    page.element("cbRunAutomatically").prop("checked", !checked);
    page.evaluate("saveAllSettings();");
    assert.strictEqual(page.bridge.settings.openwebaftersync, String(checked), value);
    assert.strictEqual(page.bridge.settings.startwithos, String(!checked), value);
    assert.deepStrictEqual(page.bridge.callsOf("SLOT_setApplicationToStartAtLogin"), [[!checked]], value);
  }
});

test("the language list offers the other available languages in their own names and shows the current one; a new choice loads its translation", async (t) => {
  const page = await pagesWindow(t, { settings: { language: "fi" }, variables: { avllangcodes: "en,fi,de" } });
  const $ = page.window.jQuery;
  const offered = () => $("#langSelection li").map(function () { return $(this).attr("lang") + "=" + $(this).text(); }).get();
  assert.deepStrictEqual(Array.from(offered()), ["en=English", "de=Deutsch"]);
  assert.strictEqual(page.text("currentLang"), "Suomi");
  assert.strictEqual(page.element("currentLang").attr("lang"), "fi");

  page.element("dd").click();
  assert.ok(page.element("dd").hasClass("active"));
  $("#langSelection li[lang=de]").click();
  assert.strictEqual(page.text("currentLang"), "Deutsch");
  assert.ok(!page.element("dd").hasClass("active"), "the choice closes the list");
  page.element("dd").click();
  page.window.document.body.click();
  assert.ok(!page.element("dd").hasClass("active"), "a click elsewhere closes it");

  page.evaluate("saveAllSettings();");
  assert.strictEqual(page.bridge.settings.language, "de");
  await page.waitFor(() => page.main().i18n.LANG_CODE === "de", "the German texts");
  assert.strictEqual(page.requestsTo("/tr/translations_de.json").length, 1);
});

test("an unchanged or empty language is saved as it was and loads no translation; Asian names get their font", async (t) => {
  for (const language of ["fi", ""]) {
    const page = await pagesWindow(t, { settings: { language }, variables: { avllangcodes: "en,fi,ja,zh_CN" } });
    const requests = page.server.requests.length;
    page.evaluate("saveAllSettings();");
    assert.strictEqual(page.bridge.settings.language, language);
    assert.strictEqual(page.server.requests.length, requests, "no translation read for \"" + language + "\"");
    const $ = page.window.jQuery;
    assert.deepStrictEqual(Array.from($("#langSelection li").map(function () { return $(this).attr("lang"); }).get()),
      language === "" ? ["fi", "ja", "zh_CN"] : ["en", "ja", "zh_CN"]);
    for (const code of ["ja", "zh_CN"]) assert.strictEqual($("#langSelection li[lang=" + code + "] a").css("font-size"), "14px");
    assert.strictEqual($("#langSelection li[lang=fi] a, #langSelection li[lang=en] a").first().css("font-size"), "");
  }
});

function buttonLook(page, id) {
  const button = page.element(id);
  const clicks = (page.$._data(button[0], "events") || {}).click || [];
  const text = button.find(".i18n");
  return (clicks.length === 1 && !button.hasClass("buttonDisabled") && text.hasClass("buttonText") ? "enabled" :
    clicks.length === 0 && button.hasClass("buttonDisabled") && text.hasClass("buttonTextDisabled") ? "disabled" : "mixed") +
    " '" + (button.attr("title") || "") + "'";
}

test("the device buttons follow the window's device and its sync, also when the content page owns the device events", async (t) => {
  const EN_NONE = "No Kelvo product connected";
  const noDevice = await pagesWindow(t, { deviceList: true });
  assert.strictEqual(buttonLook(noDevice, "button_factoryreset"), "disabled '" + EN_NONE + "'");
  assert.strictEqual(buttonLook(noDevice, "button_syncreset"), "disabled '" + EN_NONE + "'", "the device list cannot enable it");

  // The progress page binds its own device events after the panel; the panel still follows them.
  const page = await pagesWindow(t);
  const factory = "enabled 'Return your Kelvo product to its factory settings. Use this only if syncing keeps failing.'";
  // [page state, device id after the event, factory reset, sync reset]
  const cases = [
    [{ syncOngoing: true }, "2A", factory, "disabled ''"],
    [{ syncOngoing: false, resetSyncOngoing: true }, "2A", factory, "disabled ''"],
    [{ syncOngoing: false, resetSyncOngoing: false }, "2A", factory, "enabled"],
    [{}, "", "disabled '" + EN_NONE + "'", "disabled '" + EN_NONE + "'"],
  ];
  for (const [state, deviceId, factoryLook, syncLook] of cases) {
    Object.assign(page.main(), state);
    page.bridge.variables.tcdeviceid = deviceId;
    page.bridge.SIGNAL_tcAppeared.emit("42", "2A", "kelvoz910");
    assert.strictEqual(buttonLook(page, "button_factoryreset"), factoryLook, JSON.stringify(state) + deviceId);
    assert.ok(buttonLook(page, "button_syncreset").startsWith(syncLook), JSON.stringify(state) + deviceId);
  }
});

test("the sync reset closes the panel, saving it, and runs the reset phase; the quick help buttons open their texts", async (t) => {
  const page = await pagesWindow(t, { phases: { ResetSync: () => {} } });
  page.main().syncOngoing = false;
  page.evaluate("bindFactoryResetAction(); App.Common.showHideSettings();");
  assert.ok(panelOpen(page));
  page.element("button_syncreset").click();
  assert.ok(page.lines.includes("runResetSync"));
  assert.ok(!panelOpen(page));
  assert.ok(page.lines.includes("-D Saveall..."));
  assert.strictEqual(page.main().resetSyncOngoing, true);
  assert.deepStrictEqual(page.runs.filter((name) => name === "ResetSync"), ["ResetSync"]);

  for (const [id, type] of [["quickHelpGeneral", 1], ["quickHelpNetwork", 1], ["button_factoryreset", 0]]) {
    const before = page.bridge.callsOf("SLOT_showQuickDialog").length;
    page.element(id).click();
    await page.waitForCall("SLOT_showQuickDialog", before + 1);
    const [dialogType, markup, script] = page.bridge.callsOf("SLOT_showQuickDialog").pop();
    assert.strictEqual(dialogType, type, id);
    assert.ok(script.endsWith("changeLayout(" + type + ");"), id);
    if (id === "button_factoryreset") {
      assert.ok(markup.includes("Reset your Kelvo product to its factory settings?"));
      assert.strictEqual(script, "App.Common.showButtons(\"yes\", \"cancel\");changeLayout(0);");
    }
  }
});
