#include "ui/CSettingDlg.h"

#include "ui/CBrowse.h"
#include "ui/MessageSeam.h"
#include "ui/UiHelpers.h"

#include <QCheckBox>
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

const QString kIntMessage = QStringLiteral("整数を入力してください。");
const QString kUnsignedMessage = QStringLiteral("正の整数を入力してください。");

constexpr int kPageRole = Qt::UserRole;

CSettingDlgPort::AddressSource& AddressSourceOverride() {
    static CSettingDlgPort::AddressSource source;
    return source;
}

} // namespace

std::optional<int> ReadIntField(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> ReadUnsignedField(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('-')))
        return std::nullopt;
    bool ok = false;
    const uint value = trimmed.toUInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// ---------------------------------------------------------------------------

CSettingPage::CSettingPage(int templateId, QWidget* owner) : CBaseDialog(templateId, owner, true) {
    setFont(ui::DialogFont());
    SetDragTarget(DragTarget::TopLevel);
}

void CSettingPage::PlaceWidget(QWidget* widget, int id, int x, int y, int cx, int cy) {
    widget->setGeometry(ui::DialogUnitsToPixels(font(), x, y, cx, cy));
    if (id != 0)
        SetControl(id, widget);
}

void CSettingPage::Refuse(QLineEdit* field, const QString& message) {
    ui::ShowMessage(window(), message, QMessageBox::Warning);
    field->setFocus();
    field->selectAll();
}

// ---------------------------------------------------------------------------

CSettingDlgOutput::CSettingDlgOutput(const std::string& folder, QWidget* owner)
    : CSettingPage(kTemplate, owner), m_folder(folder), m_browse(std::make_unique<CBrowse>()) {
    Place(new QGroupBox(QStringLiteral("ダウンロード先パス"), this), 0, 9, 10, 213, 53);
    m_edit = Place(new QLineEdit(ui::FromCp932(m_folder), this), kIdFolder, 19, 33, 178, 14);
    auto* browse = Place(new QPushButton(QStringLiteral("..."), this), kIdBrowse, 197, 33, 19, 14);
    connect(browse, &QPushButton::clicked, this, &CSettingDlgOutput::OnBrowse);
}

CSettingDlgOutput::~CSettingDlgOutput() = default;

void CSettingDlgOutput::SetBrowse(std::unique_ptr<CBrowse> browse) {
    if (browse)
        m_browse = std::move(browse);
}

bool CSettingDlgOutput::Exchange() {
    auto folder = ui::ToCp932(m_edit->text());
    if (!folder) {
        Refuse(m_edit, QStringLiteral("このフォルダ名は使用できません: ") + m_edit->text());
        return false;
    }
    m_folder = *folder;
    return true;
}

void CSettingDlgOutput::OnBrowse() {
    Exchange();
    m_folder = m_browse->Choose(m_folder, this);
    m_edit->setText(ui::FromCp932(m_folder));
}

// ---------------------------------------------------------------------------

CSettingDlgLineNum::CSettingDlgLineNum(int count, int bytesPerSecond, QWidget* owner)
    : CSettingPage(kTemplate, owner), m_count(static_cast<std::uint32_t>(count)),
      m_kiloBytes(static_cast<std::uint32_t>(bytesPerSecond) / 1000) {
    Place(new QLabel(QStringLiteral("最大同時接続数"), this), 0, 15, 29, 49, 8);
    m_countEdit = Place(new QLineEdit(QString::number(m_count), this), kIdCount, 93, 27, 40, 14);
    Place(new QLabel(QStringLiteral("回線一本あたりの帯域幅"), this), 0, 15, 65, 74, 8);
    m_bandwidthEdit =
        Place(new QLineEdit(QString::number(m_kiloBytes), this), kIdBandwidth, 93, 62, 40, 14);
    Place(new QLabel(QStringLiteral("kB"), this), 0, 138, 65, 9, 8);
}

