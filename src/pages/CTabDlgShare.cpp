/*
 * Runs the shared folders page. Its buttons, drops and the list's menu change the folder set
 * through the share actions and then call OnRebuild. OnRebuild starts a background rebuild, and
 * its callback reaches ShowRebuilt only while the page still exists. ShowRebuilt fills the rows
 * from the counted folders and shows the skipped-name count, but only once no further rebuild is
 * running. Layout places that count over the status text area.
 */
#include "pages/CTabDlgShare.h"

#include "app/CNodeActions.h"
#include "store/FileUtil.h"
#include "ui/CBrowse.h"
#include "ui/SharedFilesDialog.h"
#include "ui/UiHelpers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QPointer>

#include <algorithm>

CTabDlgShare::CTabDlgShare(CNodeActions& actions, QWidget* owner)
    : CTabBaseDialog(actions, owner, kDefaultTemplate), m_list(this), m_skipped(new QLabel(this)),
      m_browse(std::make_unique<CBrowse>()) {
    m_skipped->setToolTip(
        tr("名前にShift_JISで表せない文字か改行を含むため、共有リストに載せられなかった"
           "ファイルの数です。他のノードはこの名前を受け取れません。名前を変えると共有できます。"));
    m_skipped->hide();
}

CTabDlgShare::~CTabDlgShare() = default;

void CTabDlgShare::SetBrowse(std::unique_ptr<CBrowse> browse) {
    if (browse)
        m_browse = std::move(browse);
}

void CTabDlgShare::OnInitDialog() {
    CTabBaseDialog::OnInitDialog();
    Button(kIdButton1)->setText(tr("再読込"));
    Button(kIdButton2)->setText(tr("追加"));
    Button(kIdButton3)->setText(tr("削除"));
    connect(Button(kIdButton1), &QAbstractButton::clicked, this, &CTabDlgShare::OnRebuild);
    connect(Button(kIdButton2), &QAbstractButton::clicked, this, &CTabDlgShare::OnAdd);
    connect(Button(kIdButton3), &QAbstractButton::clicked, this, &CTabDlgShare::OnDelete);
    m_list.SetProgramFolder(Actions().Views().DataFolder());
    // Dropped paths come back to this page, which adds only existing folders.
    m_list.SetDropHandler([this](const std::string& path) { OnDropFile(path); });
    // Each shared file's link, to hand a file to another user.
    auto* menu = new QMenu(this);
    connect(menu->addAction(tr("共有ファイルとリンク...")), &QAction::triggered, this,
            &CTabDlgShare::OnSharedFiles);
    m_list.SetContextMenu(menu);
    m_list.SetUp();
    SetListControl(&m_list);
    // The first rebuild fills the rows as soon as the page is set up.
    OnRebuild();
}

void CTabDlgShare::Layout() {
    CTabBaseDialog::Layout();
    // The count stands where the status text does (it shows only once a
    // rebuild is over, when the status text is empty), up to the settings
    // button.
    QWidget* status = Control(kIdStatus);
    QWidget* settings = Control(kIdSettings);
    QWidget* third = Control(kIdButton3);
    if (!status || !settings || !third || !m_skipped)
        return;
    const QRect s = status->geometry();
    // For example, status left 200, third button right edge 150 and settings left 500 give left
    // 158, right 484 and width 326; a negative width is clamped to 0.
    const int left = std::min(s.left(), third->geometry().right() + 8);
    const int right = settings->geometry().left() - 16;
    m_skipped->setGeometry(left, s.top(), std::max(0, right - left), s.height());
}

void CTabDlgShare::OnRebuild() {
    m_skipped->hide();
    SetStatusText(tr("読み込み中..."));
    // The QPointer lets the callback tell whether the page was destroyed before the rebuild
    // finished.
    QPointer<CTabDlgShare> self(this);
    Actions().Shares().RebuildShareInBackground([self] {
        if (self)
            self->ShowRebuilt();
    });
}

void CTabDlgShare::ShowRebuilt() {
    if (Actions().Shares().IsRebuildingShare())
        return; // a rebuild for later changes follows; its rows will be shown
    // The folders as the rebuild counted them.
    const std::vector<std::string>& folders = Actions().Shares().ShareCountedFolders();
    const std::vector<int>& counts = Actions().Shares().ShareCounts();
    std::vector<ShareRow> shares;
    shares.reserve(folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i)
        shares.push_back({folders[i], i < counts.size() ? counts[i] : 0});
    m_list.ShowShares(shares);
    SetStatusText(QString());
    ShowSkipped(Actions().Views().SkippedShareNames());
}

void CTabDlgShare::ShowSkipped(int count) {
    // A count of zero or less clears and hides the label.
    m_skipped->setText(count > 0 ? tr("送れない名前: %1件").arg(count) : QString());
    m_skipped->setVisible(count > 0);
}

void CTabDlgShare::OnAdd() {
    const std::string path = m_browse->Choose(std::string(), this);
    if (path.empty())
        return;
    AddFolder(path);
}

void CTabDlgShare::OnDropFile(const std::string& path) {
    if (DirExists(path))
        AddFolder(path);
}

void CTabDlgShare::AddFolder(const std::string& path) {
    // The engine's folder list is updated first, then the row is added, then the rebuild recounts.
    Actions().Shares().AppendShareFolder(path);
    m_list.AddFolder(path);
    OnRebuild();
}

void CTabDlgShare::OnDelete() {
    m_list.DeleteSelected();
    // The rows left after deletion become the whole folder set, so the list and the engine agree.
    Actions().Shares().SetShareFolders(ListedFolders());
    OnRebuild();
}

void CTabDlgShare::OnSharedFiles() {
    ui::SharedFilesDialog dialog(Actions(), this);
    dialog.exec();
}

std::vector<std::string> CTabDlgShare::ListedFolders() const {
    return m_list.Folders();
}
