/*
 * Builds the settings dialog: a tree of sections on the left, and beside it one page per group of
 * settings. Each page is a CSettingPage that lays out its controls in dialog units and, in
 * Exchange, copies its fields into its members, refusing a bad field with a warning. CSettingDlg
 * holds a reference to the caller's Values and builds the pages from them only in OnInitDialog. It
 * shows the page of the tree's current item. In accept it runs each page's Exchange and writes the
 * page's values back into those Values, the language choice and the desktop settings. The port
 * page also lists this machine's reachable addresses and the router port-mapping state handed in
 * through ShowPortMapping.
 */
#include "ui/CSettingDlg.h"

#include "store/ShareWatchSetting.h"
#include "store/WishSetting.h"
#include "ui/CBrowse.h"
#include "ui/MessageSeam.h"
#include "ui/OwnLinkCopy.h"
#include "ui/UiHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkInterface>
#include <QPushButton>
#include <QTreeWidget>

#include <climits>

namespace {

// Built on each call rather than once, so the text comes from whatever translator is installed
// when the warning is shown.
QString IntMessage() {
    return QCoreApplication::translate("CSettingDlg", "整数を入力してください。");
}
QString UnsignedMessage() {
    return QCoreApplication::translate("CSettingDlg", "正の整数を入力してください。");
}

// Tree items carry a pointer to their page under this role; OnSelectionChanged reads it back.
constexpr int kPageRole = Qt::UserRole;

// A function-local static shared by every port page. It stays empty unless SetAddressSource fills
// it; while empty, LocalAddresses scans the real interfaces.
CSettingDlgPort::AddressSource& AddressSourceOverride() {
    static CSettingDlgPort::AddressSource source;
    return source;
}

} // namespace

