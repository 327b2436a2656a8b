// Drives the built playground in headless Chromium, from a file URL and from a local HTTP
// server, and compares what it shows with what the built veltfmt prints for the same bytes and
// options.
//
//   node playground_driver.js PUPPETEER_DIR PAGE_DIR VELTFMT EXAMPLES_DIR SCREENSHOT [--bench]
'use strict';
const { spawn, spawnSync } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const zlib = require('zlib');

const [puppeteerDir, pageDir, veltfmt, examplesDir, screenshot] = process.argv.slice(2);
const bench = process.argv.includes('--bench');
const puppeteer = require(path.join(puppeteerDir, 'node_modules', 'puppeteer-core'));

const CP437_TABLE =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
  '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

// As the page shows bytes: UTF-8 where they are, code page 437 otherwise.
function shown(bytes) {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch (e) {
    let text = '';
    for (const b of bytes) text += b < 0x80 ? String.fromCharCode(b) : CP437_TABLE[b - 0x80];
    return text;
  }
}

const defaults = { indent: 2, tabs: false, separators: false, flatProcedures: false,
  labels: 'as-written', continuation: 'keep', strict: false };

function cliArguments(o) {
  const args = [`--indent=${o.indent}`];
  if (o.tabs) args.push('--tabs');
  if (o.separators) args.push('--separators');
  // Unticked, as on the page, flat procedures are the file's where its indent is.
  if (o.flatProcedures || o.indent !== 'auto') args.push(`--flat-procedures=${o.flatProcedures}`);
  args.push(`--labels=${o.labels}`, `--continuation=${o.continuation}`);
  if (o.strict) args.push('--strict');
  return args;
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'velt-playground-'));

function runCli(bytes, options) {
  const r = spawnSync(veltfmt, cliArguments(options), { input: bytes, cwd: scratch });
  const warnings = r.stderr.toString('latin1').split('\n')
    .map((l) => /^<standard input>:(\d+): (.*)$/.exec(l)).filter(Boolean)
    .map((m) => `${m[1]}: ${shown(Buffer.from(m[2], 'latin1'))}`);
  return { stdout: r.stdout, stderr: r.stderr.toString(), status: r.status, warnings };
}

// The page's fragment format: "v1." + base64url(deflate-raw(options JSON + LF + bytes)).
function fragmentOf(bytes, options) {
  const payload = Buffer.concat([Buffer.from(JSON.stringify(options) + '\n'), bytes]);
  return 'v1.' + zlib.deflateRawSync(payload).toString('base64url');
}

let failures = 0;
let checks = 0;
function check(ok, what) {
  checks += 1;
  if (ok) return;
  failures += 1;
  console.log(`FAIL: ${what}`);
}

async function waitIdle(page, after = 0) {
  await page.waitForFunction((n) => window.playground && window.playground.formatted() > n &&
    window.playground.idle(), { timeout: 30000, polling: 20 }, after);
}

async function pageState(page) {
  return page.evaluate(() => ({
    output: document.getElementById('output').textContent,
    bytes: window.playground.outputBase64(),
    warnings: [...document.querySelectorAll('#warnings li')].map((li) => li.textContent),
    status: document.getElementById('status').textContent,
    input: document.getElementById('input').value,
    hash: location.hash,
  }));
}

function compare(state, cli, what) {
  const bytes = state.bytes === null ? null : Buffer.from(state.bytes, 'base64url');
  check(bytes !== null && bytes.equals(cli.stdout), `${what}: output bytes as veltfmt's`);
  check(state.output === shown(cli.stdout), `${what}: output text as veltfmt's`);
  check(JSON.stringify(state.warnings) === JSON.stringify(cli.warnings),
    `${what}: warnings ${JSON.stringify(state.warnings)} vs ${JSON.stringify(cli.warnings)}`);
}

// In the browser's own context, or in one given (with its own permissions).
async function openPage(browser, url) {
  const page = await browser.newPage();
  page.on('pageerror', (e) => check(false, `page error at ${url}: ${e.message}`));
  await page.goto(url);
  await waitIdle(page);
  return page;
}

const demo = fs.readFileSync(path.join(examplesDir, 'DEMO.BAS'));
const small = Buffer.from('sub Main\nfor i = 1 to 3\nif i > 1 then\nprint i\nend if\nnext j\n' +
  'end sub\nwend\ndo\nprint "open"\n');

