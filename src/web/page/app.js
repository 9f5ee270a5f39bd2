// The node's web page: every view is a table of the node's --json events,
// fetched from /api/... or pushed each second over /ws. No framework, no
// inline script; texts in Japanese unless the page is served in English.
'use strict';

const TEXTS = {
  ja: {
    logout: 'ログアウト',
    tabNodes: 'ノード', tabSearch: '検索', tabTransfers: '転送', tabShares: '共有', tabSettings: '設定',
    registered: '登録ノード', connected: '接続ノード', fetched: '取得リスト', host: 'ホスト', port: 'ポート',
    nickname: 'ニックネーム', add: '追加', node: 'ノード', connection: '接続', message: 'メッセージ',
    edit: '編集', del: '削除', fetch: 'リスト取得', register: '登録', clearClosed: '切断済みをクリア',
    listenOn: '接続待ち開始', listenOff: '接続待ち停止', listening: '接続待ち中', notListening: '接続待ちなし',
    keyword: 'キーワード', search: '検索', prev: '前へ', next: '次へ', file: 'ファイル', size: 'サイズ',
    path: 'パス', download: 'ダウンロード', upRequest: 'アップ依頼', hits: '件', downloads: 'ダウンロード',
    uploads: 'アップロード', clearDone: '終了分をクリア', state: '状態', progress: '進行', rate: '速度',
    left: '残り時間', disconnect: '切断', connect: '接続', rebuildDown: '再ダウン', rebuildUp: '再アップ依頼',
    start: '開始', folderPath: 'フォルダのパス', rescan: '再スキャン', folder: 'フォルダ', files: 'ファイル数',
    remove: '削除', port0: 'ポート0', uploadLines: 'アップ回線数', uploadSpeed: 'アップ速度',
    downloadLines: 'ダウン回線数', downloadSpeed: 'ダウン速度', save: '保存', browse: '閲覧',
    resumeAsk: '続きからダウンロードしますか？（キャンセルで新しく）', newHost: '新しいホスト',
    newPort: '新しいポート', portMapping: 'ルーターのポート転送 (on/off)', mapping: 'ポート転送',
    mappingOff: 'なし', mappingSeeking: '問い合わせ中'
  },
  en: {
    logout: 'Log out',
    tabNodes: 'Nodes', tabSearch: 'Search', tabTransfers: 'Transfers', tabShares: 'Shares', tabSettings: 'Settings',
    registered: 'Registered nodes', connected: 'Connected nodes', fetched: 'Fetched lists', host: 'host', port: 'port',
    nickname: 'Nickname', add: 'Add', node: 'Node', connection: 'Connection', message: 'Message',
    edit: 'Edit', del: 'Delete', fetch: 'Fetch lists', register: 'Register', clearClosed: 'Clear closed',
    listenOn: 'Start listening', listenOff: 'Stop listening', listening: 'listening', notListening: 'not listening',
    keyword: 'keyword', search: 'Search', prev: 'Previous', next: 'Next', file: 'File', size: 'Size',
    path: 'Path', download: 'Download', upRequest: 'Up request', hits: 'hits', downloads: 'Downloads',
    uploads: 'Uploads', clearDone: 'Clear finished', state: 'State', progress: 'Progress', rate: 'Rate',
    left: 'Time left', disconnect: 'Disconnect', connect: 'Connect', rebuildDown: 'Download again',
    rebuildUp: 'Up request again', start: 'Start', folderPath: 'folder path', rescan: 'Rescan', folder: 'Folder',
    files: 'Files', remove: 'Remove', port0: 'Port 0', uploadLines: 'Upload lines', uploadSpeed: 'Upload speed',
    downloadLines: 'Download lines', downloadSpeed: 'Download speed', save: 'Save', browse: 'Browse',
    resumeAsk: 'Continue the unfinished file? (Cancel: start a new one)', newHost: 'New host', newPort: 'New port',
    portMapping: 'Router port mapping (on/off)', mapping: 'port mapping', mappingOff: 'none',
    mappingSeeking: 'asking the gateway'
  }
};
const LANG = document.documentElement.lang === 'en' ? 'en' : 'ja';
const T = (key) => TEXTS[LANG][key] || key;
const PAGE = 100;
const search = { q: '', sort: '', desc: false, offset: 0, total: 0 };
let listening = false;

function $(selector) { return document.querySelector(selector); }

function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs || {})) {
    if (key === 'class') node.className = value;
    else if (key === 'on') node.addEventListener('click', value);
    else node.setAttribute(key, value);
  }
  for (const child of children) node.append(child instanceof Node ? child : String(child));
  return node;
}

function showMessages(events) {
  for (const e of events) {
    if (typeof e.text === 'string' && e.text !== '' && e.event !== 'end') {
      const box = el('div', { class: 'message', 'data-event': e.event }, e.text);
      $('#messages').prepend(box);
      setTimeout(() => box.remove(), 8000);
    }
  }
}

async function call(path, body) {
  const options = body === undefined ? {} : {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body)
  };
  const answer = await fetch(path, Object.assign({ credentials: 'same-origin' }, options));
  if (answer.status === 401) { window.location.assign('/login'); return []; }
  const data = await answer.json().catch(() => ({ events: [] }));
  return data.events || [];
}

