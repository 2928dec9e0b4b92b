#!/usr/bin/env node
// A screenshot of a profile in speedscope, offline: speedscope's page (npm
// package, Tests/Web/node_modules) and the profile are served on loopback to
// headless Chromium, which opens the profile and is photographed.
//
// usage: scripts/speedscope-screenshot.js PROFILE OUT.png [TITLE]
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const modules = path.join(__dirname, '..', 'Tests', 'Web', 'node_modules');
const { chromium } = require(path.join(modules, 'playwright-core'));
const CHROMIUM = '/usr/bin/chromium';
const site = path.join(modules, 'speedscope', 'dist', 'release');

const [profilePath, outPath, title = path.basename(process.argv[2] || '')] = process.argv.slice(2);
if (!profilePath || !outPath) {
  console.error('usage: scripts/speedscope-screenshot.js PROFILE OUT.png [TITLE]');
  process.exit(2);
}
for (const [what, file] of [['speedscope (run scripts/setup)', site], ['Chromium (run scripts/setup)', CHROMIUM],
  ['the profile', profilePath]]) {
  if (!fs.existsSync(file)) {
    console.error(`speedscope-screenshot: no ${what} at ${file}`);
    process.exit(1);
  }
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png',
  '.woff2': 'font/woff2', '.json': 'application/json', '.ico': 'image/x-icon' };

const server = http.createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  const file = name === '/profile.txt' ? profilePath : path.join(site, path.normalize(name === '/' ? '/index.html' : name));
  if (file !== profilePath && !file.startsWith(site)) { response.writeHead(403); response.end(); return; }
  fs.readFile(file, (error, data) => {
    if (error) { response.writeHead(404); response.end(); return; }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'text/plain' });
    response.end(data);
  });
});

(async () => {
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  const profileDir = fs.mkdtempSync(path.join(os.tmpdir(), 'calc-speedscope-'));
  let browser;
  try {
    browser = await chromium.launchPersistentContext(profileDir, {
      executablePath: CHROMIUM, headless: true, timeout: 60000, viewport: { width: 1400, height: 800 },
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'],
    });
    const page = browser.pages()[0] || await browser.newPage();
    const url = `http://127.0.0.1:${port}/index.html#profileURL=${encodeURIComponent(`http://127.0.0.1:${port}/profile.txt`)}` +
      `&title=${encodeURIComponent(title)}`;
    await page.goto(url, { waitUntil: 'networkidle' });
    // The flame chart is drawn on a canvas once the profile is loaded.
    await page.waitForSelector('canvas', { timeout: 30000 });
    await page.waitForTimeout(1500);
    await page.screenshot({ path: outPath });
  } finally {
    if (browser) await browser.close();
    server.close();
    fs.rmSync(profileDir, { recursive: true, force: true });
  }
})().catch((error) => {
  console.error(`speedscope-screenshot: ${error.message}`);
  process.exit(1);
});
