/*
 * Builds a search result tab's context menu and turns its commands into downloads of the selected
 * hits. Each of the four download items carries a way (direct or up request) and a resume flag,
 * and both reach Download. Download copies the selected hits first. For each row it then either
 * checks the row and asks for an unfinished file to continue, or starts a fresh download and asks
 * the user when the outcome calls for a resume choice. The folder item passes every hit of the tab
 * along with the folder of the first selected hit, and each outcome goes to ShowOutcome.
 */
#include "pages/CTabDlgSearchChild.h"

#include "app/CNodeActions.h"
#include "ui/CResumeFileDlg.h"
#include "ui/MessageSeam.h"
#include "ui/UiHelpers.h"
#include "ui/Words.h"

#include <QAbstractButton>

CTabDlgSearchChild::CTabDlgSearchChild(CNodeActions& actions, QWidget* owner)
    : CTabBaseDialog(actions, owner), m_list(this), m_menu(this) {
    // One menu row: its command number, its text marked for translation, and the way and resume
    // flag its handler passes on.
    struct Item {
        int id;
        const char* text;
        Way way;
        bool resume;
    };
    const Item items[] = {
        {kCmdDownload, QT_TR_NOOP("ダウンロード(ダウン依頼)"), Way::Direct, false},
        {kCmdDownloadUpRequest, QT_TR_NOOP("ダウンロード(アップ依頼・ポート0向け)"), Way::UpRequest,
         false},
        {kCmdResume, QT_TR_NOOP("レジュームでダウンロード"), Way::Direct, true},
        {kCmdResumeUpRequest, QT_TR_NOOP("レジュームでダウンロード(アップ依頼・ポート0向け)"),
         Way::UpRequest, true},
    };
    for (const Item& item : items) {
        QAction* action = m_menu.addAction(tr(item.text));
        // The command number is kept on the action so that Command can find it again.
        action->setData(item.id);
        // Copied into plain values so the lambda captures them by value; `items` is local and ends
        // with the constructor.
        const Way way = item.way;
        const bool resume = item.resume;
        connect(action, &QAction::triggered, this, [this, way, resume] {
            if (way == Way::Direct)
                DownloadDirect(resume);
            else
                DownloadUpRequest(resume);
        });
    }
    m_menu.addSeparator();
    QAction* folder = m_menu.addAction(tr("フォルダをダウンロード"));
    folder->setData(kCmdDownloadFolder);
    connect(folder, &QAction::triggered, this, [this] { DownloadFolder(); });
}

void CTabDlgSearchChild::DownloadFolder() {
    // Only the first selected row decides the folder and the way; with nothing selected, or an
    // empty first hit, nothing happens.
    const std::vector<int> selected = m_list.GetSelectedIndices();
    if (selected.empty())
        return;
    const CUIListShareFile::SearchHit first = m_list.GetHit(selected.front());
    if (!first)
        return;
    std::vector<CUIListShareFile::SearchHit> rows;
    // All of the tab's hits are passed on, not only the selection, with the folder named
    // separately.
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
        if (CUIListShareFile::SearchHit hit = m_list.GetHit(i))
            rows.push_back(std::move(hit));
    }
    const SearchRow row = SearchRow::Parse(*first);
    // A port-0 node cannot be connected to: it is asked to push the files.
    const Way way = row.port == 0 ? Way::UpRequest : Way::Direct;
    ShowOutcome(Actions().Search().DownloadFolder(rows, CSearchActions::FolderOf(*first), way));
}

void CTabDlgSearchChild::OnInitDialog() {
    CTabBaseDialog::OnInitDialog();
    // The search tab shows no buttons, status text or settings control; each is hidden only if the
    // base dialog created it.
    for (int id : {kIdButton1, kIdButton2, kIdButton3, kIdStatus, kIdSettings}) {
        if (QWidget* control = Control(id))
            control->hide();
    }
    // The data folder must be set before SetUp, and the menu is attached after it.
    m_list.SetProgramFolder(Actions().Views().DataFolder());
    m_list.SetUp();
    m_list.SetContextMenu(&m_menu);
    SetListControl(&m_list);
}

QAction* CTabDlgSearchChild::Command(int id) const {
    for (QAction* action : m_menu.actions()) {
        if (action->data().toInt() == id)
            return action;
    }
    // Null when no menu action carries `id`.
    return nullptr;
}

void CTabDlgSearchChild::SetKeyword(const std::string& keyword) {
    m_keyword = keyword;
    Refresh();
}

void CTabDlgSearchChild::Refresh() {
    // Clearing first makes the new matches replace the old rows instead of adding to them.
    m_list.DeleteAllItems();
    m_list.ShowMatches(Actions(), m_keyword);
}

void CTabDlgSearchChild::DownloadUpRequest(bool resume) {
    Download(Way::UpRequest, resume);
}

void CTabDlgSearchChild::DownloadDirect(bool resume) {
    Download(Way::Direct, resume);
}

void CTabDlgSearchChild::Download(Way way, bool resume) {
    // The rows are held while the questions are open: a refresh of the tab
    // cannot take them away.
    std::vector<CUIListShareFile::SearchHit> rows;
    for (int index : m_list.GetSelectedIndices()) {
        if (CUIListShareFile::SearchHit hit = m_list.GetHit(index))
            rows.push_back(std::move(hit));
    }
    CNodeActions& actions = Actions();
    // Rows go in list order; a failed check, a cancelled question or no chosen file only skips
    // that row.
    for (const CUIListShareFile::SearchHit& hit : rows) {
        const SearchRow row = SearchRow::Parse(*hit);
        if (resume) {
            // Whether the row can go at all is told before the user picks
            // the file to continue.
            const ActionOutcome check = actions.Search().Check(row, way);
            if (!check.Succeeded()) {
                ShowOutcome(check);
                continue;
            }
            const std::optional<std::string> path = ChooseResumeFile(row.sizeText);
            // An empty path counts as no choice, just as a cancelled dialog does.
            if (!path || path->empty())
                continue;
            ShowOutcome(actions.Search().DownloadInto(row, way, *path));
            continue;
        }
        auto start = [&](CSearchActions::CacheChoice choice) {
            return actions.Search().Download(row, way, choice);
        };
        // Ask first; on ResumeChoiceNeeded, Yes resumes, No starts anew, and Cancel skips the row
        // without showing any outcome.
        ActionOutcome outcome = start(CSearchActions::CacheChoice::Ask);
        if (outcome.code == OutcomeCode::ResumeChoiceNeeded) {
            const QMessageBox::StandardButton answer =
                ui::ShowMessage(this, ui::OutcomeWords(outcome), QMessageBox::Question,
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            if (answer == QMessageBox::Yes)
                outcome = start(CSearchActions::CacheChoice::Resume);
            else if (answer == QMessageBox::No)
                outcome = start(CSearchActions::CacheChoice::New);
            else
                continue;
        }
        ShowOutcome(outcome);
    }
}

std::optional<std::string> CTabDlgSearchChild::ChooseResumeFile(const std::string& sizeText) {
    CResumeFileDlg dialog(Actions(), this);
    // The resume dialog is filtered by the expected size text; any close other than accept gives
    // nullopt.
    dialog.SetFilter(sizeText);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.GetSelectedPath();
}
