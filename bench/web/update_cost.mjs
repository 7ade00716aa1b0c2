// Cost of one `update` of an install-screen card (progress bar, status, button row) in Chromium,
// as the installer redraws it during a download, for the working tree's page and, next to it, for
// an earlier revision's (the baseline) in the same run.
//
//   node bench/web/update_cost.mjs [--baseline <git revision>]   (default HEAD)
//   (or: cmake --build <build> --target bench_web)
//
// Three kinds of figures per page:
// - 500 updates in a row with nothing drawn in between: the update call alone (build, swap,
//   continuity work, and the style pass that reading the new tree's animations needs), and the
//   update followed by the layout it causes (read back through offsetHeight), median and 95th
//   percentile; and the renderer main thread's CPU time per update (DevTools performance metrics).
// - Redraws on screen at the page's own pace, five a second, with motion reduced so that nothing
//   else draws: each update then costs its frame (style, layout, paint, raster, composite, draw).
//   CPU time per redraw of the page's renderer process (every thread: main, compositor, raster
//   workers) and of the display compositor (Chromium's GPU process, which draws on the CPU here
//   and applies backdrop blur), from /proc, less the same time spent idle; and their share of one
//   core at five redraws a second.
// - Idle with the spinner turning: the share of a core both processes take while the card stands
//   still with its progress mark spinning (no redraw).
// Figures only: nothing is asserted. Linux (reads /proc).
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { loadavg } from 'node:os';
import { startServer, shippedIconFiles, WEB_DIR } from '../../tests/web/support/server.mjs';
import { launchBrowser, openPage } from '../../tests/web/support/browser.mjs';
import { option, webOfRevision } from './revision.mjs';

const UPDATES = 500;
const WARMUP = 50;
const REDRAWS = 50;
const SCREEN_ROUNDS = 3;
const REDRAW_GAP_MS = 200; // five redraws a second, as the page redraws the install card
const IDLE_MS = 3000;

// The runtime as the page in `dir` loads it: its modules, or one script in earlier revisions.
const pageOf = (dir) => `<!doctype html><html lang="en" data-theme="dark"><head><meta charset="utf-8">
<title>update cost</title><link rel="stylesheet" href="marovane-ui.css"></head>
<body><div id="installer"></div><script src="bench-catalog.js"></script><script src="bench-card.js"></script>
${existsSync(path.join(dir, 'ui', 'main.js')) ? '<script type="module" src="ui/main.js"></script>' : '<script src="marovane-ui.js"></script>'}</body></html>`;
const CATALOG = `window.MAROVANE_LUCIDE_ICONS = ['shield-check', 'x', 'arrow-left', 'loader-circle', 'package',
  'folder-open', 'download', 'refresh-cw', 'triangle-alert', 'circle-check', 'rocket', 'copy'];`;

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

/** CPU time a process has used so far, all its threads (live or ended), in ms. */
function cpuMs(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / 100; // utime + stime, in 1/100 s
}

/** The page's renderer (the one that burns a busy loop run in the page) and the GPU process. */
async function processesOf(browser, page) {
  const cdp = await browser.newBrowserCDPSession();
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  await cdp.detach();
  const renderers = processInfo
    .filter((p) => p.type === 'renderer')
    .map((p) => p.id)
    .filter((pid) => !readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('top-chrome-webui'));
  const before = renderers.map(cpuMs);
  await page.evaluate(() => {
    const end = performance.now() + 300;
    while (performance.now() < end);
  });
  const used = renderers.map((pid, i) => cpuMs(pid) - before[i]);
  const renderer = renderers[used.indexOf(Math.max(...used))];
  const gpu = processInfo.find((p) => p.type === 'GPU')?.id;
  return { renderer, gpu };
}

