/*
 * Shows this node's shared files in three columns and copies the chosen file's link. Refresh
 * rebuilds every row from Views().SharedFiles() and stores each file's index under kIndexRole.
 * CopyLink reads that index back from the current item and passes it to Links().FileLink, so the
 * stored index, not the row's place on screen, names the file. The context-menu action and the
 * dialog's button both lead to CopyLink, and both discard its result.
 */
#include "ui/SharedFilesDialog.h"

#include "ui/OwnLinkCopy.h"
#include "ui/UiHelpers.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ui {

namespace {
// A row's index among the shared files (what FileLink takes).
constexpr int kIndexRole = Qt::UserRole + 1;
} // namespace

SharedFilesDialog::SharedFilesDialog(const CNodeActions& actions, QWidget* parent)
    : QDialog(parent), m_actions(actions), m_list(new QTreeWidget(this)),
      m_copy(new QAction(tr("リンクをコピー"), this)) {
    setWindowTitle(tr("共有ファイル"));
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({tr("共有ファイル"), tr("サイズ"), tr("パス")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->addAction(m_copy);
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_copy, &QAction::triggered, this, [this] { CopyLink(); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* copy = buttons->addButton(tr("リンクをコピー"), QDialogButtonBox::ActionRole);
    connect(copy, &QPushButton::clicked, this, [this] { CopyLink(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(640, 360);
    // The rows are filled once here and are not rebuilt by themselves; they show a later change to
    // the shared list only after Refresh is called again.
    Refresh();
}

void SharedFilesDialog::Refresh() {
    m_list->clear();
    const QLocale locale;
    // Sizes go through the default QLocale, which adds group separators: 1234567 shows as
    // "1,234,567" in an English locale. The right alignment keeps the digits lined up.
    for (const SharedFileRow& row : m_actions.Views().SharedFiles()) {
        auto* item = new QTreeWidgetItem(m_list, {FromCp932(row.name),
                                                  locale.toString(static_cast<qlonglong>(row.size)),
                                                  FromCp932(row.path)});
        item->setData(0, kIndexRole, QVariant::fromValue<qulonglong>(row.index));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    m_list->header()->resizeSections(QHeaderView::ResizeToContents);
    // The first row is made current so that CopyLink has a row to act on without a click; an empty
    // list leaves no current item, and CopyLink then returns false.
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
}

bool SharedFilesDialog::CopyLink() {
    const QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return false;
    // The index comes back from the qulonglong stored by Refresh; an item without that data reads
    // as 0.
    const auto index = static_cast<std::size_t>(item->data(0, kIndexRole).toULongLong());
    return CopyOwnLink(this, m_actions.Links().FileLink(index));
}

} // namespace ui