std::optional<int> ReadIntField(const QString& text) {
    bool ok = false;
    // Base 10 after trimming: " 42 " reads as 42; "", "4x" and anything outside int's range give
    // nullopt.
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> ReadUnsignedField(const QString& text) {
    const QString trimmed = text.trimmed();
    // A leading minus is refused before conversion, so no negative text reaches toUInt.
    if (trimmed.startsWith(QLatin1Char('-')))
        return std::nullopt;
    bool ok = false;
    // A value past the range of uint gives nullopt through `ok`.
    const uint value = trimmed.toUInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// ---------------------------------------------------------------------------

CSettingPage::CSettingPage(int templateId, QWidget* owner) : CBaseDialog(templateId, owner, true) {
    setFont(ui::DialogFont());
    // The page's font must be set before any PlaceWidget call: the dialog units are measured on
    // it.
    SetDragTarget(DragTarget::TopLevel);
}

void CSettingPage::PlaceWidget(QWidget* widget, int id, int x, int y, int cx, int cy) {
    widget->setGeometry(ui::DialogUnitsToPixels(font(), x, y, cx, cy));
    // Id 0 lays out a widget, such as a label or group box, without registering it as a control.
    if (id != 0)
        SetControl(id, widget);
}

void CSettingPage::Refuse(QLineEdit* field, const QString& message) {
    ui::ShowMessage(window(), message, QMessageBox::Warning);
    // Focus goes back to the refused field with its text selected, so typing replaces it at once.
    field->setFocus();
    field->selectAll();
}

// ---------------------------------------------------------------------------

CSettingDlgOutput::CSettingDlgOutput(const std::string& folder, QWidget* owner)
    : CSettingPage(kTemplate, owner), m_folder(folder), m_browse(std::make_unique<CBrowse>()) {
    Place(new QGroupBox(tr("ダウンロード先パス"), this), 0, 9, 10, 213, 53);
    m_edit = Place(new QLineEdit(ui::FromCp932(m_folder), this), kIdFolder, 19, 33, 178, 14);
    // CSettingDlgOutput starts with a CBrowse of its own, so m_browse is set before OnBrowse can
    // run.
    auto* browse = Place(new QPushButton(QStringLiteral("..."), this), kIdBrowse, 197, 33, 19, 14);
    connect(browse, &QPushButton::clicked, this, &CSettingDlgOutput::OnBrowse);
}

CSettingDlgOutput::~CSettingDlgOutput() = default;

void CSettingDlgOutput::SetBrowse(std::unique_ptr<CBrowse> browse) {
    // A null argument is ignored, which keeps m_browse from ever being null.
    if (browse)
        m_browse = std::move(browse);
}

bool CSettingDlgOutput::Exchange() {
    auto folder = ui::ToCp932(m_edit->text());
    // A name that cannot be encoded in CP932 is refused, and m_folder keeps the last folder
    // accepted.
    if (!folder) {
        Refuse(m_edit, tr("このフォルダ名は使用できません: ") + m_edit->text());
        return false;
    }
    m_folder = *folder;
    return true;
}

void CSettingDlgOutput::OnBrowse() {
    // Exchange first, so the chooser starts from the folder typed in the field. When that text
    // cannot be converted, the warning shows and the chooser starts from the last accepted folder.
    Exchange();
    // Whatever Choose returns becomes both the folder and the field's text.
    m_folder = m_browse->Choose(m_folder, this);
    m_edit->setText(ui::FromCp932(m_folder));
}

// ---------------------------------------------------------------------------

CSettingDlgLineNum::CSettingDlgLineNum(int count, int bytesPerSecond, int capBytesPerSecond,
                                       QWidget* owner)
    : CSettingPage(kTemplate, owner), m_count(static_cast<std::uint32_t>(count)),
      m_kiloBytes(static_cast<std::uint32_t>(bytesPerSecond) / 1000),
      m_capKiloBytes(static_cast<std::uint32_t>(std::max(capBytesPerSecond, 0)) / 1000) {
    // The fields show kilobytes of 1000 bytes, truncated: 12,345 bytes per second shows as 12. A
    // negative cap is shown as 0, which the label below gives as "no cap".
    Place(new QLabel(tr("最大同時接続数"), this), 0, 15, 29, 49, 8);
    m_countEdit = Place(new QLineEdit(QString::number(m_count), this), kIdCount, 93, 27, 40, 14);
    Place(new QLabel(tr("回線一本あたりの帯域幅"), this), 0, 15, 65, 74, 8);
    m_bandwidthEdit =
        Place(new QLineEdit(QString::number(m_kiloBytes), this), kIdBandwidth, 93, 62, 40, 14);
    Place(new QLabel(QStringLiteral("kB"), this), 0, 138, 65, 9, 8);
    Place(new QLabel(tr("全回線の合計の上限"), this), 0, 15, 101, 74, 8);
    m_capEdit = Place(new QLineEdit(QString::number(m_capKiloBytes), this), kIdCap, 93, 98, 40, 14);
    Place(new QLabel(QStringLiteral("kB"), this), 0, 138, 101, 9, 8);
    Place(new QLabel(tr("0で上限なし"), this), 0, 15, 117, 120, 8);
}

bool CSettingDlgLineNum::Exchange() {
    // The fields are checked in order and the first refusal stops the rest. With a bad bandwidth,
    // m_count is already updated, while m_kiloBytes and m_capKiloBytes keep their old values.
    auto count = ReadUnsignedField(m_countEdit->text());
    if (!count) {
        Refuse(m_countEdit, UnsignedMessage());
        return false;
    }
    m_count = *count;
    auto kiloBytes = ReadUnsignedField(m_bandwidthEdit->text());
    if (!kiloBytes) {
        Refuse(m_bandwidthEdit, UnsignedMessage());
        return false;
    }
    m_kiloBytes = *kiloBytes;
    auto cap = ReadUnsignedField(m_capEdit->text());
    if (!cap) {
        Refuse(m_capEdit, UnsignedMessage());
        return false;
    }
    m_capKiloBytes = *cap;
    return true;
}

namespace {

int KiloBytesToBytes(std::uint32_t kiloBytes) {
    // The product is taken in 64 bits so it cannot wrap: 3,000,000 kB gives 3,000,000,000 bytes,
    // which is held to INT_MAX (2,147,483,647).
    const std::uint64_t bytes = std::uint64_t{kiloBytes} * 1000;
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

} // namespace

int CSettingDlgLineNum::BytesPerSecond() const {
    return KiloBytesToBytes(m_kiloBytes);
}

int CSettingDlgLineNum::CapBytesPerSecond() const {
    return KiloBytesToBytes(m_capKiloBytes);
}

// ---------------------------------------------------------------------------

void CSettingDlgPort::SetAddressSource(AddressSource source) {
    // Replaces the address scan for every port page from then on; an empty function brings the
    // real scan back.
    AddressSourceOverride() = std::move(source);
}

std::optional<QStringList> CSettingDlgPort::LocalAddresses() {
    // When a replacement source is set, its result is returned as is, without any of the filtering
    // below.
    if (AddressSourceOverride())
        return AddressSourceOverride()();
    // The addresses other machines may reach this one on: IPv4 of every
    // interface that is up, then its global IPv6 addresses (not link-local,
    // not unique-local), the loopback address only when there is no other.
    QStringList addresses;
    QStringList global6;
    QStringList loopback;
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        // An interface must be both up and running for any of its addresses to count.
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning))
            continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv6Protocol) {
                // IPv6 addresses are kept apart so that they come after every IPv4 address; those
                // that fail the test are skipped, not treated as IPv4.
                if (ip.isGlobal() && !ip.isUniqueLocalUnicast() && !ip.isLoopback())
                    global6.append(ip.toString());
                continue;
            }
            if (ip.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            (ip.isLoopback() ? loopback : addresses).append(ip.toString());
        }
    }
    addresses.append(global6);
    if (addresses.isEmpty())
        addresses = loopback;
    if (addresses.isEmpty())
        return std::nullopt;
    return addresses;
}

