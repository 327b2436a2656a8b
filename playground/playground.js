// The playground's page: keeps the program as bytes, has a worker lay them out with the rules
// library, and shows the result, a diff and the warnings. The state lives in the URL fragment.
'use strict';

// Code page 437 above 0x7F, for bytes that are no UTF-8 text: shown so, kept as they were.
const CP437_HIGH =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
  '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';
const CP437_BYTE = new Map([...CP437_HIGH].map((c, i) => [c, 0x80 + i]));

function decodeBytes(bytes) {
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes), cp437: false };
  } catch (e) {
    let text = '';
    for (const b of bytes) text += b < 0x80 ? String.fromCharCode(b) : CP437_HIGH[b - 0x80];
    return { text, cp437: true };
  }
}

function encodeText(text, cp437) {
  if (!cp437) return new TextEncoder().encode(text);
  const out = [];
  for (const c of text) {
    const code = c.codePointAt(0);
    if (code < 0x80) out.push(code);
    else if (CP437_BYTE.has(c)) out.push(CP437_BYTE.get(c));
    else out.push(...new TextEncoder().encode(c));
  }
  return new Uint8Array(out);
}

// The worker: loads the module (a string from velt_format.js) and formats one text a message;
// a message with `folder` hands over the .editorconfig files of the folder given instead.
function workerMain() {
  const ready = VeltFormat();
  const copyIn = (m, bytes) => {
    const at = m._malloc(Math.max(1, bytes.length));
    m.HEAPU8.set(bytes, at);
    return at;
  };
  const setFolder = (m, files) => {
    m._velt_folder_clear();
    for (const file of files) {
      const folder = new TextEncoder().encode(file.folder);
      const folderAt = copyIn(m, folder);
      const at = copyIn(m, file.bytes);
      m._velt_folder_add(folderAt, folder.length, at, file.bytes.length, file.size);
      m._free(at);
      m._free(folderAt);
    }
  };
  self.onmessage = async (event) => {
    const m = await ready;
    if (event.data.folder) {
      setFolder(m, event.data.folder);
      return;
    }
    const { id, bytes, settings, path } = event.data;
    const start = performance.now();
    const at = copyIn(m, bytes);
    const settingsBytes = new TextEncoder().encode(settings);
    const settingsAt = copyIn(m, settingsBytes);
    const pathBytes = new TextEncoder().encode(path);
    const pathAt = copyIn(m, pathBytes);
    const count = m._velt_format(at, bytes.length, settingsAt, settingsBytes.length, pathAt,
      pathBytes.length);
    m._free(pathAt);
    m._free(settingsAt);
    m._free(at);
    const ms = performance.now() - start;
    const report = m.UTF8ToString(m._velt_settings_report());
    if (count < 0) {
      self.postMessage({ id, binary: true, ms, report });
      return;
    }
    const textAt = m._velt_text();
    const text = m.HEAPU8.slice(textAt, textAt + m._velt_text_length());
    const numbers = m._velt_warning_numbers() >>> 2;
    const warnings = [];
    for (let i = 0; i < count; i++) {
      const messageAt = m._velt_warning_message(i);
      let end = messageAt;
      while (m.HEAPU8[end] !== 0) end++;
      warnings.push({
        line: m.HEAPU32[numbers + 3 * i],
        column: m.HEAPU32[numbers + 3 * i + 1],
        kind: m.HEAPU32[numbers + 3 * i + 2],
        message: m.HEAPU8.slice(messageAt, end),
      });
    }
    const editsAt = m._velt_edit_numbers() >>> 2;
    const edits = m.HEAPU32.slice(editsAt, editsAt + 3 * m._velt_edit_count());
    self.postMessage({ id, binary: false, text, warnings, edits, ms, report },
      [text.buffer, edits.buffer]);
  };
}

