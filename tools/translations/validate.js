'use strict';
// Checks the translation files: strict JSON, byte-order marks, the same keys
// in the same order as the English file, companions, constants, tags, markup,
// length limits and the language names. Usable as a module (validateFiles)
// and from the command line: node validate.js [folder]   (exit status 1 on
// any problem, one line per problem).

const fs = require('node:fs');
const path = require('node:path');

// Every language, with its name as each file writes it.
const LANGUAGE_NAMES = {
  cs: 'Čeština', da: 'Dansk', de: 'Deutsch', en: 'English', es: 'Español',
  fi: 'Suomi', fr: 'Français', id: 'Bahasa Indonesia', it: 'Italiano',
  ja: '日本語', ko: '한국어', nl: 'Nederlands', no: 'Norsk', pl: 'Polski',
  pt: 'Português', ru: 'Русский', sv: 'Svenska', tr: 'Türkçe', zh_CN: '简体中文',
};
// The Korean file names Portuguese after the country.
const NAME_EXCEPTIONS = { ko: { pt: 'Português (Portugal)' } };

const CONSTANTS = ['LANG_CODE', 'APPNAME', 'WEBSERVICENAME', 'WEBSERVICEURL', 'COMPANYURL',
  'CUSTOMERCAREURL', 'SYNCCUSTOMERCAREURL', 'APPHELPURL', 'SYNCHELPURL', 'APPDOWNLOADURL'];
const SAME_IN_EVERY_FILE = ['WEBSERVICEURL', 'COMPANYURL', 'SYNCCUSTOMERCAREURL', 'SYNCHELPURL', 'APPDOWNLOADURL'];
const FIXED_VALUES = { APPNAME: 'Corvane', WEBSERVICENAME: 'Zemra' };
const CLICK_TAGS = ['CUSTOMERCAREURL', 'SYNCCUSTOMERCAREURL'];
const VALUE_TAGS = ['APPNAME', 'WEBSERVICENAME', 'WEBSERVICEURL', 'COMPANYURL', 'APPHELPURL', 'SYNCHELPURL'];
const KNOWN_TAGS = new Set([...VALUE_TAGS, ...CLICK_TAGS, 'DEVICENAME', 'NUMBER', 'LEVEL']);
// Tags filled from the values given with the text, in order: their count matters.
const ARGUMENT_TAGS = ['NUMBER', 'LEVEL'];
// Keys whose text is only a tag and that have no companion.
const WITHOUT_COMPANION = new Set(['about_companyurl', 'about_webserviceurl', 'about_apphelpurl']);
const COMPANION_SUFFIX = '_comment';
const LINK_OPEN = new RegExp(`^<span class="link" onclick="\\[(${CLICK_TAGS.join('|')})\\]">$`);
const CLICK_SCRIPT = /^JSObject\.SLOT_openExternalLink\('(https?:\/\/[^'\s\\]+)'\)$/;
const SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const BOM = '\ufeff';
const FILE_NAME = /^translations_(.+)\.json$/;

function fileName(code) {
  return `translations_${code}.json`;
}

// The members of a JSON object whose values are all texts, in file order and
// with duplicates kept (JSON.parse would drop them silently).
function readEntries(text) {
  JSON.parse(text);
  let at = 0;
  const fail = (what) => {
    const line = text.slice(0, at).split('\n').length;
    throw new SyntaxError(`${what} (line ${line})`);
  };
  const skipSpace = () => { while (/[ \t\n\r]/.test(text[at] || '')) at++; };
  const expect = (character) => {
    skipSpace();
    if (text[at] !== character) fail(`expected "${character}"`);
    at++;
  };
  const readText = (what) => {
    skipSpace();
    if (text[at] !== '"') fail(`${what} is not a text`);
    const start = at++;
    while (text[at] !== '"') at += text[at] === '\\' ? 2 : 1;
    return JSON.parse(text.slice(start, ++at));
  };
  const entries = [];
  expect('{');
  skipSpace();
  if (text[at] === '}') return entries;
  for (;;) {
    const key = readText('a key');
    expect(':');
    entries.push([key, readText(`the value of "${key}"`)]);
    skipSpace();
    if (text[at] === '}') return entries;
    expect(',');
  }
}