// The card as the installer draws it during a download, at `pct` percent.
const CARD = `window.benchCard = (pct) => ({
  component: 'mv-card',
  props: {
    id: 'installer-card', framed: true, icon: 'download',
    title: { en: 'Installing Marovane', ru: 'Установка Marovane' },
    body: { en: 'Step 2 of 2', ru: 'Шаг 2 из 2' },
  },
  children: [
    {
      component: 'mv-progress',
      props: {
        id: 'installer-progress', label: { en: 'Downloading Marovane 1.5.13', ru: 'Загрузка Marovane 1.5.13' },
        value: Math.round(pct), max: 100,
        description: (pct * 3.1).toFixed(1) + ' MB of 310.0 MB · 12.4 MB/s · less than a minute left',
      },
      state: 'running',
    },
    {
      component: 'mv-status',
      props: {
        icon: 'shield-check',
        message: { en: 'Only verified files are installed', ru: 'Устанавливаются только проверенные файлы' },
        description: { en: 'The package is checked against the signed release.', ru: 'Пакет сверяется с подписанным выпуском.' },
      },
      variant: 'info',
    },
    {
      component: 'mv-card',
      props: { framed: false, layout: 'row' },
      children: [
        { component: 'mv-btn', props: { id: 'installer-cancel', message: { en: 'Cancel', ru: 'Отмена' }, icon: 'x', action: 'cancel' }, variant: 'secondary' },
      ],
    },
  ],
});`;

/** Opens the bench page and mounts the shell and the card; window.benchCard and benchInstance. */
async function openBench(browser, url, reducedMotion) {
  const page = await openPage(browser, url, { viewport: { width: 520, height: 400 }, reducedMotion });
  await page.evaluate(() => {
    const ui = window.MarovaneUI;
    const shell = ui.mount('#installer', {
      component: 'mv-app',
      props: { layout: 'window', theme: 'dark', locale: 'en', background: 'gallery-ink-wave' },
      children: [{ component: 'mv-card', props: { id: 'installer-host', framed: false } }],
    });
    window.benchInstance = ui.mount(shell.root.querySelector('#installer-host'), window.benchCard(0));
  });
  await page.waitForTimeout(500);
  return page;
}

