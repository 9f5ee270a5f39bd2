/*
 * Implements the list base over a CListModel, whose ViewRow and ListRow translate between view
 * rows (what the filter shows) and list rows (every row); selection work reads view rows and
 * converts them before removing or selecting items. Sorting passes CompareItems to the model's
 * SortRows. Colours follow each list's dark-look flag and the file-wide g_desktopColours, which
 * SetDesktopColours pushes to every dark-look list already made. Column widths travel as
 * comma-separated text read by ParseColumnWidths; LoadColumnWidths takes it from the bound setting
 * or from the widened defaults, and the destructor writes it back through SaveColumnWidths.
 */
#include "ui/CListCtrlBase.h"

#include "store/ListWidthSetting.h"
#include "ui/FilterFold.h"
#include "ui/UiHelpers.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <cstdint>

namespace {

// One flag for every list in the process; ApplyLook, InkColour and the palette-change handler read
// it, so a list given the dark look later follows it too.
bool g_desktopColours = false;

// True when at least one URL is a local file, so a drag that mixes web links with files is still
// taken.
bool HasLocalFiles(const QMimeData* mime) {
    if (!mime || !mime->hasUrls())
        return false;
    const QList<QUrl> urls = mime->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
}

// The leading decimal digits of `text` from `pos`; 0 without any. Values too
// large for a width count as none.
int LeadingNumber(const std::string& text, std::size_t pos) {
    // Example: "140,55" from 0 gives 140; "70000" gives 0, since it passes 0xFFFF, and the column
    // falls back to its default.
    std::int64_t value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10 + (text[pos] - '0');
        if (value > 0xFFFF)
            return 0;
    }
    return static_cast<int>(value);
}

} // namespace

std::vector<int> ParseColumnWidths(const std::string& text, const std::vector<int>& defaults,
                                   int columns) {
    std::vector<int> widths;
    for (int i = 0; i < columns; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const int fallback = at < defaults.size() ? defaults[at] : 0;
        std::size_t start = 0;
        bool found = true;
        // Example: "140,55,90," with four columns and defaults {10,20,30,40} gives 140, 55 and 90,
        // then 40, because the fourth start lies at the end of the text. A comma at index 0 is
        // never counted.
        if (i > 0) {
            // The i-th comma: the first search starts at the second
            // character, each further one after the comma before.
            std::size_t from = 1;
            for (int n = 0; n < i; ++n) {
                std::size_t comma = from < text.size() ? text.find(',', from) : std::string::npos;
                if (comma == std::string::npos) {
                    found = false;
                    break;
                }
                from = comma + 1;
            }
            start = from;
        }
        int value = found ? LeadingNumber(text, start) : 0;
        // Zero stands for a missing, zero, non-numeric or too large entry. Columns beyond
        // `defaults` fall back to 0.
        widths.push_back(value == 0 ? fallback : value);
    }
    return widths;
}

CListCtrlBase::CListCtrlBase(QWidget* parent)
    : QTableView(parent), m_model(new CListModel(*this, this)) {
    setModel(m_model);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    // Fixed sections with a minimum of 1 let UpdateRowHeight's computed height apply even below
    // the style's usual minimum.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    UpdateRowHeight();
    horizontalHeader()->setHighlightSections(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The view does not sort by itself: header clicks go to OnColumnClick, which reorders through
    // the model.
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    // Any stored width holds, however narrow.
    header()->setMinimumSectionSize(0);
    header()->setSectionsClickable(true);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(header(), &QHeaderView::sectionClicked, this, &CListCtrlBase::OnColumnClick);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowContextMenu(viewport()->mapToGlobal(pos)); });
}

CListCtrlBase::~CListCtrlBase() {
    // Writes only when BindWidthSetting asked for write-back; an unbound list saves nothing.
    SaveColumnWidths();
}

void CListCtrlBase::UpdateRowHeight() {
    // Example: a font 16 pixels high and a margin metric of 1 give a margin of 2 and rows 20
    // pixels high.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, this) + 1;
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2 * margin);
}

void CListCtrlBase::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        UpdateRowHeight();
}

bool CListCtrlBase::event(QEvent* event) {
    // The base handles the event first, then the look is put in place again. Only with the
    // desktop's colours does a palette change matter; the fixed black and green look does not
    // depend on it.
    const bool handled = QTableView::event(event);
    // The desktop switched between light and dark: the list and its texts'
    // colours follow.
    if (event->type() == QEvent::ApplicationPaletteChange && m_darkLook && g_desktopColours) {
        ApplyLook();
        m_model->Refresh();
        viewport()->update();
    }
    return handled;
}

QModelIndex CListCtrlBase::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // QTableView moves Home and End within the row unless Control is held; adding Control makes
    // them go to the first and last row.
    if (action == MoveHome || action == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(action, modifiers);
}

