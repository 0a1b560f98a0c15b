// A minimal table reader through chrome-remote-interface, for
// tools/idle-cpu.sh to measure beside the program: it makes the reader's
// calls the way the program made them before it installed its reading
// function. It lists the pages every second tick, sends the whole
// scene-reading script with Runtime.evaluate to every table page once a
// second, and to the page that reported keyboard focus every 250 ms.
//
//   node cdp-idle-reader.js --port N
'use strict';

const fs = require('fs');
const path = require('path');
const CDP = require('chrome-remote-interface');

const port = Number(process.argv[process.argv.indexOf('--port') + 1]);
const script = fs.readFileSync(path.join(__dirname, '..', 'src', 'reader', 'scene-script.js'), 'utf8').trim();
// The script read once, as the program's sceneReadingExpression() builds it.
const expression = '(' + script + '\n)(true)';
const params = { expression, returnByValue: true, awaitPromise: true };

const sessions = new Map(); // target id -> { client, busy, focused }

function isTablePage(target) {
  const url = target.url.toLowerCase();
  return target.type === 'page' && url.includes('clubwpt') &&
    !['dialog/index.html', 'update/index.html', 'sentry-screen-picker', 'downloading/index.html']
      .some((part) => url.includes(part));
}

async function refresh() {
  let targets;
  try {
    targets = (await CDP.List({ host: '127.0.0.1', port })).filter(isTablePage);
  } catch (error) {
    return;
  }
  const ids = new Set(targets.map((t) => t.id));
  for (const [id, session] of sessions) {
    if (!ids.has(id)) {
      sessions.delete(id);
      if (session.client) session.client.close().catch(() => {});
    }
  }
  for (const target of targets) {
    if (sessions.has(target.id)) continue;
    const session = { client: null, busy: false, focused: false, room: new URL(target.url).searchParams.get('room_id') };
    sessions.set(target.id, session);
    CDP({ host: '127.0.0.1', port, target: target.id })
      .then((client) => { session.client = client; })
      .catch(() => sessions.delete(target.id));
  }
}

async function read(session) {
  if (!session.client || session.busy) return;
  session.busy = true;
  try {
    const reply = await session.client.Runtime.evaluate(params);
    const value = reply.result && reply.result.value;
    session.focused = Boolean(value && value.hasFocus && session.room);
  } catch (error) {
    // Skipped this time, as the program skips a failed reading.
  } finally {
    session.busy = false;
  }
}

let step = 0;
async function loop() {
  for (;;) {
    const began = Date.now();
    if (step % 4 === 0) {
      if (step % 8 === 0) await refresh();
      await Promise.all([...sessions.values()].map(read));
    } else {
      await Promise.all([...sessions.values()].filter((s) => s.focused).map(read));
    }
    step += 1;
    await new Promise((resolve) => setTimeout(resolve, Math.max(0, 250 - (Date.now() - began))));
  }
}

loop();