const fourBlanks = Buffer.from('DO\n    IF A THEN\n        B\n    ELSE\n        C\n    END IF\n' +
  'LOOP\n');

const cases = [
  ['DEMO.BAS', demo, defaults],
  ['DEMO.BAS -i4 -s --labels=left', demo, { ...defaults, indent: 4, separators: true, labels: 'left' }],
  ['LF program', small, defaults],
  ['LF program -t --flat-procedures --continuation=indent', small,
    { ...defaults, tabs: true, flatProcedures: true, continuation: 'indent', labels: 'block' }],
  ['LF program --strict', small, { ...defaults, strict: true }],
  ['code page 437 bytes, CR LF', Buffer.from([0x50, 0x52, 0x49, 0x4e, 0x54, 0x20, 0x22, 0xb0,
    0xdb, 0x22, 0x0d, 0x0a, 0x46, 0x4f, 0x52, 0x20, 0x49, 0x3d, 0x31, 0x0d, 0x0a, 0x20, 0x20,
    0x20, 0x20, 0x4e, 0x45, 0x58, 0x54, 0x0d, 0x0a]), { ...defaults, indent: 3 }],
  ['4-blank program, indent as the file', fourBlanks, { ...defaults, indent: 'auto' }],
  ['tab program, indent as the file', Buffer.from(fourBlanks.toString().replace(/ {4}/g, '\t')),
    { ...defaults, indent: 'auto' }],
];

async function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function startServer() {
  const port = await freePort();
  const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1',
    '--directory', pageDir], { stdio: 'ignore' });
  for (let i = 0; i < 100; i++) {
    try {
      if ((await fetch(`http://127.0.0.1:${port}/index.html`)).ok) return { server, port };
    } catch (e) { /* not listening yet */ }
    await new Promise((r) => setTimeout(r, 100));
  }
  server.kill();
  throw new Error('the HTTP server did not start');
}

/// The page's diff: its lines kept and removed give the program, its lines kept and added the
/// result shown, and each line changed shows.
async function checkDiff(page, what) {
  await page.click('#show-diff');
  const diff = await page.evaluate(() => {
    const lines = (bytes) => decodeBytes(bytes).text.split('\n');
    const strip = (last) => (last.length && last[last.length - 1] === '' ? last.slice(0, -1) : last);
    return {
      marks: [...document.querySelectorAll('#diff span')].map((span) => span.textContent),
      before: strip(lines(state.bytes)),
      after: strip(lines(outputBytes())),
    };
  });
  const side = (skip) => diff.marks.filter((m) => m[0] !== skip).map((m) => m.slice(1, -1));
  check(JSON.stringify(side('+')) === JSON.stringify(diff.before), `${what}: diff's old side`);
  check(JSON.stringify(side('-')) === JSON.stringify(diff.after), `${what}: diff's new side`);
  const changed = diff.before.length !== diff.after.length ||
    diff.before.some((line, i) => line !== diff.after[i]);
  check(changed === diff.marks.some((m) => m[0] !== ' '), `${what}: diff shows the changes`);
  await page.click('#show-diff');
}

async function testAt(browser, base) {
  for (const [name, bytes, options] of cases) {
    const page = await openPage(browser, `${base}#${fragmentOf(bytes, options)}`);
    const cli = runCli(bytes, options);
    compare(await pageState(page), cli, `${base} ${name}`);
    if (options.indent === 'auto') check(cli.stdout.equals(bytes), `${base} ${name}: kept as it is`);
    await checkDiff(page, `${base} ${name}`);
    await page.close();
  }

  // Typing: the page formats as you type, LF line ends.
  const page = await openPage(browser, base);
  await page.click('#input', { clickCount: 3 });
  await page.evaluate(() => { document.getElementById('input').value = ''; });
  await page.type('#input', small.toString());
  await page.select('#labels', 'left');
  await page.click('#separators');
  await new Promise((r) => setTimeout(r, 300));
  await page.waitForFunction(() => window.playground.idle(), { polling: 20 });
  const typedOptions = { ...defaults, separators: true, labels: 'left' };
  const typed = await pageState(page);
  compare(typed, runCli(small, typedOptions), `${base} typed`);
  check(typed.input === small.toString(), `${base} typed: input kept`);

  // The link restores the page: program and options.
  const restored = await openPage(browser, page.url());
  const again = await pageState(restored);
  check(again.input === typed.input, `${base} link: program restored`);
  compare(again, runCli(small, typedOptions), `${base} link`);
  check(await restored.evaluate(() => document.getElementById('separators').checked &&
    document.getElementById('labels').value === 'left'), `${base} link: options restored`);
  await restored.close();

  // A binary file is refused, as veltfmt refuses it.
  const binaryFile = path.join(scratch, 'BINARY.BAS');
  const binary = Buffer.from([0xfc, 0x00, 0x01, 0x50, 0x52, 0x0d, 0x0a]);
  fs.writeFileSync(binaryFile, binary);
  const before = await page.evaluate(() => window.playground.formatted());
  await (await page.$('#file')).uploadFile(binaryFile);
  await waitIdle(page, before);
  const refused = await pageState(page);
  const cli = runCli(binary, defaults);
  check(refused.status === 'binary file, not changed' &&
    cli.stderr.includes('binary file, not changed'), `${base} binary: refused (${refused.status})`);
  check(refused.output === '' && refused.bytes === null, `${base} binary: no result`);
  await page.close();
}

