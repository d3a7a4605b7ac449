"use strict";
// Dates: ISO 8601 texts, patterns in written, local and UTC values, ISO
// weeks, week bounds and device folder names, under time zones with
// daylight saving (one of them skips midnight when the clocks change).
const test = require("node:test");
const assert = require("node:assert/strict");
const { commonPage } = require("./common_fixture");

const ZONES = ["UTC", "Europe/Helsinki", "America/Sao_Paulo"];

function inZone(zone, run) {
  const old = process.env.TZ;
  process.env.TZ = zone;
  try {
    return run();
  } finally {
    if (old === undefined) delete process.env.TZ;
    else process.env.TZ = old;
  }
}

// ISO 8601 week of a calendar day, on the UTC calendar: an independent reference.
function referenceWeek(year, month, day) {
  const time = Date.UTC(year, month - 1, day);
  const thursday = time + (3 - (new Date(time).getUTCDay() + 6) % 7) * 86400000;
  const weekYear = new Date(thursday).getUTCFullYear();
  return 1 + Math.floor((thursday - Date.UTC(weekYear, 0, 1)) / 86400000 / 7);
}

function days(from, count) {
  return Array.from({ length: count }, (v, i) => {
    const d = new Date(Date.UTC(from[0], from[1] - 1, from[2] + i));
    return [d.getUTCFullYear(), d.getUTCMonth() + 1, d.getUTCDate()];
  });
}

test("ISO 8601 texts are read as written", async () => {
  const page = await commonPage();
  const cases = [
    ["2013-07-17T14:44:18.5Z", [29, 2013, 7, 17, 14, 44, 18, 500]],
    ["2013-07-17", [29, 2013, 7, 17, 0, 0, 0, 0]],
    ["2013-07-17 14:44", [29, 2013, 7, 17, 14, 44, 0, 0]],
    ["2013-07-17T14:44:18.123456-05:30", [29, 2013, 7, 17, 14, 44, 18, 123, "-", 5, 30]],
    ["2013-12-16T14:44:18+02:00", [51, 2013, 12, 16, 14, 44, 18, 0, "+", 2, 0]],
    ["2016-01-01", [53, 2016, 1, 1, 0, 0, 0, 0]],
    ["2018-12-31T23:59:59", [1, 2018, 12, 31, 23, 59, 59, 0]],
    ["2013-7-4T1:2:3.04", [27, 2013, 7, 4, 1, 2, 3, 40]],
    ["2013-198", [29, 2013, 0, 198, 0, 0, 0, 0]],
    ["2013-W29-3", [28, 2013, 0, 199, 0, 0, 0, 0]],
    ["2013W05", [4, 2013, 0, 28, 0, 0, 0, 0]],
    ["20130717", [-1]],
    ["2013-07-17T14:44:18+0200", [-1]],
    ["13-07-17", [-1]],
    ["", [-1]],
  ];
  for (const zone of ZONES) {
    inZone(zone, () => {
      for (const [text, expected] of cases) assert.deepEqual(Array.from(page.window.parseISODate(text)), expected, zone + " " + text);
    });
  }
  assert.ok(page.lines.includes("Invalid Date"));
});

test("ISO weeks across year ends and daylight-saving changes, in every zone", async () => {
  const page = await commonPage();
  const PageDate = page.window.Date;
  const yearEnds = [];
  for (let year = 2008; year <= 2021; year++) yearEnds.push(...days([year, 12, 25], 14));
  const changes = [[2013, 3, 31], [2013, 10, 27], [2013, 10, 20], [2014, 2, 16], [2016, 10, 16], [2017, 2, 19]]
    .flatMap((day) => days([day[0], day[1], day[2] - 1], 3));
  for (const zone of ZONES) {
    inZone(zone, () => {
      for (const [y, m, d] of yearEnds.concat(changes)) {
        const date = new PageDate(y, m - 1, d, 0, 30);
        const label = `${zone} ${y}-${m}-${d}`;
        assert.equal(date.getWeek(undefined, date), referenceWeek(y, m, d), label);
        assert.equal(date.getDay(), 4, label + ": the date is moved to its week's Thursday");
        assert.equal(page.window.parseISODate(`${y}-${m}-${d}T00:30:00`)[0], referenceWeek(y, m, d), label);
      }
      for (let year = 2000; year <= 2030; year++) assert.equal(new PageDate(year, 0, 4).getWeek(), 1, zone + " 4 January " + year);
    });
  }
  assert.equal(new PageDate(2016, 0, 1).getWeek(), 53);
  assert.equal(new PageDate(2018, 11, 31).getWeek(), 1);
  for (const weekStart of [-1, 7, 1.5, "1", NaN]) {
    assert.throws(() => new PageDate().getWeek(weekStart, new PageDate()), /^Error: Wrong argument. Must be an integer between 0 and 6.$/);
  }
  assert.equal(new PageDate(2013, 6, 17).getWeek(6, new PageDate(2013, 6, 17)), 29, "a valid week start changes nothing");
});

