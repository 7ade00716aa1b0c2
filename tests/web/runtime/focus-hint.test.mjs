// Pointer-versus-keyboard focus and the hover hint that replaces the system tooltip.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useFixture } from './harness.mjs';

const fixture = useFixture();

const FORM = {
  component: 'mv-app',
  props: { layout: 'window', theme: 'dark' },
  children: [
    {
      component: 'mv-card',
      children: [
        { component: 'mv-btn', props: { id: 'one', message: 'One' } },
        { component: 'mv-btn', props: { id: 'two', message: 'Two' } },
        { component: 'mv-input', props: { id: 'text' } },
      ],
    },
  ],
};

test('focus from a pointer is marked; the keyboard clears the mark', async () => {
  const page = await fixture.open();
  await page.evaluate((config) => MarovaneUI.mount('#host', config), FORM);
  const marks = () => page.evaluate(() => ['one', 'two', 'text'].map((id) => document.getElementById(id).getAttribute('data-mv-pointer-focus')));
  await page.click('#one');
  assert.deepEqual(await marks(), ['true', null, null]);
  await page.keyboard.press('Shift'); // a modifier alone keeps pointer mode
  assert.deepEqual(await marks(), ['true', null, null]);
  await page.keyboard.press('Tab');
  assert.deepEqual(await marks(), [null, null, null]);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'two');
  await page.click('#text'); // takes typing: keeps its ring
  assert.deepEqual(await marks(), [null, null, null]);
  await page.click('#two');
  await page.click('#one');
  assert.deepEqual(await marks(), ['true', null, null], 'blur drops the mark');
});

test('a title becomes a hover hint shown above the element after 250 ms', async () => {
  const page = await fixture.open({ bare: true });
  await page.evaluate((config) => {
    // Times measured in the page: when the pointer came over a target, when a hint opened.
    window.times = [];
    document.addEventListener('pointerover', (e) => {
      const target = e.target.closest('#one, #bare');
      if (target) window.times.push([`over ${target.id}`, performance.now()]);
    }, true);
    // beforetoggle fires inside showPopover itself, so it times the opening exactly.
    document.addEventListener('beforetoggle', (e) => window.times.push([`${e.newState} hint`, performance.now()]), true);
    MarovaneUI.mount('#host', config);
    document.getElementById('one').title = 'First button';
    const icon = document.createElement('span');
    icon.id = 'bare';
    icon.title = 'Only a hint names me';
    icon.style.cssText = 'display:inline-block;width:20px;height:20px';
    document.querySelector('.mv-card').appendChild(icon);
  }, FORM);
  // The page clock stands still between the moves; the test moves it on.
  await page.clock.install({ time: 0 });
  await page.clock.pauseAt(1000);
  const box = await page.locator('#one').boundingBox();
  const openAt = async (target, ms) => {
    await page.clock.runFor(ms);
    await page.waitForSelector('.mv-hint:popover-open', { timeout: 3000 });
    return page.evaluate((name) => {
      const over = window.times.findLast(([what]) => what === `over ${name}`)[1];
      return window.times.find(([what, at]) => what === 'open hint' && at >= over)[1] - over;
    }, target);
  };
  await page.mouse.move(box.x + 5, box.y + 60 + box.height);
  await page.mouse.move(box.x + 10, box.y + box.height / 2, { steps: 3 });
  const waited = await openAt('one', 250);
  const facts = await page.evaluate(() => {
    const hint = document.querySelector('.mv-hint');
    const one = document.getElementById('one');
    const a = hint.getBoundingClientRect();
    const b = one.getBoundingClientRect();
    return {
      title: one.getAttribute('title'),
      data: one.getAttribute('data-mv-hint'),
      description: one.getAttribute('aria-description'),
      hint: [hint.className, hint.getAttribute('role'), hint.textContent, hint.parentElement.classList.contains('mv-app')],
      placed: a.bottom <= b.top - 7.5 || a.top >= b.bottom + 7.5,
      inside: a.left >= 7.5 && a.right <= innerWidth - 7.5,
    };
  });
  assert.ok(waited >= 249, `opened after ${waited} ms`);
  assert.deepEqual(facts, {
    title: null,
    data: 'First button',
    description: null,
    hint: ['mv-tooltip mv-block mv-hint', 'tooltip', 'First button', true],
    placed: true,
    inside: true,
  });
  // Leaving closes it; the next hint within 400 ms opens at once.
  const bare = await page.locator('#bare').boundingBox();
  await page.mouse.move(bare.x + 10, bare.y + 10, { steps: 2 });
  const quick = await openAt('bare', 1);
  assert.ok(quick < 150, `reopened after ${quick} ms`);
  assert.equal(await page.textContent('.mv-hint'), 'Only a hint names me');
  assert.equal(await page.getAttribute('#bare', 'aria-description'), 'Only a hint names me');
  // Any key closes it.
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('.mv-hint:popover-open').count(), 0);
});