const $ = (id) => document.getElementById(id);
const state = {
  bytes: new Uint8Array(0),   // the program, as opened, shared or typed
  cp437: false,               // shown as code page 437: no UTF-8 text
  crlf: false,                // typed lines get CR LF: the program had them
  fileName: 'program.bas',
  folder: null,               // the files of the folder given: path from it -> File
  path: '',                   // the program's whole path in that folder ("/proj/a.bas"), or ''
  touched: new Set(),         // the controls the user set, which win over .editorconfig
  told: new Set(),            // the folder's problems shown so far
  result: null,               // the last answer of the worker
  linkProblem: '',            // why the link the page was opened with cannot be read
  sent: 0, shown: 0, busy: false, pending: false,
  saving: 0,                  // addresses being written
};

const worker = new Worker(URL.createObjectURL(new Blob(
  [veltModuleSource, '\n(', workerMain.toString(), ')();\n'], { type: 'text/javascript' })));

// The layout options are the controls of the options form: each id is the option's name in the
// rules library's table ("flat-procedures"), its camel case the key in a shared link
// ("flatProcedures"); the defaults are the controls' own.
const controls = [...$('options').querySelectorAll('input, select')];
const keyOf = (control) => control.id.replace(/-([a-z])/g, (_, c) => c.toUpperCase());

function valueOf(control) {
  if (control.type === 'checkbox') return control.checked;
  if (control.type === 'number') {
    if (control.value.trim() === '') return 'auto';  // the indent as the file has it
    const n = parseInt(control.value, 10) || 0;
    return Math.min(Number(control.max), Math.max(Number(control.min), n));
  }
  return control.value;
}

function readOptions() {
  return Object.fromEntries(controls.map((control) => [keyOf(control), valueOf(control)]));
}

function writeOptions(o) {
  for (const control of controls) {
    const value = o[keyOf(control)];
    if (control.type === 'checkbox') {
      control.checked = typeof value === 'boolean' ? value : control.defaultChecked;
    } else if (control.type === 'number') {
      control.value = Number.isInteger(value) ? String(value) : control.defaultValue;
    } else {
      const known = [...control.options].find((option) => option.value === value);
      control.value = known ? value : [...control.options].find((option) =>
        option.defaultSelected)?.value ?? control.options[0].value;
    }
  }
}

// The options as the rules library reads them: a line "name=value" each. For a file of a folder
// only the controls the user set count, as the command line does over .editorconfig; the others
// show what the layout took.
function settingsOf(o) {
  return controls.filter((control) => !state.path || state.touched.has(control.id))
    // Unticked, tabs and flat procedures leave the step and the bodies to the file where the
    // indent is the file's.
    .filter((control) => !['tabs', 'flat-procedures'].includes(control.id) ||
      o[keyOf(control)] || o.indent !== 'auto')
    .map((control) => `${control.id}=${o[keyOf(control)]}\n`).join('');
}

// Only the newest text is formatted once the worker is free: typing never queues up work.
function format() {
  if (state.busy) { state.pending = true; return; }
  const o = readOptions();
  state.busy = true;
  state.pending = false;
  forgetCopied();
  state.sent += 1;
  worker.postMessage({ id: state.sent, bytes: state.bytes, settings: settingsOf(o),
    path: state.path });
}

worker.onmessage = (event) => {
  state.busy = false;
  if (state.pending) { format(); return; }
  state.result = event.data;
  state.shown = event.data.id;
  showSettings(event.data.report);
  show();
  saveToFragment();
  document.dispatchEvent(new CustomEvent('formatted'));
};

function outputBytes() {
  const r = state.result;
  if (!r || r.binary) return null;
  if (readOptions().strict && r.warnings.length > 0) return state.bytes;
  return r.text;
}

// Why the result is the program unchanged or missing, and why the link was not read.
function showStatus() {
  const r = state.result;
  const strictRefusal = r && !r.binary && readOptions().strict && r.warnings.length > 0;
  const refusal = r?.binary ? 'binary file, not changed'
    : strictRefusal ? 'not changed: its structure warnings are errors under --strict' : '';
  $('status').textContent = [state.linkProblem, refusal].filter(Boolean).join('; ');
}

