// The processes of a tree, read from /proc: pid -> { key, ticks } for
// root and every descendant, where ticks is the CPU (user + system, in
// clock ticks) the process has used so far, and key tells a pid used
// again apart (the pid with its start time).
import fs from 'node:fs';

export function processTree(root) {
  const children = new Map();
  const info = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    let s;
    try { s = fs.readFileSync(`/proc/${d}/stat`, 'utf8'); } catch (e) { continue; }
    const f = s.slice(s.lastIndexOf(')') + 2).split(' ');
    const ppid = Number(f[1]);
    info.set(Number(d), { key: `${d}:${f[19]}`, ticks: Number(f[11]) + Number(f[12]) });
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(d));
  }
  const out = new Map();
  const todo = [root];
  while (todo.length) {
    const p = todo.pop();
    if (info.has(p)) out.set(p, info.get(p));
    todo.push(...(children.get(p) || []));
  }
  return out;
}
