"use strict";
// A language chosen in the settings while the window shows a finished sync:
// afterwards the window shows what it would show had it been drawn in the
// new language from the start (judged against such a window): every text
// set with values keeps its values, no tag of a text reaches the screen,
// the summary's lines follow the language, and the buttons keep their state
// and look.
const test = require("node:test");
const assert = require("node:assert");
const { pagesWindow } = require("./pages_fixture");

const LANGUAGES = "en,ja,de";
// Phases whose summary lines are made of the current language's texts, as
// the phase scripts make theirs: the text id and the number for its "%0".
const SUMMARY_LINES = { UserSettings: ["progress_info_user"], Exercises: ["progress_info_exercises", 6],
  Routes: ["progress_info_routes", 2] };
// A text a tag would leave: a bracketed member name.
const TAG = /\[[A-Za-z_$][\w$]*\]/;

function summaryPhase(textId, count) {
  return (phase) => {
    const common = phase.window.App.Common;
    phase.showInSummary = true;
    Object.defineProperty(phase, "finishText", { get: () => common.getText(textId).replace("%0", count) });
    phase.window.App.syncMain.updateSyncStatus(phase.name, 100);
    phase.window.App.syncMain.syncPhaseReady();
  };
}

// A window in the language whose sync has run to its summary, with the
// settings panel loaded; the status line shows its battery text (with an
// empty value, as the end of a sync sets it).
async function finishedSync(t, language) {
  const phases = { Authenticate: (phase) => phase.window.App.syncMain.runSyncPhases() };
  for (const [name, [textId, count]] of Object.entries(SUMMARY_LINES)) phases[name] = summaryPhase(textId, count);
  const page = await pagesWindow(t, {
    settings: { language }, variables: { avllangcodes: LANGUAGES }, files: ["user_settings", "exercises", "routes"], phases,
  });
  await page.waitForCall("SLOT_stopSync");
  await page.waitFor(() => page.textId("progress_syncmessage") === "progress_charging", "the battery text");
  return page;
}

// The user picks the language in the settings and closes them, which saves
// the choice and loads its texts.
async function chooseLanguage(page, language) {
  page.evaluate("App.Common.showHideSettings(); showTabIndex(0);");
  page.element("dd").click();
  page.window.jQuery("#langSelection li[lang=" + language + "]").click();
  page.evaluate("App.Common.showHideSettings();");
  await page.waitFor(() => page.main().i18n.LANG_CODE === language, "the texts of " + language);
}

// The status line as native code sets it while the application's update downloads.
function downloading(page) {
  page.evaluate("App.Common.setText('progress_syncmessage','qxupdate_downloading', [2,5]);");
}

// What the user sees of the window: each text with its text id, the
// summary's lines, and the footer's and button row's buttons (classes,
// shown or not, tooltip).
function view(page) {
  const $ = page.window.jQuery;
  const shownText = (element) => (element.tagName === "INPUT" ? element.value : $(element).text()).replace(/\.+$/, "");
  return {
    texts: Array.from($("[textid]"), (element) =>
      (element.id || element.parentNode.id) + " " + $(element).attr("textid") + ": " + shownText(element)),
    summary: Array.from($("#pageInstrText .summarylist li"), (item) => $(item).text()),
    buttons: Array.from($("#pageFooter [id], #buttons .button"), (button) =>
      button.id + " [" + button.className + "] " + $(button).css("display") + " " + ($(button).attr("title") || "")),
  };
}

// Every text and tooltip on the page that still holds a tag.
function tagsShown(page) {
  const document = page.window.document;
  const found = [];
  const walker = document.createTreeWalker(document.body, page.window.NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!["SCRIPT", "STYLE"].includes(node.parentNode.tagName) && TAG.test(node.data)) found.push(node.data.trim());
  }
  for (const element of document.querySelectorAll("[title], input")) {
    for (const text of [element.getAttribute("title"), element.value]) if (TAG.test(text || "")) found.push(text);
  }
  return found;
}

test("after a language switch en, ja, de the window shows what it would show drawn in that language: values kept, no tags, summary and buttons as drawn", async (t) => {
  const page = await finishedSync(t, "en");
  const summaryBefore = view(page).summary;
  assert.deepStrictEqual(summaryBefore, ["User settings synced", "Training sessions synced: 6", "Routes synced: 2"]);
  assert.ok(page.element("button_synchronize").hasClass("buttonDefaultAction"), "the sync button is the default");

  await chooseLanguage(page, "ja");
  const japanese = await finishedSync(t, "ja");
  assert.deepStrictEqual(tagsShown(page), []);
  assert.strictEqual(page.element("progress_syncmessage").find("[textid]").text().trim(), "バッテリーを充電しています");
  assert.deepStrictEqual(view(page), view(japanese));

  downloading(page);
  await chooseLanguage(page, "de");
  const german = await finishedSync(t, "de");
  downloading(german);
  assert.deepStrictEqual(tagsShown(page), []);
  assert.strictEqual(page.element("progress_syncmessage").find("[textid]").text(), "Dateien werden geladen 2/5 ");
  assert.deepStrictEqual(view(page), view(german));
});

test("after a firmware update the first run's summary is the one drawn again in the new language", async (t) => {
  let deviceInfoRuns = 0;
  const page = await pagesWindow(t, {
    settings: { language: "en" }, variables: { avllangcodes: LANGUAGES },
    phases: {
      Authenticate: (phase) => phase.window.App.syncMain.runSyncPhases(),
      DeviceInfo: (phase) => {
        deviceInfoRuns++;
        phase.window.App.syncMain.processSynclogic({ files: deviceInfoRuns === 1 ? ["fwupdate"] : ["sensors"] });
      },
      Fwupdate: (phase) => {
        phase.window.App.syncMain.runPostSyncProcess = true;
        summaryPhase("progress_info_fwupdate")(phase);
      },
      Sensors: summaryPhase("progress_info_sensors"),
    },
  });
  await page.waitForCall("SLOT_stopSync");
  assert.deepStrictEqual(view(page).summary, ["Firmware updated"]);

  await chooseLanguage(page, "de");
  assert.deepStrictEqual(view(page).summary, [page.main().i18n.progress_info_fwupdate]);
  assert.notStrictEqual(page.main().i18n.progress_info_fwupdate, "Firmware updated");
});