CSettingDlgPort::CSettingDlgPort(int port, int port0, const std::string& nickname, bool portMapping,
                                 bool announce, QWidget* owner)
    : CSettingPage(kTemplate, owner), m_port(port), m_port0(port0), m_nickname(nickname),
      m_portMapping(portMapping), m_announce(announce) {
    Place(new QGroupBox(tr("ファイル転送ポート番号"), this), 0, 12, 5, 86, 70);
    m_portEdit = Place(new QLineEdit(QString::number(m_port), this), kIdPort, 30, 22, 45, 14);
    m_port0Box = Place(new QCheckBox(tr("ポート0である"), this), kIdPort0, 29, 41, 55, 10);
    // Any nonzero port0 value shows as checked; Exchange writes back only 1 or 0.
    m_port0Box->setChecked(m_port0 != 0);
    // As wide as its group allows: the note is longer in some languages.
    Place(new QLabel(tr("※再起動必須"), this), 0, 18, 62, 76, 8);
    Place(new QGroupBox(tr("ニックネーム"), this), 0, 104, 5, 86, 70);
    m_nicknameEdit =
        Place(new QLineEdit(ui::FromCp932(m_nickname), this), kIdNickname, 115, 27, 58, 14);
    // The addresses, and under them whether the router forwards the port and
    // what came of it.
    Place(new QGroupBox(tr("IPアドレス一覧"), this), 0, 12, 83, 179, 72);
    auto* copy = Place(new QPushButton(tr("コピー"), this), kIdCopy, 136, 94, 39, 11);
    m_addresses = Place(new QListWidget(this), kIdAddresses, 26, 106, 150, 21);
    m_addresses->setSelectionMode(QAbstractItemView::SingleSelection);
    m_addresses->setSortingEnabled(false);
    m_portMappingBox = Place(new QCheckBox(tr("ルーターにポート転送を頼む (UPnP/NAT-PMP)"), this),
                             kIdPortMapping, 22, 128, 166, 10);
    m_portMappingBox->setChecked(m_portMapping);
    // This node's link, beside the addresses it is made of.
    m_copyLink = Place(new QPushButton(tr("リンクをコピー"), this), 0, 70, 94, 62, 11);
    m_copyLink->setToolTip(tr("ほかの人に渡す tovrel:// リンクをコピーします"));
    // Hidden until SetOwnLinkSource receives a non-empty source.
    m_copyLink->hide();
    m_mappingText = Place(new QLabel(this), kIdMappingText, 34, 138, 150, 16);
    m_mappingText->setWordWrap(true);
    m_mappingText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The nodes of this network find this one while it listens.
    m_announceBox = Place(new QCheckBox(tr("このノードを近くのノードに知らせる"), this),
                          kIdAnnounce, 14, 158, 177, 10);
    m_announceBox->setToolTip(tr("待ち受けている間、同じネットワークのノードにこのノードの"
                                 "ニックネームとポートを知らせます (DNS-SD)"));
    m_announceBox->setChecked(m_announce);
    // Shows the text for the default mapping state; CSettingDlg::BuildPages then passes in the
    // real one.
    ShowMappingState();
    // The group boxes stay behind the controls they hold.
    for (QGroupBox* group : findChildren<QGroupBox*>())
        group->lower();
    connect(copy, &QPushButton::clicked, this, &CSettingDlgPort::OnCopy);
    connect(m_copyLink, &QPushButton::clicked, this, &CSettingDlgPort::OnCopyLink);
}

void CSettingDlgPort::SetOwnLinkSource(OwnLinkSource source) {
    m_linkSource = std::move(source);
    // Visibility follows the source: an empty source hides the button again.
    m_copyLink->setVisible(static_cast<bool>(m_linkSource));
}

void CSettingDlgPort::OnCopyLink() {
    // Without a source the click does nothing.
    if (m_linkSource)
        ui::CopyOwnLink(this, m_linkSource());
}

void CSettingDlgPort::OnInitDialog() {
    CSettingPage::OnInitDialog();
    // Addresses are read at init, not in the constructor. On nullopt the list is left as it is.
    const std::optional<QStringList> addresses = LocalAddresses();
    if (!addresses)
        return;
    QStringList shown;
    for (int i = 0; i < m_addresses->count(); ++i)
        shown.append(m_addresses->item(i)->text());
    // The list as shown includes the external row when there is one, so it equals the scan only
    // while no mapping row is present. An unchanged list is then left alone, and so is its
    // selection.
    if (shown == *addresses)
        return;
    m_addresses->clear();
    m_addresses->addItems(*addresses);
    // clear() also removed the external row; ShowMappingRow puts it back on top.
    ShowMappingRow();
    if (m_addresses->count() > 0)
        m_addresses->setCurrentRow(0);
}

