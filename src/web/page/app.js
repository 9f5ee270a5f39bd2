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
    mappingOff: 'なし', mappingSeeking: '問い合わせ中',
    firstRun: 'はじめに', invite: '招待リンク', copy: 'コピー', copied: 'リンクをコピーしました',
    pasteLink: 'tovrel:// のリンクを貼り付け', openLink: '開く',
    hintNoNickname: 'ニックネームがありません: 設定 でニックネームを付けると、相手にわかりやすくなります',
    hintNoSharedFolder: '共有フォルダがありません: 共有 でフォルダを追加すると、相手がファイルを見つけられます',
    hintNotListening: '接続待ちしていません: ノード の「接続待ち開始」で、相手がこのノードにつなげるようになります',
    reachLocal: 'このリンクは同じネットワークの中でしか使えません',
    reachMachine: 'このリンクはこのコンピュータの中でしか使えません',
    noLink: 'ポート0のノードにはリンクがありません',
    nearby: '近くのノード', address: 'アドレス', portColumn: 'ポート',
    nearbyNone: '同じネットワークにはまだノードが見つかっていません',
    nearbyUnavailable: '近くのノードは見つけられません (avahi-daemon に届きません)',
    announce: 'このノードを近くのノードに知らせる (on/off)',
    downloadCap: 'ダウンの上限 (バイト/秒, 0で上限なし)', uploadCap: 'アップの上限 (バイト/秒, 0で上限なし)',
    altDownloadCap: '代替のダウンの上限 (バイト/秒)', altUploadCap: '代替のアップの上限 (バイト/秒)',
    capSchedule: '代替の上限を予定で使う (on/off)', capDays: '曜日 (all / sun,mon,tue,wed,thu,fri,sat)',
    downloadFolder: 'フォルダをダウンロード', folderDownloads: 'フォルダのダウンロード',
    folderComplete: '完了', folderRunning: '途中',
    capFrom: '開始 (HH:MM)', capTo: '終了 (HH:MM, 開始より前なら翌日まで)',
    watchShares: '共有フォルダの変更を見張る (on/off)',
    wishes: '欲しいもの', wishWords: '探す言葉 (-言葉 で除く)', wishAuto: '自動ダウンロード',
    wishFound: '見つかったもの', wishQueued: 'ダウンロードを始めました',
    wishRefresh: '登録ノードのリストを取得する間隔 (分, 0: しない, 10以上)',
    wishFoundNote: (e) => `欲しいもの「${e.keyword}」: ${e.file} が見つかりました`,
    rescanMinutes: '見張れないときの読み込み間隔 (分)',
    watchLimit: (m) => `共有フォルダの変更を見張れません: システムの上限 (fs.inotify.max_user_watches) に達しました。${m}分ごとに読み込み直します。すぐに反映させるには管理者がこの値を上げてください`,
    watchUnavailable: (m) => `共有フォルダの変更を見張れません: システムの上限 (fs.inotify.max_user_instances) に達しました。${m}分ごとに読み込み直します`,
    askNode: (l) => `ノード「${l.nickname}」(${l.host}:${l.port}) を登録しますか?`,
    askFile: (l) => `ノード「${l.nickname}」(${l.host}:${l.port}) を登録し、リストを取得して「${l.file}」(${l.size} バイト) をダウンロードしますか?`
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
    mappingSeeking: 'asking the gateway',
    firstRun: 'Getting started', invite: 'Invitation link', copy: 'Copy', copied: 'The link was copied',
    pasteLink: 'paste a tovrel:// link', openLink: 'Open',
    hintNoNickname: 'No nickname: give this node one in Settings, so others know it',
    hintNoSharedFolder: 'No shared folder: add one under Shares, so others find files here',
    hintNotListening: 'Not listening: press "Start listening" under Nodes, so others can connect',
    reachLocal: 'Only machines of this network can use this link',
    reachMachine: 'Only this machine can use this link',
    noLink: 'A port-0 node has no link',
    nearby: 'Nearby nodes', address: 'Address', portColumn: 'Port',
    nearbyNone: 'No node has been found on this network yet',
    nearbyUnavailable: 'Nearby nodes cannot be found (avahi-daemon cannot be reached)',
    announce: 'Announce this node on the local network (on/off)',
    downloadCap: 'Download cap (bytes/s, 0: none)', uploadCap: 'Upload cap (bytes/s, 0: none)',
    altDownloadCap: 'Alternative download cap (bytes/s)', altUploadCap: 'Alternative upload cap (bytes/s)',
    capSchedule: 'Use the alternative caps by schedule (on/off)', capDays: 'Days (all / sun,mon,tue,wed,thu,fri,sat)',
    downloadFolder: 'Download folder', folderDownloads: 'Folder downloads',
    folderComplete: 'complete', folderRunning: 'in progress',
    capFrom: 'From (HH:MM)', capTo: 'To (HH:MM; before the start: the next day)',
    watchShares: 'Watch the shared folders for changes (on/off)',
    wishes: 'Wishes', wishWords: 'Words to look for (-word excludes)', wishAuto: 'Download by itself',
    wishFound: 'Found', wishQueued: 'Download started',
    wishRefresh: 'Minutes between fetching the registered nodes\' lists (0: never, 10 or more)',
    wishFoundNote: (e) => `Wish "${e.keyword}": found ${e.file}`,
    rescanMinutes: 'Minutes between readings when they cannot be watched',
    watchLimit: (m) => `Changes of the shared folders cannot be watched: the system's limit (fs.inotify.max_user_watches) is reached. The folders are read again every ${m} minutes; to see changes at once, have an administrator raise that setting`,
    watchUnavailable: (m) => `Changes of the shared folders cannot be watched: the system's limit (fs.inotify.max_user_instances) is reached. The folders are read again every ${m} minutes`,
    askNode: (l) => `Register the node "${l.nickname}" (${l.host}:${l.port})?`,
    askFile: (l) => `Register the node "${l.nickname}" (${l.host}:${l.port}), fetch its list and download "${l.file}" (${l.size} bytes)?`
  }
};
const LANG = document.documentElement.lang === 'en' ? 'en' : 'ja';
const T = (key, ...args) => {
  const text = TEXTS[LANG][key];
  return typeof text === 'function' ? text(...args) : (text || key);
};