bool CSettingDlgLineNum::Exchange() {
    auto count = ReadUnsignedField(m_countEdit->text());
    if (!count) {
        Refuse(m_countEdit, kUnsignedMessage);
        return false;
    }
    m_count = *count;
    auto kiloBytes = ReadUnsignedField(m_bandwidthEdit->text());
    if (!kiloBytes) {
        Refuse(m_bandwidthEdit, kUnsignedMessage);
        return false;
    }
    m_kiloBytes = *kiloBytes;
    return true;
}

int CSettingDlgLineNum::BytesPerSecond() const {
    const std::uint64_t bytes = std::uint64_t{m_kiloBytes} * 1000;
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

// ---------------------------------------------------------------------------

void CSettingDlgPort::SetAddressSource(AddressSource source) {
    AddressSourceOverride() = std::move(source);
}

std::optional<QStringList> CSettingDlgPort::LocalAddresses() {
    if (AddressSourceOverride())
        return AddressSourceOverride()();
    // The addresses other machines may reach this one on: IPv4 of every
    // interface that is up, the loopback address only when there is no other.
    QStringList addresses;
    QStringList loopback;
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning))
            continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            (ip.isLoopback() ? loopback : addresses).append(ip.toString());
        }
    }
    if (addresses.isEmpty())
        addresses = loopback;
    if (addresses.isEmpty())
        return std::nullopt;
    return addresses;
}

CSettingDlgPort::CSettingDlgPort(int port, int port0, const std::string& nickname, QWidget* owner)
    : CSettingPage(kTemplate, owner), m_port(port), m_port0(port0), m_nickname(nickname) {
    Place(new QGroupBox(QStringLiteral("ファイル転送ポート番号"), this), 0, 12, 5, 86, 70);
    m_portEdit = Place(new QLineEdit(QString::number(m_port), this), kIdPort, 30, 22, 45, 14);
    m_port0Box =
        Place(new QCheckBox(QStringLiteral("ポート0である"), this), kIdPort0, 29, 41, 55, 10);
    m_port0Box->setChecked(m_port0 != 0);
    Place(new QLabel(QStringLiteral("※再起動必須"), this), 0, 18, 62, 42, 8);
    Place(new QGroupBox(QStringLiteral("ニックネーム"), this), 0, 104, 5, 86, 70);
    m_nicknameEdit =
        Place(new QLineEdit(ui::FromCp932(m_nickname), this), kIdNickname, 115, 27, 58, 14);
    Place(new QGroupBox(QStringLiteral("IPアドレス一覧"), this), 0, 12, 83, 179, 72);
    auto* copy = Place(new QPushButton(QStringLiteral("コピー"), this), kIdCopy, 136, 96, 39, 11);
    m_addresses = Place(new QListWidget(this), kIdAddresses, 26, 108, 150, 38);
    m_addresses->setSelectionMode(QAbstractItemView::SingleSelection);
    m_addresses->setSortingEnabled(false);
    // The group boxes stay behind the controls they hold.
    for (QGroupBox* group : findChildren<QGroupBox*>())
        group->lower();
    connect(copy, &QPushButton::clicked, this, &CSettingDlgPort::OnCopy);
}

void CSettingDlgPort::OnInitDialog() {
    CSettingPage::OnInitDialog();
    const std::optional<QStringList> addresses = LocalAddresses();
    if (!addresses)
        return;
    QStringList shown;
    for (int i = 0; i < m_addresses->count(); ++i)
        shown.append(m_addresses->item(i)->text());
    if (shown == *addresses)
        return;
    m_addresses->clear();
    m_addresses->addItems(*addresses);
    if (m_addresses->count() > 0)
        m_addresses->setCurrentRow(0);
}

bool CSettingDlgPort::Exchange() {
    auto port = ReadIntField(m_portEdit->text());
    if (!port) {
        Refuse(m_portEdit, kIntMessage);
        return false;
    }
    m_port = *port;
    m_port0 = m_port0Box->isChecked() ? 1 : 0;
    auto nickname = ui::ToCp932(m_nicknameEdit->text());
    if (!nickname) {
        Refuse(m_nicknameEdit,
               QStringLiteral("このニックネームは使用できません: ") + m_nicknameEdit->text());
        return false;
    }
    m_nickname = *nickname;
    return true;
}

