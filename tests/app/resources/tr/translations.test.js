'use strict';
// The translation files under app/resources/tr: the validator over the
// committed files, one mutated copy per rule, and the generator that writes
// them from tools/translations.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const REPO = path.resolve(__dirname, '..', '..', '..', '..');
const TR = path.join(REPO, 'app', 'resources', 'tr');
const MASTER = path.join(REPO, 'tools', 'translations');
const GENERATOR = path.join(MASTER, 'generate.py');
const validator = require(path.join(MASTER, 'validate.js'));

const committed = validator.loadFolder(TR);
const codes = Object.keys(validator.LANGUAGE_NAMES);
const BOM = '\ufeff';

function textOf(name) {
  return committed.get(name).toString('utf-8');
}

function entriesOf(name) {
  return validator.readEntries(textOf(name).replace(BOM, ''));
}

function withFile(name, bytes) {
  const files = new Map(committed);
  if (bytes === null) files.delete(name);
  else files.set(name, bytes);
  return files;
}

// Replaces the line of a key; the line keeps its trailing comma.
function setLine(text, key, value) {
  const line = new RegExp(`^  "${key}": .*?(,?)$`, 'm');
  assert.match(text, line, `fixture: no line for ${key}`);
  return text.replace(line, (whole, comma) => `  "${key}": ${JSON.stringify(value)}${comma}`);
}

function lineOf(text, key) {
  return new RegExp(`^  "${key}": .*\\n`, 'm').exec(text)[0];
}

function runGenerator(args) {
  return spawnSync('/usr/bin/python3', [GENERATOR, ...args], { encoding: 'utf-8', timeout: 60000 });
}

function tempDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'translations-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

test('the committed files pass every rule', () => {
  assert.deepEqual(validator.validateFiles(committed), []);
});

test('a click on the sync-failure link opens the troubleshooting page, whose address is the link text', () => {
  for (const code of codes) {
    const values = Object.fromEntries(entriesOf(validator.fileName(code)));
    const resolved = validator.resolveConstants(values.error_message_libfileopfail, values);
    const link = /<span class="link" onclick="([^"]*)">([^<]*)<\/span>/.exec(resolved);
    assert.ok(link, `${code}: no link in ${resolved}`);
    assert.equal(validator.clickAddress(link[1]), values.SYNCHELPURL, code);
    assert.equal(link[2], values.SYNCHELPURL, code);
  }
});