namespace {
// The address list's row of the gateway holds its endpoint here.
constexpr int kEndpointRole = Qt::UserRole + 1;
} // namespace

QString CSettingDlgPort::MappingText() const {
    using reach::MappingPhase;
    QString what;
    switch (m_mapping.phase) {
    case MappingPhase::Off:
        // Off depends on the checkbox value last stored: one text when mapping was asked for but
        // the node is not listening, another when mapping is off.
        what = m_portMapping ? tr("なし (待ち受けていません)") : tr("オフ");
        break;
    case MappingPhase::Seeking:
        what = tr("ゲートウェイに問い合わせ中…");
        break;
    case MappingPhase::Mapped:
        what = tr("%1 (%2)").arg(QString::fromStdString(m_mapping.ExternalEndpoint()),
                                 QString::fromLatin1(reach::MethodName(m_mapping.method)));
        // The warning is added after the endpoint only when the state marks the external address
        // as possibly unreachable.
        if (m_mapping.mayBeUnreachable)
            what += tr(" ※この外部アドレスはインターネットから届かない場合があります");
        break;
    case MappingPhase::Failed:
        what =
            m_mapping.failure == reach::MappingFailure::Refused
                ? tr("ゲートウェイが拒否しました: %1").arg(QString::fromStdString(m_mapping.detail))
                : tr("応答したゲートウェイはありません");
        break;
    }
    return tr("ポート転送: %1").arg(what);
}

void CSettingDlgPort::ShowMapping(const reach::MappingState& mapping) {
    // An equal state returns early, so repeated reports do not rebuild the list's external row or
    // move its selection.
    if (mapping == m_mapping)
        return;
    m_mapping = mapping;
    ShowMappingState();
}

void CSettingDlgPort::ShowMappingState() {
    m_mappingText->setText(MappingText());
    ShowMappingRow();
}

void CSettingDlgPort::ShowMappingRow() {
    // Only an item that carries an endpoint is the external row; it is removed first, so repeated
    // calls never stack external rows.
    if (m_addresses->count() > 0 && m_addresses->item(0)->data(kEndpointRole).isValid())
        delete m_addresses->takeItem(0);
    if (m_mapping.phase != reach::MappingPhase::Mapped)
        return;
    auto* row =
        new QListWidgetItem(tr("%1 (外部, %2)")
                                .arg(QString::fromStdString(m_mapping.externalAddress),
                                     QString::fromLatin1(reach::MethodName(m_mapping.method))));
    // CopyText copies this endpoint instead of building address:port from the fields.
    row->setData(kEndpointRole, QString::fromStdString(m_mapping.ExternalEndpoint()));
    m_addresses->insertItem(0, row);
    // The external row becomes current, so it is what Copy takes by default.
    m_addresses->setCurrentRow(0);
}

bool CSettingDlgPort::Exchange() {
    // The port is stored before the nickname is checked, and so are the three checkboxes, so a
    // refused nickname leaves them updated. Any int is accepted here.
    auto port = ReadIntField(m_portEdit->text());
    if (!port) {
        Refuse(m_portEdit, IntMessage());
        return false;
    }
    m_port = *port;
    m_port0 = m_port0Box->isChecked() ? 1 : 0;
    m_portMapping = m_portMappingBox->isChecked();
    m_announce = m_announceBox->isChecked();
    auto nickname = ui::ToCp932(m_nicknameEdit->text());
    if (!nickname) {
        // A nickname that cannot be encoded in CP932 is refused, and m_nickname keeps its old
        // value.
        Refuse(m_nicknameEdit, tr("このニックネームは使用できません: ") + m_nicknameEdit->text());
        return false;
    }
    m_nickname = *nickname;
    return true;
}

QString CSettingDlgPort::CopyText() const {
    const QList<QListWidgetItem*> selected = m_addresses->selectedItems();
    if (selected.isEmpty())
        return {};
    const QVariant endpoint = selected.constFirst()->data(kEndpointRole);
    if (endpoint.isValid())
        return endpoint.toString();
    // Uses the port as typed, which need not have been through Exchange yet, or "0" while the
    // port-0 box is checked.
    const QString port = m_port0Box->isChecked() ? QStringLiteral("0") : m_portEdit->text();
    const QString address = selected.constFirst()->text();
    if (address.contains(QLatin1Char(':')))
        return QLatin1Char('[') + address + QStringLiteral("]:") + port;
    return address + QLatin1Char(':') + port;
}

void CSettingDlgPort::OnCopy() {
    const QString text = CopyText();
    // With no selection the text is empty and the clipboard is left as it was.
    if (!text.isEmpty())
        ui::CopyTextToClipboard(text);
}

// ---------------------------------------------------------------------------

