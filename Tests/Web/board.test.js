// The browser view in headless Chromium: calcsim --web serves the board, the
// page is driven by mouse and keyboard, and what it shows is read back from
// the page. Virtual time moves only by "step" requests, so no result depends
// on the speed of the machine; every wait is bounded.
//
//   node board.test.js CALCSIM [ELF]     (ELF: run the flash image instead)
'use strict';

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, before, after } = require('node:test');

const [calcsim, image] = process.argv.slice(2);
const CHROMIUM = '/usr/bin/chromium';
const SKIP = 77;  // CTest reports the test as skipped

// Missing parts skip the test with the reason, rather than fail it.
function skip(reason) {
  console.log(`skipped: ${reason}`);
  process.exit(SKIP);
}
if (!fs.existsSync(CHROMIUM)) skip(`no ${CHROMIUM}: scripts/setup installs Debian's chromium`);
if (image && !fs.existsSync(image)) skip(`no flash image at ${image}: build the f411 preset first`);
let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch (error) {
  skip('playwright-core is not installed in Tests/Web: scripts/setup installs it');
}
const WAIT_MS = 60000;  // the bound of every wait

// The display's characters by segments (bit 0 = a ... bit 6 = g).
const GLYPHS = { 0x00: ' ', 0x3f: '0', 0x06: '1', 0x5b: '2', 0x4f: '3', 0x66: '4', 0x6d: '5', 0x7d: '6',
  0x07: '7', 0x7f: '8', 0x6f: '9', 0x40: '-', 0x77: 'a', 0x7c: 'b', 0x39: 'c', 0x5e: 'd', 0x79: 'e',
  0x71: 'f', 0x76: 'h', 0x38: 'l', 0x73: 'p', 0x3e: 'u', 0x54: 'n', 0x5c: 'o', 0x50: 'r', 0x78: 't' };

let server;
let serverLog = '';
let url;
let browser;
let profile;
let page;

function startServer() {
  const args = image ? ['--image', image, '--web', '127.0.0.1:0'] : ['--web', '127.0.0.1:0'];
  server = spawn(calcsim, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  server.stderr.on('data', (data) => { serverLog += data; });
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`calcsim printed no address: ${out} ${serverLog}`)), WAIT_MS);
    server.stdout.on('data', (data) => {
      out += data;
      const match = out.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (match) {
        clearTimeout(timer);
        resolve(match[0]);
      }
    });
    server.on('exit', (code) => reject(new Error(`calcsim ended (${code}): ${serverLog}`)));
  });
}

async function openPage() {
  const tab = await browser.newPage();
  tab.setDefaultTimeout(WAIT_MS);
  await tab.goto(url);
  await tab.waitForFunction(() => window.calcPage && window.calcPage.state() !== null);
  return tab;
}

async function delivered(tab = page) {
  await tab.waitForFunction(() => window.calcPage.delivered(), null, { timeout: WAIT_MS });
}

async function settle(tab = page) {
  await tab.waitForFunction(() => window.calcPage.settled(), null, { timeout: WAIT_MS });
}

async function request(line, tab = page) {
  await tab.evaluate((text) => window.calcPage.send(text), line);
  await settle(tab);
}

const step = (ms, tab = page) => request(`step ${ms}`, tab);

// The digits as the page draws them, written as scenarios write them ("0.101").
async function display(tab = page) {
  const digits = await tab.evaluate(() => [0, 1, 2, 3].map((d) => {
    let segments = 0;
    'abcdefg'.split('').forEach((s, bit) => {
      if (document.getElementById(`seg-${d}-${s}`).classList.contains('on')) segments |= 1 << bit;
    });
    return { segments, dot: document.getElementById(`dot-${d}`).classList.contains('on') };
  }));
  return digits.map(({ segments, dot }) => (GLYPHS[segments] ?? `[${segments}]`) + (dot ? '.' : '')).join('');
}

async function litMarker(tab = page) {
  return tab.evaluate(() => [...document.querySelectorAll('[id^="marker-"].on')].map((m) => m.textContent));
}

async function buzzerHz(tab = page) {
  return Number(await tab.getAttribute('#buzzer', 'data-hz'));
}

// A key pressed with the mouse for `ms` of virtual time, then 100 ms to let go.
async function mousePress(key, ms, tab = page) {
  const box = await tab.locator(`#key-${key}`).boundingBox();
  await tab.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await tab.mouse.down();
  await settle(tab);
  await step(ms, tab);
  await tab.mouse.up();
  await settle(tab);
  await step(100, tab);
}

// Keys typed on the keyboard, then time enough for the finger to press them.
async function typeKeys(keys) {
  for (const key of keys) {
    await page.keyboard.press(key);
  }
  await delivered();
  await step(300 + 1300 * keys.length);
}

async function clickKnobPosition(knob, position) {
  const box = await page.locator(`#tick-${knob}-${position}`).boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await delivered();
  await step(300);
}

async function expectDisplay(text) {
  assert.equal(await display(), text);
}

before(async () => {
  assert.ok(calcsim, 'usage: node board.test.js CALCSIM [ELF]');
  url = await startServer();
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'calc-chromium-'));
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    timeout: WAIT_MS,
    viewport: { width: 1000, height: 800 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=no-user-gesture-required'],
  });
  page = await openPage();
  await page.click('button:has-text("Pause")');
  await settle();
  // Past the greeting.
  await step(12000);
});

