"use strict";
// Texts: setting translated texts into the page, their tags, the translation
// object with the device name, translation loading and fonts.
const test = require("node:test");
const assert = require("node:assert/strict");
const { commonPage, english, ENGLISH_TEXT } = require("./common_fixture");

const TEXT_MARKUP =
  "<div id=\"x\">old</div><div id=\"y\"></div><input id=\"field\" title=\"tip\">" +
  "<div id=\"button_ok\" class=\"button\"><span class=\"buttonText i18n\">Ok</span></div>" +
  "<span id=\"label\" class=\"i18n\">old</span>" +
  "<div id=\"progress_syncmessage\">Running syncphase</div>";

test("setText puts the text of a key into elements, marked for a change of language", async () => {
  const page = await commonPage({ body: TEXT_MARKUP });
  const { Common, $ } = page;

  Common.setText("x", "i18n.error_header");
  const first = $("#x").html();
  Common.setText("x", "error_header");
  assert.equal($("#x").html(), first);
  Common.setText("x", "App.syncMain.i18n.error_header");
  assert.equal($("#x").html(), first);
  const span = $("#x > span.i18n");
  assert.deepEqual([span.attr("id"), span.attr("textid"), span.text()], ["error_header", "error_header", "Connection error"]);

  Common.setText("field", "button_save");
  assert.deepEqual([$("#field").val(), $("#field").attr("textid"), $("#field").attr("title")], ["Save", "button_save", ""]);
  Common.setText("button_ok", "button_ok");
  assert.equal($("#button_ok").html(), "<span class=\"buttonText i18n\" textid=\"button_ok\">OK</span>");
  Common.setText("label", "button_close");
  assert.equal($("#label").text(), "Close");

  // A key the translation lacks leaves the element as it was.
  Common.setText("label", "no_such_key");
  Common.setText("y", "");
  assert.equal($("#label").text(), "Close");
  assert.ok(page.lines.includes("Could not change text to element: label, textid: no_such_key"));
  assert.ok(page.lines.includes("Not a valid textid when setting text to element: y"));
});

test("getText resolves constants first and arguments second, in order", async () => {
  const { Common } = await commonPage();
  const i18n = { APPNAME: "Corvane", EMPTY: "", plain: "no tags" };
  const cases = [
    ["Kelvo [APPNAME]", [], "Kelvo Corvane"],
    ["Files [NUMBER]/[NUMBER] ...", [2, 5], "Files 2/5 ..."],
    ["[LEVEL] [APPNAME]", [""], " Corvane"],
    ["[X] and [APPNAME]", [], "[X] and [APPNAME]"],
    ["[X] and [APPNAME] [Y]", ["x"], "x and Corvane [Y]"],
    ["[EMPTY]x", [], "x"],
    ["a] [APPNAME]", [], "a] Corvane"],
    ["[APPNAME", [], "[APPNAME"],
    ["[constructor] [toString]", [], "[constructor] [toString]"],
    ["%0 of [APPNAME]", [], "%0 of Corvane"],
  ];
  for (const [text, args, expected] of cases) assert.equal(Common.replaceTags(i18n, text, args), expected, text);
  assert.throws(() => Common.replaceTags(i18n, "[1] [APPNAME]", []), /tag name/);

  assert.equal(Common.getText("qxupdate_downloading", [2, 5]), "Downloading files 2/5 ...");
  assert.equal(Common.getText("progress_charging", [""]), "Charging battery ... ");
  assert.equal(Common.getText("app_name"), "Kelvo Corvane");
  assert.equal(Common.getText(""), "");
  assert.equal(Common.getText("<p>Ready</p>"), "<p>Ready</p>");
  assert.equal(Common.getText("no_such_key"), undefined);
  assert.match(Common.getTrText("no_such_key"), />undefined<\/span>$/);
  assert.match(Common.getText("error_message_libfileopfail"),
    /onclick="JSObject.SLOT_openExternalLink\('https:\/\/support\.kelvo\.example\/en\/corvane\/sync-troubleshooting'\)">https:\/\/support/);
});