function show() {
  const r = state.result;
  showStatus();
  const out = outputBytes();
  const resultLineOf = resultLines();
  const warnings = r.binary ? [] : r.warnings.map((w) => ({ ...w,
    text: `${w.line}: ${decodeBytes(w.message).text}`, resultLine: resultLineOf(w.line) }));
  showResult(out ? decodeBytes(out).text : '', warnings);
  $('copy').disabled = $('download').disabled = !out;
  const list = $('warnings');
  list.replaceChildren();
  for (const w of warnings) {
    const item = document.createElement('li');
    const link = document.createElement('a');
    link.href = '';
    link.textContent = w.text;
    link.addEventListener('click', (e) => {
      e.preventDefault();
      goToLine(w.line, w.column, w.resultLine);
    });
    item.append(link);
    list.append(item);
  }
  showDiff();
}

// The result as one text beside a gutter of line numbers (the pane's ::before shows its
// data-numbers), so that a long result costs no element a line. A line that warnings name gets a
// mark over it, its number on orange and the warnings as its title.
function showResult(text, warnings) {
  const output = $('output');
  const lines = text === '' ? [] : text.replace(/\n$/, '').split('\n');
  output.dataset.numbers = lines.map((_, i) => i + 1).join('\n');
  output.style.setProperty('--digits', String(lines.length).length);
  output.style.setProperty('--longest', lines.reduce((most, line) => Math.max(most, line.length),
    0));
  output.textContent = text;
  const named = new Map();  // result line -> the warnings that name it
  for (const w of warnings) {
    if (w.resultLine < 1 || w.resultLine > lines.length) continue;
    named.set(w.resultLine, [...(named.get(w.resultLine) ?? []), w.text]);
  }
  for (const [line, texts] of named) {
    const mark = document.createElement('span');
    mark.className = 'mark';
    mark.dataset.line = line;
    mark.style.setProperty('--line', line);
    mark.title = texts.join('\n');
    output.append(mark);
  }
}

// The layout's edits of the result shown: none where --strict shows the program as it is.
function editsShown() {
  return outputBytes() === state.bytes ? [] : state.result.edits;
}

// The result's line each program line became, made once asked for. The edits replace program
// lines from `first` on: line for line where the counts agree; else, as where separators come in,
// by the new line that reads as the old one did, or the edit's first.
function resultLines() {
  let map = null;
  return (line) => {
    map ??= resultLineMap(editsShown());
    return map[Math.min(line, map.length - 1)];
  };
}

function resultLineMap(edits) {
  const split = (bytes) => decodeBytes(bytes).text.split('\n');
  const before = split(state.bytes);
  const after = split(outputBytes());
  const map = new Uint32Array(before.length + 1);
  let old = 1;
  let shift = 0;
  for (let e = 0; e < edits.length; e += 3) {
    const [first, count, lines] = [edits[e], edits[e + 1], edits[e + 2]];
    for (; old < first; old++) map[old] = old + shift;
    const start = first + shift;
    const replaced = after.slice(start - 1, start - 1 + lines).map((text) => text.trim());
    for (; old < first + count; old++) {
      map[old] = lines === count ? old + shift
        : start + Math.max(0, replaced.indexOf(before[old - 1].trim()));
    }
    shift += lines - count;
  }
  for (; old < map.length; old++) map[old] = old + shift;
  return map;
}

// Where the layout's settings came from, for a file of a folder: the controls the user did not
// set take the values used, and each value an .editorconfig line gave is named with the line.
function showSettings(report) {
  const origins = $('origins');
  origins.replaceChildren();
  if (!state.path) return;
  const values = new Map();
  for (const line of report.split('\n')) {
    const [kind, name, ...rest] = line.split(' ');
    if (kind === 'value') values.set(name, rest.join(' '));
    if (kind === 'from') {
      const item = document.createElement('li');
      item.textContent = `${name} ${values.get(name)} from ${rest.join(' ')}`;
      origins.append(item);
    }
    if (kind === 'problem') tell([name, ...rest].join(' '));
  }
  for (const control of controls) {
    if (state.touched.has(control.id) || !values.has(control.id)) continue;
    const value = values.get(control.id);
    if (control.type === 'checkbox') control.checked = value === 'true';
    else control.value = value;
  }
}

