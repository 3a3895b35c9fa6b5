// The front panel in headless chromium: node panel_test.mjs CASE. The
// programs on the library come from the build (VORNCTL, LIBRARY_PROGRAM), the
// server is VORN_BOARD_TOOL, the demo VORN_DEMO with its layout VORN_DEMO_LAYOUT.
import { runCase, waitFor, WAIT_MS } from './panel_harness.mjs';

const vornctl = process.env.VORNCTL;
const program = process.env.LIBRARY_PROGRAM;
const layout = {
  name: 'Browser test cabinet',
  switches: { 5: { name: 'Coin', key: 'c' }, 6: { name: 'Door' } },
  lamps: { 9: { name: 'Flash 4', color: '#ffb000' } },
  hoppers: { 0: { name: 'Hopper' } },
};

async function attribute(page, selector, name) {
  return page.locator(selector).getAttribute(name, { timeout: WAIT_MS });
}

async function switchSeenByTheLibrary({ page, run }) {
  await page.waitForSelector('#banner-no-device', { state: 'visible', timeout: WAIT_MS });
  const pulsed = run('library_program watch 5', program, ['watch', '5']);
  await pulsed.line(/^ready on board /);
  // The device is started now: the banner goes.
  await page.waitForSelector('#banner-no-device', { state: 'hidden', timeout: WAIT_MS });
  await page.click('[data-switch="5"]');
  await pulsed.line(/^made 5$/);
  await pulsed.line(/^open 5$/);
  if ((await pulsed.exitCode()) !== 0) throw new Error('the watcher of switch 5 failed');

  // Shift-click holds the switch until the next shift-click.
  const held = run('library_program watch 6', program, ['watch', '6']);
  await held.line(/^ready on board /);
  await page.click('[data-switch="6"]', { modifiers: ['Shift'] });
  await held.line(/^made 6$/);
  await page.waitForSelector('[data-switch="6"][data-held="1"][data-made="1"]', { timeout: WAIT_MS });
  if (held.lines.includes('open 6')) throw new Error('a held switch opened by itself');
  await page.click('[data-switch="6"]', { modifiers: ['Shift'] });
  await held.line(/^open 6$/);
  await page.waitForSelector('[data-switch="6"][data-made="0"]', { timeout: WAIT_MS });
}
switchSeenByTheLibrary.options = { layout };

// A screenshot of the lamp while the page draws it in `phase` ("1" lit, "0"
// dark): taken again if the lamp changed while it was taken.
async function lampShot(page, lamp, phase) {
  for (let attempt = 0; attempt < 50; ++attempt) {
    await page.waitForSelector(`${lamp}[data-on="${phase}"]`, { timeout: WAIT_MS });
    const flips = await page.evaluate(() => window.lampFlips);
    const shot = await page.locator(lamp).screenshot({ animations: 'disabled', timeout: WAIT_MS });
    const same = await page.evaluate(([f, s, p]) => window.lampFlips === f && document.querySelector(s).dataset.on === p,
                                     [flips, lamp, phase]);
    if (same) {
      if (attempt > 0) console.log(`lamp phase ${phase}: steady screenshot after ${attempt + 1} attempts`);
      return shot.toString('base64');
    }
  }
  throw new Error(`no steady screenshot of ${lamp} in phase ${phase}`);
}