test("a text that cannot be resolved, or a missing translation object, gives the key", async () => {
  const page = await commonPage({ body: TEXT_MARKUP, i18n: { bad: "Number [1] of [APPNAME]", APPNAME: "Corvane" } });
  assert.equal(page.Common.getText("bad"), "bad");
  page.App.syncMain.i18n = undefined;
  assert.equal(page.Common.getText("error_header"), "error_header");
  page.Common.setText("x", "error_header");
  assert.equal(page.text("x"), "error_header");
  delete page.App.syncMain;
  assert.equal(page.Common.getText("error_header"), "error_header");
});

test("a key carrying script is never evaluated, and a key with markup stays inside its attributes", async () => {
  const page = await commonPage({ body: TEXT_MARKUP });
  const { Common, window, $ } = page;
  const keys = [
    "constructor.constructor('window.__ran = true')()",
    "error_header; window.__ran = true",
    "error_header || (window.__ran = true)",
    "x\" onclick=\"window.__ran = true\" y=\"",
  ];
  for (const key of keys) {
    assert.equal(Common.getText(key), key);
    Common.setText("x", key);
    Common.setText("label", key);
  }
  assert.equal(window.__ran, undefined);
  assert.equal(Common.getText("constructor"), undefined, "inherited members are no texts");
  assert.equal(Common.getText("__proto__"), undefined);
  assert.equal(Common.getText("toString"), undefined);

  const attributeKey = keys[3];
  $("#y").html(Common.getTrText(attributeKey));
  const span = $("#y > span");
  assert.equal(span.attr("id"), attributeKey);
  assert.equal(span.attr("textid"), attributeKey);
  assert.equal(span.attr("onclick"), undefined);
  assert.equal(span.text(), attributeKey);
});

test("the device name comes from the full model and is shown as text", async () => {
  const page = await commonPage({ body: TEXT_MARKUP });
  const { Common, bridge, window, $ } = page;
  const nameFor = (variables) => {
    Object.assign(bridge.variables, { tcfullmodel: "", tcdesign: "", tccolor: "" }, variables);
    return Common.createLocObject(ENGLISH_TEXT).DEVICENAME;
  };
  assert.equal(nameFor({ tcfullmodel: "Kelvo Tarn 2", tcdesign: "Velmora", tccolor: "White" }), "Kelvo Tarn Glint");
  assert.equal(nameFor({ tcfullmodel: "kelvo tarn 2", tcdesign: "Velmora", tccolor: "White" }), "Kelvo Tarn Glint");
  assert.equal(nameFor({ tcfullmodel: "Kelvo Tarn 2", tcdesign: "Velmora", tccolor: "Black" }), "Kelvo Tarn 2");
  assert.equal(nameFor({ tcfullmodel: "Kelvo Z910" }), "Kelvo Z910");
  assert.equal(nameFor({}), "");

  const hostile = "<img src=x onerror=\"window.__ran = true\">[APPNAME] & co";
  bridge.variables.tcfullmodel = hostile;
  page.App.syncMain.i18n = Common.createLocObject(english());
  Common.setText("x", "fwupdate_updating");
  assert.equal(page.text("x"), "Updating " + hostile + "...");
  assert.equal($("#x img").length, 0);
  assert.equal(window.__ran, undefined);

  // A bridge that cannot tell the model: the product's generic name.
  bridge.SLOT_getVariable = () => { throw new Error("gone"); };
  assert.equal(Common.createLocObject(ENGLISH_TEXT).DEVICENAME, "Kelvo product");
});