// Decodes one file and checks its encoding, line ends and JSON.
function decodeFile(name, bytes, code, problems) {
  const report = (what) => problems.push(`${name}: ${what}`);
  let text;
  try {
    text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
  } catch (e) {
    report('not valid UTF-8');
    return null;
  }
  const hasBom = text.startsWith(BOM);
  if (code === 'en' && hasBom) report('the English file must not start with a byte-order mark');
  if (code !== 'en' && !hasBom) report('missing the byte-order mark that every file but the English one starts with');
  if (hasBom) text = text.slice(1);
  if (text.includes('\r')) report('lines must end in a line feed alone (carriage return found)');
  if (!text.endsWith('\n')) report('the last line does not end in a line feed');
  let entries;
  try {
    entries = readEntries(text);
  } catch (e) {
    report(`not strict JSON: ${e.message}`);
    return null;
  }
  const seen = new Set();
  for (const [key] of entries) {
    if (seen.has(key)) report(`key "${key}" occurs more than once`);
    seen.add(key);
  }
  return entries;
}

function isCompanion(key) {
  return key.endsWith(COMPANION_SUFFIX);
}

// The length limit a companion states, or null for none.
function limitOf(companion) {
  const match = /^Max length (\d+)$/.exec(companion || '');
  return match ? Number(match[1]) : null;
}

function isValidCompanion(companion) {
  return /^Max length (\d+|n)$/.test(companion) || / No max length\.$/.test(companion);
}

// The English file's own layout: constants first, each text key followed by
// its companion.
function checkEnglishLayout(entries, report) {
  const keys = entries.map(([key]) => key);
  const constants = keys.slice(0, CONSTANTS.length);
  if (constants.join() !== CONSTANTS.join()) {
    report(`the file must start with the constants ${CONSTANTS.join(', ')} in this order`);
  }
  keys.slice(CONSTANTS.length).forEach((key, index, rest) => {
    if (key.toUpperCase() === key) report(`"${key}" is written like a constant but stands among the text keys`);
    const next = rest[index + 1];
    if (isCompanion(key)) {
      if (rest[index - 1] !== key.slice(0, -COMPANION_SUFFIX.length)) {
        report(`companion "${key}" does not follow its key`);
      }
    } else if (!WITHOUT_COMPANION.has(key) && next !== key + COMPANION_SUFFIX) {
      report(`key "${key}" is not followed by its companion "${key}${COMPANION_SUFFIX}"`);
    }
  });
  for (const [key, value] of entries) {
    if (isCompanion(key) && !isValidCompanion(value)) {
      report(`companion "${key}" states no length limit in a known form: "${value}"`);
    }
  }
}

// Same keys in the same order as the English file.
function checkKeys(keys, englishKeys, report) {
  const own = new Set(keys);
  const english = new Set(englishKeys);
  englishKeys.filter((key) => !own.has(key)).forEach((key) => report(`key "${key}" is missing`));
  keys.filter((key) => !english.has(key)).forEach((key) => report(`key "${key}" is not in the English file`));
  const common = keys.filter((key) => english.has(key));
  const expected = englishKeys.filter((key) => own.has(key));
  const at = common.findIndex((key, index) => key !== expected[index]);
  if (at >= 0) {
    report(`key "${common[at]}" is out of order: the English file has "${expected[at]}" in its place`);
  }
}

