<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>CBaseDialog</name>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CBrowse</name>
    <message>
        <source>フォルダの選択</source>
        <translation>Choose a Folder</translation>
    </message>
    <message>
        <source>このフォルダ名は使用できません: </source>
        <translation>This folder name cannot be used: </translation>
    </message>
</context>
<context>
    <name>CDesktopNotifier</name>
    <message>
        <source>ダウンロードが完了しました</source>
        <translation>Download complete</translation>
    </message>
    <message>
        <source>%1件のダウンロードが完了しました</source>
        <translation>%1 downloads complete</translation>
    </message>
    <message>
        <source>ダウンロードが失敗しました</source>
        <translation>Download failed</translation>
    </message>
    <message>
        <source>リストを取得しました</source>
        <translation>List received</translation>
    </message>
    <message>
        <source>%1 (%2ファイル)</source>
        <translation>%1 (%2 files)</translation>
    </message>
    <message>
        <source>フォルダを開く</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <source>フォルダのダウンロードが完了しました</source>
        <translation>Folder download complete</translation>
    </message>
</context>
<context>
    <name>CGetHost</name>
    <message>
        <source>ノード</source>
        <translation>Node</translation>
    </message>
    <message>
        <source>ホスト名:ポート番号&#x3000;または 127.0.0.1:ポート番号の形式で指定してください</source>
        <translation>Enter the node as host name:port or as 127.0.0.1:port</translation>
    </message>
    <message>
        <source>ニックネーム</source>
        <translation>Nickname</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>使用できない文字が含まれています: </source>
        <translation>This holds characters that cannot be used: </translation>
    </message>
</context>
<context>
    <name>CListFilterEdit</name>
    <message>
        <source>絞り込み (Ctrl+F)</source>
        <translation>Filter (Ctrl+F)</translation>
    </message>
    <message>
        <source>名前かホストにこの文字を含む行だけを表示します (Escで解除)</source>
        <translation>Shows only the rows whose name or host contains this text (Esc clears it)</translation>
    </message>
</context>
<context>
    <name>CMainFrame</name>
    <message>
        <source>欲しいもの「%1」: %2 をダウンロードします</source>
        <translation>Wish &quot;%1&quot;: downloading %2</translation>
    </message>
    <message>
        <source>欲しいもの「%1」: %2 が見つかりました</source>
        <translation>Wish &quot;%1&quot;: found %2</translation>
    </message>
    <message>
        <source>共有フォルダの変更を見張れません: システムの上限 (fs.inotify.max_user_watches) に達しました。%1分ごとに読み込み直します。すぐに反映させるには管理者がこの値を上げてください</source>
        <translation>Changes of the shared folders cannot be watched: the system&apos;s limit (fs.inotify.max_user_watches) is reached. The folders are read again every %1 minutes; to see changes at once, have an administrator raise that setting</translation>
    </message>
    <message>
        <source>共有フォルダの変更を見張れません: システムの上限 (fs.inotify.max_user_instances) に達しました。%1分ごとに読み込み直します</source>
        <translation>Changes of the shared folders cannot be watched: the system&apos;s limit (fs.inotify.max_user_instances) is reached. The folders are read again every %1 minutes</translation>
    </message>
    <message>
        <source>Tovrelを終了しますか?</source>
        <translation>Quit Tovrel?</translation>
    </message>
    <message>
        <source>クリックで速度グラフを表示</source>
        <translation>Click to show the speed graph</translation>
    </message>
    <message>
        <source>速度グラフ</source>
        <translation>Speed graph</translation>
    </message>
    <message>
        <source>自分のリンクをコピー</source>
        <translation>Copy my link</translation>
    </message>
    <message>
        <source>右クリックで自分のリンクをコピー</source>
        <translation>Right-click to copy my link</translation>
    </message>
    <message>
        <source>通常の上限</source>
        <translation>Usual caps</translation>
    </message>
    <message>
        <source>代替の上限</source>
        <translation>Alternative caps</translation>
    </message>