// A folder: its .bas, .bi and .bm files listed, each laid out with what its .editorconfig files
// say of it, as veltfmt lays it out in the folder, and their problems told once each.
function makeFolder() {
  const top = path.join(scratch, 'folder');
  const files = {
    'proj/.editorconfig': 'root = true\n\n[*.bas]\nindent_size = 4\nveltfmt_labels = sideways\n',
    'proj/sub/.editorconfig': '[*]\nindent_size = 3\nnot a property\n',
    'proj/big/.editorconfig': '#'.repeat(1024 * 1024) + '\n',
    'proj/big/x.bas': small.toString(),
    'proj/main.bas': small.toString(),
    'proj/sub/Part.BI': 'sub Inner\nprint 1\nend sub\n',
    'proj/UPPER.BM': small.toString(),
    'proj/notes.txt': 'not a program\n',
  };
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(top, name)), { recursive: true });
    fs.writeFileSync(path.join(top, name), text);
  }
  return top;
}

function runCliOn(top, name, args = []) {
  const r = spawnSync(veltfmt, [...args, name], { cwd: top });
  const problems = r.stderr.toString().split('\n').filter((l) => l.includes('.editorconfig'));
  return { stdout: r.stdout, problems };
}

async function folderState(page) {
  return page.evaluate(() => ({
    files: [...document.querySelectorAll('#folder-files option')].map((o) => o.value),
    output: document.getElementById('output').textContent,
    origins: [...document.querySelectorAll('#origins li')].map((li) => li.textContent),
    messages: [...document.querySelectorAll('#messages li')].map((li) => li.textContent),
    indent: document.getElementById('indent').value,
  }));
}