async function command(line) {
  const events = await call('/api/command', { line });
  showMessages(events);
  refresh();
  return events;
}

function rows(events, name) { return events.filter((e) => e.event === name); }

function fill(table, list, cells) {
  const body = $(table + ' tbody');
  body.replaceChildren(...list.map((e) => el('tr', { 'data-index': e.index }, ...cells(e).map((c) =>
    c instanceof Node && c.tagName === 'TD' ? c : el('td', {}, c)))));
}

function stateClass(state) {
  if (state === '完成') return 'state-complete';
  if (state === '未完成') return 'state-incomplete';
  if (state === '接続中' || state === '接続' || state === '順番待') return 'state-busy';
  if (state === '転送中' || state === 'アップロード') return 'state-transferring';
  if (state === '登録済') return 'state-registered';
  return '';
}

function bar(percent) {
  const p = Math.max(0, Math.min(100, Number(percent) || 0));
  const fillBar = el('div'); fillBar.style.width = p + '%';
  return el('div', { class: 'bar', role: 'progressbar', 'aria-valuenow': p }, fillBar, el('span', {}, p + ' %'));
}

function timeLeft(seconds) {
  if (!seconds) return '';
  const h = Math.floor(seconds / 3600), m = Math.floor(seconds / 60) % 60, s = seconds % 60;
  return `${h}:${String(m).padStart(2, '0')}:${String(s).padStart(2, '0')}`;
}

function transferTable(table, list, kind) {
  fill(table, list, (e) => {
    const buttons = el('td', {});
    buttons.append(el('button', { on: () => command(`disconnect ${kind} ${e.index}`) }, T('disconnect')));
    if (kind === 'download') {
      buttons.append(el('button', { on: () => command(`connect ${e.index}`) }, T('connect')));
      buttons.append(el('button', { on: () => command(`rebuild ${e.index} down`) }, T('rebuildDown')));
      buttons.append(el('button', { on: () => command(`rebuild ${e.index} up`) }, T('rebuildUp')));
    } else {
      buttons.append(el('button', { on: () => command(`start-upload ${e.index}`) }, T('start')));
    }
    return [e.index, el('td', { class: 'name' }, e.file), el('td', { class: stateClass(e.state) }, e.state),
      el('td', {}, bar(e.percent)), `${e['rate-kbps']}K`, timeLeft(e['seconds-left']), e.peer, e.message, buttons];
  });
}

function showStatus(events) {
  const status = rows(events, 'status')[0];
  if (!status) return;
  $('#status-port').textContent = status.port;
  // What the home gateway forwards: the address to give to other homes.
  const mapping = status.mapping === 'mapped' ? `${status.address}:${status['external-port']} (${status.method})`
    : status.mapping === 'failed' ? status.reason
      : status.mapping === 'seeking' ? T('mappingSeeking') : T('mappingOff');
  $('#status-mapping').textContent = `${T('mapping')}: ${mapping}`;
  $('#status-mapping').title = status.warning || '';
  $('#status-dl').textContent = status.download;
  $('#status-ul').textContent = status.upload;
  listening = status.listening === 1;
  $('#status-listen').textContent = listening ? T('listening') : T('notListening');
  $('#listen-toggle').textContent = listening ? T('listenOff') : T('listenOn');
}

function showLive(events) {
  showStatus(events);
  transferTable('#download-table', rows(events, 'download'), 'download');
  transferTable('#upload-table', rows(events, 'upload'), 'upload');
}

function nodeButtons(e, registered) {
  const td = el('td', {});
  if (registered) {
    td.append(el('button', { on: () => command(`lists ${e.index}`) }, T('fetch')));
    td.append(el('button', { on: () => {
      const host = prompt(T('newHost')); if (!host) return;
      const port = prompt(T('newPort')); if (!port) return;
      command(`edit-node ${e.index} ${host} ${port}`);
    } }, T('edit')));
    td.append(el('button', { on: () => command(`delete-node ${e.index}`) }, T('del')));
  } else {
    td.append(el('button', { on: () => command(`lists-connected ${e.index}`) }, T('fetch')));
    td.append(el('button', { on: () => command(`register ${e.index}`) }, T('register')));
  }
  return td;
}

async function refresh() {
  const [status, nodes, connected, fetched, shares, settings] = await Promise.all(
    ['status', 'nodes', 'connected', 'fetched', 'shares', 'settings'].map((t) => call('/api/' + t)));
  showStatus(status);
  const nodeRows = (events) => events.filter((e) => e.event !== 'end' && e.node !== undefined);
  fill('#node-table', nodeRows(nodes), (e) => [e.index, e.node, e.connection, e.message, nodeButtons(e, true)]);
  fill('#connected-table', nodeRows(connected), (e) => [e.index, e.node, e.connection, e.message, nodeButtons(e, false)]);
  fill('#fetched-table', fetched.filter((e) => e.event !== 'end'), (e) => [e.index, e.file,
    el('td', { class: stateClass(e.state) }, e.state), el('td', {}, bar(e.percent)), e.peer,
    el('td', {}, el('button', { on: () => browse(e.peer) }, T('browse')))]);
  fill('#share-table', rows(shares, 'share'), (e) => [e.index, e.folder, e.files,
    el('td', {}, el('button', { on: () => command(`unshare ${e.index}`) }, T('remove')))]);
  const s = rows(settings, 'settings')[0];
  if (s && !$('#settings-form').contains(document.activeElement)) {
    for (const input of $('#settings-form').querySelectorAll('input')) {
      input.value = s[input.name] ?? '';
      input.defaultValue = input.value; // only fields changed since are sent
    }
  }
}