CSettingDlgLanguage::CSettingDlgLanguage(const std::string& choice, QWidget* owner)
    : CSettingPage(kTemplate, owner), m_choice(choice) {
    Place(new QGroupBox(tr("表示言語"), this), 0, 12, 5, 179, 70);
    m_box = Place(new QComboBox(this), kIdLanguage, 26, 24, 150, 14);
    // Empty data stands for the desktop's language, and Exchange stores it as an empty choice.
    m_box->addItem(tr("デスクトップの言語"), QString());
    // Each language by its own name, so a user who cannot read the window
    // finds the one they can.
    m_box->addItem(QStringLiteral("日本語"), QStringLiteral("ja"));
    m_box->addItem(QStringLiteral("English"), QStringLiteral("en"));
    const int shown = m_box->findData(QString::fromStdString(m_choice));
    // A stored choice that matches no entry shows the first entry, the desktop's language.
    m_box->setCurrentIndex(shown < 0 ? 0 : shown);
    Place(new QLabel(tr("※次回の起動から有効"), this), 0, 26, 46, 150, 8);
    for (QGroupBox* group : findChildren<QGroupBox*>())
        group->lower();
}

bool CSettingDlgLanguage::Exchange() {
    // Never refuses: every entry has a valid choice.
    m_choice = m_box->currentData().toString().toStdString();
    return true;
}

// ---------------------------------------------------------------------------

CSettingDlgDesktop::CSettingDlgDesktop(const DesktopSettings& settings, QWidget* owner)
    : CSettingPage(kTemplate, owner), m_settings(settings) {
    Place(new QGroupBox(tr("デスクトップ"), this), 0, 12, 5, 205, 82);
    m_notify = Place(new QCheckBox(tr("ダウンロードの完了・失敗とリストの到着を通知する"), this),
                     kIdNotify, 22, 20, 190, 10);
    m_notify->setChecked(m_settings.notify);
    m_colours = Place(new QCheckBox(tr("一覧にデスクトップの配色を使う"), this), kIdColours, 22, 44,
                      190, 10);
    m_colours->setChecked(m_settings.desktopColours);
    Place(new QLabel(tr("オフ: 黒地に緑の文字"), this), 0, 34, 56, 178, 8);
    Place(new QLabel(tr("※OKですぐに有効"), this), 0, 22, 72, 190, 8);
    for (QGroupBox* group : findChildren<QGroupBox*>())
        group->lower();
}

bool CSettingDlgDesktop::Exchange() {
    // Never refuses: checkboxes hold no text to check.
    m_settings.notify = m_notify->isChecked();
    m_settings.desktopColours = m_colours->isChecked();
    return true;
}

// ---------------------------------------------------------------------------