</context>
<context>
    <name>CResumeFileDlg</name>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>ファイル指定</source>
        <translation>Choose File</translation>
    </message>
    <message>
        <source>ファイル名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>サイズ</source>
        <translation>Size</translation>
    </message>
</context>
<context>
    <name>CSettingDlg</name>
    <message>
        <source>整数を入力してください。</source>
        <translation>Enter a whole number.</translation>
    </message>
    <message>
        <source>正の整数を入力してください。</source>
        <translation>Enter a whole number of 0 or more.</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>クライアント</source>
        <translation>Client</translation>
    </message>
    <message>
        <source>出力フォルダ</source>
        <translation>Output folder</translation>
    </message>
    <message>
        <source>回線</source>
        <translation>Lines</translation>
    </message>
    <message>
        <source>サーバ</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>ポート番号</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>表示</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>上限の予定</source>
        <translation>Cap schedule</translation>
    </message>
    <message>
        <source>言語</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>デスクトップ</source>
        <translation>Desktop</translation>
    </message>
    <message>
        <source>自動</source>
        <translation>Automatic</translation>
    </message>
</context>
<context>
    <name>CSettingDlgAuto</name>
    <message>
        <source>共有フォルダ</source>
        <translation>Shared folders</translation>
    </message>
    <message>
        <source>変更を見張ってリストを書き直す</source>
        <translation>Watch for changes and rewrite the list</translation>
    </message>
    <message>
        <source>見張れないときの読み込み間隔 (分)</source>
        <translation>Unwatched: rescan every (min)</translation>
    </message>
    <message>
        <source>欲しいもの</source>
        <translation>Wishes</translation>
    </message>
    <message>
        <source>登録ノードのリストを取得する間隔 (分)</source>
        <translation>Fetch node lists every (min)</translation>
    </message>
    <message>
        <source>0: 取得しない、10以上</source>
        <translation>0: never; 10 or more</translation>
    </message>
    <message>
        <source>1 から 1440 の整数を入力してください。</source>
        <translation>Enter a whole number from 1 to 1440.</translation>
    </message>
    <message>
        <source>0 か、10 から 10080 の整数を入力してください。</source>
        <translation>Enter 0, or a whole number from 10 to 10080.</translation>
    </message>
</context>
<context>
    <name>CSettingDlgCapSchedule</name>
    <message>
        <source>決まった時間に代替の上限を使う</source>
        <translation>Use the alternative caps at set times</translation>
    </message>
    <message>
        <source>日</source>
        <translation>Sun</translation>
    </message>
    <message>
        <source>月</source>
        <translation>Mon</translation>
    </message>
    <message>
        <source>火</source>
        <translation>Tue</translation>
    </message>
    <message>
        <source>水</source>
        <translation>Wed</translation>
    </message>
    <message>
        <source>木</source>
        <translation>Thu</translation>
    </message>
    <message>
        <source>金</source>
        <translation>Fri</translation>
    </message>
    <message>
        <source>土</source>
        <translation>Sat</translation>
    </message>
    <message>
        <source>開始</source>
        <translation>From</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>To</translation>
    </message>
    <message>
        <source>終了が開始より前なら翌日まで</source>
        <translation>An end before the start runs into the next day</translation>
    </message>
    <message>
        <source>代替のダウンの上限</source>
        <translation>Alternative download cap</translation>
    </message>
    <message>
        <source>代替のアップの上限</source>
        <translation>Alternative upload cap</translation>
    </message>
    <message>
        <source>0で上限なし</source>
        <translation>0 for no cap</translation>
    </message>
    <message>
        <source>時刻を HH:MM で入力してください。</source>
        <translation>Enter the time as HH:MM.</translation>
    </message>