// A problem of the folder's .editorconfig files, shown once.
function tell(text) {
  if (state.told.has(text)) return;
  state.told.add(text);
  const item = document.createElement('li');
  item.textContent = text;
  $('messages').append(item);
}

// A warning clicked: its program line selected, and both panes scrolled so that this line, and
// the result line it became, stand four lines below their tops.
function goToLine(line, column, resultLine) {
  const input = $('input');
  const lines = input.value.split('\n');
  let at = 0;
  for (let i = 0; i < line - 1 && i < lines.length; i++) at += lines[i].length + 1;
  const end = at + (lines[line - 1] ?? '').length;
  input.focus();
  input.setSelectionRange(Math.min(at + column, end), end);
  const lineHeight = parseFloat(getComputedStyle(input).lineHeight);
  input.scrollTop = Math.max(0, (line - 5) * lineHeight);
  for (const shown of document.querySelectorAll('#output .current, #diff .current')) {
    shown.classList.remove('current');
  }
  if ($('show-diff').checked) {
    const diff = $('diff');
    const kept = diff.querySelector(`[data-old="${line}"]`);
    if (!kept) return;
    kept.classList.add('current');
    diff.scrollTop = Math.max(0, kept.offsetTop - parseFloat(getComputedStyle(diff).paddingTop) -
      4 * lineHeight);
    return;
  }
  const output = $('output');
  output.querySelector(`.mark[data-line="${resultLine}"]`)?.classList.add('current');
  output.scrollTop = Math.max(0, (resultLine - 5) * lineHeight);
  output.scrollLeft = 0;
}

// The result's edits say which input lines change, and into how many lines: the diff follows
// them, a changed line shown as its old and its new version.
function showDiff() {
  const diffOn = $('show-diff').checked;
  $('diff').hidden = !diffOn;
  $('output').hidden = diffOn;
  const r = state.result;
  const diff = $('diff');
  diff.replaceChildren();
  if (!diffOn || !r || r.binary) return;
  const split = (bytes) => decodeBytes(bytes).text.split('\n');
  const before = split(state.bytes);
  const after = split(outputBytes());
  // A kept or removed line names its program line, for a warning clicked.
  const add = (text, kind, programLine) => {
    const span = document.createElement('span');
    span.textContent = text + '\n';
    if (kind) span.className = kind;
    if (programLine) span.dataset.old = programLine;
    diff.append(span);
  };
  // Under --strict with warnings the program is shown as it is, whatever the layout's edits.
  const edits = editsShown();
  let old = 1;  // the next input line, from 1
  let out = 0;  // the next output line, from 0
  for (let e = 0; e < edits.length; e += 3) {
    const [first, count, lines] = [edits[e], edits[e + 1], edits[e + 2]];
    for (; old < first; old++) add(' ' + after[out++], '', old);
    if (lines === count) {
      for (let i = 0; i < count; i++) {
        add('-' + before[old - 1], 'removed', old++);
        add('+' + after[out++], 'added');
      }
      continue;
    }
    for (let i = 0; i < count; i++) add('-' + before[old - 1], 'removed', old++);
    for (let i = 0; i < lines; i++) add('+' + after[out++], 'added');
  }
  // The kept lines after the last edit, but the nothing after a last line end.
  for (; old <= before.length && !(old === before.length && before[old - 1] === ''); old++) {
    add(' ' + after[out++], '', old);
  }
}

