// The page's files (web/) as a git revision has them, unpacked into a fresh temporary folder, so
// that a bench can put an earlier page next to the working tree's in one run.
//
//   const old = await webOfRevision('main');   // old.dir -> '/tmp/marovane-web-XXXX/web'
//   ...
//   await old.remove();
import { execFileSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { REPO_DIR } from '../../tests/web/support/server.mjs';

/** @param {string} revision */
export async function webOfRevision(revision) {
  const top = await mkdtemp(path.join(os.tmpdir(), 'marovane-web-'));
  const archive = execFileSync('/usr/bin/git', ['-C', REPO_DIR, 'archive', '--format=tar', revision, 'web'], {
    maxBuffer: 64 * 1024 * 1024,
  });
  execFileSync('/usr/bin/tar', ['-x', '-C', top], { input: archive });
  const commit = execFileSync('/usr/bin/git', ['-C', REPO_DIR, 'rev-parse', '--short', `${revision}^{commit}`], {
    encoding: 'utf8',
  }).trim();
  return { dir: path.join(top, 'web'), commit, remove: () => rm(top, { recursive: true, force: true }) };
}

/** The value of `--name=value` or `--name value` among the command's arguments, or `fallback`. */
export function option(name, fallback = '') {
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i++) {
    if (args[i] === `--${name}`) return args[i + 1] ?? fallback;
    if (args[i].startsWith(`--${name}=`)) return args[i].slice(name.length + 3);
  }
  return fallback;
}