</context>
<context>
    <name>CSettingDlgDesktop</name>
    <message>
        <source>デスクトップ</source>
        <translation>Desktop</translation>
    </message>
    <message>
        <source>ダウンロードの完了・失敗とリストの到着を通知する</source>
        <translation>Notify when downloads end and asked-for lists arrive</translation>
    </message>
    <message>
        <source>一覧にデスクトップの配色を使う</source>
        <translation>Use the desktop&apos;s colours in the lists</translation>
    </message>
    <message>
        <source>オフ: 黒地に緑の文字</source>
        <translation>Off: green text on black</translation>
    </message>
    <message>
        <source>※OKですぐに有効</source>
        <translation>* Takes effect on OK</translation>
    </message>
</context>
<context>
    <name>CSettingDlgLanguage</name>
    <message>
        <source>表示言語</source>
        <translation>Language of the window</translation>
    </message>
    <message>
        <source>デスクトップの言語</source>
        <translation>The desktop&apos;s language</translation>
    </message>
    <message>
        <source>※次回の起動から有効</source>
        <translation>* Takes effect at the next start</translation>
    </message>
</context>
<context>
    <name>CSettingDlgLineNum</name>
    <message>
        <source>最大同時接続数</source>
        <translation>Max. lines</translation>
    </message>
    <message>
        <source>回線一本あたりの帯域幅</source>
        <translation>Bandwidth per line</translation>
    </message>
    <message>
        <source>全回線の合計の上限</source>
        <translation>Cap on all lines</translation>
    </message>
    <message>
        <source>0で上限なし</source>
        <translation>0 for no cap</translation>
    </message>
</context>
<context>
    <name>CSettingDlgOutput</name>
    <message>
        <source>ダウンロード先パス</source>
        <translation>Download folder</translation>
    </message>
    <message>
        <source>このフォルダ名は使用できません: </source>
        <translation>This folder name cannot be used: </translation>
    </message>
</context>
<context>
    <name>CSettingDlgPort</name>
    <message>
        <source>ファイル転送ポート番号</source>
        <translation>File transfer port</translation>
    </message>
    <message>
        <source>ポート0である</source>
        <translation>Port-0 node</translation>
    </message>
    <message>
        <source>※再起動必須</source>
        <translation>* Needs a restart</translation>
    </message>
    <message>
        <source>ニックネーム</source>
        <translation>Nickname</translation>
    </message>
    <message>
        <source>IPアドレス一覧</source>
        <translation>IP addresses</translation>
    </message>
    <message>
        <source>コピー</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>このニックネームは使用できません: </source>
        <translation>This nickname cannot be used: </translation>
    </message>
    <message>
        <source>ルーターにポート転送を頼む (UPnP/NAT-PMP)</source>
        <translation>Router port forwarding (UPnP/NAT-PMP)</translation>
    </message>
    <message>
        <source>なし (待ち受けていません)</source>
        <translation>none (not listening)</translation>
    </message>
    <message>
        <source>オフ</source>
        <translation>off</translation>
    </message>
    <message>
        <source>ゲートウェイに問い合わせ中…</source>
        <translation>asking the gateway…</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source> ※この外部アドレスはインターネットから届かない場合があります</source>
        <translation> (this outside address may not be reachable from the internet)</translation>
    </message>
    <message>
        <source>ゲートウェイが拒否しました: %1</source>
        <translation>the gateway refused: %1</translation>
    </message>
    <message>
        <source>応答したゲートウェイはありません</source>
        <translation>no gateway answered</translation>
    </message>
    <message>
        <source>ポート転送: %1</source>
        <translation>Port mapping: %1</translation>
    </message>
    <message>
        <source>%1 (外部, %2)</source>
        <translation>%1 (outside, %2)</translation>
    </message>
    <message>
        <source>リンクをコピー</source>
        <translation>Copy link</translation>
    </message>
    <message>
        <source>ほかの人に渡す tovrel:// リンクをコピーします</source>
        <translation>Copies the tovrel:// link to give to others</translation>
    </message>
    <message>
        <source>このノードを近くのノードに知らせる</source>
        <translation>Announce this node on the local network</translation>
    </message>
    <message>
        <source>待ち受けている間、同じネットワークのノードにこのノードのニックネームとポートを知らせます (DNS-SD)</source>
        <translation>While it listens, tells the nodes of this network this node's nickname and port (DNS-SD)</translation>
    </message>