function setProgram(bytes) {
  leaveBrokenLink();
  state.bytes = bytes;
  const shown = decodeBytes(bytes);
  state.cp437 = shown.cp437;
  const text = shown.text;
  state.crlf = text.includes('\r\n') && !/(^|[^\r])\n/.test(text);
  $('input').value = text;
  format();
}

$('input').addEventListener('input', () => {
  let text = $('input').value;
  if (state.crlf) text = text.replace(/\n/g, '\r\n');
  state.bytes = encodeText(text, state.cp437);
  leaveBrokenLink();
  format();
});
for (const control of controls) {
  const set = () => {
    state.touched.add(control.id);
    leaveBrokenLink();
    format();
  };
  control.addEventListener('input', set);
  control.addEventListener('change', set);
}
$('show-diff').addEventListener('change', showDiff);
$('file').addEventListener('change', async () => {
  const file = $('file').files[0];
  if (!file) return;
  state.fileName = file.name;
  state.path = '';
  setProgram(new Uint8Array(await file.arrayBuffer()));
});

// A folder: its QuickBASIC files listed, its .editorconfig files handed to the worker. Nothing
// leaves the page.
const PROGRAM_NAME = /\.(bas|bi|bm)$/i;
const folderOf = (relative) => '/' + relative.slice(0, Math.max(0, relative.lastIndexOf('/')));

$('folder').addEventListener('change', async () => {
  const files = [...$('folder').files];
  if (files.length === 0) return;
  const configs = [];
  for (const file of files.filter((f) => f.name === '.editorconfig')) {
    // A file over 1 MB is not read: the module tells it and uses it not.
    const size = Math.min(file.size, 0xffffffff);
    const bytes = file.size > 1024 * 1024 ? new Uint8Array(0)
      : new Uint8Array(await file.arrayBuffer());
    configs.push({ folder: folderOf(file.webkitRelativePath), size, bytes });
  }
  worker.postMessage({ folder: configs });
  state.folder = new Map(files.filter((f) => PROGRAM_NAME.test(f.name))
    .map((f) => [f.webkitRelativePath, f]));
  state.told.clear();
  $('messages').replaceChildren();
  const list = $('folder-files');
  list.replaceChildren();
  for (const relative of [...state.folder.keys()].sort()) {
    const option = document.createElement('option');
    option.value = option.textContent = relative;
    list.append(option);
  }
  list.hidden = state.folder.size === 0;
  $('folder-settings').hidden = $('folder-info').hidden = false;
  if (state.folder.size === 0) tell('no .bas, .bi or .bm file in this folder');
  else openFromFolder(list.value);
});

async function openFromFolder(relative) {
  const file = state.folder.get(relative);
  if (!file) return;
  state.fileName = file.name;
  state.path = '/' + relative;
  setProgram(new Uint8Array(await file.arrayBuffer()));
}

$('folder-files').addEventListener('change', () => openFromFolder($('folder-files').value));
$('folder-settings').addEventListener('click', () => {
  state.touched.clear();
  format();
});
// The clipboard, where the browser allows it: a page from a plain http:// address has none, and
// a browser may refuse it.
async function toClipboard(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch (e) {
    return false;
  }
}

function tellCopied(text) {
  $('copied').textContent = text;
}

// What a copy said is forgotten once the program or the options change.
function forgetCopied() {
  tellCopied('');
  $('link').hidden = true;
}

const refused = (what) => `the browser refused the clipboard: the ${what} is selected, copy it ` +
  'with Ctrl+C';

$('copy').addEventListener('click', async () => {
  const out = outputBytes();
  if (!out) return;
  if (await toClipboard(decodeBytes(out).text)) {
    tellCopied('Copied');
    return;
  }
  if ($('show-diff').checked) {
    $('show-diff').checked = false;
    showDiff();
  }
  window.getSelection().selectAllChildren($('output'));
  tellCopied(refused('result'));
});
$('download').addEventListener('click', () => {
  const out = outputBytes();
  if (!out) return;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([out], { type: 'application/octet-stream' }));
  link.download = state.fileName;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
});
$('share').addEventListener('click', async () => {
  leaveBrokenLink();  // the link asked for is of what the page shows
  await saveToFragment();
  showStatus();
  if (await toClipboard(location.href)) {
    tellCopied('Copied');
    return;
  }
  const link = $('link');
  link.value = location.href;
  link.hidden = false;
  link.select();
  tellCopied(refused('link'));
});