test("patterns from written values ignore the offset; converted ones read the instant", async () => {
  const page = await commonPage();
  const { Common } = page;
  const written = [
    ["2013-07-17T14:44:18+02:00", "yyyyMMdd", "20130717"],
    ["2013-07-17T14:44:18+02:00", "hhmmss", "144418"],
    ["2013-07-17T14:44:18.5-05:30", "yyyy-MM-ddThh:mm:ss.SSSzhh:mm", "2013-07-17T14:44:18.500-05:30"],
    ["2013-07-17T14:44:18Z", "hh:mmzhh:mm", "14:44+00:00"],
    ["2013-07-17T14:44:18", "yyyy WW", "2013 29"],
    ["2013-07-17T14:44:18", "yyyyMMdd MM", "20130717 MM"],
    ["2013-07-17T14:44:18", "yyyyMMddZ", "20130717Z"],
    ["2013-07-17T14:44:18", "dd.MM.yyyy Z hh", "17.07.2013 Z 14"],
    ["not a date", "yyyyMMdd", "yyyyMMdd"],
  ];
  const converted = [
    // text, pattern, UTC, Europe/Helsinki, America/Sao_Paulo (local family)
    ["2013-12-16T14:44:18Z", "yyyyMMdd hhmmss zhh:mm", "20131216 144418 +00:00", "20131216 164418 +02:00", "20131216 124418 -02:00"],
    ["2013-07-17T23:30:00Z", "yyyy-MM-dd", "2013-07-17", "2013-07-18", "2013-07-17"],
    ["2013-07-17T23:30:00Z", "hh:mm MM", "23:30 MM", "02:30 MM", "20:30 MM"],
  ];
  for (const zone of ZONES) {
    inZone(zone, () => {
      for (const [text, pattern, expected] of written) assert.equal(Common.datetimeToString(text, pattern), expected, zone + " " + text);
      for (const [text, pattern, ...byZone] of converted) {
        assert.equal(Common.convertDatetimeToString(text, pattern), byZone[ZONES.indexOf(zone)], zone + " " + pattern);
      }
      // UTC values, with the computer's own offset for "z".
      const offset = { UTC: "+00:00", "Europe/Helsinki": "+02:00", "America/Sao_Paulo": "-02:00" }[zone];
      assert.equal(Common.convertDatetimeToUTCString("2013-12-16T14:44:18+02:00", "yyyyMMdd hhmmss zhh:mm"), "20131216 124418 " + offset);
      assert.equal(Common.convertISOdateToString("2013-12-16T23:44:18-02:00", "dd.MM.yyyy hh"), "17.12.2013 hh");
      assert.equal(Common.convertISOtimeToString("2013-12-16T23:44:18-02:00", "yyyy hh:mm:ss"), "yyyy 01:44:18");
      assert.equal(Common.convertISOdateStringToDevicePath("2013-12-16T14:44:18+02:00", "E"), "20131216/E/124418");
      assert.equal(Common.convertISOdateStringToDevicePath("2013-12-16T14:44:18+02:00"), "20131216/124418");
      assert.equal(Common.convertDatetimeStringToDevicePath("2013-12-16T14:44:18+02:00", "E"), "20131216/E/144418");
      assert.equal(Common.convertDatetimeToString("garbage", "yyyy"), "yyyy");
    });
  }
});

test("a date object is written in local time with the computer's offset", async () => {
  const page = await commonPage();
  const cases = [
    ["UTC", "2013-07-17 14:44:18.007 +00:00 29"],
    ["Europe/Helsinki", "2013-07-17 17:44:18.007 +03:00 29"],
    ["America/Sao_Paulo", "2013-07-17 11:44:18.007 -03:00 29"],
  ];
  for (const [zone, expected] of cases) {
    inZone(zone, () => {
      const date = new page.window.Date(Date.UTC(2013, 6, 17, 14, 44, 18, 7));
      assert.equal(page.Common.datetimeToString(date, "yyyy-MM-dd hh:mm:ss.SSS zhh:mm WW"), expected, zone);
      assert.equal(page.Common.datetimeToString(date, "yyyyMMdd"), "20130717", zone);
    });
  }
});