function browse(peer) {
  const host = String(peer || '').split(' ')[0];
  $('#search-form [name=q]').value = '$$$' + host;
  runSearch(0);
  showTab('search');
}

async function runSearch(offset) {
  search.q = $('#search-form [name=q]').value;
  search.offset = Math.max(0, offset);
  const params = new URLSearchParams({ q: search.q, sort: search.sort, desc: search.desc ? '1' : '0',
    offset: search.offset, count: PAGE });
  const events = await call('/api/search?' + params.toString());
  const end = events.find((e) => e.event === 'end');
  search.total = end ? end.hits : 0;
  $('#hits').textContent = `${search.total} ${T('hits')}`;
  $('#page').textContent = search.total ? `${search.offset + 1}-${Math.min(search.total, search.offset + PAGE)}` : '';
  fill('#result-table', rows(events, 'result'), (e) => [e.index + 1, el('td', { class: 'name' }, e.file), e.size, e.path, e.node,
    el('td', {}, el('button', { class: 'download', on: () => download(e.index, 'down') }, T('download')),
      el('button', { on: () => download(e.index, 'up') }, T('upRequest')))]);
}

async function download(index, mode) {
  let events = await call('/api/download', { index, mode, choice: 'ask' });
  if (events.some((e) => e.event === 'resume-choice-needed')) {
    const choice = confirm(T('resumeAsk')) ? 'resume' : 'new';
    events = await call('/api/download', { index, mode, choice });
  }
  showMessages(events);
}

// Ends this browser's session on the node (the node clears the cookie), then
// shows the login page.
async function logout() {
  await fetch('/logout', { method: 'POST', credentials: 'same-origin' }).catch(() => {});
  window.location.assign('/login');
}

function showTab(name) {
  for (const s of document.querySelectorAll('main section')) s.classList.toggle('active', s.id === name);
  for (const b of document.querySelectorAll('nav button')) b.classList.toggle('active', b.dataset.tab === name);
}

function live() {
  const socket = new WebSocket(`ws://${location.host}/ws`);
  socket.addEventListener('open', () => $('#live').classList.remove('off'));
  socket.addEventListener('message', (m) => showLive(JSON.parse(m.data).events || []));
  socket.addEventListener('close', () => {
    $('#live').classList.add('off');
    setTimeout(live, 3000);
  });
}

function start() {
  for (const node of document.querySelectorAll('[data-t]')) node.textContent = T(node.dataset.t);
  for (const node of document.querySelectorAll('[data-ph]')) node.placeholder = T(node.dataset.ph);
  for (const b of document.querySelectorAll('nav button')) b.addEventListener('click', () => showTab(b.dataset.tab));
  $('#logout').addEventListener('click', logout);
  $('#add-node').addEventListener('submit', (ev) => {
    ev.preventDefault();
    const f = ev.target.elements;
    command(`add-node ${f.host.value.trim()} ${f.port.value} ${f.nickname.value}`.trim());
    ev.target.reset();
  });
  $('#listen-toggle').addEventListener('click', () => command(`listen ${listening ? 'off' : 'on'}`));
  $('#clear-connected').addEventListener('click', () => command('clear-connected'));
  $('#clear-downloads').addEventListener('click', () => command('clear downloads'));
  $('#clear-uploads').addEventListener('click', () => command('clear uploads'));
  $('#search-form').addEventListener('submit', (ev) => { ev.preventDefault(); runSearch(0); });
  $('#prev').addEventListener('click', () => runSearch(search.offset - PAGE));
  $('#next').addEventListener('click', () => { if (search.offset + PAGE < search.total) runSearch(search.offset + PAGE); });
  for (const th of document.querySelectorAll('th[data-sort]')) {
    th.addEventListener('click', () => {
      search.desc = search.sort === th.dataset.sort ? !search.desc : false;
      search.sort = th.dataset.sort;
      runSearch(0);
    });
  }
  $('#share-form').addEventListener('submit', (ev) => {
    ev.preventDefault();
    command(`share ${ev.target.elements.path.value}`);
    ev.target.reset();
  });
  $('#rescan').addEventListener('click', () => command('rebuild-share'));
  $('#settings-form').addEventListener('submit', async (ev) => {
    ev.preventDefault();
    for (const input of ev.target.querySelectorAll('input')) {
      if (input.value !== input.defaultValue) await command(`set ${input.name} ${input.value}`);
    }
    refresh();
  });
  showTab('nodes');
  refresh();
  setInterval(refresh, 5000);
  live();
}

start();