</context>
<context>
    <name>CSpeedGraph</name>
    <message>
        <source>速度グラフ</source>
        <translation>Speed graph</translation>
    </message>
    <message>
        <source>%1 kB/s</source>
        <translation>%1 kB/s</translation>
    </message>
    <message>
        <source>10分前</source>
        <translation>10 min ago</translation>
    </message>
    <message>
        <source>現在</source>
        <translation>Now</translation>
    </message>
    <message>
        <source>ダウンロード</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>アップロード</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>上限</source>
        <translation>Cap</translation>
    </message>
    <message>
        <source>代替の上限</source>
        <translation>Alternative cap</translation>
    </message>
</context>
<context>
    <name>CTabBaseDialog</name>
    <message>
        <source>設定</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>CTabDlgCtrlDown</name>
    <message>
        <source>リスト取得</source>
        <translation>Get lists</translation>
    </message>
    <message>
        <source>ノード追加</source>
        <translation>Add node</translation>
    </message>
    <message>
        <source>ノード削除</source>
        <translation>Remove node</translation>
    </message>
    <message>
        <source>ノード更新</source>
        <translation>Edit node</translation>
    </message>
    <message>
        <source>登録ノード数: %1</source>
        <translation>Nodes: %1</translation>
    </message>
    <message>
        <source>近くのノード</source>
        <translation>Nearby nodes</translation>
    </message>
    <message>
        <source>登録</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>選んだノードをノードのダイアログで確かめて登録します</source>
        <translation>Shows the chosen node in the node dialog to check, then registers it</translation>
    </message>
    <message>
        <source>近くのノードは見つけられません (avahi-daemon に届きません)</source>
        <translation>Nearby nodes cannot be found (avahi-daemon cannot be reached)</translation>
    </message>
</context>
<context>
    <name>CTabDlgCtrlUp</name>
    <message>
        <source>接続中</source>
        <translation>Listening</translation>
    </message>
    <message>
        <source>接続待ち</source>
        <translation>Listen</translation>
    </message>
    <message>
        <source>追加する</source>
        <translation>Register node</translation>
    </message>
    <message>
        <source>リスト取得</source>
        <translation>Get lists</translation>
    </message>
    <message>
        <source>消去</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>接続ノード数: %1</source>
        <translation>Connected: %1</translation>
    </message>
</context>
<context>
    <name>CTabDlgFileDown</name>
    <message>
        <source>切断する</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>接続する</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>再接続(ダウンモード)</source>
        <translation>Reconnect (download mode)</translation>
    </message>
    <message>
        <source>再接続(アップモード・ポート0向け)</source>
        <translation>Reconnect (upload mode, for port-0 nodes)</translation>
    </message>
    <message>
        <source>消去</source>
        <translation>Clear</translation>
    </message>
</context>
<context>
    <name>CTabDlgFileUp</name>
    <message>
        <source>切断する</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>転送開始</source>
        <translation>Start transfer</translation>
    </message>
    <message>
        <source>消去</source>
        <translation>Clear</translation>
    </message>
</context>
<context>
    <name>CTabDlgNodeDown</name>
    <message>
        <source>共有ファイル参照</source>
        <translation>Browse shared files</translation>
    </message>
    <message>
        <source>消去</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>ノード数: %1</source>
        <translation>Nodes: %1</translation>
    </message>
</context>
<context>
    <name>CTabDlgNodeUp</name>
    <message>
        <source>消去</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>ノード数: %1</source>
        <translation>Nodes: %1</translation>
    </message>
</context>
<context>
    <name>CTabDlgSearch</name>
    <message>
        <source>欲しいものにする</source>
        <translation>Wish for it</translation>
    </message>
    <message>
        <source>見つけたら自動でダウンロード</source>
        <translation>Download by itself when found</translation>
    </message>
    <message>
        <source>見つかったもの...</source>
        <translation>Found for the wishes...</translation>
    </message>
    <message>
        <source>検索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>削除する</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>ヒット数: %1</source>
        <translation>Hits: %1</translation>
    </message>
    <message>
        <source>ヒット数: %1 / %2</source>
        <translation>Hits: %1 / %2</translation>
    </message>
