#include "ui/CListFilterModel.h"

#include "ui/CListModel.h"
#include "ui/FilterFold.h"

CListFilterModel::CListFilterModel(CListModel& source, QObject* parent)
    : QSortFilterProxyModel(parent), m_source(source) {
    setSourceModel(&source);
    // The model's own order holds (the list sorts its rows itself); rows
    // whose key changed are filtered again.
    setDynamicSortFilter(true);
}

void CListFilterModel::SetText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    std::string needle = ui::FoldForFilter(QStringView(text).trimmed());
    // A row's key puts a line break between its texts; no typed character
    // of that kind may reach across it.
    std::erase_if(needle, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (needle == m_needle)
        return;
    m_needle = std::move(needle);
    if (IsActive())
        m_source.PrepareFilterKeys();
    // One layout change for the whole list: the filter of Qt's own
    // (invalidateFilter) signals every run of rows that comes or goes, which
    // costs a pass over the rows for each run.
    invalidate();
}

bool CListFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (sourceParent.isValid() || m_needle.empty())
        return !sourceParent.isValid();
    return m_source.RowHasText(sourceRow, m_needle);
}
