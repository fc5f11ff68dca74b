// The maker's form: every value a greeting file holds, as fields in
// groups, the greeting the maker starts from, and the greeting file
// written from the fields.
'use strict';

// One field a line; `part` is the picture of the show the field belongs to,
// which the preview shows while the field is being edited.
const zedFieldGroups = [
  { legend: 'Who it is for', fields: [
    { key: 'name', label: 'Name', part: 'logo', hint: 'The name in metal letters under the light: a to z, spaces, - and \', up to 12.' },
    { key: 'nickname', label: 'Nickname', part: 'cake', hint: 'What the cake calls them ({nickname}): letters, spaces, - and \', up to 12.' },
    { key: 'date', label: 'Date', part: 'date', hint: 'The day, as {date} in the texts: up to 16 letters, digits and . , \' ! ? - : / ;' },
  ] },
  { legend: 'The two announcements', fields: [
    { key: 'date_line', label: 'First announcement', part: 'date', hint: 'Up to 24 characters, as the date.' },
    { key: 'announcement', label: 'Second announcement', part: 'announcement', hint: 'Up to 24 characters, as the date.' },
  ] },
  { legend: 'The cake', fields: [
    { key: 'cake[0]', label: 'Cake, first line', part: 'cake', hint: 'Up to 12 letters, spaces, - and \'.' },
    { key: 'cake[1]', label: 'Cake, second line', part: 'cake' },
  ] },
  { legend: 'Opening lines', note: 'They glow in one after the other, up to 38 characters each; the letters A to Z are drawn.',
    fields: [0, 1, 2, 3].map((i) => ({ key: `opening[${i}]`, label: `Opening line ${i + 1}`, part: 'opening' })) },
  { legend: 'Credits', note: 'Eleven lines over the backdrop, up to 38 characters each.',
    fields: [...Array(11).keys()].map((i) => ({ key: `credits[${i}]`, label: `Credits line ${i + 1}`, part: 'credits' })) },
  { legend: 'Closing message', fields: [
    { key: 'closing', label: 'Closing message', part: 'closing', multiline: true,
      hint: 'Printed on the text screen at the end: up to 20 lines of up to 79 characters.' },
  ] },
];

// Where the maker starts: an English greeting for someone called Alexandra.
const zedStartGreeting = {
  name: 'alexandra',
  nickname: 'Alexandra',
  date: 'MAY 3',
  date_line: 'ON {date} IT IS ...',
  announcement: '{NAME}\'S BIRTHDAY!',
  cake: ['HAPPY', 'Birthday'],
  opening: ['THIS LITTLE THING SOME CALL', 'AN INTRO HAS NO AMBITION', 'ITS ONLY AIM IS', 'TO LET YOU KNOW THAT...']
    .map((text) => ({ text })),
  credits: ['MADE WITH LOVE', 'FOR {NAME}', '', '', '', 'GREETINGS FLY TO', 'EVERYONE WHO', 'CAME TO THE PARTY',
    '', '', '        AND ALL OTHERS'].map((text) => ({ text })),
  closing: ['There, the message got through :*)', 'Happy birthday {Name}!', '   Big hugs, and see you next year!'],
  music: '',
};

// A TOML basic string.
function zedQuoted(s) {
  let out = '"';
  for (const c of s) {
    const code = c.codePointAt(0);
    if (c === '"' || c === '\\') out += `\\${c}`;
    else if (c === '\n') out += '\\n';
    else if (c === '\t') out += '\\t';
    else if (code < 0x20 || code === 0x7f) out += `\\u${code.toString(16).toUpperCase().padStart(4, '0')}`;
    else out += c;
  }
  return `${out}"`;
}

// The greeting file of a greeting value, and the line of each field's
// value in it (so that a message located in the file finds its field).
function zedGreetingFile(g) {
  const lines = [];
  const lineOf = {};
  const put = (key, text) => { lines.push(text); if (key) lineOf[key] = lines.length; };
  const line = (l) => {
    if (l.x === undefined && l.y === undefined) return zedQuoted(l.text);
    let s = `{ text = ${zedQuoted(l.text)}`;
    if (l.x !== undefined) s += `, x = ${l.x}`;
    if (l.y !== undefined) s += `, y = ${l.y}`;
    return `${s} }`;
  };
  for (const k of ['name', 'nickname', 'date', 'date_line', 'announcement']) put(k, `${k} = ${zedQuoted(g[k])}`);
  put('cake[0]', `cake = [${zedQuoted(g.cake[0])}, ${zedQuoted(g.cake[1])}]`);
  lineOf['cake[1]'] = lineOf['cake[0]'];
  put('music', `music = ${zedQuoted(g.music || '')}`);
  for (const list of ['opening', 'credits', 'closing']) {
    put(list, `${list} = [`);
    g[list].forEach((l, i) => put(`${list}[${i}]`, `  ${list === 'closing' ? zedQuoted(l) : line(l)},`));
    put(null, ']');
  }
  return { text: `${lines.join('\n')}\n`, lineOf };
}

// The field a key of a greeting names ("credits[2].x" is the credits'
// third line; every line of the closing message is the one field).
function zedFieldOfKey(key) {
  const k = key.replace(/\.(text|x|y)$/, '');
  return k.startsWith('closing') ? 'closing' : k;
}