QString CSettingDlgPort::CopyText() const {
    const QList<QListWidgetItem*> selected = m_addresses->selectedItems();
    if (selected.isEmpty())
        return {};
    const QString port = m_port0Box->isChecked() ? QStringLiteral("0") : m_portEdit->text();
    return selected.constFirst()->text() + QLatin1Char(':') + port;
}

void CSettingDlgPort::OnCopy() {
    const QString text = CopyText();
    if (!text.isEmpty())
        ui::CopyTextToClipboard(text);
}

// ---------------------------------------------------------------------------

CSettingDlg::CSettingDlg(CSettingsActions::Values& settings, QWidget* owner)
    : CBaseDialog(kTemplate, owner, false), m_settings(settings) {
    setWindowTitle(QStringLiteral("設定"));
    setFont(ui::DialogFont());
    const QFont& f = font();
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
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OnSelectionChanged(item); });
}

CSettingDlg::~CSettingDlg() {
    // The pages are the page list's; they go before the dialog's children.
    m_pages.RemoveAll();
}

void CSettingDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    BuildPages();
}

void CSettingDlg::BuildPages() {
    auto item = [](QTreeWidgetItem* parentItem, const QString& text, CBaseDialog* page) {
        auto* node = new QTreeWidgetItem(parentItem, QStringList{text});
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
    QTreeWidgetItem* client = root(QStringLiteral("クライアント"), m_output);
    item(client, QStringLiteral("出力フォルダ"), m_output);
    m_down = new CSettingDlgLineNumDown(m_settings.downloadLines, m_settings.downloadSpeed, this);
    m_pages.AddPointer(m_down);
    item(client, QStringLiteral("回線"), m_down);
    client->setExpanded(true);

    m_port = new CSettingDlgPort(m_settings.port, m_settings.port0, m_settings.nickname, this);
    m_pages.AddPointer(m_port);
    QTreeWidgetItem* server = root(QStringLiteral("サーバ"), m_port);
    item(server, QStringLiteral("ポート番号"), m_port);
    m_up = new CSettingDlgLineNumUp(m_settings.uploadLines, m_settings.uploadSpeed, this);
    m_pages.AddPointer(m_up);
    item(server, QStringLiteral("回線"), m_up);
    server->setExpanded(true);

    const QRect area = m_pageArea->geometry();
    m_pages.CreatePages(area.left(), area.top(), area.left() + area.width(),
                        area.top() + area.height(), this);
    // The page list shows its first page: the output folder.
    m_tree->blockSignals(true);
    m_tree->setCurrentItem(client);
    m_tree->blockSignals(false);
}

CBaseDialog* CSettingDlg::VisiblePage() const {
    for (CBaseDialog* page : m_pages) {
        if (page->isVisibleTo(const_cast<CSettingDlg*>(this)))
            return page;
    }
    return nullptr;
}

void CSettingDlg::OnSelectionChanged(QTreeWidgetItem* item) {
    if (!item)
        return;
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

    m_settings.port = m_port->Port();
    m_settings.port0 = m_port->Port0();
    m_settings.nickname = m_port->Nickname();
    // A count past the largest int stays the largest int (the server side
    // then holds it to its own cap) rather than turning negative.
    m_settings.uploadLines = static_cast<int>(std::min<std::uint32_t>(m_up->Count(), INT_MAX));
    m_settings.uploadSpeed = m_up->BytesPerSecond();
    m_settings.folder = m_output->Folder();
    // The download lines have no cap of their own; a count past the largest
    // int stays the largest int rather than turning negative.
    m_settings.downloadLines = static_cast<int>(std::min<std::uint32_t>(m_down->Count(), INT_MAX));
    m_settings.downloadSpeed = m_down->BytesPerSecond();
    CBaseDialog::accept();
}
