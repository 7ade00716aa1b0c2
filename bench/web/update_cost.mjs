// Cost of one `update` of an install-screen card (progress bar, status, button row) in Chromium,
// as the installer redraws it during a download: median and 95th percentile over 500 updates.
//
//   node bench/web/update_cost.mjs        (or: cmake --build <build> --target bench_web)
//
// Two figures per run: the update call alone (build, swap, continuity work, and the style pass
// that reading the new tree's animations needs) and the update followed by the layout it causes
// (read back through offsetHeight). Wall-clock times suffer on a busy machine, so the renderer
// main thread's CPU time per update (from the DevTools performance metrics) is printed as well.
import { loadavg } from 'node:os';
import { startServer, shippedIconFiles } from '../../tests/web/support/server.mjs';
import { launchBrowser, openPage } from '../../tests/web/support/browser.mjs';

const UPDATES = 500;
const WARMUP = 50;

const PAGE = `<!doctype html><html lang="en" data-theme="dark"><head><meta charset="utf-8">
<title>update cost</title><link rel="stylesheet" href="marovane-ui.css"></head>
<body><div id="installer"></div><script src="bench-catalog.js"></script>
<script src="marovane-ui.js"></script></body></html>`;
const CATALOG = `window.MAROVANE_LUCIDE_ICONS = ['shield-check', 'x', 'arrow-left', 'loader-circle', 'package',
  'folder-open', 'download', 'refresh-cw', 'triangle-alert', 'circle-check', 'rocket', 'copy'];`;

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

const server = await startServer({ files: { ...shippedIconFiles(), 'bench.html': PAGE, 'bench-catalog.js': CATALOG } });
const browser = await launchBrowser();
try {
  const page = await openPage(browser, server.urlOf('bench.html'), { viewport: { width: 560, height: 420 } });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const threadTime = async () =>
    (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ThreadTime').value;
  const cpuBefore = await threadTime();
  const runs = await page.evaluate(
    async ([updates, warmup]) => {
      const ui = window.MarovaneUI;
      const shell = ui.mount('#installer', {
        component: 'mv-app',
        props: { layout: 'window', theme: 'dark', locale: 'en', background: 'gallery-ink-wave' },
        children: [{ component: 'mv-card', props: { id: 'installer-host', framed: false } }],
      });
      const slot = shell.root.querySelector('#installer-host');
      const card = (pct) => ({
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
              description: `${(pct * 3.1).toFixed(1)} MB of 310.0 MB · 12.4 MB/s · less than a minute left`,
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
      });
      const inst = ui.mount(slot, card(0));
      const measure = (withLayout) => {
        const times = [];
        for (let i = 0; i < warmup + updates; i++) {
          const t0 = performance.now();
          inst.update(card((i % 100) + 0.5));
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
  const cpuPerUpdate = ((await threadTime()) - cpuBefore) * 1000 / (2 * (UPDATES + WARMUP));
  console.log(`update cost of an install-screen card, ${UPDATES} updates (Chromium ${browser.version()})`);
  for (const [name, times] of Object.entries(runs)) {
    const sorted = [...times].sort((a, b) => a - b);
    const median = percentile(sorted, 50);
    const p95 = percentile(sorted, 95);
    const label = name === 'update' ? 'update() alone          ' : 'update() + style/layout ';
    console.log(
      `${label} median ${median.toFixed(3)} ms  p95 ${p95.toFixed(3)} ms  ` +
        `(5 redraws/s at the median: ${((median * 5) / 10).toFixed(2)} % of one core)`,
    );
  }
  console.log(
    `renderer main-thread CPU per update, layout included: ${cpuPerUpdate.toFixed(3)} ms ` +
      `(load average ${loadavg()[0].toFixed(1)})`,
  );
  if (page.problems.length) console.log(`page problems: ${page.problems.join('; ')}`);
} finally {
  await browser.close();
  await server.close();
}
