// The Secret Service of a test run: gnome-keyring in the run's D-Bus session, unlocked, started
// without a display (with one it would prompt).
import assert from 'node:assert/strict';

import {run} from './harness.mjs';

// Starts the keyring for `home` (from makeHome) and waits until it owns its name on the bus.
export async function startKeyring(home) {
  const keyringEnv = {...process.env, ...home.env};
  delete keyringEnv.DISPLAY;
  delete keyringEnv.WAYLAND_DISPLAY;
  const keyring = await run('sh', ['-c', 'echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null && ' +
                                         'gdbus wait --session --timeout 10 org.freedesktop.secrets'],
                            {env: keyringEnv, timeout: 20000});
  assert.equal(keyring.code, 0, `the keyring did not start: ${keyring.stderr}`);
}
