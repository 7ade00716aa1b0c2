// Cost of one `update` of an install-screen card (progress bar, status, button row) in Chromium,
// as the installer redraws it during a download, for the working tree's page and, next to it, for
// an earlier revision's (the baseline) in the same run.
//
//   node bench/web/update_cost.mjs [--baseline <git revision>] [--rounds <n>]   (HEAD, 3)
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
// Two figures have goals, printed beside them with whether the working tree meets them: both
// processes at most 5 % of a core at five redraws a second, and the display compositor at most
// 8 % of a core while the spinner turns and nothing is redrawn.
// Figures only: nothing is asserted. Linux (reads /proc).
//
// The runtime is loaded the way each revision ships it: the ES module entry ui/main.js where the
// revision has one, else the single script marovane-ui.js.
import { existsSync, readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import path from 'node:path';
import { WEB_DIR, startServer, shippedIconFiles } from '../../tests/web/support/server.mjs';
import { launchBrowser, openPage } from '../../tests/web/support/browser.mjs';
import { option, webOfRevision } from './revision.mjs';

const UPDATES = 500;
const WARMUP = 50;
const REDRAWS = 50;
// Alternating rounds of the on-screen and spinner figures (--rounds), of which the median counts.
const ROUNDS = Number(option('rounds', '3'));
const REDRAW_GAP_MS = 200; // five redraws a second, as the page redraws the install card
const IDLE_MS = 3000;

// Shares of one core that the working tree should stay within.
const GOALS = { redrawBoth: 5, spinnerCompositor: 8 };

/** The bench page over the page files in `webDir`. */
function benchPage(webDir) {
  const runtime = existsSync(path.join(webDir, 'ui', 'main.js'))
    ? '<script type="module" src="ui/main.js"></script>'
    : '<script src="marovane-ui.js"></script>';
  return `<!doctype html><html lang="en" data-theme="dark"><head><meta charset="utf-8">
<title>update cost</title><link rel="stylesheet" href="marovane-ui.css"></head>
<body><div id="installer"></div><script src="bench-catalog.js"></script><script src="bench-card.js"></script>
${runtime}</body></html>`;
}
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

/** Share of one core, in %, that a cost per redraw takes at five redraws a second. */
const percentAt5 = (msPerRedraw) => (msPerRedraw * 5) / 10;
const share = (msPerRedraw) => `${percentAt5(msPerRedraw).toFixed(2)} %`;
const ms = (value) => `${value.toFixed(3)} ms`;

const baseline = await webOfRevision(option('baseline', 'HEAD'));
const files = { ...shippedIconFiles(), 'bench-catalog.js': CATALOG, 'bench-card.js': CARD };
const servers = {
  now: await startServer({ files: { ...files, 'bench.html': benchPage(WEB_DIR) } }),
  baseline: await startServer({ root: baseline.dir, files: { ...files, 'bench.html': benchPage(baseline.dir) } }),
};
const browser = await launchBrowser();
try {
  /** @type {Record<string, any>} */
  const seen = { now: {}, baseline: {} };
  // Alternate the two pages so that a change in the machine's load touches both alike.
  for (const side of ['baseline', 'now']) seen[side].inARow = await inARow(browser, servers[side].urlOf('bench.html'));
  // Redraws on screen and the spinner's idle cost a few milliseconds a frame, so the machine's own
  // load shows in them: several alternating rounds, and the median of each figure.
  const rounds = { now: { onScreen: [], spinning: [] }, baseline: { onScreen: [], spinning: [] } };
  for (let round = 0; round < ROUNDS; round++) {
    for (const kind of /** @type {const} */ (['onScreen', 'spinning'])) {
      for (const side of ['baseline', 'now']) {
        rounds[side][kind].push(await { onScreen, spinning }[kind](browser, servers[side].urlOf('bench.html')));
      }
    }
  }
  for (const side of ['baseline', 'now']) {
    const median = (kind, name) => rounds[side][kind].map((r) => r[name]).sort((a, b) => a - b)[Math.floor(ROUNDS / 2)];
    seen[side].onScreen = {
      renderer: median('onScreen', 'renderer'),
      compositor: median('onScreen', 'compositor'),
      problems: rounds[side].onScreen.flatMap((r) => r.problems),
    };
    seen[side].spinning = { renderer: median('spinning', 'renderer'), compositor: median('spinning', 'compositor') };
  }
  console.log(
    `update cost of an install-screen card (Chromium ${browser.version()}, load average ${loadavg()[0].toFixed(1)}); ` +
      `baseline ${baseline.commit}, now the working tree`,
  );
  /** @type {Array<[string, (f: any) => string, ((f: any) => number)?, number?]>} label, shown, goal's figure, goal */
  const rows = [
    ['update() alone, median (p95)', (f) => `${ms(f.inARow.update.median)} (${ms(f.inARow.update.p95)})`],
    ['update() + style/layout, median (p95)', (f) => `${ms(f.inARow.withLayout.median)} (${ms(f.inARow.withLayout.p95)})`],
    ['  main-thread CPU per update, layout incl.', (f) => ms(f.inARow.mainCpu)],
    ['  main thread, share at 5 updates/s', (f) => share(f.inARow.mainCpu)],
    [`redraw at 5/s (${ROUNDS}×${REDRAWS}, median): renderer`, (f) => ms(f.onScreen.renderer)],
    ['  display compositor CPU per redraw', (f) => ms(f.onScreen.compositor)],
    ['  renderer, share of a core at 5 redraws/s', (f) => share(f.onScreen.renderer)],
    [
      '  both processes, share at 5 redraws/s',
      (f) => share(f.onScreen.renderer + f.onScreen.compositor),
      (f) => percentAt5(f.onScreen.renderer + f.onScreen.compositor),
      GOALS.redrawBoth,
    ],
    [`standing still, spinner turning (${ROUNDS}×, median): renderer`, (f) => `${f.spinning.renderer.toFixed(1)} % of a core`],
    ['  display compositor', (f) => `${f.spinning.compositor.toFixed(1)} % of a core`, (f) => f.spinning.compositor, GOALS.spinnerCompositor],
  ];
  const width = Math.max(...rows.map(([label]) => label.length)) + 2;
  console.log(`${''.padEnd(width)}${'baseline'.padEnd(26)}${'now'.padEnd(26)}goal`);
  for (const [label, show, figure, goal] of rows) {
    const verdict = figure && goal !== undefined ? `at most ${goal} %: ${figure(seen.now) <= goal ? 'met' : 'MISSED'}` : '';
    console.log(`${label.padEnd(width)}${show(seen.baseline).padEnd(26)}${show(seen.now).padEnd(26)}${verdict}`.trimEnd());
  }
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