namespace {

QString ClockText(int minute) {
    // Two-digit, zero-padded fields: 545 gives "09:05".
    return QStringLiteral("%1:%2")
        .arg(minute / 60, 2, 10, QLatin1Char('0'))
        .arg(minute % 60, 2, 10, QLatin1Char('0'));
}

// The minute of the day of "H:MM" or "HH:MM".
std::optional<int> ReadClock(const QString& text) {
    // "9:05" and "09:05" both give 545. "24:00", "9:5", "009:05" and "9" give nullopt.
    const QStringList parts = text.trimmed().split(u':');
    if (parts.size() != 2 || parts[0].isEmpty() || parts[0].size() > 2 || parts[1].size() != 2)
        return std::nullopt;
    bool hoursOk = false;
    bool minutesOk = false;
    const int hours = parts[0].toInt(&hoursOk);
    const int minutes = parts[1].toInt(&minutesOk);
    if (!hoursOk || !minutesOk || hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
        return std::nullopt;
    return hours * 60 + minutes;
}

} // namespace

// The schedule is taken through Checked(), and the caps are shown in kilobytes of 1000 bytes. A
// negative cap shows as 0.
CSettingDlgCapSchedule::CSettingDlgCapSchedule(const CapSchedule& schedule, int downloadCap,
                                               int uploadCap, QWidget* owner)
    : CSettingPage(kTemplate, owner), m_schedule(schedule.Checked()),
      m_downKiloBytes(static_cast<std::uint32_t>(std::max(downloadCap, 0)) / 1000),
      m_upKiloBytes(static_cast<std::uint32_t>(std::max(uploadCap, 0)) / 1000) {
    m_on = Place(new QCheckBox(tr("決まった時間に代替の上限を使う"), this), kIdOn, 15, 8, 200, 10);
    m_on->setChecked(m_schedule.enabled);
    const QString dayNames[] = {tr("日"), tr("月"), tr("火"), tr("水"),
                                tr("木"), tr("金"), tr("土")};
    for (int day = 0; day < 7; ++day) {
        auto* box =
            Place(new QCheckBox(dayNames[day], this), kIdFirstDay + day, 12 + day * 30, 26, 30, 10);
        // Bit `day` of days stands for the box at `day` in dayNames' order: days = 0b0000011
        // checks the first two boxes.
        box->setChecked((m_schedule.days >> day & 1) != 0);
        m_days[static_cast<std::size_t>(day)] = box;
    }
    Place(new QLabel(tr("開始"), this), 0, 15, 47, 40, 8);
    m_from = Place(new QLineEdit(ClockText(m_schedule.from), this), kIdFrom, 60, 44, 40, 14);
    Place(new QLabel(tr("終了"), this), 0, 110, 47, 30, 8);
    m_to = Place(new QLineEdit(ClockText(m_schedule.to), this), kIdTo, 140, 44, 40, 14);
    Place(new QLabel(tr("終了が開始より前なら翌日まで"), this), 0, 15, 63, 200, 8);
    Place(new QLabel(tr("代替のダウンの上限"), this), 0, 15, 82, 100, 8);
    m_down = Place(new QLineEdit(QString::number(m_downKiloBytes), this), kIdDown, 118, 79, 40, 14);
    Place(new QLabel(QStringLiteral("kB"), this), 0, 163, 82, 9, 8);
    Place(new QLabel(tr("代替のアップの上限"), this), 0, 15, 101, 100, 8);
    m_up = Place(new QLineEdit(QString::number(m_upKiloBytes), this), kIdUp, 118, 98, 40, 14);
    Place(new QLabel(QStringLiteral("kB"), this), 0, 163, 101, 9, 8);
    Place(new QLabel(tr("0で上限なし"), this), 0, 15, 117, 120, 8);
}

bool CSettingDlgCapSchedule::Exchange() {
    // enabled and days are stored before the times are checked, so a refused time leaves them
    // already changed.
    m_schedule.enabled = m_on->isChecked();
    // The mask is rebuilt from nothing, so a box left unchecked clears its bit.
    m_schedule.days = 0;
    for (int day = 0; day < 7; ++day) {
        if (m_days[static_cast<std::size_t>(day)]->isChecked())
            m_schedule.days |= 1 << day;
    }
    const QString clockMessage = tr("時刻を HH:MM で入力してください。");
    const std::optional<int> from = ReadClock(m_from->text());
    if (!from) {
        Refuse(m_from, clockMessage);
        return false;
    }
    m_schedule.from = *from;
    const std::optional<int> to = ReadClock(m_to->text());
    if (!to) {
        Refuse(m_to, clockMessage);
        return false;
    }
    m_schedule.to = *to;
    // Like the clock fields, a bad field stops the rest; the caps already read stay stored.
    const auto down = ReadUnsignedField(m_down->text());
    if (!down) {
        Refuse(m_down, UnsignedMessage());
        return false;
    }
    m_downKiloBytes = *down;
    const auto up = ReadUnsignedField(m_up->text());
    if (!up) {
        Refuse(m_up, UnsignedMessage());
        return false;
    }
    m_upKiloBytes = *up;
    return true;
}

// Goes through KiloBytesToBytes, so a field past INT_MAX bytes is held to INT_MAX; 0 stays 0.
int CSettingDlgCapSchedule::DownloadCap() const {
    return KiloBytesToBytes(m_downKiloBytes);
}

int CSettingDlgCapSchedule::UploadCap() const {
    return KiloBytesToBytes(m_upKiloBytes);
}

CSettingDlgAuto::CSettingDlgAuto(bool watchShares, int rescanMinutes, int wishRefreshMinutes,
                                 QWidget* owner)
    : CSettingPage(kTemplate, owner), m_watchShares(watchShares), m_rescanMinutes(rescanMinutes),
      m_wishRefreshMinutes(wishRefreshMinutes) {
    Place(new QGroupBox(tr("共有フォルダ"), this), 0, 12, 5, 205, 58);
    m_watch =
        Place(new QCheckBox(tr("変更を見張ってリストを書き直す"), this), kIdWatch, 22, 20, 190, 10);
    m_watch->setChecked(m_watchShares);
    Place(new QLabel(tr("見張れないときの読み込み間隔 (分)"), this), 0, 22, 38, 130, 8);
    m_rescan =
        Place(new QLineEdit(QString::number(m_rescanMinutes), this), kIdRescan, 156, 36, 50, 12);
    Place(new QGroupBox(tr("欲しいもの"), this), 0, 12, 76, 205, 44);
    Place(new QLabel(tr("登録ノードのリストを取得する間隔 (分)"), this), 0, 22, 90, 130, 8);
    m_wishRefresh = Place(new QLineEdit(QString::number(m_wishRefreshMinutes), this),
                          kIdWishRefresh, 156, 88, 50, 12);
    Place(new QLabel(tr("0: 取得しない、10以上"), this), 0, 22, 104, 180, 8);
    for (QGroupBox* group : findChildren<QGroupBox*>())
        group->lower();
}

bool CSettingDlgAuto::Exchange() {
    m_watchShares = m_watch->isChecked();
    const std::optional<int> rescan = ReadIntField(m_rescan->text());
    // The rescan interval must lie from 1 to ShareWatchSetting::kMaxRescanMinutes. m_watchShares
    // is stored before this check, even when it refuses.
    if (!rescan || *rescan < 1 || *rescan > ShareWatchSetting::kMaxRescanMinutes) {
        Refuse(m_rescan, tr("1 から 1440 の整数を入力してください。"));
        return false;
    }
    m_rescanMinutes = *rescan;
    const std::optional<int> refresh = ReadIntField(m_wishRefresh->text());
    // 0 is accepted on its own. Any other value must lie from WishSetting::kMinRefreshMinutes to
    // kMaxRefreshMinutes, so a value between 1 and just under the minimum is refused.
    if (!refresh || *refresh < 0 || (*refresh > 0 && *refresh < WishSetting::kMinRefreshMinutes) ||
        *refresh > WishSetting::kMaxRefreshMinutes) {
        Refuse(m_wishRefresh, tr("0 か、10 から 10080 の整数を入力してください。"));
        return false;
    }
    m_wishRefreshMinutes = *refresh;
    return true;
}

// ---------------------------------------------------------------------------

CSettingDlg::CSettingDlg(CSettingsActions::Values& settings, QWidget* owner)
    : CBaseDialog(kTemplate, owner, false), m_settings(settings) {
    setWindowTitle(tr("設定"));
    setFont(ui::DialogFont());
    const QFont& f = font();
    // Unlike PlaceWidget, every widget placed here is registered under its id.
    auto place = [&](QWidget* w, int id, int x, int y, int cx, int cy) {
        w->setGeometry(ui::DialogUnitsToPixels(f, x, y, cx, cy));
        SetControl(id, w);
    };
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setColumnCount(1);
    place(m_tree, kIdTree, 10, 7, 77, 183);
    m_pageArea = new QWidget(this);
    place(m_pageArea, kIdPageArea, 98, 3, 225, 167);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    place(ok, kIdOk, 211, 183, 50, 14);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    place(cancel, kIdCancel, 273, 183, 50, 14);
    setFixedSize(ui::DialogUnitsToPixels(f, 0, 0, 331, 201).size());
    connect(ok, &QPushButton::clicked, this, &CSettingDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CSettingDlg::reject);
    // Only the new item is passed on; a null item is ignored in OnSelectionChanged.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OnSelectionChanged(item); });
}

CSettingDlg::~CSettingDlg() {
    // The pages are the page list's; they go before the dialog's children.
    m_pages.RemoveAll();
}

void CSettingDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    // Pages exist only after this, so m_port and the other page pointers are null until then;
    // ShowPortMapping checks m_port for that reason.
    BuildPages();
}

