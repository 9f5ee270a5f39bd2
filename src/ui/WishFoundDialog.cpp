/*
 * Lists what the wishes found, one row for each WishActions::Found, and lets the user download one
 * or clear them all. Refresh parses each found row with SearchRow::Parse and stores the found id
 * under kIdRole. DownloadCurrent reads that id back and looks it up again in FoundRows, so a row
 * that has been cleared since then gives NoSuchEntry instead of a download. The download button
 * shows text only for an outcome that failed and has words.
 */
#include "ui/WishFoundDialog.h"

#include "app/SearchRow.h"
#include "ui/MessageSeam.h"
#include "ui/UiHelpers.h"
#include "ui/Words.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ui {

namespace {
// A row's id among the found files.
constexpr int kIdRole = Qt::UserRole + 1;
} // namespace

WishFoundDialog::WishFoundDialog(CNodeActions& actions, QWidget* parent)
    : QDialog(parent), m_actions(actions), m_list(new QTreeWidget(this)) {
    setWindowTitle(tr("見つかったもの"));
    m_list->setColumnCount(5);
    m_list->setHeaderLabels(
        {tr("欲しいもの"), tr("ファイル名"), tr("サイズ"), tr("ノード"), tr("自動ダウンロード")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* download = buttons->addButton(tr("ダウンロード"), QDialogButtonBox::ActionRole);
    QPushButton* clear = buttons->addButton(tr("消去"), QDialogButtonBox::ResetRole);
    // NoSuchEntry has empty words, so pressing the button with no current row shows no message.
    connect(download, &QPushButton::clicked, this, [this] {
        const ActionOutcome outcome = DownloadCurrent();
        const QString text = OutcomeWords(outcome);
        if (!outcome.Succeeded() && !text.isEmpty())
            ShowMessage(this, text);
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        m_actions.Wishes().ClearFound();
        // Refresh comes right after ClearFound so the list matches the emptied found rows.
        Refresh();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(720, 360);
    Refresh();
}

void WishFoundDialog::Refresh() {
    m_list->clear();
    const QLocale locale;
    for (const WishActions::Found& found : m_actions.Wishes().FoundRows()) {
        const SearchRow row = SearchRow::Parse(*found.row);
        QString state;
        // Rows found without automatic download leave the state column empty. An automatic one
        // shows either the "started" text or the words of its failed outcome.
        if (found.autoDownload)
            state = found.outcome.Succeeded() ? tr("ダウンロードを始めました")
                                              : OutcomeWords(found.outcome);
        auto* item = new QTreeWidgetItem(m_list, {FromCp932(found.keyword), FromCp932(row.name),
                                                  locale.toString(static_cast<qlonglong>(row.size)),
                                                  FromCp932(row.NodeText()), state});
        // The id, not the row's position, identifies the find, because FoundRows can change
        // between Refresh and a click.
        item->setData(0, kIdRole, QVariant::fromValue<qulonglong>(found.id));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    m_list->header()->resizeSections(QHeaderView::ResizeToContents);
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
}

ActionOutcome WishFoundDialog::DownloadCurrent() {
    const QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return OutcomeCode::NoSuchEntry;
    const auto id = static_cast<std::uint64_t>(item->data(0, kIdRole).toULongLong());
    // This is a linear search by id; if two finds shared an id, the first one would win.
    for (const WishActions::Found& found : m_actions.Wishes().FoundRows()) {
        if (found.id != id)
            continue;
        const SearchRow row = SearchRow::Parse(*found.row);
        return m_actions.Search().Download(
            row, row.port == 0 ? CSearchActions::Way::UpRequest : CSearchActions::Way::Direct,
            CSearchActions::CacheChoice::New);
    }
    return OutcomeCode::NoSuchEntry;
}

} // namespace ui