async function lampFlashingOnGenerator4({ page, run }) {
  const lamp = '[data-lamp="9"]';
  run('library_program flash 9 4', program, ['flash', '9', '4']);
  await page.waitForSelector(lamp, { timeout: WAIT_MS });
  await page.evaluate((selector) => {
    window.lampFlips = 0;
    new MutationObserver(() => { window.lampFlips += 1; })
      .observe(document.querySelector(selector), { attributes: true, attributeFilter: ['data-on'] });
  }, lamp);
  const lit = await lampShot(page, lamp, '1');
  const dark = await lampShot(page, lamp, '0');
  const { differing, total } = await page.evaluate(async ([a, b]) => {
    const pixels = async (base64) => {
      const image = new Image();
      image.src = `data:image/png;base64,${base64}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      return context.getImageData(0, 0, image.width, image.height).data;
    };
    const [p, q] = [await pixels(a), await pixels(b)];
    let count = 0;
    for (let i = 0; i < Math.min(p.length, q.length); i += 4) {
      if (Math.abs(p[i] - q[i]) + Math.abs(p[i + 1] - q[i + 1]) + Math.abs(p[i + 2] - q[i + 2]) > 30) count += 1;
    }
    return { differing: count, total: p.length / 4 };
  }, [lit, dark]);
  console.log(`lamp 9: ${differing} of ${total} pixels differ between the phases`);
  if (total === 0 || differing < total * 0.05) {
    throw new Error(`the lamp looks the same lit and dark: ${differing} of ${total} pixels differ`);
  }
}
lampFlashingOnGenerator4.options = { layout };

async function motorDuringAPayout({ page, run, boardTool }) {
  boardTool('hopper', '0', 'fit', '24', '10', '5', '20', '20');
  const motor = '[data-motor="0"]';
  await page.waitForSelector(`[data-hopper="0"] ${motor}[data-running="0"]`, { timeout: WAIT_MS });
  const payout = run('vornctl payout', vornctl,
                     ['--sim', '--init', '--json', 'payout', '0', '5', '--motor', '24', '--sensor', '10']);
  await page.waitForSelector(`${motor}[data-running="1"]`, { timeout: WAIT_MS });
  if ((await payout.exitCode()) !== 0) throw new Error('the payout failed');
  const paid = JSON.parse(payout.lines.find((line) => line.startsWith('{'))).paid;
  if (paid !== 5) throw new Error(`the payout counted ${paid} coins, not 5`);
  await page.waitForSelector(`${motor}[data-running="0"]`, { timeout: WAIT_MS });
  // A machine slowed down may stop the motor only after one more coin is on
  // its way (the hopper's overshoot): the page shows what the board let out.
  const out = JSON.parse(boardTool('--json', 'hopper', '0')).coins_out;
  if (out < 5 || out > 6) throw new Error(`the board let out ${out} coins for a payout of 5`);
  await waitFor(`the page to show ${out} coins out`, async () => (
    new RegExp(`^${out}\\b`).test((await page.locator('[data-coins-out="0"]').textContent()).trim())));
}
motorDuringAPayout.options = { layout };

// The demo game with its own layout: a click on the coin switch gives a
// credit and steps the coin-in meter. VORN_PANEL_SCREENSHOT=FILE saves the
// page then (the README's picture).
async function demoCoinIn({ page, run }) {
  const demo = run('vorn-demo', process.env.VORN_DEMO, ['--interactive', '--forever', '--plain'],
                   { leavesNames: true });
  await demo.line(/attract/);
  await page.waitForSelector('#banner-no-device', { state: 'hidden', timeout: WAIT_MS });
  await page.waitForSelector('[data-meter="0"][data-count="0"]', { timeout: WAIT_MS });
  await page.click('[data-switch="1"]');
  await demo.line(/credit/);
  await page.waitForSelector('[data-meter="0"][data-count="1"]', { timeout: WAIT_MS });
  if (process.env.VORN_PANEL_SCREENSHOT) {
    await page.screenshot({ path: process.env.VORN_PANEL_SCREENSHOT, fullPage: true });
  }
}
demoCoinIn.options = { layoutFile: process.env.VORN_DEMO_LAYOUT };

// The harness passes the panel; the cases take what they use of it.
const bound = (body) => Object.assign((panel) => body({
  page: panel.page,
  run: panel.run.bind(panel),
  boardTool: panel.boardTool.bind(panel),
}), { options: body.options });

await runCase({
  switch_seen_by_the_library: bound(switchSeenByTheLibrary),
  lamp_flashing_on_generator_4: bound(lampFlashingOnGenerator4),
  motor_during_a_payout: bound(motorDuringAPayout),
  demo_coin_in: bound(demoCoinIn),
});