test("week bounds keep the time of day on the local and on the UTC calendar", async () => {
  const page = await commonPage();
  const { Common } = page;
  const local = (d) => [d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes(), d.getSeconds(), d.getMilliseconds()];
  const cases = [
    // date (local), first day, first date, last date
    [[2013, 7, 21, 12, 34, 56, 789], undefined, [2013, 7, 15, 12, 34, 56, 0], [2013, 7, 21, 12, 34, 56, 0]],
    [[2013, 7, 21, 12, 34, 56, 789], 0, [2013, 7, 21, 12, 34, 56, 0], [2013, 7, 27, 12, 34, 56, 0]],
    [[2013, 7, 17, 8, 0, 0, 0], 6, [2013, 7, 13, 8, 0, 0, 0], [2013, 7, 19, 8, 0, 0, 0]],
    [[2013, 12, 31, 10, 0, 0, 0], 1, [2013, 12, 30, 10, 0, 0, 0], [2014, 1, 5, 10, 0, 0, 0]],
    [[2013, 4, 2, 10, 0, 0, 0], 1, [2013, 4, 1, 10, 0, 0, 0], [2013, 4, 7, 10, 0, 0, 0]],
    [[2013, 10, 22, 10, 0, 0, 0], 0, [2013, 10, 20, 10, 0, 0, 0], [2013, 10, 26, 10, 0, 0, 0]],
    [[2014, 2, 17, 10, 0, 0, 0], 1, [2014, 2, 17, 10, 0, 0, 0], [2014, 2, 23, 10, 0, 0, 0]],
  ];
  for (const zone of ZONES) {
    inZone(zone, () => {
      for (const [at, first, start, end] of cases) {
        const date = new page.window.Date(at[0], at[1] - 1, at[2], at[3], at[4], at[5], at[6]);
        assert.deepEqual(local(Common.firstDateOfWeek(date, first)), start, zone + " " + at);
        assert.deepEqual(local(Common.lastDateOfWeek(date, first)), end, zone + " " + at);
      }
      const instant = new Date(Date.UTC(2013, 6, 21, 23, 30, 0));
      assert.equal(Common.firstUTCDateOfWeek(instant, 1).toISOString(), "2013-07-15T23:30:00.000Z");
      assert.equal(Common.lastUTCDateOfWeek(instant, 1).toISOString(), "2013-07-21T23:30:00.000Z");
      assert.equal(Common.firstUTCDateOfWeek(instant).toISOString(), "2013-07-15T23:30:00.000Z");
    });
  }
  const names = [["Sunday", 0], ["friday", 5], ["SATURDAY", 6], [undefined, 1], ["someday", 1]];
  for (const [name, index] of names) assert.equal(Common.getDayIndexOfWeek(name), index, String(name));
});

test("device folder names and the sign helpers", async () => {
  const { Common } = await commonPage();
  const entries = [
    [["20131216/E/124418", "E"], true],
    [["20131216/124418"], true],
    [["20131216/E/124418"], false],
    [["20131216/E/124418", "[A-Z]+"], true],
    [["20131216/E/1244189", "E"], false],
    [["2013121/E/124418", "E"], false],
    [["20131216/E/124418", "(E"], false],
  ];
  for (const [args, expected] of entries) assert.equal(Common.isEntryDateSubDirTimeFolder(...args), expected, args.join(" "));
  assert.equal(Common.isThisCurrentDayFolder("/U/0/20130717/E", "2013-07-17T14:44:18"), true);
  assert.equal(Common.isThisCurrentDayFolder("/U/0/20130717/E", "2013-07-18T00:10:00+05:00"), false);
  assert.equal(Common.isThisCurrentDayFolder("/U/0/yyyyMMdd", "garbage"), true, "an unreadable day leaves the pattern");

  const signs = [[5, 1, "+"], [-0.5, -1, "-"], [Infinity, 1, "+"], ["5", NaN, "NaN"], [NaN, NaN, "NaN"], [null, NaN, "NaN"]];
  for (const [x, sign, mark] of signs) {
    assert.ok(Object.is(Common.sign(x), sign), String(x));
    assert.equal(Common.signMark(x), mark, String(x));
  }
  assert.ok(Object.is(Common.sign(-0), -0) && Object.is(Common.signMark(-0), -0));
  assert.ok(Object.is(Common.sign(0), 0) && Object.is(Common.signMark(0), 0));
});