// The fragment: "v1." and base64url (no padding) of the deflate-raw compressed payload, which
// is the options as one line of JSON, a line feed, and the program's bytes as they are.
async function transform(bytes, stream) {
  return new Uint8Array(await new Response(new Blob([bytes]).stream().pipeThrough(stream))
    .arrayBuffer());
}

function toBase64url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(text) {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

async function encodeState() {
  const head = new TextEncoder().encode(JSON.stringify(readOptions()) + '\n');
  const payload = new Uint8Array(head.length + state.bytes.length);
  payload.set(head);
  payload.set(state.bytes, head.length);
  return 'v1.' + toBase64url(await transform(payload, new CompressionStream('deflate-raw')));
}

// The program and options a fragment holds, or why it holds none: a link cut short or damaged
// fails to inflate or to parse, and one of another version is not read.
async function decodeState(fragment) {
  const version = /^(v\d+)\./.exec(fragment);
  const kept = 'nothing of it is shown, and the address is left as it was';
  if (version && version[1] !== 'v1') {
    return { problem: `this link was made by another version of the page (${version[1]}), ` +
      `which this one cannot read: ${kept}` };
  }
  const unreadable = { problem: `this link cannot be read, it was cut short or damaged: ${kept}` };
  if (!version) return unreadable;
  try {
    const payload = await transform(fromBase64url(fragment.slice(3)),
      new DecompressionStream('deflate-raw'));
    const end = payload.indexOf(0x0a);
    const head = end < 0 ? 'null' : new TextDecoder().decode(payload.subarray(0, end));
    const options = JSON.parse(head);
    if (typeof options !== 'object' || options === null || Array.isArray(options)) {
      return unreadable;
    }
    return { options, bytes: payload.slice(end + 1) };
  } catch (e) {
    return unreadable;
  }
}

// While a link that cannot be read is shown, the address stays as it came, to be copied again.
async function saveToFragment() {
  if (state.linkProblem) return;
  state.saving += 1;
  try {
    const fragment = await encodeState();
    if (location.hash.slice(1) !== fragment) history.replaceState(null, '', '#' + fragment);
  } finally {
    state.saving -= 1;
  }
}

// The user changed the program or the options: what the page shows is theirs, and the address
// follows it again.
function leaveBrokenLink() {
  state.linkProblem = '';
}

const EXAMPLE = 'SUB Hello\nFOR I = 1 TO 3\nPRINT "Hello"; I\nNEXT I\nEND SUB\n';

// A link that cannot be read shows nothing over the program: a new page stays empty, a page in
// use keeps its program and options.
async function restoreFromFragment() {
  const fragment = location.hash.slice(1);
  const restored = fragment === '' ? { bytes: new TextEncoder().encode(EXAMPLE) }
    : await decodeState(fragment);
  if (restored.problem) {
    state.linkProblem = restored.problem;
    format();
    return;
  }
  if (restored.options) writeOptions(restored.options);
  state.path = '';  // the link's program, which is no file of a folder
  setProgram(restored.bytes);
}

window.addEventListener('hashchange', () => {
  if (location.hash.slice(1) !== '') restoreFromFragment();
});

// For the browser test and the benchmark.
window.playground = {
  setProgram: (base64) => setProgram(fromBase64url(base64.replace(/=+$/, ''))),
  outputBase64: () => { const out = outputBytes(); return out ? toBase64url(out) : null; },
  result: () => state.result,
  formatted: () => state.shown,
  sent: () => state.sent,
  idle: () => !state.busy && !state.pending && state.shown === state.sent && state.saving === 0,
};

restoreFromFragment();