// The page's own words for the codes the node sends with its rows and
// outcomes (state-code, error, fallback, connection, an outcome's event, a
// port mapping's failure), in each language. The node's text keys (state,
// message, text) are its console's Japanese words; the page shows its own.
const WORDS = {
  ja: {
    state: { preparing: '準備中', complete: '完成', incomplete: '未完成', connecting: '接続中', connected: '接続',
      waiting: '順番待', downloading: 'ダウンロード', 'downloading-many': '多重ダウンロード', uploading: 'アップロード',
      registered: '登録済' },
    error: { 1000: '接続失敗', 1001: 'ソケット作成失敗', 1002: 'ファイルが開きません', 1003: 'プロトコルがおかしい',
      1004: 'メッセージを送れません', 1005: '不正アクセスエラー', 1006: 'アップモードでの接続失敗',
      1007: '出力フォルダへの移動失敗', 1008: 'プロトコルバージョンが違います', 1010: '回線が満杯です',
      1011: '切断しました', 1012: '相手が切断しました', 1013: '回線速度が遅いので切断しました',
      1014: '相手側の応答が途絶えました', 10000: '相手側のエラーで回線が切断されました',
      10001: 'ディスクの空きがありません', other: 'その他' },
    fallback: ': アップ依頼で再試行',
    diskFull: (path) => `ディスクの空きがありません: ${path}`,
    connection: { open: '接続', closed: '未接続' },
    capPair: { usual: '通常の上限', alternative: '代替の上限' },
    outcome: {
      'resume-choice-needed': (e) => `${e.subject || ''}\nレジュームしますか?`,
      'node-port-zero': () => 'Port0なので追加できません',
      'connected-port-zero': (e) => `${e.subject || ''}\nポート0なので追加できません`,
      'peer-port-zero': () => 'ポート0です。アップ依頼モードを利用してください',
      'no-control-connection': () => '制御モードで接続されていません',
      'bad-file-name': () => '不正なファイル名なのでダウンロードできません',
      'listen-failed': (e) => 'サーバファイル待ち失敗' + listenReason(e),
      'restart-needed': () => 'ポート番号が変更されたので、再起動が必要です',
      'control-character': () => '制御文字は使えません',
      'bad-link': (e) => `リンクが正しくありません (${e.subject})`,
      'not-listed': (e) => `${e.subject || ''}\nこのファイルはノードのリストにありません`,
      'no-wish-words': () => '探す言葉 (2バイト以上) がありません',
      'wish-found': (e) => T('wishFoundNote', e),
      error: () => '入力が正しくありません',
      copied: () => 'リンクをコピーしました',
      'link-fetching': (e) => `リストを取得しています: ${e.host}:${e.port}`,
      'download-registered': (e) => `ダウンロードを登録しました: ${e.file}`,
      'folder-registered': (e) => `フォルダのダウンロードを登録しました: ${e.folder} (${e.files} ファイル)`
    },
    lowPort: '1024未満のポートは管理者の権限がないと使えません: 設定 > サーバ > ポート番号 で1023より大きいポートを選んでください',
    portInUse: (port) => `ポート${port}は他のプログラムが使っています`,
    noGateway: '応答したゲートウェイはありません',
    refused: (detail) => `ゲートウェイが拒否しました: ${detail}`,
    unreachable: 'ゲートウェイの外側のアドレスにはインターネットから届かないかもしれません'
  },
  en: {
    state: { preparing: 'Preparing', complete: 'Complete', incomplete: 'Incomplete', connecting: 'Connecting',
      connected: 'Connected', waiting: 'Queued', downloading: 'Downloading',
      'downloading-many': 'Downloading (multi-line)', uploading: 'Uploading', registered: 'Registered' },
    error: { 1000: 'Could not connect', 1001: 'Could not create a socket', 1002: 'Cannot open the file',
      1003: 'Protocol error', 1004: 'Cannot send a message', 1005: 'Access refused',
      1006: 'Could not connect in upload mode', 1007: 'Could not move to the output folder',
      1008: 'Different protocol version', 1010: 'All lines busy', 1011: 'Disconnected',
      1012: 'The peer disconnected', 1013: 'Disconnected: too slow', 1014: 'The peer stopped answering',
      10000: "Closed by an error on the peer's side", 10001: 'No space left on the disk', other: 'Other error' },
    fallback: ': retrying by up request',
    diskFull: (path) => `No space left on the disk: ${path}`,
    connection: { open: 'open', closed: 'closed' },
    capPair: { usual: 'usual caps', alternative: 'alternative caps' },
    outcome: {
      'resume-choice-needed': (e) => `${e.subject || ''}\nResume this download?`,
      'node-port-zero': () => 'A node on port 0 cannot be added',
      'connected-port-zero': (e) => `${e.subject || ''}\ncannot be added: it is on port 0`,
      'peer-port-zero': () => 'That node is on port 0. Use the "ask to upload" download.',
      'no-control-connection': () => 'Not connected in control mode',
      'bad-file-name': () => 'Cannot download: the file name is not valid',
      'listen-failed': (e) => 'Could not listen for connections' + listenReason(e),
      'restart-needed': () => 'The port has changed: restart Tovrel to use it',
      'control-character': () => 'Control characters cannot be used',
      'bad-link': (e) => `The link cannot be used (${e.subject})`,
      'not-listed': (e) => `${e.subject || ''}\nThe node's list does not hold this file`,
      'no-wish-words': () => 'A wish needs a word to look for (of 2 bytes or more)',
      'wish-found': (e) => T('wishFoundNote', e),
      error: (e) => e.text,
      copied: () => 'The link was copied',
      'link-fetching': (e) => `Fetching the list of ${e.host}:${e.port}`,
      'download-registered': (e) => `Download registered: ${e.file}`,
      'folder-registered': (e) => `Folder download registered: ${e.folder} (${e.files} files)`
    },
    lowPort: 'ports below 1024 need administrator rights: choose a port above 1023 in Settings > Server > Port',
    portInUse: (port) => `another program uses port ${port}`,
    noGateway: 'no gateway answered',
    refused: (detail) => `the gateway refused: ${detail}`,
    unreachable: "the gateway's outside address may not be reachable from the internet"
  }
};
const W = WORDS[LANG];
// The system's error numbers (Linux) the page has words for.
const EACCES = 13, EPERM = 1, EADDRINUSE = 98;
// The node's own code for a full disk; its row carries the folder as error-path.
const DISK_FULL = 10001;