</context>
<context>
    <name>CTabDlgSearchChild</name>
    <message>
        <source>ダウンロード(ダウン依頼)</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>ダウンロード(アップ依頼・ポート0向け)</source>
        <translation>Download (ask to upload, for port-0 nodes)</translation>
    </message>
    <message>
        <source>レジュームでダウンロード</source>
        <translation>Resume a download</translation>
    </message>
    <message>
        <source>レジュームでダウンロード(アップ依頼・ポート0向け)</source>
        <translation>Resume a download (ask to upload, for port-0 nodes)</translation>
    </message>
    <message>
        <source>フォルダをダウンロード</source>
        <translation>Download folder</translation>
    </message>
</context>
<context>
    <name>CTabDlgShare</name>
    <message>
        <source>名前にShift_JISで表せない文字か改行を含むため、共有リストに載せられなかったファイルの数です。他のノードはこの名前を受け取れません。名前を変えると共有できます。</source>
        <translation>Files left out of the shared list: their names hold a line break or a character that Shift_JIS cannot represent, and other nodes cannot receive such names. Rename them to share them.</translation>
    </message>
    <message>
        <source>再読込</source>
        <translation>Rescan</translation>
    </message>
    <message>
        <source>追加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>読み込み中...</source>
        <translation>Reading...</translation>
    </message>
    <message>
        <source>送れない名前: %1件</source>
        <translation>Names not sent: %1</translation>
    </message>
    <message>
        <source>共有ファイルとリンク...</source>
        <translation>Shared files and links...</translation>
    </message>
</context>
<context>
    <name>CTovrelViewClient</name>
    <message>
        <source>登録ノード</source>
        <translation>Registered nodes</translation>
    </message>
    <message>
        <source>ダウンリスト</source>
        <translation>Down list</translation>
    </message>
    <message>
        <source>検索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>ダウンロード</source>
        <translation>Downloads</translation>
    </message>
</context>
<context>
    <name>CTovrelViewServer</name>
    <message>
        <source>接続ノード</source>
        <translation>Connected nodes</translation>
    </message>
    <message>
        <source>アップリスト</source>
        <translation>Up list</translation>
    </message>
    <message>
        <source>共有フォルダ</source>
        <translation>Shared folders</translation>
    </message>
    <message>
        <source>アップロード</source>
        <translation>Uploads</translation>
    </message>
</context>
<context>
    <name>CTovrelWindowApp</name>
    <message>
        <source>このデータフォルダはヘッドレスノード tovrel-node (プロセス %1) が使っています。サービスとして動いている場合は
systemctl --user stop tovrel-node
で止めてから起動してください。別のデータフォルダで起動するには --data-dir を指定してください。</source>
        <translation>The headless node tovrel-node (process %1) is using this data folder. If it runs as a service, stop it with
systemctl --user stop tovrel-node
and start again. To start with another data folder, give --data-dir.</translation>
    </message>
</context>
<context>
    <name>CUIListCtrlMode</name>
    <message>
        <source>ホスト</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Msg</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>接続中</source>
        <translation>Connected</translation>
    </message>
</context>
<context>
    <name>CUIListShareFile</name>
    <message>
        <source>共有ファイル</source>
        <translation>Shared file</translation>
    </message>
    <message>
        <source>サイズ</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>ホスト</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>時刻</source>
        <translation>Time</translation>
    </message>
</context>
<context>
    <name>CUIListShareFolder</name>
    <message>
        <source>共有フォルダ</source>
        <translation>Shared folder</translation>
    </message>
    <message>
        <source>ファイル数</source>
        <translation>Files</translation>
    </message>