after(async () => {
  if (browser) await browser.close();
  if (profile) fs.rmSync(profile, { recursive: true, force: true });
  if (server && server.exitCode === null) {
    const ended = new Promise((resolve) => server.on('exit', (code, signal) => resolve({ code, signal })));
    server.kill('SIGTERM');
    const { code } = await ended;
    assert.equal(code, 128 + 15, `calcsim did not stop cleanly on SIGTERM: ${serverLog}`);
  }
});

test('the page shows the board after the greeting, in binary mode', async () => {
  await expectDisplay('0.000');
  assert.deepEqual(await litMarker(), ['bin']);
  assert.match(await page.textContent('#mode'), /binary/);
  assert.match(await page.textContent('#key-S15 .meaning'), /AND/);
  assert.match(await page.textContent('#runstate'), /PAUSED/);
});

test('binary: 1100 AND 1010 by keyboard and mouse, with the buzzer sounding at a press', async () => {
  await page.click('#sound');
  await typeKeys(['1', '1', '0', '0']);
  await expectDisplay('1.100');
  // The key click sounds once the keypad has recognised the press (about
  // 30 ms) and stops after its 100 ms.
  const box = await page.locator('#key-S15').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await settle();
  await step(60);
  assert.ok(Math.abs(await buzzerHz() - 500) < 5, `buzzer at ${await buzzerHz()} Hz`);
  const [state, hz] = (await page.getAttribute('#buzzer', 'data-audio')).split(' ');
  assert.equal(state, 'playing');
  assert.ok(Math.abs(Number(hz) - 500) < 5, `the page plays ${hz} Hz`);
  assert.ok(await page.locator('#key-S15.held').count() === 1, 'the held key shows');
  await page.mouse.up();
  await settle();
  await step(200);
  assert.equal(await buzzerHz(), 0);
  assert.equal(await page.getAttribute('#buzzer', 'data-audio'), 'silent');
  await expectDisplay('0.000');
  await typeKeys(['1', '0', '1', '0', 'Enter']);
  await expectDisplay('1.000');
});

test('decimal: 12 - 1234 shows -1222 in two windows taking turns', async () => {
  await clickKnobPosition('RES2', 1);
  assert.equal(await page.getAttribute('#knob-RES2', 'data-position'), '1');
  await expectDisplay('00.00');
  assert.deepEqual(await litMarker(), ['dec']);
  assert.match(await page.textContent('#key-S14 .meaning'), /- \(hold\)/);
  await typeKeys(['1', '2']);
  await expectDisplay('00.12');
  // A short press of minus does nothing; held past the long-press time it acts.
  await mousePress('S14', 100);
  await expectDisplay('00.12');
  await mousePress('S14', 1200);
  await expectDisplay('00.00');
  await typeKeys(['1', '2', '3', '4', 'Enter']);
  const windows = new Set();
  for (let i = 0; i < 4; i += 1) {
    windows.add(await display());
    await step(500);
  }
  assert.deepEqual([...windows].sort(), ['-1.22', '12.22']);
});

test('hexadecimal: c AND a, and ff + 1, by keyboard and a held mouse press', async () => {
  await page.keyboard.press(']');
  await delivered();
  await step(300);
  assert.equal(await page.getAttribute('#knob-RES2', 'data-position'), '2');
  await expectDisplay('000.0');
  assert.deepEqual(await litMarker(), ['hex']);
  await typeKeys(['c']);
  await mousePress('S15', 1200);  // AND, held
  await typeKeys(['a', 'Enter']);
  await expectDisplay('000.8');
  await typeKeys(['Backspace', 'f', 'f', '+', '1', 'Enter']);
  await expectDisplay('010.0');
});

test('a knob turns by the arrow keys while focused', async () => {
  await page.focus('#knob-RES1');
  await page.keyboard.press('ArrowRight');
  await delivered();
  await step(200);
  assert.equal(await page.getAttribute('#knob-RES1', 'data-position'), '1');
  assert.match(await page.textContent('#label-RES1'), /pos 1/);
});

test('a second tab sees the same board, and its held key is let go when it closes', async () => {
  const second = await openPage();
  const box = await second.locator('#key-S5').boundingBox();
  await second.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await second.mouse.down();
  await settle(second);
  await page.waitForSelector('#key-S5.held');
  await second.close();
  await page.waitForSelector('#key-S5:not(.held)');
});

test('the server refuses malformed and oversized messages and unknown paths', async () => {
  const replies = await page.evaluate(() => new Promise((resolve) => {
    const socket = new WebSocket(`ws://${location.host}/ws`);
    const seen = [];
    socket.onopen = () => { socket.send('press S99'); socket.send('frobnicate'); };
    socket.onmessage = (event) => {
      const message = JSON.parse(event.data);
      if (message.type === 'error') seen.push(message.text);
      if (seen.length === 2) socket.send('x'.repeat(1000));
    };
    socket.onclose = () => resolve(seen);
    setTimeout(() => resolve(seen.concat('still open')), 20000);
  }));
  assert.equal(replies.length, 2, JSON.stringify(replies));
  assert.match(replies[0], /no key 'S99'/);
  assert.match(replies[1], /unknown request 'frobnicate'/);
  const status = await page.evaluate(async () => (await fetch('/secret.txt')).status);
  assert.equal(status, 404);
  await page.waitForFunction(() => true);
  assert.match(serverLog, /refused: no key 'S99'/);
  assert.match(serverLog, /message longer than 64 bytes refused/);
});