function errorWords(code) {
  if (!code) return '';
  return W.error[code] || W.error.other;
}
function stateWords(e) { return W.state[e['state-code']] || W.state.preparing; }
function messageWords(e) {
  if (!e.error && e.fallback) return errorWords(e.fallback) + W.fallback;
  if (e.error === DISK_FULL && e['error-path']) return W.diskFull(e['error-path']);
  return errorWords(e.error);
}
function listenReason(e) {
  const error = e['system-error'], port = Number(e.subject) || 0;
  if (!error) return '';
  if ((error === EACCES || error === EPERM) && port > 0 && port < 1024) return '\n' + W.lowPort;
  if (error === EADDRINUSE) return '\n' + W.portInUse(port);
  return `\n(${error})`;
}
// The words of an outcome or a mistake the node reported; '' for none.
function outcomeWords(e) {
  const words = W.outcome[e.event];
  return words ? words(e) : '';
}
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
    const words = outcomeWords(e);
    if (words) {
      const box = el('div', { class: 'message', 'data-event': e.event }, words);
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

function stateClass(code) {
  if (code === 'complete') return 'state-complete';
  if (code === 'incomplete') return 'state-incomplete';
  if (code === 'connecting' || code === 'connected' || code === 'waiting') return 'state-busy';
  if (code === 'downloading' || code === 'downloading-many' || code === 'uploading') return 'state-transferring';
  if (code === 'registered') return 'state-registered';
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
    return [e.index, el('td', { class: 'name' }, e.file), el('td', { class: stateClass(e['state-code']) }, stateWords(e)),
      el('td', {}, bar(e.percent)), `${e['rate-kbps']}K`, timeLeft(e['seconds-left']), e.peer, messageWords(e), buttons];
  });
}