async function testFolder(browser, base) {
  const top = makeFolder();
  const page = await openPage(browser, base);
  check(await page.evaluate(() => document.getElementById('folder-info').hidden),
    `${base} folder: no folder, nothing of it shown`);
  let before = await page.evaluate(() => window.playground.formatted());
  await (await page.$('#folder')).uploadFile(path.join(top, 'proj'));
  await waitIdle(page, before);
  const pick = async (name) => {
    const n = await page.evaluate(() => window.playground.formatted());
    await page.select('#folder-files', name);
    await waitIdle(page, n);
    return folderState(page);
  };
  const main = await pick('proj/main.bas');
  const what = `${base} folder`;
  check(JSON.stringify(main.files) ===
    JSON.stringify(['proj/UPPER.BM', 'proj/big/x.bas', 'proj/main.bas', 'proj/sub/Part.BI']),
  `${what}: its programs listed (${main.files})`);
  const cli = runCliOn(top, 'proj/main.bas');
  check(main.output === cli.stdout.toString(), `${what}: main.bas laid out as veltfmt lays it out`);
  check(main.indent === '4', `${what}: the indent control shows the indent used`);
  check(main.origins.includes('indent 4 from proj/.editorconfig:4'),
    `${what}: where the indent came from (${main.origins})`);
  check(JSON.stringify(main.messages) === JSON.stringify(cli.problems),
    `${what}: the bad value told as veltfmt tells it (${main.messages} vs ${cli.problems})`);

  const cliPart = runCliOn(top, 'proj/sub/Part.BI');
  const part = await pick('proj/sub/Part.BI');
  check(part.output === cliPart.stdout.toString() && cliPart.problems.length === 1 &&
    part.origins.includes('indent 3 from proj/sub/.editorconfig:2'),
  `${what}: Part.BI with its own folder's .editorconfig (${part.origins})`);
  const cliBig = runCliOn(top, 'proj/big/x.bas');
  const big = await pick('proj/big/x.bas');
  check(big.output === cliBig.stdout.toString() &&
    cliBig.problems.includes('proj/big/.editorconfig: larger than 1 MB; not used'),
  `${what}: a file over 1 MB not used (${cliBig.problems})`);
  // Each problem of the folder once, in the order met.
  const told = [...new Set([...cli.problems, ...cliPart.problems, ...cliBig.problems])];
  check(JSON.stringify(big.messages) === JSON.stringify(told),
    `${what}: the problems told (${big.messages} vs ${told})`);

  // A control the user sets wins, as the command line does, until the folder's settings are
  // taken back.
  await pick('proj/main.bas');
  before = await page.evaluate(() => window.playground.formatted());
  await page.click('#indent', { clickCount: 3 });
  await page.type('#indent', '1');
  await new Promise((r) => setTimeout(r, 300));
  await page.waitForFunction(() => window.playground.idle(), { polling: 20 });
  const given = await folderState(page);
  const cliGiven = runCliOn(top, 'proj/main.bas', ['--indent=1']);
  check(given.output === cliGiven.stdout.toString() &&
    !given.origins.some((o) => o.startsWith('indent ')),
  `${what}: the indent set in the page wins (${given.origins})`);
  before = await page.evaluate(() => window.playground.formatted());
  await page.click('#folder-settings');
  await waitIdle(page, before);
  const back = await folderState(page);
  check(back.output === cli.stdout.toString() && back.indent === '4',
    `${what}: the folder's settings taken back`);
  check(JSON.stringify(back.messages) === JSON.stringify(told),
    `${what}: each problem told once (${back.messages})`);
  await page.close();
}

async function benchmark(browser, base) {
  const generated = path.join(scratch, 'BIG.BAS');
  spawnSync('python3', [path.join(examplesDir, '..', 'bench', 'generate.py'), '600000', generated]);
  const lines = fs.readFileSync(generated).toString('latin1').split('\r\n').slice(0, 10000);
  const program = Buffer.from(lines.join('\r\n') + '\r\n', 'latin1');
  const page = await openPage(browser, base);
  const times = [];
  const inWorker = [];
  for (let i = 0; i < 7; i++) {
    const start = Date.now();
    const before = await page.evaluate((b) => {
      const n = window.playground.formatted();
      window.playground.setProgram(b);
      return n;
    }, program.toString('base64url'));
    await waitIdle(page, before);
    times.push(Date.now() - start);
    inWorker.push(await page.evaluate(() => window.playground.result().ms));
  }
  const state = await pageState(page);
  compare(state, runCli(program, defaults), 'benchmark program');
  const median = (a) => [...a].sort((x, y) => x - y)[a.length >> 1];
  console.log(`benchmark: ${lines.length} lines, ${program.length} bytes: ` +
    `median ${median(times)} ms from setting the program to the result shown, ` +
    `${median(inWorker).toFixed(1)} ms formatting in the worker (runs: ${times.join(', ')} ms)`);
  await page.close();
}