/** Updates in a row, no frame in between. */
async function inARow(browser, url) {
  const page = await openBench(browser, url, 'no-preference');
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const threadTime = async () =>
    (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ThreadTime').value;
  const cpuBefore = await threadTime();
  const runs = await page.evaluate(
    ([updates, warmup]) => {
      const measure = (withLayout) => {
        const times = [];
        for (let i = 0; i < warmup + updates; i++) {
          const t0 = performance.now();
          window.benchInstance.update(window.benchCard((i % 100) + 0.5));
          if (withLayout) void document.body.offsetHeight;
          const t1 = performance.now();
          if (i >= warmup) times.push(t1 - t0);
        }
        return times;
      };
      return { update: measure(false), withLayout: measure(true) };
    },
    [UPDATES, WARMUP],
  );
  const mainCpu = ((await threadTime()) - cpuBefore) * 1000 / (2 * (UPDATES + WARMUP));
  const problems = page.problems.slice();
  await page.context().close();
  const figures = {};
  for (const [name, times] of Object.entries(runs)) {
    const sorted = [...times].sort((a, b) => a - b);
    figures[name] = { median: percentile(sorted, 50), p95: percentile(sorted, 95) };
  }
  return { ...figures, mainCpu, problems };
}

/** CPU of the renderer and the display compositor while `work` runs, in ms. */
async function cpuDuring(pids, work) {
  const r0 = cpuMs(pids.renderer);
  const g0 = cpuMs(pids.gpu);
  const t0 = performance.now();
  const result = await work();
  return { renderer: cpuMs(pids.renderer) - r0, compositor: cpuMs(pids.gpu) - g0, ms: performance.now() - t0, result };
}

/**
 * Redraws at the installer's own pace, five a second, with nothing else asking for frames: each
 * update draws what it changed; against the same time idle.
 */
async function onScreen(browser, url) {
  const page = await openBench(browser, url, 'reduce');
  const pids = await processesOf(browser, page);
  const busy = await cpuDuring(pids, () =>
    page.evaluate(async ([redraws, gap]) => {
      for (let i = 0; i < redraws; i++) {
        window.benchInstance.update(window.benchCard((i % 100) + 0.5));
        await new Promise((resolve) => setTimeout(resolve, gap));
      }
    }, [REDRAWS, REDRAW_GAP_MS]),
  );
  const idle = await cpuDuring(pids, () => page.waitForTimeout(busy.ms));
  const problems = page.problems.slice();
  await page.context().close();
  return {
    renderer: (busy.renderer - idle.renderer) / REDRAWS,
    compositor: (busy.compositor - idle.compositor) / REDRAWS,
    problems,
  };
}

/** The card standing still with its spinner turning. */
async function spinning(browser, url) {
  const page = await openBench(browser, url, 'no-preference');
  const pids = await processesOf(browser, page);
  const idle = await cpuDuring(pids, () => page.waitForTimeout(IDLE_MS));
  await page.context().close();
  return { renderer: (idle.renderer / idle.ms) * 100, compositor: (idle.compositor / idle.ms) * 100 };
}

const share = (msPerRedraw) => `${((msPerRedraw * 5) / 10).toFixed(2)} %`;
const ms = (value) => `${value.toFixed(3)} ms`;

const baseline = await webOfRevision(option('baseline', 'HEAD'));
const files = { ...shippedIconFiles(), 'bench-catalog.js': CATALOG, 'bench-card.js': CARD };
const servers = {
  now: await startServer({ files: { ...files, 'bench.html': pageOf(WEB_DIR) } }),
  baseline: await startServer({ root: baseline.dir, files: { ...files, 'bench.html': pageOf(baseline.dir) } }),
};
const browser = await launchBrowser();
try {
  /** @type {Record<string, any>} */
  const seen = { now: {}, baseline: {} };
  // Alternate the two pages so that a change in the machine's load touches both alike.
  for (const kind of ['inARow', 'onScreen', 'spinning']) {
    for (const side of ['baseline', 'now']) {
      const url = servers[side].urlOf('bench.html');
      seen[side][kind] = await { inARow, onScreen, spinning }[kind](browser, url);
    }
  }
  // Redraws on screen cost a few milliseconds each, so the machine's own load shows in them: a few
  // more alternating rounds, and the median of each figure.
  const screens = { now: [seen.now.onScreen], baseline: [seen.baseline.onScreen] };
  for (let round = 1; round < SCREEN_ROUNDS; round++) {
    for (const side of ['baseline', 'now']) screens[side].push(await onScreen(browser, servers[side].urlOf('bench.html')));
  }
  for (const side of ['baseline', 'now']) {
    const median = (name) => screens[side].map((r) => r[name]).sort((a, b) => a - b)[Math.floor(SCREEN_ROUNDS / 2)];
    seen[side].onScreen = { renderer: median('renderer'), compositor: median('compositor'), problems: screens[side].flatMap((r) => r.problems) };
  }
  console.log(
    `update cost of an install-screen card (Chromium ${browser.version()}, load average ${loadavg()[0].toFixed(1)}); ` +
      `baseline ${baseline.commit}, now the working tree`,
  );
  const rows = [
    ['update() alone, median (p95)', (f) => `${ms(f.inARow.update.median)} (${ms(f.inARow.update.p95)})`],
    ['update() + style/layout, median (p95)', (f) => `${ms(f.inARow.withLayout.median)} (${ms(f.inARow.withLayout.p95)})`],
    ['  main-thread CPU per update, layout incl.', (f) => ms(f.inARow.mainCpu)],
    ['  main thread, share at 5 updates/s', (f) => share(f.inARow.mainCpu)],
    [`redraw at 5/s (${SCREEN_ROUNDS}×${REDRAWS}, median): renderer`, (f) => ms(f.onScreen.renderer)],
    ['  display compositor CPU per redraw', (f) => ms(f.onScreen.compositor)],
    ['  renderer, share of a core at 5 redraws/s', (f) => share(f.onScreen.renderer)],
    ['  both processes, share at 5 redraws/s', (f) => share(f.onScreen.renderer + f.onScreen.compositor)],
    ['standing still, spinner turning: renderer', (f) => `${f.spinning.renderer.toFixed(1)} % of a core`],
    ['  display compositor', (f) => `${f.spinning.compositor.toFixed(1)} % of a core`],
  ];
  console.log(`${''.padEnd(44)}${'baseline'.padEnd(26)}now`);
  for (const [label, show] of rows) console.log(`${label.padEnd(44)}${show(seen.baseline).padEnd(26)}${show(seen.now)}`);
  for (const side of ['baseline', 'now']) {
    const problems = [...seen[side].inARow.problems, ...seen[side].onScreen.problems];
    if (problems.length) console.log(`page problems (${side}): ${problems.join('; ')}`);
  }
} finally {
  await browser.close();
  await servers.now.close();
  await servers.baseline.close();
  await baseline.remove();
}
