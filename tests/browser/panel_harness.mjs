// One browser case's world: a board of its own (board name, SRAM folder and
// the library's machine-wide names), `vorn-board serve` on a free loopback
// port, headless chromium on the page; all of it torn down afterwards, and
// nothing of the case left in /dev/shm.
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

export const SKIP = 77;

export class Skip extends Error {}

export const WAIT_MS = 20000;  // generous: a loaded 2-core machine

// Resolves when `condition()` is true; rejects after `ms`, naming `what`.
export async function waitFor(what, condition, ms = WAIT_MS) {
  const deadline = Date.now() + ms;
  for (;;) {
    if (await condition()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

function findChromium() {
  const candidates = [process.env.CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser'];
  return candidates.find((file) => file && fs.existsSync(file));
}

async function loadPlaywright() {
  try {
    return await import('playwright-core');
  } catch {
    throw new Skip('playwright-core not installed (scripts/install-browser-driver installs it)');
  }
}

// A child process whose output lines can be awaited.
export class Child {
  constructor(name, file, args, env) {
    this.name = name;
    this.lines = [];
    this.stderr = '';
    this.process = spawn(file, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    this.exited = once(this.process, 'exit').then(([code, signal]) => (signal ? 128 : code));
    readline.createInterface({ input: this.process.stdout }).on('line', (line) => this.lines.push(line));
    this.process.stderr.on('data', (data) => { this.stderr += data; });
  }

  async line(matching, ms = WAIT_MS) {
    let found;
    await waitFor(`${this.name} to print ${matching}`, () => {
      found = this.lines.find((l) => matching.test(l));
      if (!found && this.process.exitCode !== null) {
        throw new Error(`${this.name} ended (${this.process.exitCode}) before printing ${matching}: ${this.stderr}`);
      }
      return found;
    }, ms);
    return found;
  }

  async exitCode(ms = WAIT_MS) {
    let code;
    this.exited.then((c) => { code = c; });
    await waitFor(`${this.name} to exit`, () => code !== undefined, ms);
    return code;
  }

  async stop() {
    if (this.process.exitCode !== null || this.process.signalCode !== null) return;
    this.process.kill('SIGINT');
    const timer = setTimeout(() => this.process.kill('SIGKILL'), 10000);
    await this.exited;
    clearTimeout(timer);
  }
}

export class Panel {
  // layout: a layout as an object, or layoutFile: the path of one.
  static async open(caseName, { layout, layoutFile } = {}) {
    const chromiumPath = findChromium();
    if (!chromiumPath) throw new Skip('chromium not found (scripts/install-deps installs it)');
    const { chromium } = await loadPlaywright();
    const tool = process.env.VORN_BOARD_TOOL;
    if (!/^\s+serve\b/m.test(spawnSync(tool, ['--help'], { encoding: 'utf8' }).stdout)) {
      throw new Skip(`${tool} has no serve command`);
    }
    const panel = new Panel(caseName);
    try {
      await panel.start(chromium, chromiumPath, layout, layoutFile);
    } catch (error) {
      await panel.close();
      throw error;
    }
    return panel;
  }

  constructor(caseName) {
    this.board = `vt${process.pid}_panel_${caseName}`.slice(0, 60);
    this.stateDir = fs.mkdtempSync(path.join(os.tmpdir(), `vorn-panel-${this.board}-`));
    this.env = {
      ...process.env,
      QMXSIM_BOARD: this.board,
      QMXSIM_STATE_DIR: this.stateDir,
      VORN_TEST_NAME_PREFIX: `${this.board}_`,
    };
    delete this.env.QMXSIM_SRAM_FILE;
    this.children = [];
  }

  async start(chromium, chromiumPath, layout, layoutFile) {
    const args = ['serve', '--listen', '127.0.0.1:0', '--board', this.board];
    if (layout) {
      layoutFile = path.join(this.stateDir, 'cabinet.json');
      fs.writeFileSync(layoutFile, JSON.stringify(layout));
    }
    if (layoutFile) args.push('--layout', layoutFile);
    this.server = this.run('vorn-board serve', process.env.VORN_BOARD_TOOL, args);
    const serving = await this.server.line(/^serving board /);
    this.url = serving.match(/at (http:\/\/\S+)/)[1];
    this.browser = await chromium.launch({
      executablePath: chromiumPath,
      headless: true,
      // No /dev/shm for chromium's own memory; root (CI containers) needs no sandbox.
      args: ['--disable-dev-shm-usage', ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])],
    });
    this.page = await this.browser.newPage({ viewport: { width: 1280, height: 900 } });
    await this.page.goto(this.url);
    await this.page.waitForSelector('body[data-connected="1"]', { timeout: WAIT_MS });
  }

  // Starts a program on this case's board. A program that leaves the
  // library's machine-wide names behind when stopped by a signal (it ends
  // without closing the device) says so with leavesNames.
  run(name, file, args, { leavesNames = false } = {}) {
    const child = new Child(name, file, args, this.env);
    child.leavesNames = leavesNames;
    this.children.push(child);
    return child;
  }

  // vorn-board COMMAND... on this case's board; returns its standard output.
  boardTool(...args) {
    const result = spawnSync(process.env.VORN_BOARD_TOOL, args, { env: this.env, encoding: 'utf8' });
    if (result.status !== 0) throw new Error(`vorn-board ${args.join(' ')}: ${result.stderr}`);
    return result.stdout;
  }

  async close() {
    if (this.browser) await this.browser.close().catch(() => {});
    for (const child of this.children.reverse()) await child.stop();
    spawnSync(process.env.VORN_BOARD_TOOL, ['reset', '--power-off'], { env: this.env, stdio: 'ignore' });
    fs.rmSync(this.stateDir, { recursive: true, force: true });
    const left = fs.existsSync('/dev/shm') ? fs.readdirSync('/dev/shm').filter((name) => name.includes(this.board)) : [];
    for (const name of left) fs.rmSync(path.join('/dev/shm', name), { force: true });
    const excused = this.children.some((child) => child.leavesNames);
    if (left.length && !excused) throw new Error(`left in /dev/shm: ${left.join(', ')}`);
  }
}

// Runs `body(panel)` as the case named on the command line; exit 0 pass,
// 1 fail, 77 skip.
export async function runCase(cases) {
  const name = process.argv[2];
  const body = cases[name];
  if (!body) {
    console.error(`unknown case ${name}; cases: ${Object.keys(cases).join(', ')}`);
    process.exit(2);
  }
  let panel;
  let status = 0;
  try {
    panel = await Panel.open(name, body.options);
    await body(panel);
    console.log(`${name}: passed`);
  } catch (error) {
    if (error instanceof Skip) {
      console.log(`SKIPPED ${name}: ${error.message}`);
      status = SKIP;
    } else {
      console.error(`FAILED ${name}: ${error.stack || error}`);
      for (const child of panel ? panel.children : []) {
        console.error(`--- ${child.name} printed:\n${child.lines.join('\n')}\n${child.stderr}`);
      }
      status = 1;
    }
  }
  try {
    if (panel) await panel.close();
  } catch (error) {
    console.error(`FAILED ${name}: ${error.message}`);
    status = 1;
  }
  process.exit(status);
}
