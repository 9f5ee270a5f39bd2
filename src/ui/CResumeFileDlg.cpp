/*
 * Builds a fixed-size dialog in dialog units: a two-column list with OK and Cancel under it.
 * OnInitDialog fills the list from the resume candidates the search actions return for m_filter,
 * so SetFilter only has an effect when called before it. accept records which candidate the
 * selected row stands for, and GetSelectedPath turns that into the candidate's path once the
 * dialog has closed.
 */
#include "ui/CResumeFileDlg.h"

#include "ui/CListCtrlEx.h"
#include "ui/UiHelpers.h"

#include <QHeaderView>
#include <QPushButton>

CResumeFileDlg::CResumeFileDlg(const CNodeActions& actions, QWidget* owner)
    : CBaseDialog(kTemplateId, owner, false), m_actions(actions), m_list(new CListCtrlEx(this)),
      m_ok(new QPushButton(QStringLiteral("OK"), this)),
      m_cancel(new QPushButton(tr("ｷｬﾝｾﾙ"), this)) {
    setWindowTitle(tr("ファイル指定"));
    setFont(ui::DialogFont());
    const QFont& f = font();
    m_list->setGeometry(ui::DialogUnitsToPixels(f, 7, 7, 235, 118));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ok->setGeometry(ui::DialogUnitsToPixels(f, 137, 134, 50, 14));
    m_ok->setDefault(true);
    m_cancel->setGeometry(ui::DialogUnitsToPixels(f, 192, 134, 50, 14));
    setFixedSize(ui::DialogUnitsToPixels(f, 0, 0, 249, 157).size());
    SetControl(kIdList, m_list);
    SetControl(kIdOk, m_ok);
    SetControl(kIdCancel, m_cancel);
    connect(m_ok, &QPushButton::clicked, this, &CResumeFileDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CResumeFileDlg::reject);
    // A double click on an entry is OK on it.
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] {
        // OK is disabled when the list is empty, so a double click there does not accept.
        if (m_ok->isEnabled())
            accept();
    });
}

void CResumeFileDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    // A plain list: the system's light background with zebra rows, headers
    // that do not sort.
    m_list->SetUp();
    m_list->header()->setSectionsClickable(false);
    m_list->InsertColumn(tr("ファイル名"), Qt::AlignLeft, 300);
    m_list->InsertColumn(tr("サイズ"), Qt::AlignLeft, 100);
    // The entries are kept, not only shown, because GetSelectedPath reads their paths after the
    // dialog closes.
    m_entries = m_actions.Search().ResumeCandidates(m_filter);
    std::vector<CStringArrayData> rows;
    rows.reserve(m_entries.size());
    for (const CSearchActions::ResumeCandidate& entry : m_entries)
        rows.push_back({entry.name, entry.done < 0 ? std::string() : std::to_string(entry.done)});
    m_list->AddRows(rows);
    if (m_list->GetItemCount() > 0) {
        m_list->SelectItem(0);
    } else {
        m_ok->setEnabled(false);
        // With nothing to choose, Enter presses Cancel instead of the disabled OK.
        m_cancel->setDefault(true);
    }
}

void CResumeFileDlg::accept() {
    const int row = m_list->GetNextSelected(-1);
    // The row's item data, not its row number, is kept; GetSelectedPath uses it as an index into
    // m_entries. -1 when no row is selected.
    m_selected = row < 0 ? -1 : static_cast<int>(m_list->ItemDataAt(row));
    CBaseDialog::accept();
}

std::string CResumeFileDlg::GetSelectedPath() const {
    // For -1, or a value outside the entries, the path is empty.
    if (m_selected < 0 || m_selected >= static_cast<int>(m_entries.size()))
        return {};
    return m_entries[static_cast<std::size_t>(m_selected)].path;
}
