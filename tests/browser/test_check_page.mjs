// The page check passes a self-contained page with a plotted figure and
// fails each kind of page a reader could not trust: one that reaches for the
// network or another file, one whose figure holds no data, one that is blank,
// one that needs a script to show anything.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const checker = join(dirname(fileURLToPath(import.meta.url)), 'check-page.mjs');
const dir = mkdtempSync(join(tmpdir(), 'torvale-check-page-'));
process.on('exit', () => rmSync(dir, { recursive: true, force: true }));

const curve = Array.from({ length: 60 }, (_, i) => `${20 + 6 * i},${150 - 100 * Math.sin(i / 9)}`).join(' ');
const figure = (points) =>
  `<svg width="420" height="200" viewBox="0 0 420 200"><title>A curve</title>` +
  `<rect x="0" y="0" width="420" height="200" fill="white" stroke="black"/>` +
  `<polyline points="${points}" fill="none" stroke="#1f77b4" stroke-width="3"/></svg>`;
const page = (body) => `<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title></head><body>${body}</body></html>`;

function check(name, html, extra = []) {
  const file = join(dir, `${name}.html`);
  writeFileSync(file, html);
  try {
    const out = execFileSync('node', [checker, file, ...extra], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    return { status: 0, report: JSON.parse(out), stderr: '' };
  } catch (err) {
    return { status: err.status, report: err.stdout ? JSON.parse(err.stdout) : null, stderr: err.stderr };
  }
}

test('a self-contained page with a plotted figure passes and its screenshot is written', () => {
  const shot = join(dir, 'good.png');
  const r = check('good', page(`<h1>Report</h1><p>Some text.</p>${figure(curve)}`), ['--screenshot', shot, '--figures', '1']);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.report.figures.length, 1);
  assert.equal(r.report.figures[0].longest, 60);
  assert.equal(r.report.figures[0].title, 'A curve');
  assert.deepEqual(readFileSync(shot).subarray(1, 4).toString(), 'PNG');
});

test('an element of the page is screenshot on its own', () => {
  const shot = join(dir, 'element.png');
  const r = check('element', page(`<h1>Report</h1><figure id="f">${figure(curve)}</figure>`),
    ['--element', '#f', '--element-screenshot', shot]);
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(readFileSync(shot).subarray(1, 4).toString(), 'PNG');
});

const failing = [
  ['network', page(`${figure(curve)}<img src="http://127.0.0.1:9/x.png">`), /requests beyond the page: http:\/\/127\.0\.0\.1:9\/x\.png/],
  ['other-file', page(`<link rel="stylesheet" href="style.css">${figure(curve)}`), /requests beyond the page: file:.*style\.css/],
  ['empty-figure', page(`<p>Text.</p>${figure('20,20 400,20')}`), /A curve: plots 2 points/],
  ['frame-only', page(`<svg width="420" height="200"><title>Frame</title><path d="M10,10 ${curve.split(' ').map((p) => 'L' + p).join(' ')} Z"/></svg>`),
    /Frame: plots 0 points/],
  ['too-few-figures', page(figure(curve)), /1 figures, expected at least 2/, ['--figures', '2']],
  ['blank', page(''), /blank screenshot/],
  ['no-such-element', page(figure(curve)), /no element matches #nowhere/, ['--element', '#nowhere', '--element-screenshot', join(dir, 'x.png')]],
  ['script-drawn', page(`<div id="d"></div><script>document.getElementById('d').innerHTML = '${figure(curve)}';</script>`),
    /0 figures, expected at least 1/, ['--figures', '1']],
];
for (const [name, html, message, extra] of failing) {
  test(`a page fails the check: ${name}`, () => {
    const r = check(name, html, extra);
    assert.equal(r.status, 1);
    assert.match(r.stderr, message);
  });
}