void CSettingDlg::BuildPages() {
    auto item = [](QTreeWidgetItem* parentItem, const QString& text, CBaseDialog* page) {
        auto* node = new QTreeWidgetItem(parentItem, QStringList{text});
        // A section heading and its first child carry the same page, so clicking the heading shows
        // that page. "自動" and "上限の予定" are headings without children.
        node->setData(0, kPageRole, QVariant::fromValue(static_cast<void*>(page)));
        return node;
    };
    auto root = [this](const QString& text, CBaseDialog* page) {
        auto* node = new QTreeWidgetItem(m_tree, QStringList{text});
        node->setData(0, kPageRole, QVariant::fromValue(static_cast<void*>(page)));
        return node;
    };

    m_output = new CSettingDlgOutput(m_settings.folder, this);
    m_pages.AddPointer(m_output);
    QTreeWidgetItem* client = root(tr("クライアント"), m_output);
    item(client, tr("出力フォルダ"), m_output);
    m_down = new CSettingDlgLineNumDown(m_settings.downloadLines, m_settings.downloadSpeed,
                                        m_settings.downloadCap, this);
    m_pages.AddPointer(m_down);
    item(client, tr("回線"), m_down);
    client->setExpanded(true);

    m_port = new CSettingDlgPort(m_settings.port, m_settings.port0, m_settings.nickname,
                                 m_settings.portMapping, m_settings.announce, this);
    // A mapping state reported before the dialog was initialised was kept in m_mapping and reaches
    // the page here.
    m_port->ShowMapping(m_mapping);
    // Only a non-empty source is passed on; otherwise the link button stays hidden.
    if (m_linkSource)
        m_port->SetOwnLinkSource(m_linkSource);
    m_pages.AddPointer(m_port);
    QTreeWidgetItem* server = root(tr("サーバ"), m_port);
    item(server, tr("ポート番号"), m_port);
    m_up = new CSettingDlgLineNumUp(m_settings.uploadLines, m_settings.uploadSpeed,
                                    m_settings.uploadCap, this);
    m_pages.AddPointer(m_up);
    item(server, tr("回線"), m_up);
    server->setExpanded(true);

    m_language = new CSettingDlgLanguage(m_languageChoice, this);
    m_pages.AddPointer(m_language);
    QTreeWidgetItem* display = root(tr("表示"), m_language);
    item(display, tr("言語"), m_language);
    m_desktop = new CSettingDlgDesktop(m_desktopSettings, this);
    m_pages.AddPointer(m_desktop);
    item(display, tr("デスクトップ"), m_desktop);
    display->setExpanded(true);
    m_auto = new CSettingDlgAuto(m_settings.watchShares, m_settings.rescanMinutes,
                                 m_settings.wishRefreshMinutes, this);
    m_pages.AddPointer(m_auto);
    root(tr("自動"), m_auto);

    m_capSchedule = new CSettingDlgCapSchedule(m_settings.capSchedule, m_settings.altDownloadCap,
                                               m_settings.altUploadCap, this);
    m_pages.AddPointer(m_capSchedule);
    root(tr("上限の予定"), m_capSchedule);

    const QRect area = m_pageArea->geometry();
    // CreatePages is given left, top, right and bottom, worked out from the page area's rectangle.
    m_pages.CreatePages(area.left(), area.top(), area.left() + area.width(),
                        area.top() + area.height(), this);
    // The page list shows its first page: the output folder.
    m_tree->blockSignals(true);
    m_tree->setCurrentItem(client);
    m_tree->blockSignals(false);
}