// Each row breaks one rule in one file; the validator must name that file and
// say what is wrong.
const DE = 'translations_de.json';
const mutations = [
  { rule: 'a missing key', mutate: (t) => t.replace(lineOf(t, 'button_ok'), ''), expect: /key "button_ok" is missing/ },
  {
    rule: 'a key out of order',
    mutate: (t) => t.replace(lineOf(t, 'button_no'), '').replace(lineOf(t, 'button_yes'), lineOf(t, 'button_no') + lineOf(t, 'button_yes')),
    expect: /key "button_no" is out of order: the English file has "button_yes" in its place/,
  },
  { rule: 'an unknown tag', mutate: (t) => setLine(t, 'qxupdate_header', '[APPNAM] update'), expect: /"qxupdate_header": unknown tag \[APPNAM\]/ },
  { rule: 'a text over its limit', mutate: (t) => setLine(t, 'button_ok', 'O'.repeat(36)), expect: /"button_ok" is 36 characters long, over its limit of 35/ },
  { rule: 'a tag counted as the address it shows', mutate: (t) => setLine(t, 'button_openweb', '[APPHELPURL]'), expect: /"button_openweb" is 32 characters long, over its limit of 14/ },
  { rule: 'no byte-order mark', mutate: (t) => t.replace(BOM, ''), expect: /missing the byte-order mark/ },
  { rule: 'a trailing comma', mutate: (t) => t.replace(/"\n}\n$/, '",\n}\n'), expect: /not strict JSON/ },
  { rule: 'a comment', mutate: (t) => t.replace('{\n', '{\n  // texts\n'), expect: /not strict JSON/ },
  { rule: 'a value that is not a text', mutate: (t) => t.replace(/"button_ok": "[^"]*"/, '"button_ok": 1'), expect: /the value of "button_ok" is not a text/ },
  { rule: 'a duplicate key', mutate: (t) => t.replace(lineOf(t, 'button_ok'), lineOf(t, 'button_ok').repeat(2)), expect: /key "button_ok" occurs more than once/ },
  { rule: 'carriage returns', mutate: (t) => t.replace(/\n/g, '\r\n'), expect: /carriage return/ },
  { rule: 'a dropped tag', mutate: (t) => setLine(t, 'fwupdate_updating', 'Aktualisiere...'), expect: /"fwupdate_updating": tags differ from the English text \(DEVICENAME\)/ },
  { rule: 'one [NUMBER] of two', mutate: (t) => setLine(t, 'qxupdate_downloading', 'Lade Datei [NUMBER] ...'), expect: /\[NUMBER\] must occur 2 times/ },
  { rule: 'a lost %0', mutate: (t) => setLine(t, 'progress_info_routes', 'Routen synchronisiert'), expect: /"progress_info_routes": "%0" must occur as in the English text/ },
  { rule: 'lost blinking dots', mutate: (t) => setLine(t, 'progress_connecting_wait', 'Warte auf das Kelvo-Produkt'), expect: /"progress_connecting_wait": the "..." that makes the message blink is missing/ },
  { rule: 'a bracket outside a tag', mutate: (t) => setLine(t, 'button_ok', 'OK]'), expect: /"button_ok": a square bracket outside a tag/ },
  {
    rule: 'an unclosed link',
    mutate: (t) => setLine(t, 'error_message_407', 'Siehe <span class="link" onclick="[CUSTOMERCAREURL]">Hilfe'),
    expect: /"error_message_407": markup not closed: <span>/,
  },
  { rule: 'unknown markup', mutate: (t) => setLine(t, 'button_ok', '<b>OK</b>'), expect: /"button_ok": unknown or misplaced markup <b>/ },
  { rule: 'a changed companion', mutate: (t) => setLine(t, 'button_ok_comment', 'Max length 50'), expect: /companion "button_ok_comment" must be the same as in the English file/ },
  { rule: 'a wrong LANG_CODE', mutate: (t) => setLine(t, 'LANG_CODE', 'en'), expect: /LANG_CODE is "en", not the file's code "de"/ },
  { rule: 'a help address with a scheme', mutate: (t) => setLine(t, 'APPHELPURL', 'https://support.kelvo.example/de/corvane'), expect: /APPHELPURL is shown as host and path/ },
  {
    rule: 'a click script with double quotes',
    mutate: (t) => setLine(t, 'CUSTOMERCAREURL', 'JSObject.SLOT_openExternalLink("https://support.kelvo.example/de/corvane")'),
    expect: /CUSTOMERCAREURL is not a call/,
  },
  {
    rule: 'a help link to another page than its text',
    mutate: (t) => setLine(t, 'CUSTOMERCAREURL', "JSObject.SLOT_openExternalLink('https://support.kelvo.example/fr/corvane')"),
    expect: /CUSTOMERCAREURL must open the page that APPHELPURL shows/,
  },
  { rule: 'a translated language name', mutate: (t) => setLine(t, 'language_fr', 'Französisch'), expect: /language_fr must be "Français", not "Französisch"/ },
  { rule: 'an app name that does not resolve', mutate: (t) => setLine(t, 'APPNAME', 'Corvane 2'), expect: /app_name resolves to "Kelvo Corvane 2"/ },
  { rule: 'a missing file', file: 'translations_ja.json', bytes: null, expect: /file is missing/ },
  { rule: 'a file of an unknown language', file: 'translations_xx.json', bytes: Buffer.from('{}\n'), expect: /not a file of a known language/ },
  {
    rule: 'Portuguese named without its country in the Korean file',
    file: 'translations_ko.json',
    mutate: (t) => setLine(t, 'language_pt', 'Português'),
    expect: /language_pt must be "Português \(Portugal\)"/,
  },
  { rule: 'a byte-order mark in the English file', file: 'translations_en.json', mutate: (t) => BOM + t, expect: /English file must not start with a byte-order mark/ },
];

test('a mutated copy fails with a message that names the file and the fault', async (t) => {
  for (const row of mutations) {
    await t.test(row.rule, () => {
      const name = row.file || DE;
      const bytes = row.mutate ? Buffer.from(row.mutate(textOf(name)), 'utf-8') : row.bytes;
      const problems = validator.validateFiles(withFile(name, bytes));
      assert.ok(problems.some((problem) => row.expect.test(problem)), `expected ${row.expect}, got:\n${problems.join('\n')}`);
      for (const problem of problems) assert.ok(problem.startsWith(`${name}: `), `problem outside ${name}: ${problem}`);
    });
  }
});

test('the generator reproduces the committed files byte for byte', (t) => {
  const out = tempDir(t);
  const run = runGenerator(['--out', out]);
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(fs.readdirSync(out).sort(), [...committed.keys()].sort());
  for (const [name, bytes] of committed) {
    assert.ok(fs.readFileSync(path.join(out, name)).equals(bytes), `${name} differs from what the generator writes`);
  }
});

test('the generator refuses incomplete or unknown texts', async (t) => {
  const master = tempDir(t);
  fs.mkdirSync(path.join(master, 'texts'));
  fs.copyFileSync(path.join(MASTER, 'keys.json'), path.join(master, 'keys.json'));
  const english = JSON.parse(fs.readFileSync(path.join(MASTER, 'texts', 'en.json'), 'utf-8'));
  const writeTexts = (code, texts) => fs.writeFileSync(path.join(master, 'texts', `${code}.json`), JSON.stringify(texts));
  const generate = (...flags) => runGenerator(['--master', master, '--out', path.join(master, 'out'), ...flags]);
  writeTexts('en', english);

  await t.test('a language without texts fails unless placeholders are allowed', () => {
    const strict = generate();
    assert.equal(strict.status, 1);
    assert.match(strict.stderr, /language 'cs' is not translated: there is no text table/);
    assert.equal(generate('--allow-untranslated').status, 0);
  });
  await t.test('a partly translated language names what it lacks', () => {
    const { button_ok, ...partial } = english;
    writeTexts('cs', partial);
    assert.match(generate().stderr, /language 'cs' is not translated: 1 texts missing \(button_ok/);
  });
  await t.test('a key that the table does not know fails even with placeholders', () => {
    writeTexts('cs', { ...english, button_okay: 'OK' });
    const run = generate('--allow-untranslated');
    assert.equal(run.status, 1);
    assert.match(run.stderr, /keys that keys\.json does not know: button_okay/);
  });
  await t.test('the English table must be complete', () => {
    const { button_ok, ...partial } = english;
    writeTexts('en', partial);
    const run = generate('--allow-untranslated');
    assert.equal(run.status, 1);
    assert.match(run.stderr, /English table must hold every key; missing: button_ok/);
  });
});