</context>
<context>
    <name>ErrorCodes</name>
    <message>
        <source>接続失敗</source>
        <translation>Could not connect</translation>
    </message>
    <message>
        <source>ソケット作成失敗</source>
        <translation>Could not create a socket</translation>
    </message>
    <message>
        <source>ファイルが開きません</source>
        <translation>Cannot open the file</translation>
    </message>
    <message>
        <source>ディスクの空きがありません</source>
        <translation>No space left on the disk</translation>
    </message>
    <message>
        <source>プロトコルがおかしい</source>
        <translation>Protocol error</translation>
    </message>
    <message>
        <source>メッセージを送れません</source>
        <translation>Cannot send a message</translation>
    </message>
    <message>
        <source>不正アクセスエラー</source>
        <translation>Access refused</translation>
    </message>
    <message>
        <source>アップモードでの接続失敗</source>
        <translation>Could not connect in upload mode</translation>
    </message>
    <message>
        <source>出力フォルダへの移動失敗</source>
        <translation>Could not move to the output folder</translation>
    </message>
    <message>
        <source>プロトコルバージョンが違います</source>
        <translation>Different protocol version</translation>
    </message>
    <message>
        <source>回線が満杯です</source>
        <translation>All lines busy</translation>
    </message>
    <message>
        <source>切断しました</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <source>相手が切断しました</source>
        <translation>The peer disconnected</translation>
    </message>
    <message>
        <source>回線速度が遅いので切断しました</source>
        <translation>Disconnected: too slow</translation>
    </message>
    <message>
        <source>相手側の応答が途絶えました</source>
        <translation>The peer stopped answering</translation>
    </message>
    <message>
        <source>相手側のエラーで回線が切断されました</source>
        <translation>Closed by an error on the peer&apos;s side</translation>
    </message>
    <message>
        <source>その他</source>
        <translation>Other error</translation>
    </message>
</context>
<context>
    <name>OutcomeText</name>
    <message>
        <source>1024未満のポートは管理者の権限がないと使えません: 設定 &gt; サーバ &gt; ポート番号 で1023より大きいポートを選んでください</source>
        <translation>ports below 1024 need administrator rights: choose a port above 1023 in Settings &gt; Server &gt; Port</translation>
    </message>
    <message>
        <source>ポート%1は他のプログラムが使っています</source>
        <translation>another program uses port %1</translation>
    </message>
    <message>
        <source>
レジュームしますか?</source>
        <translation>
Resume this download?</translation>
    </message>
    <message>
        <source>Port0なので追加できません</source>
        <translation>A node on port 0 cannot be added</translation>
    </message>
    <message>
        <source>
ポート0なので追加できません</source>
        <translation>
cannot be added: it is on port 0</translation>
    </message>
    <message>
        <source>ポート0です。アップ依頼モードを利用してください</source>
        <translation>That node is on port 0. Use the &quot;ask to upload&quot; download.</translation>
    </message>
    <message>
        <source>制御モードで接続されていません</source>
        <translation>Not connected in control mode</translation>
    </message>
    <message>
        <source>不正なファイル名なのでダウンロードできません</source>
        <translation>Cannot download: the file name is not valid</translation>
    </message>
    <message>
        <source>サーバファイル待ち失敗</source>
        <translation>Could not listen for connections</translation>
    </message>
    <message>
        <source>ポート番号が変更されたので、再起動が必要です</source>
        <translation>The port has changed: restart Tovrel to use it</translation>
    </message>
    <message>
        <source>制御文字は使えません</source>
        <translation>Control characters cannot be used</translation>
    </message>
    <message>
        <source>
このファイルはノードのリストにありません</source>
        <translation>