function showStatus(events) {
  const status = rows(events, 'status')[0];
  if (!status) return;
  $('#status-port').textContent = status.port;
  // What the home gateway forwards: the address to give to other homes.
  const mapping = status.mapping === 'mapped' ? `${status.address}:${status['external-port']} (${status.method})`
    : status.mapping === 'failed' ? (status.failure === 'refused' ? W.refused(status.detail || '') : W.noGateway)
      : status.mapping === 'seeking' ? T('mappingSeeking') : T('mappingOff');
  $('#status-mapping').textContent = `${T('mapping')}: ${mapping}`;
  $('#status-mapping').title = status.unreachable ? W.unreachable : '';
  $('#status-dl').textContent = status.download;
  $('#status-ul').textContent = status.upload;
  $('#status-caps').textContent = W.capPair[status['cap-pair']] || '';
  listening = status.listening === 1;
  $('#status-listen').textContent = listening ? T('listening') : T('notListening');
  $('#listen-toggle').textContent = listening ? T('listenOff') : T('listenOn');
  // The shared folders scanned by the clock, since the system allows no watch.
  const watch = status['share-watch'];
  const notice = watch === 'watch-limit' ? T('watchLimit', status['rescan-minutes'])
    : watch === 'watch-unavailable' ? T('watchUnavailable', status['rescan-minutes']) : '';
  $('#status-watch').textContent = notice;
  $('#status-watch').hidden = !notice;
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

// What a new node lacks, as a card above the nodes; this node's link.
function showWelcome(hints, link) {
  const words = { 'no-nickname': 'hintNoNickname', 'no-shared-folder': 'hintNoSharedFolder',
    'not-listening': 'hintNotListening' };
  const list = rows(hints, 'hint').map((h) => el('li', { 'data-hint': h.what }, T(words[h.what] || h.what)));
  $('#hint-list').replaceChildren(...list);
  $('#first-run').hidden = list.length === 0;
  const own = rows(link, 'link')[0];
  $('#own-link').value = own ? own.url : '';
  $('#copy-link').disabled = !own;
  $('#link-warning').textContent = !own ? T('noLink')
    : own.reach === 'local-network' ? T('reachLocal') : own.reach === 'this-machine' ? T('reachMachine') : '';
}

async function copyLink() {
  const text = $('#own-link').value;
  if (!text) return;
  try {
    await navigator.clipboard.writeText(text);
  } catch (e) {
    $('#own-link').select();
    document.execCommand('copy');
  }
  showMessages([{ event: 'copied' }]);
}

// A pasted link: the node says what it names, the user agrees, then it is
// opened (nothing is sent before).
async function openLink(url) {
  const said = await call('/api/command', { line: `show-link ${url}` });
  const info = rows(said, 'link-info')[0];
  if (!info) {
    showMessages(said);
    return;
  }
  if (!confirm(info.path !== undefined ? T('askFile', info) : T('askNode', info))) return;
  await command(`add-link ${url}`);
}

// The nodes the network's responder sees nearby, each with its Register
// button; where no responder can be reached, a quiet line says so instead.
function showNearby(events) {
  const state = rows(events, 'nearby-state')[0];
  const unavailable = state && state.state === 'unavailable';
  const list = unavailable ? [] : rows(events, 'nearby');
  const note = $('#nearby-note');
  note.textContent = unavailable ? T('nearbyUnavailable') : list.length ? '' : T('nearbyNone');
  note.title = unavailable ? String(state.reason || '') : '';
  note.hidden = !note.textContent;
  $('#nearby-table').hidden = list.length === 0;
  fill('#nearby-table', list, (e) => [e.index, el('td', { class: 'name' }, e.nickname), e.host, e.port,
    el('td', { class: e.registered ? 'state-registered' : '' }, e.registered ? W.state.registered : ''),
    el('td', {}, e.registered ? '' : el('button', { class: 'register', on: () => registerNearby(e) }, T('register')))]);
}

async function refreshNearby() { showNearby(await call('/api/nearby')); }

// Register asks first, as a pasted link does; the node is then found again
// by its address, since the rows may have moved since they were shown.
async function registerNearby(row) {
  if (!confirm(T('askNode', row))) return;
  const now = rows(await call('/api/nearby'), 'nearby').find((e) => e.host === row.host && e.port === row.port);
  if (!now) {
    refreshNearby();
    return;
  }
  await command(`add-nearby ${now.index}`);
}

// The wishes and what they found; a match found since the last look is told.
let wishMatchesSeen = -1;
function showWishes(events) {
  fill('#wish-table', rows(events, 'wish'), (e) => [e.index, e.keyword, e.auto ? '✓' : '',
    el('td', {}, el('button', { on: () => command(`unwish ${e.index}`) }, T('remove')))]);
  const found = rows(events, 'wish-match');
  fill('#wish-match-table', found, (e) => [e.index, e.keyword, el('td', { class: 'name' }, e.file), e.size, e.node,
    e.auto ? (e.outcome === 'queued' ? T('wishQueued') : (e.message || e.outcome)) : '']);
  if (wishMatchesSeen >= 0 && found.length > wishMatchesSeen) {
    showMessages(found.slice(wishMatchesSeen).map((e) => Object.assign({}, e, { event: 'wish-found' })));
  }
  wishMatchesSeen = found.length;
}

async function refresh() {
  const [status, nodes, connected, fetched, shares, settings, hints, link, nearby, folders, wishes] = await Promise.all(
    ['status', 'nodes', 'connected', 'fetched', 'shares', 'settings', 'hints', 'link', 'nearby', 'folders', 'wishes']
      .map((t) => call('/api/' + t)));
  showWishes(wishes);
  showStatus(status);
  showWelcome(hints, link);
  showNearby(nearby);
  const nodeRows = (events) => events.filter((e) => e.event !== 'end' && e.node !== undefined);
  const nodeCells = (e, registered) => [e.index, e.node, W.connection[e.connection] || '', errorWords(e.error),
    nodeButtons(e, registered)];
  fill('#node-table', nodeRows(nodes), (e) => nodeCells(e, true));
  fill('#connected-table', nodeRows(connected), (e) => nodeCells(e, false));
  fill('#fetched-table', fetched.filter((e) => e.event !== 'end'), (e) => [e.index, e.file,
    el('td', { class: stateClass(e['state-code']) }, stateWords(e)), el('td', {}, bar(e.percent)), e.peer,
    el('td', {}, el('button', { on: () => browse(e.peer) }, T('browse')))]);
  fill('#folder-table', rows(folders, 'folder-download'), (e) => [e.index, e.folder,
    `${e['complete-files']} / ${e.files}`, e.complete === 1 ? T('folderComplete') : T('folderRunning')]);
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
      el('button', { on: () => download(e.index, 'up') }, T('upRequest')),
      el('button', { class: 'folder', on: () => downloadFolder(e.index) }, T('downloadFolder')))]);
}

// Every file of the results under the folder of result `index`, its tree
// kept under the output folder.
async function downloadFolder(index) {
  showMessages(await call('/api/download-folder', { index }));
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
  socket.addEventListener('message', (m) => {
    const events = JSON.parse(m.data).events || [];
    showLive(events);
    // A node nearby came, changed or went, or the responder did.
    if (events.some((e) => String(e.event).startsWith('nearby-'))) refreshNearby();
  });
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
  $('#wish-form').addEventListener('submit', (ev) => {
    ev.preventDefault();
    const words = ev.target.elements.words.value.trim();
    const auto = ev.target.elements.auto.checked;
    ev.target.reset();
    if (words) command(`wish ${words}${auto ? ' --auto' : ''}`);
  });
  $('#copy-link').addEventListener('click', copyLink);
  $('#open-link').addEventListener('submit', (ev) => {
    ev.preventDefault();
    const url = ev.target.elements.url.value.trim();
    ev.target.reset();
    if (url) openLink(url);
  });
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