void CSettingDlg::ShowPortMapping(const reach::MappingState& mapping) {
    // Kept, so that a port page built later starts from the latest state.
    m_mapping = mapping;
    if (m_port)
        m_port->ShowMapping(mapping);
}

CBaseDialog* CSettingDlg::VisiblePage() const {
    for (CBaseDialog* page : m_pages) {
        // Returns the first page in page-list order that is visible relative to the dialog, or
        // nullptr when none is.
        if (page->isVisibleTo(const_cast<CSettingDlg*>(this)))
            return page;
    }
    return nullptr;
}

void CSettingDlg::OnSelectionChanged(QTreeWidgetItem* item) {
    if (!item)
        return;
    // The page pointer stored by BuildPages is read back from the item and shown alone.
    auto* page = static_cast<CBaseDialog*>(item->data(0, kPageRole).value<void*>());
    m_pages.ShowOnlyPage(page);
}

void CSettingDlg::accept() {
    EnsureInitialised();
    // Page-list order: output, download lines, port, upload lines. A page
    // with a refused field still writes what it holds.
    m_output->Exchange();
    m_down->Exchange();
    m_port->Exchange();
    m_up->Exchange();

    // The getters return what each page's last successful Exchange stored. A refused field
    // contributes its old value: port text "abc" leaves m_settings.port at the port the page was
    // built with.
    m_settings.port = m_port->Port();
    m_settings.port0 = m_port->Port0();
    m_settings.nickname = m_port->Nickname();
    m_settings.portMapping = m_port->PortMappingOn();
    m_settings.announce = m_port->AnnounceOn();
    // A count past the largest int stays the largest int (the server side
    // then holds it to its own cap) rather than turning negative.
    m_settings.uploadLines = static_cast<int>(std::min<std::uint32_t>(m_up->Count(), INT_MAX));
    m_settings.uploadSpeed = m_up->BytesPerSecond();
    m_settings.folder = m_output->Folder();
    // The download lines have no cap of their own; a count past the largest
    // int stays the largest int rather than turning negative.
    m_settings.downloadLines = static_cast<int>(std::min<std::uint32_t>(m_down->Count(), INT_MAX));
    m_settings.downloadSpeed = m_down->BytesPerSecond();
    // Both caps go through KiloBytesToBytes: a 0 field, which means no cap, gives 0 bytes.
    m_settings.downloadCap = m_down->CapBytesPerSecond();
    m_settings.uploadCap = m_up->CapBytesPerSecond();
    // Each remaining page's Exchange runs just before its getters are read, so they return the
    // fields as they were on OK.
    m_capSchedule->Exchange();
    m_settings.capSchedule = m_capSchedule->Schedule();
    m_settings.altDownloadCap = m_capSchedule->DownloadCap();
    m_settings.altUploadCap = m_capSchedule->UploadCap();
    m_language->Exchange();
    // The language and desktop choices go to the dialog's own members, not into m_settings.
    m_languageChoice = m_language->Choice();
    m_desktop->Exchange();
    m_desktopSettings = m_desktop->Settings();
    m_auto->Exchange();
    m_settings.watchShares = m_auto->WatchShares();
    m_settings.rescanMinutes = m_auto->RescanMinutes();
    m_settings.wishRefreshMinutes = m_auto->WishRefreshMinutes();
    // The dialog closes even when a page refused a field; that page's old value stays.
    CBaseDialog::accept();
}