This file is not in the node's list</translation>
    </message>
    <message>
        <source>探す言葉 (2バイト以上) がありません</source>
        <translation>A wish needs a word to look for (of 2 bytes or more)</translation>
    </message>
    <message>
        <source>長すぎます (1024文字まで)</source>
        <translation>too long (1024 characters at most)</translation>
    </message>
    <message>
        <source>tovrel:// で始まっていません</source>
        <translation>it does not start with tovrel://</translation>
    </message>
    <message>
        <source>ホスト:ポート か問い合わせの部分が読めません</source>
        <translation>the host:port or the query part cannot be read</translation>
    </message>
    <message>
        <source>ホスト名が正しくありません</source>
        <translation>the host name is not valid</translation>
    </message>
    <message>
        <source>ポート番号が 1 から 65535 の数ではありません</source>
        <translation>the port is not a number from 1 to 65535</translation>
    </message>
    <message>
        <source>ニックネームに使えない文字があります (nick)</source>
        <translation>the nickname has characters that cannot be used (nick)</translation>
    </message>
    <message>
        <source>ファイルのパスが空か、使えない文字があります (file)</source>
        <translation>the file path is empty or has characters that cannot be used (file)</translation>
    </message>
    <message>
        <source>ファイルのサイズが数ではありません (size)</source>
        <translation>the file size is not a number (size)</translation>
    </message>
    <message>
        <source>リンクが正しくありません: %1</source>
        <translation>This link is not valid: %1</translation>
    </message>
</context>
<context>
    <name>OwnLinkCopy</name>
    <message>
        <source>リンクをコピーしました。
このリンクのアドレスには、同じネットワークにつながっているコンピュータからしか届きません。インターネットの向こうの相手に渡すには、ルーターでポートを転送してください。</source>
        <translation>The link has been copied.
Its address can only be reached from computers on the same network. To give it to someone across the internet, forward the port on your router.</translation>
    </message>
    <message>
        <source>リンクをコピーしました。
このコンピュータにはネットワークのアドレスがないので、このリンクはこのコンピュータの中でしか使えません。</source>
        <translation>The link has been copied.
This computer has no network address, so the link works only on this computer.</translation>
    </message>
    <message>
        <source>ポート0のノードにはリンクがありません。他のノードはこのノードに接続できないためです。</source>
        <translation>A port-0 node has no link, since other nodes cannot connect to it.</translation>
    </message>
</context>
<context>
    <name>ProgressList</name>
    <message>
        <source>ファイル名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>タスク</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>ホスト</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>サイズ</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>完了サイズ</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>残り時間</source>
        <translation>Time left</translation>
    </message>
    <message>
        <source>接続方法</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>Msg</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>ファイル数</source>
        <translation>Files</translation>
    </message>
</context>
<context>
    <name>SockState</name>
    <message>
        <source>準備中</source>
        <translation>Preparing</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Complete</translation>
    </message>
    <message>
        <source>未完成</source>
        <translation>Incomplete</translation>
    </message>
    <message>
        <source>接続中</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>接続</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>順番待</source>
        <translation>Queued</translation>
    </message>
    <message>
        <source>転送中</source>
        <translation>Transferring</translation>
    </message>
    <message>
        <source>登録済</source>
        <translation>Registered</translation>
    </message>
    <message>
        <source>ダウンロード</source>
        <translation>Downloading</translation>
    </message>
    <message>
        <source>多重ダウンロード</source>
        <translation>Downloading (multi-line)</translation>
    </message>
    <message>
        <source>アップロード</source>
        <translation>Uploading</translation>
    </message>
</context>
<context>
    <name>TransferMessage</name>
    <message>
        <source>: アップ依頼で再試行</source>
        <translation>: retrying by up request</translation>
    </message>
    <message>
        <source>ディスクの空きがありません: %1</source>
        <translation>No space left on the disk: %1</translation>
    </message>
</context>
<context>
    <name>ui::FirstStartWizard</name>
    <message>
        <source>Tovrel の初期設定</source>
        <translation>Setting up Tovrel</translation>
    </message>
    <message>
        <source>&lt; 戻る</source>
        <translation>&lt; Back</translation>
    </message>
    <message>
        <source>次へ &gt;</source>
        <translation>Next &gt;</translation>
    </message>
    <message>
        <source>完了</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>スキップ</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>ここで終わります。設定はいまのままで、あとから「設定」で変えられます</source>
        <translation>Ends here. The settings stay as they are; you can change them later under Settings</translation>
    </message>
    <message>
        <source>ようこそ</source>
        <translation>Welcome</translation>
    </message>
    <message>
        <source>いくつかの設定をします。どのページも「スキップ」で終えられ、あとから「設定」で変えられます。