function withoutScheme(address) {
  return address.replace(SCHEME, '').replace(/^\/\//, '');
}

function clickAddress(script) {
  const match = CLICK_SCRIPT.exec(script || '');
  return match ? match[1] : null;
}

function checkConstants(code, values, englishValues, report) {
  if (values.LANG_CODE !== code) report(`LANG_CODE is "${values.LANG_CODE}", not the file's code "${code}"`);
  for (const [name, value] of Object.entries(FIXED_VALUES)) {
    if (values[name] !== value) report(`${name} must be "${value}"`);
  }
  for (const name of SAME_IN_EVERY_FILE) {
    if (values[name] !== englishValues[name]) report(`${name} must be the same as in the English file`);
  }
  for (const name of ['WEBSERVICEURL', 'COMPANYURL', 'APPHELPURL']) {
    if (SCHEME.test(values[name] || '')) report(`${name} is shown as host and path: it must not hold a scheme`);
  }
  if ((values.COMPANYURL || '').includes('/')) report('COMPANYURL is a host only');
  if (!SCHEME.test(values.SYNCHELPURL || '')) report('SYNCHELPURL must hold its scheme');
  for (const name of CLICK_TAGS) {
    if (clickAddress(values[name]) === null) {
      report(`${name} is not a call JSObject.SLOT_openExternalLink('<address>') with a full address`);
    }
  }
  const help = clickAddress(values.CUSTOMERCAREURL);
  if (help !== null && withoutScheme(help) !== values.APPHELPURL) {
    report('CUSTOMERCAREURL must open the page that APPHELPURL shows');
  }
  const syncHelp = clickAddress(values.SYNCCUSTOMERCAREURL);
  if (syncHelp !== null && syncHelp !== values.SYNCHELPURL) {
    report('SYNCCUSTOMERCAREURL must open the page that SYNCHELPURL shows');
  }
}

function tagsOf(text) {
  return [...text.matchAll(/\[([^[\]]*)\]/g)].map((match) => match[1]);
}

function markupOf(text) {
  return text.match(/<[^<>]*>/g) || [];
}

// Problems of one text on its own: unknown tags, stray brackets, unknown or
// unbalanced markup.
function ownTextProblems(text) {
  const problems = [];
  tagsOf(text).filter((name) => !KNOWN_TAGS.has(name)).forEach((name) => problems.push(`unknown tag [${name}]`));
  if (/[[\]]/.test(text.replace(/\[[^[\]]*\]/g, ''))) problems.push('a square bracket outside a tag');
  if (/[<>]/.test(text.replace(/<[^<>]*>/g, ''))) problems.push('a "<" or ">" outside markup');
  const open = [];
  for (const element of markupOf(text)) {
    if (element === '<br>') continue;
    if (element === '<ul>' || (element === '<li>' && open[open.length - 1] === 'ul')) {
      open.push(element.slice(1, -1));
    } else if (LINK_OPEN.test(element) && !open.includes('span')) {
      open.push('span');
    } else if (/^<\/(ul|li|span)>$/.test(element) && open[open.length - 1] === element.slice(2, -1)) {
      open.pop();
    } else {
      problems.push(`unknown or misplaced markup ${element}`);
    }
  }
  if (open.length) problems.push(`markup not closed: <${open.join('>, <')}>`);
  return problems;
}

function countOf(list, item) {
  return list.filter((each) => each === item).length;
}

function sortedText(list) {
  return [...list].sort().join(' ');
}

// What a translated text must keep of the English one.
function keptFromEnglish(text, english) {
  const problems = [];
  const tags = tagsOf(text);
  const englishTags = tagsOf(english);
  if (sortedText(new Set(tags)) !== sortedText(new Set(englishTags))) {
    problems.push(`tags differ from the English text (${sortedText(new Set(englishTags)) || 'none'})`);
  }
  for (const name of ARGUMENT_TAGS) {
    if (countOf(tags, name) !== countOf(englishTags, name)) {
      problems.push(`[${name}] must occur ${countOf(englishTags, name)} times, as in English`);
    }
  }
  if (text.split('%0').length !== english.split('%0').length) problems.push('"%0" must occur as in the English text');
  if ((text.indexOf('...') > 0) !== (english.indexOf('...') > 0)) {
    problems.push(english.indexOf('...') > 0 ? 'the "..." that makes the message blink is missing'
      : '"..." would make the message blink, unlike the English text');
  }
  if (sortedText(markupOf(text)) !== sortedText(markupOf(english))) problems.push('markup differs from the English text');
  return problems;
}

// The length the user sees: markup does not count, a tag of a constant counts
// as the constant's value, other tags count as written.
function visibleLength(text, constants) {
  const shown = text.replace(/<[^<>]*>/g, '')
    .replace(/\[([A-Z_]+)\]/g, (tag, name) => (VALUE_TAGS.includes(name) ? constants[name] || '' : tag));
  return [...shown].length;
}

// Tags resolved from the file's constants, as the tray menu resolves them:
// each round replaces the first tag everywhere; an unresolvable tag stops it.
function resolveConstants(text, constants) {
  let result = text;
  for (;;) {
    const match = /\[([^[\]]*)\]/.exec(result);
    if (!match || !constants[match[1]]) return result;
    result = result.split(match[0]).join(constants[match[1]]);
  }
}

function checkTexts(values, english, englishEntries, report) {
  for (const [key, englishText] of englishEntries) {
    const text = values[key];
    if (text === undefined || CONSTANTS.includes(key)) continue;
    if (isCompanion(key)) {
      if (text !== englishText) report(`companion "${key}" must be the same as in the English file`);
      continue;
    }
    if (text.trim() === '') report(`"${key}" is empty`);
    const problems = [...ownTextProblems(text), ...(text === englishText ? [] : keptFromEnglish(text, englishText))];
    problems.forEach((problem) => report(`"${key}": ${problem}`));
    const limit = limitOf(english[key + COMPANION_SUFFIX]);
    const length = visibleLength(text, values);
    if (limit !== null && length > limit) {
      report(`"${key}" is ${length} characters long, over its limit of ${limit}`);
    }
  }
}

function checkLanguageNames(code, values, report) {
  const names = { ...LANGUAGE_NAMES, ...(NAME_EXCEPTIONS[code] || {}) };
  for (const [language, name] of Object.entries(names)) {
    const value = values[`language_${language}`];
    if (value !== undefined && value !== name) report(`language_${language} must be "${name}", not "${value}"`);
  }
}

function checkFile(code, entries, englishEntries, report) {
  const values = Object.fromEntries(entries);
  const english = Object.fromEntries(englishEntries);
  if (code === 'en') checkEnglishLayout(entries, report);
  checkKeys(entries.map(([key]) => key), englishEntries.map(([key]) => key), report);
  checkConstants(code, values, english, report);
  checkTexts(values, english, englishEntries, report);
  checkLanguageNames(code, values, report);
  const appName = resolveConstants(values.app_name || '', values);
  if (appName !== 'Kelvo Corvane') report(`app_name resolves to "${appName}", not "Kelvo Corvane"`);
}

// files: Map of file name to its bytes. Returns the list of problems, each
// starting with the file's name.
function validateFiles(files) {
  const problems = [];
  const expected = Object.keys(LANGUAGE_NAMES).map(fileName);
  expected.filter((name) => !files.has(name)).forEach((name) => problems.push(`${name}: file is missing`));
  [...files.keys()].filter((name) => !expected.includes(name))
    .forEach((name) => problems.push(`${name}: not a file of a known language`));
  const decoded = new Map();
  for (const name of expected.filter((each) => files.has(each))) {
    const code = FILE_NAME.exec(name)[1];
    decoded.set(code, decodeFile(name, files.get(name), code, problems));
  }
  const englishEntries = decoded.get('en');
  if (!englishEntries) return problems;
  for (const [code, entries] of decoded) {
    if (entries) checkFile(code, entries, englishEntries, (what) => problems.push(`${fileName(code)}: ${what}`));
  }
  return problems;
}

function loadFolder(folder) {
  const files = new Map();
  for (const name of fs.readdirSync(folder).filter((each) => each.endsWith('.json')).sort()) {
    files.set(name, fs.readFileSync(path.join(folder, name)));
  }
  return files;
}

module.exports = {
  LANGUAGE_NAMES, fileName, readEntries, validateFiles, loadFolder, resolveConstants, visibleLength, clickAddress,
};

if (require.main === module) {
  const folder = process.argv[2] || path.join(__dirname, '..', '..', 'app', 'resources', 'tr');
  const problems = validateFiles(loadFolder(folder));
  problems.forEach((problem) => console.log(problem));
  console.log(problems.length ? `${problems.length} problems` : `all ${Object.keys(LANGUAGE_NAMES).length} files valid`);
  process.exitCode = problems.length ? 1 : 0;
}