void CListCtrlBase::SetUp() {
    header()->setSectionsMovable(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

int CListCtrlBase::GetColumnCount() const {
    return m_model->columnCount();
}

void CListCtrlBase::SetDarkLook() {
    header()->setSectionsMovable(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAlternatingRowColors(false);
    m_darkLook = true;
    ApplyLook();
}

void CListCtrlBase::ApplyLook() {
    // Lists without the dark look keep their palette; their cells take the zebra colours from
    // GetCellColors instead.
    if (!m_darkLook)
        return;
    if (g_desktopColours) {
        // No colour of its own: the palette the desktop gives every list.
        setPalette(QApplication::palette(this));
        return;
    }
    QPalette p = palette();
    // All three groups are set, so the list stays black and green when its window is inactive or
    // the list is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Base, kDarkBackground);
        p.setColor(group, QPalette::AlternateBase, kDarkBackground);
        p.setColor(group, QPalette::Text, kDarkText);
    }
    setPalette(p);
}

void CListCtrlBase::SetDesktopColours(bool on) {
    if (on == g_desktopColours)
        return;
    g_desktopColours = on;
    // Refresh is needed as well as ApplyLook, because cell text colours come from InkColour, which
    // reads the flag just changed.
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* list = qobject_cast<CListCtrlBase*>(widget);
        if (!list || !list->m_darkLook)
            continue;
        list->ApplyLook();
        list->m_model->Refresh();
        list->viewport()->update();
    }
}

bool CListCtrlBase::DesktopColours() {
    return g_desktopColours;
}

QColor CListCtrlBase::InkColour(const QColor& darkLook, ui::ListInk ink) const {
    if (!m_darkLook || !g_desktopColours)
        return darkLook;
    return ui::DesktopInk(ink, palette().color(QPalette::Base), palette().color(QPalette::Text));
}

int CListCtrlBase::InsertColumn(const QString& title, Qt::Alignment alignment, int width) {
    const int column = m_model->AddColumn(title, alignment);
    // The header section exists only once the model has the column, so the width is set after
    // AddColumn.
    header()->resizeSection(column, width);
    return column;
}

void CListCtrlBase::OnDropFile(const std::string&) {}

void CListCtrlBase::Resort() {
    // The sort column stays -1 until a header click or SetSortOrder, and until then nothing is
    // reordered.
    if (m_sortColumn < 0)
        return;
    SortItems();
}

void CListCtrlBase::SortItems() {
    // CompareItems applies the direction itself, so "less than zero" serves for both directions.
    m_model->SortRows([this](ItemData a, ItemData b) { return CompareItems(a, b) < 0; });
}

std::vector<int> CListCtrlBase::GetSelectedIndices() const {
    std::vector<int> rows;
    if (!selectionModel())
        return rows;
    // selectedRows gives view rows in selection order; RowOf converts each to a list row and the
    // sort puts them in ascending order.
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        const int row = RowOf(index);
        if (row >= 0)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

QModelIndex CListCtrlBase::ViewIndex(int row, int column) const {
    const int view = m_model->ViewRow(row);
    if (view < 0 || column < 0 || column >= GetColumnCount())
        return {};
    return m_model->index(view, column);
}

int CListCtrlBase::RowOf(const QModelIndex& viewIndex) const {
    if (!viewIndex.isValid() || viewIndex.model() != m_model)
        return -1;
    return m_model->ListRow(viewIndex.row());
}

void CListCtrlBase::SetFilterText(const QString& text) {
    // The same text again neither filters anew nor emits filterTextChanged.
    if (text == m_model->FilterText())
        return;
    m_model->SetFilter(text);
    emit filterTextChanged(text);
}

void CListCtrlBase::AppendFilterKey(ItemData item, std::string& out) const {
    for (int column : m_filterColumns) {
        ui::AppendFolded(GetCellText(item, column), out);
        out.push_back('\n');
    }
}

// The rows come ascending, so the first one above `start` is the next; with -1 that is the first
// selected row.
int CListCtrlBase::GetNextSelected(int start) const {
    for (int row : GetSelectedIndices()) {
        if (row > start)
            return row;
    }
    return -1;
}

void CListCtrlBase::SelectItem(int index) {
    setFocus();
    const QModelIndex item = ViewIndex(index);
    if (!item.isValid())
        return;
    // Select adds to the current selection; NoUpdate moves the current row without replacing what
    // is selected.
    selectionModel()->select(item, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selectionModel()->setCurrentIndex(item, QItemSelectionModel::NoUpdate);
    scrollTo(item);
}

void CListCtrlBase::DeleteSelected() {
    setFocus();
    std::vector<int> shown;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        shown.push_back(index.row());
    if (shown.empty())
        return;
    std::sort(shown.begin(), shown.end());
    // Where the row after the last selected one stands, among the rows
    // shown, once they are gone.
    int position = shown.back() - static_cast<int>(shown.size() - 1);
    // RemoveItems takes list rows, so the view rows collected above are not passed on.
    RemoveItems(GetSelectedIndices());
    Resort();
    const int count = VisibleCount();
    if (position == count)
        position = count - 1;
    if (position >= 0)
        SelectItem(m_model->ListRow(position));
}

bool CListCtrlBase::ShowContextMenu(const QPoint& globalPos) {
    // m_menu is a QPointer, so a menu the page has deleted reads as none.
    if (!m_menu)
        return false;
    m_menu->popup(globalPos);
    return true;
}

void CListCtrlBase::ApplyColumnWidths(const std::string& text, const std::vector<int>& defaults) {
    const std::vector<int> widths = ParseColumnWidths(text, defaults, GetColumnCount());
    for (int i = 0; i < static_cast<int>(widths.size()); ++i)
        header()->resizeSection(i, widths[static_cast<std::size_t>(i)] & 0xFFFF);
}

std::string CListCtrlBase::GetColumnWidthsText() const {
    std::string text;
    for (int i = 0; i < GetColumnCount(); ++i)
        text += std::to_string(header()->sectionSize(i)) + ",";
    return text;
}

void CListCtrlBase::GetCellColors(int row, int, QColor& text, QColor& background) const {
    if (m_darkLook)
        return;
    text = Qt::black;
    background = row % 2 == 0 ? kZebraBackground : QColor(Qt::white);
}

QString CListCtrlBase::GetCellText(ItemData, int) const {
    return {};
}

QVariant CListCtrlBase::GetSortValue(ItemData item, int column) const {
    return GetCellText(item, column);
}

void CListCtrlBase::OnColumnClick(int column) {
    if (column == m_sortColumn) {
        // Example: clicking column 2 sorts it ascending; clicking it again sorts it descending.
        m_sortDescending = !m_sortDescending;
    } else {
        m_sortColumn = column;
        m_sortDescending = false;
    }
    SortItems();
}

int CListCtrlBase::AppendItem(ItemData item) {
    return m_model->AppendItems({item});
}

int CListCtrlBase::AppendItems(const std::vector<ItemData>& items) {
    return m_model->AppendItems(items);
}

void CListCtrlBase::RemoveItems(const std::vector<int>& indices) {
    std::vector<ItemData> removed = m_model->RemoveRows(indices);
    // OnItemsRemoved runs only when the model actually removed rows, and it gets their item data.
    if (!removed.empty())
        OnItemsRemoved(removed);
}

bool CListCtrlBase::DeleteItem(int index) {
    // The bounds are list rows, so a row the filter hides can still be deleted.
    if (index < 0 || index >= GetItemCount())
        return false;
    RemoveItems({index});
    return true;
}

void CListCtrlBase::DeleteAllItems() {
    // Every list row, hidden ones included.
    std::vector<int> all(static_cast<std::size_t>(GetItemCount()));
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int>(i);
    RemoveItems(all);
}

void CListCtrlBase::OnItemsRemoved(const std::vector<ItemData>&) {}

void CListCtrlBase::BindWidthSetting(const std::string& programFolder, const std::string& section,
                                     bool writeBack) {
    m_widthFolder = programFolder;
    m_widthSection = section;
    m_widthWriteBack = writeBack;
}

void CListCtrlBase::LoadColumnWidths(const std::string& defaultText,
                                     const std::vector<int>& defaults) {
    // An empty section means the list was never bound, and then the stored widths are not read.
    if (!m_widthSection.empty() && HasListWidth(m_widthFolder, m_widthSection)) {
        ApplyColumnWidths(ReadListWidth(m_widthFolder, m_widthSection, defaultText), defaults);
        return;
    }
    // The default widths were chosen for another font and for the Japanese
    // texts alone: a header or a state must not be cut in any language.
    std::string fitted;
    // Example: "100,50," where column 0 needs 120 and column 1 needs 40 becomes "120,50,".
    // ApplyColumnWidths then parses that text again.
    const std::vector<int> widths = ParseColumnWidths(defaultText, defaults, GetColumnCount());
    for (int i = 0; i < static_cast<int>(widths.size()); ++i)
        fitted += std::to_string(
                      std::max(widths[static_cast<std::size_t>(i)] & 0xFFFF, FittingWidth(i))) +
                  ",";
    ApplyColumnWidths(fitted, defaults);
}

int CListCtrlBase::FittingWidth(int column) const {
    int width = std::max(header()->sectionSizeHint(column), MinimumColumnWidth(column));
    // A cell's text stands between the style's margins on both sides.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const QFontMetrics metrics = fontMetrics();
    for (const QString& text : ColumnTexts(column))
        width = std::max(width, metrics.horizontalAdvance(text) + margins);
    return width;
}

QStringList CListCtrlBase::ColumnTexts(int) const {
    return {};
}

int CListCtrlBase::MinimumColumnWidth(int) const {
    return 0;
}

bool CListCtrlBase::SaveColumnWidths() {
    if (!m_widthWriteBack || m_widthSection.empty())
        return false;
    return WriteListWidth(m_widthFolder, m_widthSection, GetColumnWidthsText());
}

void CListCtrlBase::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers the drop only if the drag is accepted both on entering and on each move, so both
    // handlers run the same test.
    if (HasLocalFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CListCtrlBase::dragMoveEvent(QDragMoveEvent* event) {
    if (HasLocalFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CListCtrlBase::dropEvent(QDropEvent* event) {
    // The drop runs the test again before any path reaches OnDropFile.
    if (!HasLocalFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    for (const std::string& path : ui::DroppedLocalPaths(event->mimeData()))
        OnDropFile(path);
    event->acceptProposedAction();
}