ほかのノードに見せるニックネーム (空のままでもかまいません):</source>
        <translation>A few settings to begin with. &quot;Skip&quot; ends this on any page, and everything can be changed later under Settings.

The nickname other nodes see (may stay empty):</translation>
    </message>
    <message>
        <source>共有するフォルダ</source>
        <translation>Folders to share</translation>
    </message>
    <message>
        <source>ほかのノードに見せるフォルダを選んでください。何も共有しなくてもダウンロードはできます。</source>
        <translation>Choose the folders other nodes may see. You can download without sharing anything.</translation>
    </message>
    <message>
        <source>追加...</source>
        <translation>Add...</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>このフォルダ名は使用できません: </source>
        <translation>This folder name cannot be used: </translation>
    </message>
    <message>
        <source>出力フォルダ</source>
        <translation>Output folder</translation>
    </message>
    <message>
        <source>ダウンロードが終わったファイルを置くフォルダです。</source>
        <translation>The folder where finished downloads go.</translation>
    </message>
    <message>
        <source>接続</source>
        <translation>Connections</translation>
    </message>
    <message>
        <source>ポート%1で待ち受けると、ほかのノードがこのノードに接続できます。</source>
        <translation>Waiting for connections on port %1 lets other nodes connect to this node.</translation>
    </message>
    <message>
        <source>接続を待ち受ける</source>
        <translation>Wait for connections</translation>
    </message>
    <message>
        <source>ルーターにポート転送を頼む (UPnP/NAT-PMP)</source>
        <translation>Ask the router to forward the port (UPnP/NAT-PMP)</translation>
    </message>
    <message>
        <source>表示言語</source>
        <translation>Language of the window</translation>
    </message>
    <message>
        <source>ウィンドウの言語です。次の起動から変わります。</source>
        <translation>The language of the window. It changes from the next start.</translation>
    </message>
    <message>
        <source>このニックネームは使用できません: </source>
        <translation>This nickname cannot be used: </translation>
    </message>
</context>
<context>
    <name>ui::LinkOpener</name>
    <message>
        <source>ノード %1 (%2) を登録してリストを取得し、リストにファイル「%3」(%4 バイト) があればダウンロードします。よろしいですか?</source>
        <translation>This registers the node %1 (%2), fetches its list, and downloads the file &quot;%3&quot; (%4 bytes) if the list holds it. Go ahead?</translation>
    </message>
    <message>
        <source>ノード (リンクのファイル: %1)</source>
        <translation>Node (file of the link: %1)</translation>
    </message>
</context>
<context>
    <name>ui::NearbyList</name>
    <message>
        <source>ニックネーム</source>
        <translation>Nickname</translation>
    </message>
    <message>
        <source>アドレス</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>ポート</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>状態</source>
        <translation>State</translation>
    </message>
    <message>
        <source>登録済</source>
        <translation>Registered</translation>
    </message>
</context>
<context>
    <name>ui::SharedFilesDialog</name>
    <message>
        <source>リンクをコピー</source>
        <translation>Copy link</translation>
    </message>
    <message>
        <source>共有ファイル</source>
        <translation>Shared files</translation>
    </message>
    <message>
        <source>サイズ</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>パス</source>
        <translation>Path</translation>
    </message>
</context>
<context>
    <name>ui::WishFoundDialog</name>
    <message>
        <source>見つかったもの</source>
        <translation>Found for the wishes</translation>
    </message>
    <message>
        <source>欲しいもの</source>
        <translation>Wish</translation>
    </message>
    <message>
        <source>ファイル名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>サイズ</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>ノード</source>
        <translation>Node</translation>
    </message>
    <message>
        <source>自動ダウンロード</source>
        <translation>Downloaded by itself</translation>
    </message>
    <message>
        <source>ダウンロード</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>消去</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>ダウンロードを始めました</source>
        <translation>Download started</translation>
    </message>
</context>
</TS>