test("translation files are parsed with or without a byte-order mark; a broken one gives no object", async () => {
  const page = await commonPage();
  const { Common } = page;
  assert.equal(Common.createLocObject("\uFEFF" + ENGLISH_TEXT).LANG_CODE, "en");
  const given = { LANG_CODE: "de" };
  assert.equal(Common.createLocObject(given), given);
  assert.equal(Common.createLocObject("{ \"a\": "), undefined);
  assert.equal(Common.createLocObject("\"text\""), undefined);
  assert.ok(page.lines.some((line) => line.startsWith("-D Could not load translations. e: ")));

  assert.equal(Common.createLangFileName("", "tr/translations.json"), "tr/translations_en.json");
  assert.equal(Common.createLangFileName("zh_CN", "tr/translations.json"), "tr/translations_zh_CN.json");
  assert.equal(Common.createLangFileName("de", "tr/x.json.json"), "tr/x_de.json.json");
  assert.equal(Common.createLangFileName("$&", "tr/translations.json"), "tr/translations_$&.json");
});

test("setText on the progress message makes a text with dots blink and stops it for one without", async () => {
  const page = await commonPage({ body: TEXT_MARKUP });
  const timers = [];
  page.window.setInterval = (fn) => { timers.push({ fn, cleared: false }); return timers.length; };
  page.window.clearInterval = (id) => { timers[id - 1].cleared = true; };

  page.evaluate("App.Common.setText('progress_syncmessage','qxupdate_downloading', [1,5]);");
  assert.equal(page.text("progress_syncmessage"), "Downloading files 1/5 ");
  timers[0].fn();
  assert.equal(page.text("progress_syncmessage"), "Downloading files 1/5 .");
  page.evaluate("App.Common.setText('progress_syncmessage','error_header');");
  assert.equal(timers.length, 1);
  assert.ok(timers[0].cleared);
  assert.equal(page.text("progress_syncmessage"), "Connection error");
  // "..." at the very start does not count.
  page.App.syncMain.i18n.dots = "...x";
  page.Common.setText("progress_syncmessage", "dots");
  assert.equal(timers.length, 1);
});

test("translations are read offline through the offline endpoint, otherwise from the content server", async () => {
  const reads = [];
  const endpoint = (name) => ({
    read: (...args) => reads.push([name, "read", ...args]),
    readOfflineFile: (...args) => reads.push([name, "readOfflineFile", ...args]),
  });
  const page = await commonPage({
    syncMain: { eOffline: endpoint("eOffline"), eContent: endpoint("eContent"), url_translations: "tr/translations.json" },
  });
  const { App, bridge, evaluate } = page;
  evaluate("function settingsTrLoad() {}");
  evaluate("App.Common.loadTranslationFile(this, 'de', App.syncMain.url_translations, settingsTrLoad);");
  bridge.SLOT_isOfflineDialog = () => true;
  App.Common.loadTranslationFile(App.syncMain, "", "tr/translations.json", App.syncMain.reSync);
  assert.deepEqual(reads, [
    ["eContent", "read", "tr/translations_de.json", page.window, page.window.settingsTrLoad, App.syncMain.errorCase, "application/json"],
    ["eOffline", "readOfflineFile", "tr/translations_en.json", App.syncMain, App.syncMain.reSync, App.syncMain.errorCase, "application/json"],
  ]);
});

test("a failed translation load shows the pending offline page", async () => {
  const shown = [];
  const page = await commonPage({
    bridgeOptions: { answers: { SLOT_offlineFileName: "ui/progress.html" } },
    syncMain: {
      showDialog: (text) => shown.push(text),
      eOffline: { readOfflineFile: (name, caller, success, failure, type) => success("<p>" + name + " " + type + "</p>", "OK", "") },
    },
  });
  page.Common.translationLoadError({ status: 404 }, "error", { responseText: "missing" });
  assert.deepEqual(shown, ["<p>ui/progress.html text/html</p>"]);
  for (const line of ["-D translationLoadError: error, [object Object]", "-D response: missing", "-D status: 404"]) {
    assert.ok(page.lines.includes(line), line);
  }
});