// A link that cannot be read says so, leaves the address as it came, and shows nothing over the
// page: a new page stays empty, a page in use keeps its program, until the user changes it.
async function testBrokenLinks(browser, base) {
  const good = fragmentOf(demo, defaults);
  const packed = (text) => 'v1.' + zlib.deflateRawSync(Buffer.from(text)).toString('base64url');
  const broken = [
    ['cut short by half', good.slice(0, good.length >> 1)],
    ['cut short by a character', good.slice(0, -1)],
    ['a character damaged', `${good.slice(0, 40)}*${good.slice(41)}`],
    ['junk after it', `${good}AAAA`],
    ['no options line', packed('PRINT 1')],
    ['options that are no object', packed('[1]\nPRINT 1\n')],
    ['of another version', `v2.${good.slice(3)}`],
    ['no version', 'hello'],
  ];
  const tail = ': nothing of it is shown, and the address is left as it was';
  const messages = [`this link cannot be read, it was cut short or damaged${tail}`,
    `this link was made by another version of the page (v2), which this one cannot read${tail}`];
  const saysSo = (status) => messages.includes(status);
  for (const [name, fragment] of broken) {
    const page = await openPage(browser, `${base}#${fragment}`);
    const shown = await pageState(page);
    const what = `${base} link ${name}`;
    check(saysSo(shown.status), `${what}: says so (${shown.status})`);
    check(shown.hash === `#${fragment}`, `${what}: the address kept (${shown.hash})`);
    check(shown.input === '' && shown.output === '' && shown.warnings.length === 0,
      `${what}: no program shown (${JSON.stringify(shown.input)})`);
    await page.close();
  }

  const page = await openPage(browser, `${base}#${fragmentOf(small, defaults)}`);
  const before = await pageState(page);
  const [name, fragment] = broken[0];
  const what = `${base} link ${name}, on a page in use`;
  let n = await page.evaluate(() => window.playground.formatted());
  await page.evaluate((f) => { location.hash = f; }, fragment);
  await waitIdle(page, n);
  const kept = await pageState(page);
  check(saysSo(kept.status), `${what}: says so (${kept.status})`);
  check(kept.hash === `#${fragment}` && kept.input === before.input &&
    kept.output === before.output, `${what}: program and address kept`);
  // Typing makes the program the user's: the message goes, the address follows it again.
  n = await page.evaluate(() => window.playground.formatted());
  await page.focus('#input');
  await page.evaluate(() => {
    const input = document.getElementById('input');
    input.setSelectionRange(input.value.length, input.value.length);
  });
  await page.keyboard.type('print 2\n');
  await page.waitForFunction((f) => window.playground.idle() && location.hash !== `#${f}`,
    { polling: 20, timeout: 30000 }, fragment);
  const typed = await pageState(page);
  const payload = zlib.inflateRawSync(Buffer.from(typed.hash.slice('#v1.'.length), 'base64url'));
  check(typed.status === '' && payload.toString().endsWith(`\n${small}print 2\n`),
    `${what}: typing takes the address back (${typed.status})`);
  await page.close();
}

// The copy buttons where the clipboard is granted, and where it is refused: then the text is
// selected for the user to copy, and the page says so.
async function testCopy(browser, base) {
  const origin = new URL(base).origin;
  const note = (page) => page.$eval('#copied', (e) => e.textContent);
  const clickAndTell = async (page, button) => {
    await page.$eval('#copied', (e) => { e.textContent = ''; });
    await page.click(button);
    await page.waitForFunction(() => document.getElementById('copied').textContent !== '',
      { polling: 20, timeout: 30000 });
    return note(page);
  };
  const url = `${base}#${fragmentOf(small, defaults)}`;

  const granted = await browser.createBrowserContext();
  await granted.overridePermissions(origin, ['clipboard-read', 'clipboard-write',
    'clipboard-sanitized-write']);
  let page = await openPage(granted, url);
  await page.bringToFront();
  let what = `${base} copy, clipboard granted`;
  check(await clickAndTell(page, '#copy') === 'Copied', `${what}: result copied says so`);
  const result = await page.$eval('#output', (e) => e.textContent);
  check(await page.evaluate(() => navigator.clipboard.readText()) === result,
    `${what}: the result on the clipboard`);
  check(await clickAndTell(page, '#share') === 'Copied', `${what}: link copied says so`);
  check(await page.evaluate(() => navigator.clipboard.readText().then((t) =>
    t === location.href && document.getElementById('link').hidden)),
  `${what}: the link on the clipboard`);
  await granted.close();

  const refused = await browser.createBrowserContext();
  await refused.overridePermissions(origin, []);
  page = await openPage(refused, url);
  await page.bringToFront();
  what = `${base} copy, clipboard refused`;
  await page.click('#show-diff');
  const told = await clickAndTell(page, '#copy');
  check(told === 'the browser refused the clipboard: the result is selected, copy it with Ctrl+C',
    `${what}: says so (${told})`);
  // A browser's selection of a whole <pre> may leave off its last line end.
  const selected = await page.evaluate(() => {
    const output = document.getElementById('output');
    return { hidden: output.hidden, selection: window.getSelection().toString(),
      text: output.textContent };
  });
  check(!selected.hidden &&
    [selected.text, selected.text.replace(/\n$/, '')].includes(selected.selection),
    `${what}: the whole result shown and selected (${JSON.stringify(selected)})`);
  const toldLink = await clickAndTell(page, '#share');
  check(toldLink === 'the browser refused the clipboard: the link is selected, copy it with Ctrl+C',
    `${what}: says so for the link (${toldLink})`);
  check(await page.evaluate(() => {
    const link = document.getElementById('link');
    return !link.hidden && link.value === location.href && document.activeElement === link &&
      link.selectionStart === 0 && link.selectionEnd === link.value.length;
  }), `${what}: the link shown and selected`);
  await refused.close();
}

