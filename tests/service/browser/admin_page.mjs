// The wom-service admin pages in a real headless Chromium, seen as a person sees them: log in,
// read the overview, the list, a search and one submission, and check that stored markup shows
// as text, that no script runs and that the browser reports no error. Started by the service
// tests (admin_browser_test.cpp), which start the service and pass what it stored:
//
//   node admin_page.mjs EXPECTATIONS.json
//
// EXPECTATIONS.json: {"url", "token", "screenshot", "total", "hostileIdent", "hostileId",
// "generator", "user", "refused"}; the overview's screenshot goes to "screenshot", the list's
// and the submission's beside it (-submissions.png, -submission.png). The browser is $WOM_CHROMIUM, else chromium on PATH: the
// machine's own, never one downloaded for the test.
import { chromium } from "playwright-core";
import assert from "node:assert/strict";
import { accessSync, constants, readFileSync } from "node:fs";
import path from "node:path";

const expected = JSON.parse(readFileSync(process.argv[2], "utf8"));

function findChromium() {
  if (process.env.WOM_CHROMIUM) {
    return process.env.WOM_CHROMIUM;
  }
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error("no chromium on PATH and no WOM_CHROMIUM: install Debian's chromium");
}

// Chromium's own traffic to the outside is switched off: this machine's network is closed, and
// a test has no business there.
const browser = await chromium.launch({
  executablePath: findChromium(),
  // Its sandbox stays on unless we run as root, where Chromium will not start with it.
  chromiumSandbox: process.getuid?.() !== 0,
  args: [
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
});

const problems = [];
function watch(page, label) {
  page.on("console", (message) => {
    if (message.type() === "error" || message.type() === "warning") {
      problems.push(`${label}: console ${message.type()}: ${message.text()}`);
    }
  });
  page.on("pageerror", (error) => problems.push(`${label}: page error: ${error.message}`));
  page.on("dialog", async (dialog) => {
    problems.push(`${label}: a script opened a ${dialog.type()}: ${dialog.message()}`);
    await dialog.dismiss();
  });
}

async function noScriptIn(page) {
  assert.equal(await page.locator("script").count(), 0, `a script element on ${page.url()}`);
}

try {
  // Without the token: the login form, refused, and nothing of the data.
  const stranger = await browser.newContext();
  const outside = await stranger.newPage();
  const refused = await outside.goto(expected.url + "/submissions");
  assert.equal(refused.status(), 401);
  const outsideText = await outside.locator("body").innerText();
  assert.match(outsideText, /Log in with the admin token/);
  assert.ok(!outsideText.includes(expected.user), "the user ident shown without the token");
  const wrong = await outside.goto(expected.url + "/login");
  assert.equal(wrong.status(), 200);
  await outside.fill("#token", "not-the-token");
  await Promise.all([outside.waitForLoadState(), outside.click("button[type=submit]")]);
  assert.match(await outside.locator(".error").innerText(), /not the admin token/);
  await stranger.close();

  // A person with the token.
  const context = await browser.newContext({ viewport: { width: 1180, height: 900 } });
  const page = await context.newPage();
  watch(page, "admin");
  await page.goto(expected.url + "/login");
  await page.fill("#token", expected.token);
  await Promise.all([page.waitForURL(expected.url + "/"), page.click("button[type=submit]")]);
  const cookies = await context.cookies();
  const session = cookies.find((cookie) => cookie.name === "wom_admin_session");
  assert.ok(session, "no session cookie");
  assert.equal(session.httpOnly, true);
  assert.equal(session.sameSite, "Strict");
  assert.equal(await page.evaluate(() => document.cookie), "", "a script could read the cookie");

  // The overview: the counts and the chart.
  assert.equal(await page.locator("h1").innerText(), "Overview");
  const stored = page.locator(".figure", { hasText: "submissions stored" }).locator(".value");
  assert.equal(await stored.innerText(), expected.total.toLocaleString("en-US"));
  const bars = page.locator("svg.chart rect.bar");
  assert.equal(await bars.count(), 48);
  const heights = await bars.evaluateAll((rects) => rects.map((r) => Number(r.getAttribute("height"))));
  assert.ok(heights.filter((h) => h > 0).length > 24, "the chart shows too few hours");
  const refusedFigure = page.locator(".figure", { hasText: "refused since the start" }).locator(".value");
  assert.equal(await refusedFigure.innerText(), String(expected.refused));
  await noScriptIn(page);
  await page.screenshot({ path: expected.screenshot, fullPage: true });

  // The list, from the navigation: the newest first, the hostile ident as plain text.
  await Promise.all([page.waitForURL(/\/submissions$/), page.click("nav >> text=Submissions")]);
  const rows = page.locator("table.submissions tbody tr");
  assert.equal(await rows.count(), Math.min(50, expected.total));
  const newest = rows.first();
  assert.equal(await newest.locator("td").nth(2).innerText(), expected.hostileIdent);
  assert.match(await newest.locator("td").nth(6).innerText(), new RegExp(expected.generator.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")));
  assert.match(await page.locator(".pages").innerText(), /Page 1 of \d+/);
  await noScriptIn(page);
  await page.screenshot({ path: expected.screenshot.replace(/\.png$/, "-submissions.png") });

  // A search by the user: every row is theirs; then one holding markup matches nothing and is
  // shown back as text.
  await page.fill("#q", expected.user);
  await Promise.all([page.waitForURL(/q=/), page.click(".search button")]);
  const found = await page.locator("table.submissions tbody tr td:nth-child(4)").allInnerTexts();
  assert.ok(found.length > 0 && found.every((text) => text === expected.user), "search rows");
  const markup = "<script>alert(3)</script> \"q\" 'a'";
  await page.fill("#q", markup);
  await Promise.all([page.waitForURL(/q=/), page.click(".search button")]);
  assert.ok((await page.locator(".count").innerText()).includes(`“${markup}”`));
  assert.equal(await page.inputValue("#q"), markup);
  await noScriptIn(page);

  // One submission: its document pretty-printed, the payload's script as text.
  await page.goto(expected.url + "/submissions/" + expected.hostileId);
  assert.equal(await page.locator("h1").innerText(), "Submission " + expected.hostileId);
  const document = await page.locator("pre.document").innerText();
  assert.ok(document.includes("&lt;script&gt;alert(1)&lt;/script&gt;"), document);
  assert.ok(document.split("\n").length > 3, "the document is not indented");
  const fields = await page.locator(".fields").innerText();
  assert.ok(fields.includes(expected.hostileIdent), fields);
  assert.equal(await page.locator("table tbody tr td:nth-child(2)").first().innerText(), expected.generator);
  await noScriptIn(page);
  await page.screenshot({ path: expected.screenshot.replace(/\.png$/, "-submission.png"), fullPage: true });

  // The refused requests' journal.
  await Promise.all([page.waitForURL(/\/refused$/), page.click("nav >> text=Refused requests")]);
  assert.ok((await page.locator("table.refused tbody tr").count()) >= expected.refused);

  assert.deepEqual(problems, [], "the browser reported problems");

  // Log out: the session is gone (the refusal that follows is expected, and reported).
  await Promise.all([page.waitForURL(/\/login$/), page.click(".logout button")]);
  const after = await page.goto(expected.url + "/");
  assert.equal(after.status(), 401);
  await context.close();
  console.log("admin pages: all checks passed");
} finally {
  await browser.close();
}