test("fonts follow the language, the offline dialog and the system", async () => {
  // The generic family follows the system's locale: the metric twin of Helvetica and Arial comes first.
  const LATIN = "Helvetica, Arial, \"Liberation Sans\", sans-serif";
  const HEADER_MARKUP = "<div id=\"pageHeader\"></div><div class=\"pageInfoTextHolderSmall\"></div><div class=\"tabheader\"></div>";
  const cases = [
    // language, offline, system answer (null: the window object lacks the slot), sheet, body, header
    // Offline, Japanese and Chinese take their faces from styles.css (by the page's lang), not inline.
    ["ja", false, "mac0", "fonts_asia.css", null, null],
    ["zh_CN", true, "mac0", "fonts.css", ["14px", ""], ["20px", ""]],
    ["de", false, "mac0", "fonts_mav.css", ["15px", LATIN], null],
    ["de", false, "mac11", "fonts_mav.css", ["15px", LATIN], null],
    ["de", false, "mac12", "fonts.css", ["15px", LATIN], null],
    ["", false, null, "fonts.css", ["15px", LATIN], null],
    ["en", true, "mac0", "fonts.css", ["15px", LATIN], ["23px", "\"Helvetica Neue\", " + LATIN]],
    ["en", true, null, "fonts.css", ["15px", LATIN], ["23px", "\"Corvane Header Cond\", " + LATIN]],
  ];
  for (const [language, offline, system, sheet, body, header] of cases) {
    const label = [language, offline, system].join(" ");
    const page = await commonPage({
      body: HEADER_MARKUP,
      bridgeOptions: { answers: { SLOT_isOfflineDialog: offline, SLOT_getOSVersion: system }, without: system === null ? ["SLOT_getOSVersion"] : [] },
    });
    const { $ } = page;
    page.Common.dropFonts(language);
    assert.equal($("#cv_fonts").attr("href"), "../ui/css/" + sheet, label);
    const style = (element) => [element[0].style.fontSize, element[0].style.fontFamily];
    assert.deepEqual(style($("body")), body || ["", ""], label);
    for (const element of [$("#pageHeader"), $(".pageInfoTextHolderSmall")]) {
      assert.deepEqual(style(element), header || ["", ""], label);
    }
    assert.equal($(".tabheader")[0].style.fontFamily, header ? header[1] : "", label);
    // The style sheets see the page's language ([lang|="zh"] matches "zh-CN"); no language leaves it as it was.
    assert.equal(page.window.document.documentElement.getAttribute("lang"), language ? language.replace("_", "-") : null,
      label);
  }

  // A language switched from German to Japanese: the earlier language's inline faces (online also its
  // size) go, so that the new one's own apply.
  for (const offline of [true, false]) {
    const page = await commonPage({ body: HEADER_MARKUP, bridgeOptions: { answers: { SLOT_isOfflineDialog: offline } } });
    page.Common.dropFonts("de");
    page.Common.dropFonts("ja");
    const label = offline ? "offline" : "online";
    assert.deepEqual([page.$("body")[0].style.fontFamily, page.$("body")[0].style.fontSize], ["", offline ? "14px" : ""],
      label);
    assert.equal(page.$("#pageHeader")[0].style.fontFamily, "", label);
    assert.equal(page.$(".tabheader")[0].style.fontFamily, "", label);
    assert.equal(page.window.document.documentElement.getAttribute("lang"), "ja", label);
  }
});

test("language codes lose English and their region", async () => {
  const { Common, evaluate } = await commonPage();
  const cases = [
    ["['en', 'zh_CN', 'pt-BR', 'de']", ["zh", "pt", "de"]],
    ["['de', 'en', 'en', '_x-y']", ["de", "en", "_x"]],
    ["[]", []],
  ];
  for (const [codes, expected] of cases) {
    const list = evaluate(codes);
    assert.equal(Common.tweakLangCodesArray(list), list);
    assert.deepEqual(Array.from(list), expected, codes);
  }
});