// Below about 700 pixels the panes stand one above the other, and the page fits the width.
async function testWidths(browser, base) {
  const page = await openPage(browser, `${base}#${fragmentOf(demo, defaults)}`);
  for (const [width, stacked] of [[390, true], [700, true], [701, false], [1200, false]]) {
    await page.setViewport({ width, height: 844 });
    const layout = await page.evaluate(() => {
      const [program, result] = [...document.querySelectorAll('main section')]
        .map((section) => section.getBoundingClientRect().toJSON());
      return { program, result, fits: document.documentElement.scrollWidth <= innerWidth };
    });
    const { program, result } = layout;
    const what = `${base} at ${width} px`;
    if (stacked) {
      check(result.top >= program.bottom && result.width === program.width &&
        program.width > width * 0.9, `${what}: the panes stacked (${JSON.stringify(layout)})`);
    } else {
      check(result.top === program.top && result.left >= program.right,
        `${what}: the panes side by side (${JSON.stringify(layout)})`);
    }
    check(layout.fits, `${what}: no sideways scrolling`);
  }
  await page.close();
}

// The result's line numbers and the marks of the lines that warnings name; a warning clicked
// scrolls both panes to its line. Separators come in, so that the result's line numbers differ
// from the program's.
async function testWarningClick(browser, base) {
  const prints = (n) => 'print i\n'.repeat(n);
  const program = Buffer.from(`sub First\n${prints(40)}end sub\nsub Second\n` +
    `for i = 1 to 2\n${prints(60)}next j\nend sub\nsub Third\n${prints(50)}end sub\nwend\n`);
  const options = { ...defaults, separators: true };
  const cli = runCli(program, options);
  const programLines = program.toString().split('\n');
  const resultLines = cli.stdout.toString().replace(/\n$/, '').split('\n');
  // Each warned line reads once in the program and once in the result.
  const expected = cli.warnings.map((w) => {
    const line = Number(w.split(':')[0]);
    const text = programLines[line - 1].trim();
    return { line, resultLine: resultLines.findIndex((l) => l.trim() === text) + 1 };
  });
  const what = `${base} warnings`;
  check(expected.length === 2 && expected.every((w) => w.resultLine > w.line),
    `${what}: the program names lines the separators move (${JSON.stringify(expected)})`);

  const page = await openPage(browser, `${base}#${fragmentOf(program, options)}`);
  await page.setViewport({ width: 1200, height: 820 });
  compare(await pageState(page), cli, what);
  const gutter = await page.evaluate(() => {
    const output = document.getElementById('output');
    const text = output.firstChild;
    const rectOf = (line) => {
      let at = 0;
      for (let i = 1; i < line; i++) at = text.data.indexOf('\n', at) + 1;
      const range = document.createRange();
      range.setStart(text, at);
      range.setEnd(text, at + 1);
      return range.getBoundingClientRect();
    };
    const before = getComputedStyle(output, '::before');
    const middle = (rect) => rect.top + rect.height / 2;
    return {
      numbers: output.dataset.numbers,
      shown: before.content,
      right: output.getBoundingClientRect().left + parseFloat(before.width),
      firstLeft: rectOf(1).left,
      marks: [...output.querySelectorAll('.mark')].map((mark) => ({
        line: Number(mark.dataset.line),
        offset: middle(mark.getBoundingClientRect()) - middle(rectOf(Number(mark.dataset.line))),
        title: mark.title,
      })),
    };
  });
  const numbers = resultLines.map((_, i) => i + 1);
  // The content shown, then its text for a screen reader (none), where the browser has one.
  check(gutter.numbers === numbers.join('\n') &&
    gutter.shown.startsWith(`"${numbers.join('\\a ')}"`),
    `${what}: the result's lines numbered (${gutter.shown.slice(0, 20)})`);
  check(gutter.firstLeft >= gutter.right, `${what}: the numbers beside the text`);
  const read = await page.accessibility.snapshot({ root: await page.$('#output'),
    interestingOnly: false });
  const texts = (node) => (node.role === 'StaticText' ? [node.name]
    : (node.children ?? []).flatMap(texts));
  check(texts(read).join('') === cli.stdout.toString(),
    `${what}: a screen reader reads the result alone (${texts(read).join('').slice(0, 40)})`);
  check(JSON.stringify(gutter.marks.map((m) => m.line)) ===
    JSON.stringify(expected.map((w) => w.resultLine)), `${what}: the warned lines marked ` +
    `(${JSON.stringify(gutter.marks)})`);
  check(gutter.marks.every((m, i) => Math.abs(m.offset) < 1 && m.title === cli.warnings[i]),
    `${what}: each mark over its line, its warning its title (${JSON.stringify(gutter.marks)})`);

  const visible = () => page.evaluate(() => {
    const lineHeight = parseFloat(getComputedStyle(document.getElementById('input')).lineHeight);
    const inView = (pane, top) => top >= pane.scrollTop &&
      top + lineHeight <= pane.scrollTop + pane.clientHeight;
    const input = document.getElementById('input');
    const line = input.value.slice(0, input.selectionStart).split('\n').length;
    const inputTop = parseFloat(getComputedStyle(input).paddingTop) + (line - 1) * lineHeight;
    const pane = document.getElementById('output').hidden ? document.getElementById('diff')
      : document.getElementById('output');
    const current = pane.querySelector('.current');
    const currentTop = current?.offsetTop ?? -1;
    return { line, selected: input.value.slice(input.selectionStart, input.selectionEnd),
      inputShown: inView(input, inputTop),
      resultShown: current !== null && inView(pane, currentTop),
      aligned: Math.abs((inputTop - input.scrollTop) - (currentTop - pane.scrollTop)) < 1,
      current: Number(current?.dataset.line ?? current?.dataset.old) };
  });
  const warned = expected[0];
  await page.click('#warnings li:nth-child(1) a');
  const clicked = await visible();
  check(clicked.line === warned.line && clicked.selected === 'next j' && clicked.inputShown,
    `${what}: the program scrolled to line ${warned.line} (${JSON.stringify(clicked)})`);
  check(clicked.resultShown && clicked.current === warned.resultLine && clicked.aligned,
    `${what}: the result scrolled to line ${warned.resultLine} (${JSON.stringify(clicked)})`);
  // The diff scrolls to the program's line as well.
  await page.click('#show-diff');
  await page.click('#input');
  await page.$eval('#input', (input) => { input.scrollTop = 0; });
  await page.click('#warnings li:nth-child(1) a');
  const inDiff = await visible();
  check(inDiff.inputShown && inDiff.resultShown && inDiff.current === warned.line && inDiff.aligned,
    `${what}: the diff scrolled to line ${warned.line} (${JSON.stringify(inDiff)})`);
  await page.close();
}

(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velt-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true, args, ignoreDefaultArgs: ['--user-data-dir'] });
  const { server, port } = await startServer();
  try {
    const fileBase = 'file://' + path.resolve(pageDir, 'index.html');
    const httpBase = `http://127.0.0.1:${port}/index.html`;
    if (bench) {
      await benchmark(browser, fileBase);
    } else {
      await testAt(browser, fileBase);
      await testAt(browser, httpBase);
      await testFolder(browser, fileBase);
      await testFolder(browser, httpBase);
      await testBrokenLinks(browser, fileBase);
      await testBrokenLinks(browser, httpBase);
      await testCopy(browser, httpBase);
      await testWidths(browser, httpBase);
      await testWarningClick(browser, fileBase);
      const page = await browser.newPage();
      await page.setViewport({ width: 1200, height: 820 });
      await page.goto(`${httpBase}#${fragmentOf(small, { ...defaults, indent: 4 })}`);
      await waitIdle(page);
      await page.screenshot({ path: screenshot });
      await page.close();
    }
  } catch (e) {
    check(false, `the run stopped: ${e.stack}`);
  } finally {
    await browser.close();
    server.kill();
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  console.log(`${checks - failures} of ${checks} checks passed`);
  process.exit(failures === 0 ? 0 : 1);
})();
